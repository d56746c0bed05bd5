#pragma once

#include "ui/resources/BrandMark.h"
#include "ui/resources/InterFonts.h"
#include "ui/skin/ArtworkTables.h"
#include "ui/skin/KnobFrameStore.h"
#include "ui/skin/Skin.h"

namespace KorvaneOD::ui
{

/** The one skin: the pedal's bitmap artwork with vector parts around it, set in Inter.
    Geometry lives in NavySkin.cpp, the artwork in NavySkinArtwork.cpp and the painting in
    NavySkinPanelPainting.cpp (panel and controls) and NavySkinBarPainting.cpp (bar, readouts,
    dialogs). Message thread only. */
class NavySkin final : public Skin
{
public:
    /** A skin that reads its images from the installed resource folder. */
    NavySkin();

    /** A skin that reads its images and brand marks from the given resource folder (the fonts,
        which all windows share, still come from the installed one). */
    explicit NavySkin (const juce::File& resourceFolder);

    juce::String getName() const override;
    void setLayout (layout::Kind kind) override;
    layout::Kind getLayout() const override;

    void paintPanel (juce::Graphics& g) override;
    void paintSurround (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> panel, float scale) override;
    void paintPedal (juce::Graphics& g, const PedalState& state) override;
    void paintFootswitch (juce::Graphics& g, bool down) override;
    void paintKnob (juce::Graphics& g, KnobId id, int frame, bool lit) override;
    void paintValueReadout (juce::Graphics& g, juce::Rectangle<float> knob, const juce::String& text) override;
    juce::Rectangle<int> valueReadoutBounds (juce::Rectangle<float> knob, const juce::String& text) override;

    int knobFrames (KnobId id) const override;
    juce::Rectangle<int> knobBounds (KnobId id) const override;
    const juce::Path& knobHitArea (KnobId id) const override;
    juce::Rectangle<int> footswitchBounds() const override;
    const juce::Path& footswitchHitArea() const override;

    juce::Rectangle<float> place (Part part) const override;
    juce::Rectangle<float> tapArea (Part part, float minimumSize) const override;
    juce::Font fontFor (Part part) const override;

    void paintBrand (juce::Graphics& g, BrandForm form) override;
    void paintPresetBox (juce::Graphics& g, const juce::String& name, bool hover) override;
    void paintBarButton (juce::Graphics& g, juce::Rectangle<float> r, BarButtonKind kind, const juce::String& text,
                         bool highlighted, bool down, bool enabled) override;
    void paintCaption (juce::Graphics& g, Part part) override;
    void paintArtProblem (juce::Graphics& g, const juce::String& message) override;
    juce::Rectangle<float> artProblemBox() const override;
    juce::Rectangle<float> artProblemTextBox() const override;
    void paintTrimKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool highlighted) override;
    juce::Rectangle<float> trimKnobInkBounds (juce::Rectangle<float> bounds) const override;
    void paintReadout (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted) override;
    void paintSegments (juce::Graphics& g, juce::Rectangle<float> box, const juce::StringArray& labels,
                        int selected, int hover) override;
    void paintDialogWash (juce::Graphics& g, juce::Rectangle<int> r) override;
    void paintDialog (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title,
                      const juce::String& error, float errorTop) override;
    void styleTextField (juce::TextEditor& editor) override;
    void paintBodyText (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool bright) override;

    /** Draws one artwork asset (frame is ignored for one-frame assets) in layout units, from the
        image set that suits the context's physical pixel scale. */
    void draw (juce::Graphics& g, art::Asset asset, int frame);

    /** The bounds of the ink of text laid out as one line with its baseline origin at (0, 0). */
    static juce::Rectangle<float> inkBox (const juce::Font& font, const juce::String& text);

    /** The image set draw() used last; -1 before the first draw. */
    int currentImageSet() const noexcept { return imageSet; }

    /** The record of the frame last fetched for a knob asset. */
    struct Shown
    {
        int set = -1;
        int frame = -1;
        juce::Image image;
    };

private:
    juce::Font font (float size, Weight weight, float tracking) const;
    juce::Font captionFont() const; // captions and text-button labels
    const art::Placement& placement() const noexcept;

    const juce::File images;
    layout::Kind kind = layout::Kind::tall;
    std::array<juce::Rectangle<float>, kPartCount> boxes {};

    int imageSet = -1;
    std::array<juce::Image, art::kNumAssets> stills {};
    std::array<Shown, art::kNumAssets> shown {};
    juce::SharedResourcePointer<KnobFrameStore> frameStore;

    std::array<juce::Path, kKnobCount> knobOutlines {};
    juce::Path footswitchOutline;

    juce::SharedResourcePointer<InterFonts> fonts;
    BrandMark brand;
};

} // namespace KorvaneOD::ui
