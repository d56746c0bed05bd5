#pragma once

// Driving the window's controls without a display: the processor's real parameter tree, host
// gestures recorded by a parameter listener, mouse events from the main mouse source handed to
// the controls directly, timers run by pumping the message loop, repaints caught by a cached
// image, and a skin that remembers what it was asked to paint.

#include "MessagePump.h"
#include "ResourceTree.h"

#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "ui/skin/NavySkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace KorvaneOD::test
{

/** What the host sees of one parameter: gesture begins and ends and the values set between. */
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    struct Event
    {
        enum Kind { begin, value, end } kind;
        float v = 0.0f; // normalised, for values
    };

    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    int begins() const { return count (Event::begin); }
    int ends() const { return count (Event::end); }
    int values() const { return count (Event::value); }
    bool isOpen() const { return depth > 0; }

    /** Every gesture begun has ended, none began inside another, and no value was set outside
        a gesture. */
    bool wellFormed() const { return ! misnested && depth == 0; }

    /** The events as text, one letter each: B(egin), V(alue), E(nd). */
    std::string pattern() const
    {
        std::string s;
        for (const auto& e : events)
            s += e.kind == Event::begin ? 'B' : e.kind == Event::end ? 'E' : 'V';
        return s;
    }

    /** Forgets the events so far (and values the host set outside gestures). */
    void clear()
    {
        events.clear();
        misnested = false;
    }

    std::vector<Event> events;

private:
    int count (Event::Kind kind) const
    {
        return (int) std::count_if (events.begin(), events.end(), [kind] (const Event& e) { return e.kind == kind; });
    }

    void parameterValueChanged (int, float newValue) override
    {
        misnested |= depth != 1;
        events.push_back ({ Event::value, newValue });
    }

    void parameterGestureChanged (int, bool starting) override
    {
        misnested |= starting ? depth != 0 : depth != 1;
        depth += starting ? 1 : -1;
        events.push_back ({ starting ? Event::begin : Event::end });
    }

    juce::RangedAudioParameter& parameter;
    int depth = 0;
    bool misnested = false;
};

/** Runs the message loop until done() holds or a generous time has passed; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int patienceMilliseconds = 5000)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) patienceMilliseconds)
            return done();

        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }

    return true;
}

/** Mouse events for a component from the main mouse source, positions in its own coordinates. */
struct Mouse
{
    static constexpr int shift = juce::ModifierKeys::shiftModifier;
    static constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    static constexpr int right = juce::ModifierKeys::rightButtonModifier;

    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, int mods, std::optional<juce::Point<float>> downAt = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 at,
                 juce::ModifierKeys (mods),
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &c,
                 &c,
                 now,
                 downAt.value_or (at),
                 now,
                 1,
                 false };
    }

    /** The buttons held during a press: the left one unless the right one is named. */
    static int buttons (int mods)
    {
        return (mods & right) != 0 ? mods : mods | juce::ModifierKeys::leftButtonModifier;
    }

    static void press (juce::Component& c, juce::Point<float> at, int mods = 0) { c.mouseDown (event (c, at, buttons (mods))); }
    static void drag (juce::Component& c, juce::Point<float> at, int mods = 0) { c.mouseDrag (event (c, at, buttons (mods))); }
    static void release (juce::Component& c, juce::Point<float> at, int mods = 0, std::optional<juce::Point<float>> downAt = {})
    {
        c.mouseUp (event (c, at, buttons (mods), downAt));
    }
    static void click (juce::Component& c, juce::Point<float> at, int mods = 0)
    {
        press (c, at, mods);
        release (c, at, mods);
    }
    static void move (juce::Component& c, juce::Point<float> at) { c.mouseMove (event (c, at, 0)); }
    static void enter (juce::Component& c, juce::Point<float> at) { c.mouseEnter (event (c, at, 0)); }
    static void exit (juce::Component& c, juce::Point<float> at) { c.mouseExit (event (c, at, 0)); }

    static void wheel (juce::Component& c, juce::Point<float> at, float deltaY, int mods = 0, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        c.mouseWheelMove (event (c, at, mods), details);
    }
};

/** Catches a component's repaints (its own and its children's) without a window. */
struct RepaintRecorder : juce::CachedComponentImage
{
    /** Installs a recorder on c, which owns it. */
    static RepaintRecorder& on (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder();
        c.setCachedComponentImage (recorder);
        recorder->clear(); // installing it repaints
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++wholeRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    bool none() const { return wholeRepaints == 0 && areas.empty(); }
    void clear() { wholeRepaints = 0; areas.clear(); }

    int wholeRepaints = 0;
    std::vector<juce::Rectangle<int>> areas;
};

/** The Navy skin, remembering the arguments of the painting calls the controls make. */
class RecordingSkin : public ui::Skin
{
public:
    struct Knob { ui::KnobId id; int frame; bool lit; };
    struct Trim { juce::Rectangle<float> bounds; float value; bool highlighted; };
    struct Readout { juce::Rectangle<float> r; juce::String text; bool highlighted; };
    struct Segments { juce::Rectangle<float> box; juce::StringArray labels; int selected, hover; };
    struct BarButton { juce::Rectangle<float> r; ui::BarButtonKind kind; juce::String text; bool highlighted, down, enabled; };
    struct PresetBox { juce::String text; bool hover; };

    std::optional<Knob> knob;
    std::optional<Trim> trim;
    std::optional<Readout> readout;
    std::optional<Segments> segments;
    std::optional<bool> footswitchDown;
    std::optional<ui::BrandForm> brand;
    std::optional<PresetBox> presetBox;
    std::vector<BarButton> barButtons;

    ui::NavySkin real;

    juce::String getName() const override { return real.getName(); }
    void setLayout (ui::layout::Kind kind) override { real.setLayout (kind); }
    ui::layout::Kind getLayout() const override { return real.getLayout(); }

    void paintPanel (juce::Graphics& g) override { real.paintPanel (g); }
    void paintSurround (juce::Graphics& g, juce::Rectangle<int> a, juce::Rectangle<float> p, float s) override { real.paintSurround (g, a, p, s); }
    void paintPedal (juce::Graphics& g, const ui::PedalState& s) override { real.paintPedal (g, s); }
    void paintFootswitch (juce::Graphics& g, bool down) override
    {
        footswitchDown = down;
        real.paintFootswitch (g, down);
    }
    void paintKnob (juce::Graphics& g, ui::KnobId id, int frame, bool lit) override
    {
        knob = Knob { id, frame, lit };
        real.paintKnob (g, id, frame, lit);
    }
    void paintValueReadout (juce::Graphics& g, juce::Rectangle<float> k, const juce::String& t) override { real.paintValueReadout (g, k, t); }
    juce::Rectangle<int> valueReadoutBounds (juce::Rectangle<float> k, const juce::String& t) override { return real.valueReadoutBounds (k, t); }

    int knobFrames (ui::KnobId id) const override { return real.knobFrames (id); }
    juce::Rectangle<int> knobBounds (ui::KnobId id) const override { return real.knobBounds (id); }
    const juce::Path& knobHitArea (ui::KnobId id) const override { return real.knobHitArea (id); }
    juce::Rectangle<int> footswitchBounds() const override { return real.footswitchBounds(); }
    const juce::Path& footswitchHitArea() const override { return real.footswitchHitArea(); }

    juce::Rectangle<float> place (ui::Part part) const override { return real.place (part); }
    juce::Rectangle<float> tapArea (ui::Part part, float m) const override { return real.tapArea (part, m); }
    juce::Font fontFor (ui::Part part) const override { return real.fontFor (part); }

    void paintBrand (juce::Graphics& g, ui::BrandForm form) override
    {
        brand = form;
        real.paintBrand (g, form);
    }
    void paintPresetBox (juce::Graphics& g, const juce::String& name, bool hover) override
    {
        presetBox = PresetBox { name, hover };
        real.paintPresetBox (g, name, hover);
    }
    void paintBarButton (juce::Graphics& g, juce::Rectangle<float> r, ui::BarButtonKind kind, const juce::String& text,
                         bool highlighted, bool down, bool enabled) override
    {
        barButtons.push_back ({ r, kind, text, highlighted, down, enabled });
        real.paintBarButton (g, r, kind, text, highlighted, down, enabled);
    }
    void paintCaption (juce::Graphics& g, ui::Part part) override { real.paintCaption (g, part); }
    void paintArtProblem (juce::Graphics& g, const juce::String& m) override { real.paintArtProblem (g, m); }
    juce::Rectangle<float> artProblemBox() const override { return real.artProblemBox(); }
    juce::Rectangle<float> artProblemTextBox() const override { return real.artProblemTextBox(); }
    void paintTrimKnob (juce::Graphics& g, juce::Rectangle<float> b, float value, bool highlighted) override
    {
        trim = Trim { b, value, highlighted };
        real.paintTrimKnob (g, b, value, highlighted);
    }
    juce::Rectangle<float> trimKnobInkBounds (juce::Rectangle<float> b) const override { return real.trimKnobInkBounds (b); }
    void paintReadout (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted) override
    {
        readout = Readout { r, text, highlighted };
        real.paintReadout (g, r, text, highlighted);
    }
    void paintSegments (juce::Graphics& g, juce::Rectangle<float> box, const juce::StringArray& labels, int selected, int hover) override
    {
        segments = Segments { box, labels, selected, hover };
        real.paintSegments (g, box, labels, selected, hover);
    }
    void paintDialogWash (juce::Graphics& g, juce::Rectangle<int> r) override { real.paintDialogWash (g, r); }
    void paintDialog (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& t, const juce::String& e, float top) override
    {
        real.paintDialog (g, r, t, e, top);
    }
    void styleTextField (juce::TextEditor& editor) override { real.styleTextField (editor); }
    void paintBodyText (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& t, bool bright) override { real.paintBodyText (g, r, t, bright); }
};

/** Paints a component as its parent would (origin at its position, clipped to its bounds) into
    an image of the panel at a device scale. */
inline void paintInPanel (juce::Component& c, float scale = 1.0f, juce::Point<int> panelSize = { 900, 760 })
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panelSize.x * scale),
                       juce::roundToInt ((float) panelSize.y * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setOrigin (c.getPosition());
    g.reduceClipRegion (c.getLocalBounds());
    c.paint (g);
}

/** The processor whose parameter tree the controls bind to. */
struct ProcessorFixture
{
    juce::RangedAudioParameter& param (const char* id) { return *processor.valueTreeState.getParameter (id); }

    /** Sets a parameter as the host would from the message thread. */
    void hostSets (const char* id, float plain)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    float plain (const char* id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    KorvaneODProcessor processor;
};

/** A point of a path's interior, in the coordinates of a component at the given position. */
inline juce::Point<float> insideOf (const juce::Path& outline, juce::Point<int> componentPosition)
{
    return outline.getBounds().getCentre() - componentPosition.toFloat();
}

} // namespace KorvaneOD::test
