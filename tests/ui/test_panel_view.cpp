// The pedal panel: its sizes and children, binding by identifier, the lamp following "bypass"
// from any thread, the floating value readout, the artwork message, and a picture of the whole
// panel (build/screenshots/panel-view.png).

#include "ControlHarness.h"
#include "tests/support/Screenshots.h"

#include "ui/PanelParams.h"
#include "ui/panel/PanelView.h"
#include "ui/skin/ArtworkTables.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>

namespace KorvaneOD::ui
{
/** Reaches the panel's children and its artwork message. */
struct PanelViewProbe
{
    // Each accessor hands back a private member of the panel by reference, so tests can drive and
    // inspect children directly. knob indexes the knobs array by the KnobId's integer value and
    // dereferences the pointer stored there, so ids must run from 0 to kKnobCount - 1, as every
    // loop in this file assumes.
    static PedalKnob& knob (PanelView& p, KnobId id) { return *p.knobs[(size_t) id]; }
    static PanelView::Readout& readout (PanelView& p) { return *p.readout; }
    static TrimKnob& inputKnob (PanelView& p) { return p.inputKnob; }
    static TrimKnob& outputKnob (PanelView& p) { return p.outputKnob; }
    static ValueBox& inputBox (PanelView& p) { return p.inputBox; }
    static ValueBox& outputBox (PanelView& p) { return p.outputBox; }
    static OversamplingSelector& selector (PanelView& p) { return p.selector; }
    static Footswitch& footswitch (PanelView& p) { return p.footswitch; }
    // Reading and overwriting the message directly lets a test paint the panel with and without a
    // given text, without producing a real artwork status.
    static const juce::String& artMessage (const PanelView& p) { return p.artMessage; }
    static void setArtMessage (PanelView& p, const juce::String& m) { p.artMessage = m; }
};
} // namespace KorvaneOD::ui

namespace
{
using namespace KorvaneOD;
using namespace KorvaneOD::test;
using namespace KorvaneOD::ui;
using Probe = PanelViewProbe;

/** The Navy skin, remembering the lamp it was last asked to paint. */
struct LampSkin : RecordingSkin
{
    // Stays empty until paintPedal is first called; afterwards it holds the on flag of the last
    // PedalState painted, so a test can tell "never painted" from "painted dark".
    std::optional<bool> pedalOn;
    int pedalPaints = 0;

    // Records before delegating so the base skin still draws and records as usual; the knob state
    // the base records is read later as skin.knob.
    void paintPedal (juce::Graphics& g, const PedalState& s) override
    {
        pedalOn = s.on;
        ++pedalPaints;
        RecordingSkin::paintPedal (g, s);
    }
};

/** The panel with its children painted, at a device scale. */
juce::Image paintPanel (PanelView& panel, float scale = 1.0f)
{
    // The image is the panel's size times the scale, rounded, e.g. 900x560 at 1.5 gives 1350x840.
    // It starts cleared to transparent and uses the software type so its pixels can be read back.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                       juce::roundToInt ((float) panel.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The transform maps panel coordinates onto the larger image, so the panel paints as it would
    // at that device scale.
    g.addTransform (juce::AffineTransform::scale (scale));
    // Paints the panel and all its children into the image; the second argument is JUCE's
    // ignoreAlphaLevel flag.
    panel.paintEntireComponent (g, false);
    return image;
}

/** The number of pixels of a and b that differ inside, and outside, an area. */
std::pair<int, int> differences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // first counts differing pixels inside the area, second those outside it.
    std::pair<int, int> counts { 0, 0 };
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // The loops only use a's size, so b must be at least as large; both pictures here come from
    // paintPanel on the same panel.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                ++(area.contains (x, y) ? counts.first : counts.second);
    return counts;
}

/** A point inside a pedal knob's outline, in the knob's coordinates. */
juce::Point<float> inside (Skin& skin, PedalKnob& knob)
{
    // The hit area comes from the skin by knob id, and the knob's position is passed along so the
    // point comes back relative to the knob.
    return insideOf (skin.knobHitArea (knob.getKnobId()), knob.getPosition());
}

// Combines a gtest fixture with ProcessorFixture, which supplies the processor, param, hostSets
// and plain. The panel is created only when build is called, so a test can first set parameters or
// the skin's layout.
class Panel : public ::testing::Test, protected ProcessorFixture
{
protected:
    PedalKnob& knob (KnobId id) { return Probe::knob (*panel, id); }
    PanelView::Readout& readout() { return Probe::readout (*panel); }

    // Replaces any panel built earlier. Tests that pass altered params check what happens when
    // identifiers don't match.
    void build (const PanelParams& params = kPanelParams)
    {
        panel = std::make_unique<PanelView> (skin, processor.valueTreeState, params);
        panel->setVisible (true);
    }

    /** The readout shows knob id with text. */
    void expectReadoutOn (KnobId id, const juce::String& text)
    {
        // An ASSERT inside a void helper returns only from the helper; the calling test keeps
        // running.
        ASSERT_TRUE (readout().isVisible());
        // The readout keeps the hovered knob's hit-area bounds and text, and its own bounds must
        // equal what the skin computes from those two, so the placement maths lives only in the
        // skin.
        const auto area = skin.knobHitArea (id).getBounds();
        EXPECT_EQ (readout().area, area);
        EXPECT_EQ (readout().text, text);
        EXPECT_EQ (readout().getBounds(), skin.valueReadoutBounds (area, text));
    }

    // Declared before panel, so the panel, which is built with a reference to this skin, is
    // destroyed first.
    LampSkin skin;
    std::unique_ptr<PanelView> panel;
};

//==============================================================================
TEST_F (Panel, SizesChildrenAndTheirOrderInBothLayouts)
{
    // Starts in the tall layout so that the loop below really switches layouts.
    skin.setLayout (layout::Kind::tall);
    build();

    // Bottom to top, the readout last.
    std::vector<juce::Component*> order { &panel->topBar, &Probe::inputKnob (*panel), &Probe::outputKnob (*panel),
                                          &Probe::inputBox (*panel), &Probe::outputBox (*panel),
                                          &Probe::selector (*panel), &Probe::footswitch (*panel) };
    // Pedal knobs follow the fixed children in KnobId order, with the readout last, so it draws
    // above the knobs.
    for (int i = 0; i < kKnobCount; ++i)
        order.push_back (&knob ((KnobId) i));
    order.push_back (&readout());
    // An exact count, so any extra child also fails the test.
    ASSERT_EQ (panel->getNumChildComponents(), (int) order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (panel->getChildComponent ((int) i), order[i]) << i;

    // The readout stays hidden until a knob is hovered or dragged.
    EXPECT_FALSE (readout().isVisible());
    // Both flags start true, so they can only come out false if the readout really refuses clicks
    // for itself and for its children.
    bool clicksOnIt = true, clicksOnChildren = true;
    readout().getInterceptsMouseClicks (clicksOnIt, clicksOnChildren);
    EXPECT_FALSE (clicksOnIt || clicksOnChildren);
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_EQ (panel->getTitle(), "Korvane OD");
    for (int i = 0; i < kKnobCount; ++i)
    {
        EXPECT_EQ (knob ((KnobId) i).getTitle(), kKnobNames[(size_t) i]);
        EXPECT_EQ (knob ((KnobId) i).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    }

    // The list ends on wide again, so switching back must restore the first layout's bounds, not
    // just apply a layout once.
    struct Layout { layout::Kind kind; juce::Rectangle<int> panel; };
    for (const auto& l : { Layout { layout::Kind::wide, { 0, 0, 900, 560 } }, Layout { layout::Kind::tall, { 0, 0, 540, 760 } },
                           Layout { layout::Kind::wide, { 0, 0, 900, 560 } } })
    {
        panel->setLayout (l.kind);
        SCOPED_TRACE (l.panel.toString());
        EXPECT_EQ (skin.getLayout(), l.kind);
        EXPECT_EQ (panel->getBounds(), l.panel);
        // The top bar always spans the panel's full width at a fixed height of 43.
        EXPECT_EQ (panel->topBar.getBounds(), juce::Rectangle<int> (0, 0, l.panel.getWidth(), 43));
        EXPECT_EQ (Probe::footswitch (*panel).getBounds(), skin.footswitchBounds());
        EXPECT_EQ (Probe::selector (*panel).getBounds(), layout::enclosingRect (skin.place (Part::oversampling)));
        EXPECT_EQ (Probe::inputBox (*panel).getBounds(), layout::enclosingRect (skin.place (Part::inputValue)));
        EXPECT_EQ (Probe::outputBox (*panel).getBounds(), layout::enclosingRect (skin.place (Part::outputValue)));
        // The input trim covers both its placed box and any ink the skin draws outside that box,
        // so its bounds are the union, rounded outward.
        const auto inputBox = skin.place (Part::inputKnob);
        EXPECT_EQ (Probe::inputKnob (*panel).getBounds(),
                   layout::enclosingRect (skin.trimKnobInkBounds (inputBox).getUnion (inputBox)));
        for (int i = 0; i < kKnobCount; ++i)
            EXPECT_EQ (knob ((KnobId) i).getBounds(), skin.knobBounds ((KnobId) i)) << i;
    }

    // The position stays where the editor put it.
    panel->setTopLeftPosition (30, 40);
    // A layout switch changes only the size: the top-left (30, 40) is kept, giving (30, 40, 540,
    // 760) in the tall layout.
    panel->setLayout (layout::Kind::tall);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (30, 40, 540, 760));
}

TEST_F (Panel, ALayoutSwitchMovesTheShownReadoutAndRepaintsEverything)
{
    skin.setLayout (layout::Kind::tall);
    build();
    // Hovering Gain in the tall layout shows its readout before the switch.
    Mouse::enter (knob (KnobId::gain), inside (skin, knob (KnobId::gain)));
    // Attached after the hover, so only repaints caused by the layout switch are counted.
    auto& recorder = RepaintRecorder::on (*panel);

    panel->setLayout (layout::Kind::wide);
    // After the switch the readout sits on Gain's hit area in the wide layout, with the same text.
    expectReadoutOn (KnobId::gain, knob (KnobId::gain).getValueText());
    EXPECT_GE (recorder.wholeRepaints, 1);
}

//==============================================================================
TEST_F (Panel, BindsEachControlToTheParameterItsIdentifierNames)
{
    // Set before the panel exists; the check below shows the selector takes the value in its
    // constructor, without any message pumping.
    hostSets (ids::kOversampling, 2.0f);
    build();

    // Listed in KnobId order, so the array must hold exactly kKnobCount identifiers.
    const char* knobIds[] = { ids::kVolume, ids::kTone, ids::kGain, ids::kFat, ids::kHot };
    for (int i = 0; i < kKnobCount; ++i)
    {
        ASSERT_NE (knob ((KnobId) i).getParameter(), nullptr) << i;
        EXPECT_EQ (knob ((KnobId) i).getParameter()->paramID, knobIds[i]) << i;
    }
    EXPECT_EQ (Probe::inputKnob (*panel).getParameter(), &param (ids::kInput));
    EXPECT_EQ (Probe::outputKnob (*panel).getParameter(), &param (ids::kOutput));
    EXPECT_EQ (Probe::selector (*panel).getSelected(), 2); // took the choice at once

    // A trim's change repaints its value box.
    auto& inputBox = RepaintRecorder::on (Probe::inputBox (*panel));
    auto& outputBox = RepaintRecorder::on (Probe::outputBox (*panel));
    hostSets (ids::kOutput, 3.0f);
    EXPECT_TRUE (inputBox.none());
    EXPECT_FALSE (outputBox.none());
    hostSets (ids::kInput, -3.0f);
    EXPECT_FALSE (inputBox.none());

    // The footswitch flips "bypass" and the lamp follows it.
    auto& footswitch = Probe::footswitch (*panel);
    // A click inside the footswitch's hit area sets bypass to 1, and the lamp state turns off at
    // once, as the inverse of bypass.
    Mouse::click (footswitch, insideOf (skin.footswitchHitArea(), footswitch.getPosition()));
    EXPECT_EQ (plain (ids::kBypass), 1.0f);
    EXPECT_FALSE (panel->pedalState.on);
}

TEST_F (Panel, AMissingIdentifierLeavesOnlyItsControlUnbound)
{
    // Wrong case counts as missing: the match is exact.
    PanelParams params = kPanelParams;
    // "Gain" differs from the real identifier only in case and still counts as missing; a null
    // outputId counts as missing too.
    params.knobIds[(size_t) KnobId::gain] = "Gain";
    params.oversamplingId = "Oversampling";
    params.bypassId = "no-such-parameter";
    params.outputId = nullptr;
    // Bypass is on before the build, but with its identifier missing the panel never reads it.
    hostSets (ids::kBypass, 1.0f);
    build (params);

    EXPECT_EQ (knob (KnobId::gain).getParameter(), nullptr);
    EXPECT_EQ (knob (KnobId::tone).getParameter(), &param (ids::kTone));
    EXPECT_EQ (Probe::outputKnob (*panel).getParameter(), nullptr);
    EXPECT_EQ (Probe::inputKnob (*panel).getParameter(), &param (ids::kInput));

    // The selector shows "4x" and ignores clicks and the parameter.
    auto& selector = Probe::selector (*panel);
    const auto box = skin.place (Part::oversampling);
    // Clicks five sixths of the way across the selector's box, which would pick a later choice if
    // the selector were bound.
    Mouse::click (selector, juce::Point<float> (box.getX() + box.getWidth() * 5.0f / 6.0f, box.getCentreY())
                                - selector.getPosition().toFloat());
    hostSets (ids::kOversampling, 0.0f);
    // The selector keeps its default choice despite both the click and the host's change.
    EXPECT_EQ (selector.getSelected(), 1);
    EXPECT_EQ (plain (ids::kOversampling), 0.0f);

    // No "bypass": the lamp stays lit whatever the parameter does, and the footswitch is inert.
    EXPECT_TRUE (panel->pedalState.on);
    auto& footswitch = Probe::footswitch (*panel);
    Mouse::click (footswitch, insideOf (skin.footswitchHitArea(), footswitch.getPosition()));
    // The host toggles bypass after the footswitch click; the lamp ignores both changes.
    hostSets (ids::kBypass, 0.0f);
    hostSets (ids::kBypass, 1.0f);
    EXPECT_EQ (plain (ids::kBypass), 1.0f);
    EXPECT_TRUE (panel->pedalState.on);

    // The unbound knob still shows a readout, at its lowest value.
    Mouse::enter (knob (KnobId::gain), inside (skin, knob (KnobId::gain)));
    // An unbound knob shows the text for its lowest value.
    expectReadoutOn (KnobId::gain, "0.0");
}

TEST_F (Panel, GoingMidDragEndsEveryGestureItHeld)
{
    build();
    // Each log records the gesture begins and ends on one parameter; the Push knob is bound to the
    // kHot identifier.
    GestureLog input (param (ids::kInput)), push (param (ids::kHot));

    auto& trim = Probe::inputKnob (*panel);
    const auto at = trim.getLocalBounds().getCentre().toFloat();
    // Pressing and dragging 20 pixels up opens a gesture on the input trim, and then a second one
    // opens on Push, so two are held at once.
    Mouse::press (trim, at);
    Mouse::drag (trim, at.translated (0.0f, -20.0f));
    auto& k = knob (KnobId::push);
    Mouse::enter (k, inside (skin, k));
    Mouse::press (k, inside (skin, k));
    Mouse::drag (k, inside (skin, k).translated (0.0f, -20.0f));
    ASSERT_TRUE (input.isOpen() && push.isOpen());

    // Destroying the panel mid-drag must end both gestures; wellFormed checks that every begin has
    // a matching end, and pattern prints the sequence when it fails.
    panel.reset();
    EXPECT_TRUE (input.wellFormed()) << input.pattern();
    EXPECT_TRUE (push.wellFormed()) << push.pattern();
}

//==============================================================================
TEST_F (Panel, TheLampIsOffFromTheFirstPaintWhenBypassIsOn)
{
    // Bypass is on before construction, so the lamp must be dark in the state and in the very
    // first paint, not only after an update.
    hostSets (ids::kBypass, 1.0f);
    build();

    EXPECT_FALSE (panel->pedalState.on);
    paintPanel (*panel);
    ASSERT_TRUE (skin.pedalOn.has_value());
    EXPECT_FALSE (*skin.pedalOn);
    ASSERT_TRUE (skin.knob.has_value());
    // The knobs are painted lit or dark from the same on flag as the lamp.
    EXPECT_FALSE (skin.knob->lit); // the knobs read the same flag
}

TEST_F (Panel, TheLampFollowsABypassChangeFromAnotherThreadAndRepaintsThePanel)
{
    hostSets (ids::kBypass, 1.0f);
    build();
    auto& recorder = RepaintRecorder::on (*panel);

    // Sets the parameter from a separate thread; join makes sure the change has happened before
    // the checks run.
    std::thread host ([this] { param (ids::kBypass).setValueNotifyingHost (0.0f); });
    host.join();
    // The panel only learns of a change made off the message thread through the message loop, so
    // nothing has changed yet.
    EXPECT_FALSE (panel->pedalState.on); // not before the message thread hears of it

    // pumpUntil runs the message loop until the condition holds and reports whether it did.
    ASSERT_TRUE (pumpUntil ([this] { return panel->pedalState.on; }));
    EXPECT_GE (recorder.wholeRepaints, 1);
    paintPanel (*panel);
    EXPECT_TRUE (*skin.pedalOn);
    EXPECT_TRUE (skin.knob->lit);

    // Back off from the message thread: at once. The same value again: no repaint.
    recorder.clear();
    // A change made on the message thread reaches the lamp at once, with no pumping.
    hostSets (ids::kBypass, 1.0f);
    EXPECT_FALSE (panel->pedalState.on);
    EXPECT_GE (recorder.wholeRepaints, 1);
    recorder.clear();
    // 0.9 still reads as bypass on, so the lamp keeps its state and nothing is repainted.
    param (ids::kBypass).setValueNotifyingHost (0.9f);
    EXPECT_FALSE (panel->pedalState.on);
    EXPECT_TRUE (recorder.none());
}

//==============================================================================
TEST_F (Panel, TheReadoutFollowsHoverAndStaysOnADraggedKnob)
{
    // Expected texts show a 0 to 10 scale with one decimal: 0.5 gives "5.0", 0.25 gives "2.5", and
    // 0.7 gives "7.0".
    param (ids::kTone).setValueNotifyingHost (0.5f);
    param (ids::kGain).setValueNotifyingHost (0.25f);
    build();
    auto& tone = knob (KnobId::tone);
    auto& gain = knob (KnobId::gain);
    auto& push = knob (KnobId::push);

    Mouse::enter (tone, inside (skin, tone));
    expectReadoutOn (KnobId::tone, "5.0");
    // A host change while the knob is hovered updates the readout's text without a new hover.
    param (ids::kTone).setValueNotifyingHost (0.7f); // the host moves it meanwhile
    expectReadoutOn (KnobId::tone, "7.0");

    // Moving on repaints where it was and where it goes.
    const auto onTone = readout().getBounds();
    auto& recorder = RepaintRecorder::on (*panel);
    Mouse::exit (tone, inside (skin, tone));
    Mouse::enter (gain, inside (skin, gain));
    expectReadoutOn (KnobId::gain, "2.5");
    // True when some recorded repaint area wholly contains r.
    const auto repainted = [&] (juce::Rectangle<int> r)
    {
        return std::any_of (recorder.areas.begin(), recorder.areas.end(), [r] (auto a) { return a.contains (r); });
    };
    EXPECT_TRUE (repainted (onTone));
    EXPECT_TRUE (repainted (readout().getBounds()));

    Mouse::exit (gain, inside (skin, gain));
    EXPECT_FALSE (readout().isVisible());

    // A drag keeps it on Push after the pointer leaves, its text following the value.
    const auto start = inside (skin, push);
    Mouse::enter (push, start);
    Mouse::press (push, start);
    Mouse::exit (push, start);
    Mouse::drag (push, start.translated (0.0f, -60.0f));
    expectReadoutOn (KnobId::push, push.getValueText());
    // The drag really moved the value away from the lowest text.
    EXPECT_NE (push.getValueText(), PedalKnob::textFor (0.0f));

    // Two knobs active at once: the lower KnobId wins; Push again once Gain is left.
    Mouse::enter (gain, inside (skin, gain));
    expectReadoutOn (KnobId::gain, "2.5");
    Mouse::exit (gain, inside (skin, gain));
    expectReadoutOn (KnobId::push, push.getValueText());

    // Releasing ends the drag, and since no knob is hovered, the readout hides.
    Mouse::release (push, start.translated (0.0f, -60.0f), 0, start);
    EXPECT_FALSE (readout().isVisible());
}

TEST_F (Panel, ClicksOnTheReadoutReachWhatLiesBeneath)
{
    param (ids::kTone).setValueNotifyingHost (0.5f);
    build();

    // Each knob in turn shows the readout over its own area, so each placement is checked.
    for (int i = 0; i < kKnobCount; ++i)
    {
        auto& k = knob ((KnobId) i);
        Mouse::enter (k, inside (skin, k));
        ASSERT_TRUE (readout().isVisible());
        const auto r = readout().getBounds();

        // Every point the readout covers finds the same component as with the readout hidden.
        std::vector<juce::Component*> shown;
        // Records, row by row, the component hit at every pixel the readout covers while it is
        // shown.
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                shown.push_back (panel->getComponentAt (x, y));
        // Hiding it by hand gives the baseline; n walks the same row-major order as the first
        // pass.
        readout().setVisible (false);
        size_t n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x, ++n)
            {
                auto* beneath = panel->getComponentAt (x, y);
                // Equal hits at every pixel show that hit-testing passes through the readout.
                ASSERT_EQ (shown[n], beneath) << kKnobNames[(size_t) i] << " at " << x << ", " << y;
            }
        // Leaves the knob so the next one starts with no hover.
        Mouse::exit (k, inside (skin, k));
    }
}

//==============================================================================
struct ArtCase
{
    std::string name;
    ArtStatus status;
    juce::String message;
};

class ArtMessage : public ::testing::TestWithParam<ArtCase>
{
};

TEST_P (ArtMessage, IsWordedForTheStatusAndPaintedInTheArtProblemBox)
{
    // Each case checks the wording first, then builds its own fixture, skin and panel, since this
    // suite has no Panel fixture.
    const auto& c = GetParam();
    EXPECT_EQ (PanelView::artMessageFor (c.status), c.message);

    ProcessorFixture fixture;
    NavySkin skin;
    PanelView panel (skin, fixture.processor.valueTreeState, kPanelParams);
    // At construction the panel takes its message from the process's own artwork status.
    EXPECT_EQ (Probe::artMessage (panel), PanelView::artMessageFor (artStatus()));

    // A painting with an empty message is the baseline for measuring the message's ink.
    Probe::setArtMessage (panel, {});
    const auto clean = paintPanel (panel);
    Probe::setArtMessage (panel, PanelView::artMessageFor (c.status));
    const auto [in, out] = differences (clean, paintPanel (panel), layout::enclosingRect (skin.artProblemBox()));
    // The message may change pixels only inside the art-problem box, rounded outward.
    EXPECT_EQ (out, 0);
    if (c.message.isEmpty())
    {
        EXPECT_EQ (in, 0);
    }
    else
    {
        // A non-empty message must change more than 200 pixels inside the box; an empty one must
        // change none.
        EXPECT_GT (in, 200) << "no ink in the art-problem box";
    }
}

ArtStatus status (int kind, const char* version = "")
{
    ArtStatus s;
    s.kind = kind;
    s.version = version;
    // Only kind 3 carries a non-zero problem count; version defaults to an empty string.
    s.problems = kind == 3 ? 4 : 0;
    return s;
}

// With no version, kind 2's message says "unknown". Kinds 0 and 7 both give an empty message, so a
// kind with no known wording paints nothing.
INSTANTIATE_TEST_SUITE_P (
    Panel, ArtMessage,
    ::testing::Values (
        ArtCase { "NotInstalled", status (1), "Korvane OD's artwork is not installed. Please reinstall Korvane OD." },
        ArtCase { "OtherVersion", status (2, "0.9"),
                  "Korvane OD's artwork is from another version (0.9). Please reinstall Korvane OD 1.0.0." },
        ArtCase { "OtherVersionWithoutOne", status (2),
                  "Korvane OD's artwork is from another version (unknown). Please reinstall Korvane OD 1.0.0." },
        ArtCase { "Incomplete", status (3), "Korvane OD's artwork is incomplete. Please reinstall Korvane OD." },
        ArtCase { "Usable", status (0), "" },
        ArtCase { "UnknownKind", status (7), "" }),
    CaseName());

//==============================================================================
TEST (PanelWithoutResources, SaysSoAndEveryControlStillWorks)
{
    // A skin with no resource folder at all. The panel's message comes from the process's own
    // status (the build puts a bundle beside the tests), so it is given the not-installed one.
    ProcessorFixture f;
    TemporaryFolder empty;
    // The skin points at a child folder that was never created inside an empty temporary folder.
    NavySkin skin (empty.folder().getChildFile ("nowhere"));
    PanelView panel (skin, f.processor.valueTreeState, kPanelParams);
    ArtStatus missing;
    missing.kind = 1;
    const auto message = PanelView::artMessageFor (missing);
    EXPECT_EQ (message, "Korvane OD's artwork is not installed. Please reinstall Korvane OD.");

    Probe::setArtMessage (panel, {});
    const auto clean = paintPanel (panel);
    Probe::setArtMessage (panel, message);
    // first is the count of differing pixels inside the box.
    EXPECT_GT (differences (clean, paintPanel (panel), layout::enclosingRect (skin.artProblemBox())).first, 200);

    // Pedal knobs and trims drag.
    for (int i = 0; i < kKnobCount; ++i)
    {
        auto& k = Probe::knob (panel, (KnobId) i);
        const auto before = k.getParameter()->getValue();
        const auto at = inside (skin, k);
        Mouse::press (k, at);
        // The drag direction leaves room to move: a value above 0.5 is dragged 40 pixels down, and
        // any other value 40 pixels up, so a value at either end still changes.
        Mouse::drag (k, at.translated (0.0f, before > 0.5f ? 40.0f : -40.0f));
        Mouse::release (k, at.translated (0.0f, before > 0.5f ? 40.0f : -40.0f), 0, at);
        EXPECT_NE (k.getParameter()->getValue(), before) << kKnobNames[(size_t) i];
    }
    for (auto* trim : { &Probe::inputKnob (panel), &Probe::outputKnob (panel) })
    {
        const auto before = trim->getParameter()->getValue();
        // Trims are pressed at their centre, since only pedal knobs get a hit-area helper here.
        const auto at = trim->getLocalBounds().getCentre().toFloat();
        Mouse::press (*trim, at);
        Mouse::drag (*trim, at.translated (0.0f, -30.0f));
        Mouse::release (*trim, at.translated (0.0f, -30.0f), 0, at);
        // Dragging a trim 30 pixels up must raise its value.
        EXPECT_GT (trim->getParameter()->getValue(), before) << trim->getTitle();
    }

    // The selector, the footswitch and the top bar's buttons.
    auto& selector = Probe::selector (panel);
    const auto box = skin.place (Part::oversampling);
    // One sixth of the way across the box selects the first choice, whose plain value is 0.
    Mouse::click (selector, juce::Point<float> (box.getX() + box.getWidth() / 6.0f, box.getCentreY())
                                - selector.getPosition().toFloat());
    EXPECT_EQ (f.plain (ids::kOversampling), 0.0f);

    auto& footswitch = Probe::footswitch (panel);
    Mouse::click (footswitch, insideOf (skin.footswitchHitArea(), footswitch.getPosition()));
    EXPECT_EQ (f.plain (ids::kBypass), 1.0f);
    EXPECT_FALSE (panel.pedalState.on);

    int clicks = 0;
    // The chained assignment gives all five callbacks the same counting lambda.
    panel.topBar.onPrevious = panel.topBar.onNext = panel.topBar.onSave = panel.topBar.onDelete
        = panel.topBar.onSettings = [&] { ++clicks; };
    for (auto* b : { &panel.topBar.previousButton, &panel.topBar.nextButton, &panel.topBar.saveButton,
                     &panel.topBar.deleteButton, &panel.topBar.settingsButton })
        b->triggerClick();
    // triggerClick delivers its click asynchronously, so the message loop is pumped until all five
    // callbacks have run.
    pumpUntil ([&] { return clicks == 5; });
    EXPECT_EQ (clicks, 5);
}

//==============================================================================
/** The lamp's box in a layout at scale 1: its rectangle in the tall density-1 image set, whose
    pixels are tall layout units, carried over to the layout's own placement. */
juce::Rectangle<int> lampBox (layout::Kind kind)
{
    // The lit lamp's first rectangle in the tall density-1 image set, in tall layout units.
    const auto& r = art::info (art::Asset::ledLit).rects[0];
    const auto& tall = art::kTallPlacement;
    const auto& p = kind == layout::Kind::tall ? art::kTallPlacement : art::kWidePlacement;
    // k rescales from tall units to the target layout. For example, a tall origin of (0, 0) at
    // scale 1 and a target at x 100 with scale 2 map r.x 50 to 100 + 50 * 2 = 200.
    const double k = p.scale / tall.scale;
    return juce::Rectangle<double> (p.x + (r.x - tall.x) * k, p.y + (r.y - tall.y) * k, r.w * k, r.h * k).toNearestInt();
}

/** How many pixels of an area differ clearly between two pictures. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A pixel counts when its largest channel difference exceeds 24; alpha is ignored. For
            // example, (100, 100, 100) against (120, 130, 100) differs by 30 and counts.
            differing += std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                     std::abs (p.getBlue() - q.getBlue()) }) > 24 ? 1 : 0;
        }
    return differing;
}

TEST (PanelPicture, BothLayoutsLampOnAndOffWithTheReadout)
{
    ProcessorFixture f;
    NavySkin skin;
    f.param (ids::kTone).setValueNotifyingHost (0.5f);
    PanelView panel (skin, f.processor.valueTreeState, kPanelParams);
    auto& tone = Probe::knob (panel, KnobId::tone);

    // At scale 1, lampBox's layout units are also image pixels.
    const float scale = 1.0f;
    std::vector<juce::Image> tiles;
    for (auto kind : { layout::Kind::tall, layout::Kind::wide })
    {
        panel.setLayout (kind);
        // Bypass 0 lights the lamp and bypass 1 darkens it, so tiles hold tall lit, tall dark,
        // wide lit and wide dark at indices 0 to 3.
        for (float bypass : { 0.0f, 1.0f })
        {
            // Set on the message thread, so the lamp changes at once and each paint shows it.
            f.hostSets (ids::kBypass, bypass);
            // Hovering Tone puts the readout into every picture.
            Mouse::enter (tone, inside (skin, tone));
            ASSERT_TRUE (Probe::readout (panel).isVisible());
            tiles.push_back (paintPanel (panel, scale));
            Mouse::exit (tone, inside (skin, tone));
        }
    }

    // The lamp is lit in the first picture of each pair and dark in the second.
    for (const auto& [kind, on, off] : { std::tuple { layout::Kind::tall, 0, 1 }, std::tuple { layout::Kind::wide, 2, 3 } })
    {
        const auto lamp = lampBox (kind);
        // More than a twenty-fifth of the lamp box must differ, e.g. more than 16 pixels for a
        // 20x20 box.
        EXPECT_GT (differingPixels (tiles[(size_t) on], tiles[(size_t) off], lamp), lamp.getWidth() * lamp.getHeight() / 25)
            << (kind == layout::Kind::tall ? "tall" : "wide") << ": the lamp looks the same lit and dark";
    }

    // Tall pair on top, wide pair below.
    const int gap = 24;
    // Each row holds two tiles of the same layout; the width fits the wider pair plus a gap at the
    // left, between the tiles and at the right.
    const int width = std::max (tiles[0].getWidth() * 2, tiles[2].getWidth() * 2) + gap * 3;
    const int height = tiles[0].getHeight() + tiles[2].getHeight() + gap * 3;
    // Filled grey below, so the gaps between tiles show grey.
    juce::Image sheet (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::grey);
        int y = gap;
        for (int row = 0; row < 2; ++row)
        {
            int x = gap;
            for (int col = 0; col < 2; ++col)
            {
                const auto& tile = tiles[(size_t) (row * 2 + col)];
                // x advances by each tile's width plus the gap; after a row, y advances by that
                // row's first tile's height plus the gap.
                g.drawImageAt (tile, x, y);
                x += tile.getWidth() + gap;
            }
            y += tiles[(size_t) (row * 2)].getHeight() + gap;
        }
    }

    // writeScreenshot reports whether the sheet was written.
    EXPECT_TRUE (KorvaneOD::test::writeScreenshot (sheet, "panel-view.png"));
}

} // namespace
