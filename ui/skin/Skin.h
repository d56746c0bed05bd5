#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace KorvaneOD::ui
{

namespace layout
{
    /** The two arrangements of the panel: 540 x 760 and 900 x 560 layout units. */
    enum class Kind
    {
        tall = 0,
        wide = 1
    };
} // namespace layout

/** The pedal knobs, in panel order. */
enum class KnobId
{
    volume = 0,
    tone = 1,
    gain = 2,
    body = 3,
    push = 4
};

inline constexpr int kKnobCount = 5;

/** Display names of the knobs, indexed by KnobId. */
inline constexpr std::array<const char*, kKnobCount> kKnobNames { "Volume", "Tone", "Gain", "Body", "Push" };

/** The laid-out parts whose boxes the skin keeps. */
enum class Part
{
    brand = 0,
    presetBox,
    previous,
    next,
    presetName,
    save,
    remove,
    settings,
    inputCaption,
    inputKnob,
    inputValue,
    outputCaption,
    outputKnob,
    outputValue,
    oversamplingCaption,
    oversampling
};

inline constexpr int kPartCount = 16;

/** How the top bar shows the brand. */
enum class BrandForm
{
    lockup = 0,
    wordmark = 1,
    text = 2
};

/** The look of a button painted by paintBarButton. */
enum class BarButtonKind
{
    previous = 0,
    next = 1,
    text = 2,
    gear = 3
};

/** What the skin needs to know about the pedal to paint it. */
struct PedalState
{
    bool on = true;              // switched on: lamp lit, Body and Push show their lit artwork
    bool footswitchDown = false; // the footswitch is held down
};

/** Everything the window paints or measures goes through a skin. Geometry is in layout units
    unless an operation says otherwise. */
class Skin
{
public:
    virtual ~Skin() = default;

    virtual juce::String getName() const = 0;
    virtual void setLayout (layout::Kind kind) = 0;
    virtual layout::Kind getLayout() const = 0;

    virtual void paintPanel (juce::Graphics& g) = 0;
    virtual void paintSurround (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> panel, float scale) = 0;
    virtual void paintPedal (juce::Graphics& g, const PedalState& state) = 0;
    virtual void paintFootswitch (juce::Graphics& g, bool down) = 0;
    virtual void paintKnob (juce::Graphics& g, KnobId id, int frame, bool lit) = 0;
    virtual void paintValueReadout (juce::Graphics& g, juce::Rectangle<float> knob, const juce::String& text) = 0;
    virtual juce::Rectangle<int> valueReadoutBounds (juce::Rectangle<float> knob, const juce::String& text) = 0;

    virtual int knobFrames (KnobId id) const = 0;
    virtual juce::Rectangle<int> knobBounds (KnobId id) const = 0;
    virtual const juce::Path& knobHitArea (KnobId id) const = 0;
    virtual juce::Rectangle<int> footswitchBounds() const = 0;
    virtual const juce::Path& footswitchHitArea() const = 0;

    virtual juce::Rectangle<float> place (Part part) const = 0;
    virtual juce::Rectangle<float> tapArea (Part part, float minimumSize) const = 0;
    virtual juce::Font fontFor (Part part) const = 0;

    virtual void paintBrand (juce::Graphics& g, BrandForm form) = 0;
    virtual void paintPresetBox (juce::Graphics& g, const juce::String& name, bool hover) = 0;
    virtual void paintBarButton (juce::Graphics& g, juce::Rectangle<float> r, BarButtonKind kind, const juce::String& text,
                                 bool highlighted, bool down, bool enabled) = 0;
    virtual void paintCaption (juce::Graphics& g, Part part) = 0;
    virtual void paintArtProblem (juce::Graphics& g, const juce::String& message) = 0;
    virtual juce::Rectangle<float> artProblemBox() const = 0;
    virtual juce::Rectangle<float> artProblemTextBox() const = 0;
    virtual void paintTrimKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool highlighted) = 0;
    virtual juce::Rectangle<float> trimKnobInkBounds (juce::Rectangle<float> bounds) const = 0;
    virtual void paintReadout (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted) = 0;
    virtual void paintSegments (juce::Graphics& g, juce::Rectangle<float> box, const juce::StringArray& labels,
                                int selected, int hover) = 0;
    virtual void paintDialogWash (juce::Graphics& g, juce::Rectangle<int> r) = 0;
    virtual void paintDialog (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title,
                              const juce::String& error, float errorTop) = 0;
    virtual void styleTextField (juce::TextEditor& editor) = 0;
    virtual void paintBodyText (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool bright) = 0;
};

} // namespace KorvaneOD::ui
