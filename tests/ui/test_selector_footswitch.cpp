// The oversampling selector and the footswitch against the processor's parameter tree: what a
// click, a press or an accessible change does to the parameter and which gestures the host sees.

#include "ControlHarness.h"

#include "ui/PanelParams.h"
#include "ui/controls/Footswitch.h"
#include "ui/controls/OversamplingSelector.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;
namespace ids = KorvaneOD::ids;

juce::StringArray oversamplingLabels()
{
    juce::StringArray labels;
    for (const auto* label : kOversamplingLabels)
        labels.add (label);
    return labels;
}

// Fixture: a selector attached in the constructor to the processor's oversampling parameter. It
// holds a RecordingSkin that both places the selector and records what it is asked to paint, and a
// GestureLog on the same parameter. Tests that need an unbound selector build their own.
class Selector : public ::testing::Test, protected ProcessorFixture
{
protected:
    Selector()
    {
        selector.attach (param (ids::kOversampling));
        selector.setVisible (true);
    }

    /** The middle of segment i, in the selector's coordinates. */
    juce::Point<float> segment (int i) const
    {
        // The box is in panel coordinates. Its width is split into three equal segments, the
        // middle of segment i is at width × (i + 0.5) / 3, and subtracting the selector's position
        // gives component coordinates. For example, in a 98-wide box segment 2's middle lies 98 ×
        // 2.5 / 3 ≈ 81.67 units from the box's left edge.
        const auto box = skin.place (Part::oversampling);
        return juce::Point<float> (box.getX() + box.getWidth() * ((float) i + 0.5f) / 3.0f, box.getCentreY())
             - selector.getPosition().toFloat();
    }

    // Members are built in declaration order, so the skin exists before the selector that takes it
    // and before segment() reads it; moving this line below the selector would hand it an unbuilt
    // skin.
    RecordingSkin skin;
    OversamplingSelector selector { skin, oversamplingLabels() };
    // As these tests read the pattern, it has one letter per event: B when a gesture begins, V for
    // a value and E when it ends.
    GestureLog log { param (ids::kOversampling) };
};

TEST_F (Selector, StartsAtTheParameterWithItsBoxAndTexts)
{
    // Index 1 is the parameter's starting plain value, as SelectorIgnores checks; a hover of -1
    // means no segment is under the pointer.
    EXPECT_EQ (selector.getSelected(), 1);
    EXPECT_EQ (selector.getHover(), -1);
    EXPECT_EQ (selector.getTitle(), "Oversampling");
    EXPECT_EQ (selector.getDescription(), "Oversampling: 2x, 4x (the default) or 8x");
    EXPECT_EQ (selector.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
    // The component contains the skin's box rather than equalling it; the extra rim is what
    // SelectorIgnores clicks on.
    EXPECT_TRUE (selector.getBounds().toFloat().contains (skin.place (Part::oversampling)));

    // A change made on the host side reaches getSelected without any click.
    hostSets (ids::kOversampling, 0.0f);
    EXPECT_EQ (selector.getSelected(), 0);

    paintInPanel (selector);
    // The RecordingSkin keeps the last paintSegments call, so an unset value means the selector
    // never painted through the skin.
    ASSERT_TRUE (skin.segments.has_value());
    EXPECT_EQ (skin.segments->box, skin.place (Part::oversampling));
    EXPECT_EQ (skin.segments->labels, oversamplingLabels());
    EXPECT_EQ (skin.segments->selected, 0);
}

TEST_F (Selector, ClickOnASegmentSetsItAsAGestureHeldForAQuarterSecond)
{
    // Clicking the middle of segment 2 sets the plain value to 2, the segment's index.
    Mouse::click (selector, segment (2));
    EXPECT_FLOAT_EQ (plain (ids::kOversampling), 2.0f);
    EXPECT_EQ (selector.getSelected(), 2); // the parameter reported back at once
    EXPECT_EQ (log.pattern(), "BV");
    // The click's gesture stays open for this many milliseconds before it ends on its own.
    EXPECT_EQ (selector.getGesture().holdInterval(), 250);

    // Still open until the hold runs out. Checked before any message is dispatched: JUCE's timer
    // thread may count time from before the hold started (a lost callback message makes it wait
    // up to 300 ms), so on a loaded machine the first timer message can already end it.
    EXPECT_TRUE (selector.getGesture().isHolding());
    EXPECT_TRUE (log.isOpen());
    // The end comes only from dispatched messages, so the log stays open until pumpUntil runs
    // them; the expectation fails if it is still open when pumpUntil returns.
    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
    EXPECT_EQ (log.pattern(), "BVE");
    EXPECT_FALSE (selector.getGesture().isHolding());
}

TEST_F (Selector, TheSelectedSegmentDoesNothing)
{
    // Segment 1 is already selected, so this click neither begins a gesture nor starts a hold.
    Mouse::click (selector, segment (1));
    EXPECT_TRUE (log.events.empty());
    EXPECT_FALSE (selector.getGesture().isHolding());
}

TEST_F (Selector, TwoQuickClicksAreTwoGestures)
{
    Mouse::click (selector, segment (0));
    // This click lands while the first hold is still running.
    Mouse::click (selector, segment (2));
    EXPECT_FLOAT_EQ (plain (ids::kOversampling), 2.0f);
    EXPECT_EQ (log.pattern(), "BVEBV"); // the second click ended the first gesture

    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
    // After the last hold runs out, every begin in the log has its end.
    EXPECT_TRUE (log.wellFormed());
}

// One kind of click the selector must ignore; name labels the instantiated case through CaseName
// and mods goes straight to Mouse::click.
struct IgnoredClick
{
    const char* name;
    bool onRim; // in the component but outside the skin's box
    int mods;
};

class SelectorIgnores : public Selector, public ::testing::WithParamInterface<IgnoredClick>
{
};

TEST_P (SelectorIgnores, TheClick)
{
    const auto& c = GetParam();
    auto at = segment (2);

    if (c.onRim)
    {
        // The box starts at a fractional y; the component at the whole unit above it.
        const auto box = skin.place (Part::oversampling);
        ASSERT_GT (box.getY(), (float) selector.getY());
        // The point is halfway between the component's top and the box's top, in component
        // coordinates. For example, with the component at y 50 and the box at 50.5 it is at y
        // 0.25: inside the component but above the box.
        at.y = (box.getY() + (float) selector.getY()) / 2.0f - (float) selector.getY();
    }

    Mouse::click (selector, at, c.mods);
    // The value stays at its starting index 1 and nothing is logged.
    EXPECT_FLOAT_EQ (plain (ids::kOversampling), 1.0f);
    EXPECT_TRUE (log.events.empty());
}

INSTANTIATE_TEST_SUITE_P (Selector, SelectorIgnores,
                          ::testing::Values (IgnoredClick { "OnTheRim", true, 0 },
                                             IgnoredClick { "WithCtrl", false, Mouse::ctrl },
                                             IgnoredClick { "WithTheRightButton", false, Mouse::right }),
                          CaseName());

TEST_F (Selector, HoverFollowsThePointerOverTheSegments)
{
    // Each hover change to another segment causes one whole-component repaint.
    auto& repaints = RepaintRecorder::on (selector);

    Mouse::move (selector, segment (0));
    EXPECT_EQ (selector.getHover(), 0);
    Mouse::move (selector, segment (2));
    EXPECT_EQ (selector.getHover(), 2);
    EXPECT_EQ (repaints.wholeRepaints, 2);
    Mouse::move (selector, segment (2).translated (1, 0)); // same segment: no repaint
    EXPECT_EQ (repaints.wholeRepaints, 2);

    paintInPanel (selector);
    EXPECT_EQ (skin.segments->hover, 2);

    // Leaving the box but not the component clears the hover.
    Mouse::move (selector, { segment (2).x, 0.1f }); // on the rim, outside the box
    EXPECT_EQ (selector.getHover(), -1);
    Mouse::move (selector, segment (1));
    // Leaving the component clears the hover even though the pointer was last over segment 1.
    Mouse::exit (selector, segment (1));
    EXPECT_EQ (selector.getHover(), -1);
}

TEST_F (Selector, AccessibleComboBoxTakesTheLabelsAsText)
{
    const auto handler = selector.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "Oversampling");
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    // The value interface speaks in factors rather than indices: index 1 reads as "4x" and 4.0.
    // With only three discrete choices there is no valid range.
    EXPECT_EQ (value->getCurrentValueAsString(), "4x");
    EXPECT_DOUBLE_EQ (value->getCurrentValue(), 4.0);
    EXPECT_FALSE (value->getRange().isValid());

    // An unknown label, text without the x and an empty string are all rejected, and so is a
    // numeric setValue; none of them begins a gesture.
    for (const auto* text : { "16x", "8", "" })
        value->setValueAsString (text);
    value->setValue (2.0);
    EXPECT_TRUE (log.events.empty());

    // Matching trims spaces and ignores case, so "  8X " picks 8x (index 2) and opens a held
    // gesture, just as a click does.
    value->setValueAsString ("  8X ");
    EXPECT_FLOAT_EQ (plain (ids::kOversampling), 2.0f);
    EXPECT_EQ (value->getCurrentValueAsString(), "8x");
    EXPECT_EQ (log.pattern(), "BV");
    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
}

TEST_F (Selector, GoingAwayEndsTheHeldGesture)
{
    {
        OversamplingSelector other (skin, oversamplingLabels());
        other.attach (param (ids::kOversampling));
        Mouse::click (other, segment (0));
        EXPECT_TRUE (log.isOpen());
    }
    // Destroying the selector mid-hold ends its gesture at once.
    EXPECT_TRUE (log.wellFormed());

    // Waiting past the 250 ms hold and dispatching shows no second end arrives from the destroyed
    // selector.
    juce::Thread::sleep (300);
    dispatchPendingMessages();
    EXPECT_EQ (log.pattern(), "BVE");
}

// Without a parameter the selector still shows index 1 and tracks hover from geometry. Clicks and
// accessible text change nothing and start no hold.
TEST (UnboundSelector, ShowsFourTimesAndTakesNoClicks)
{
    RecordingSkin skin;
    OversamplingSelector selector (skin, oversamplingLabels());
    // For three equal segments the box's centre is the middle of segment 1.
    const auto middle = skin.place (Part::oversampling).getCentre() - selector.getPosition().toFloat();

    Mouse::move (selector, middle);
    EXPECT_EQ (selector.getHover(), 1);
    Mouse::click (selector, middle.translated (30, 0));
    selector.createAccessibilityHandler()->getValueInterface()->setValueAsString ("8x");
    EXPECT_EQ (selector.getSelected(), 1);
    EXPECT_FALSE (selector.getGesture().isHolding());
}

// ---- the footswitch --------------------------------------------------------------------------

class FootswitchTest : public ::testing::Test, protected ProcessorFixture
{
protected:
    FootswitchTest()
    {
        footswitch.attach (param (ids::kBypass));
        footswitch.setVisible (true);
    }

    // The bypass parameter counts as on from a plain value of 0.5 upwards.
    bool bypassed() { return plain (ids::kBypass) >= 0.5f; }

    RecordingSkin skin;
    PedalState pedal;
    // The footswitch is given the PedalState and writes footswitchDown into it while pressed.
    Footswitch footswitch { skin, &pedal };
    GestureLog log { param (ids::kBypass) };
    // A point inside the skin's hit area, in the footswitch's coordinates; it relies on skin and
    // footswitch being declared first.
    juce::Point<float> inside = insideOf (skin.footswitchHitArea(), footswitch.getPosition());
};

TEST_F (FootswitchTest, TogglesOnThePressAndHoldsOneGestureUntilTheRelease)
{
    EXPECT_EQ (footswitch.getTitle(), "Bypass");
    EXPECT_EQ (footswitch.getDescription(), "The footswitch: switches the pedal on and off (the same switch as the host's bypass)");
    EXPECT_EQ (footswitch.getBounds(), skin.footswitchBounds());
    EXPECT_EQ (footswitch.getMouseCursor(), juce::MouseCursor::PointingHandCursor);

    // The switch toggles on the press itself, not the release, and the gesture opened here stays
    // open while the switch is held.
    Mouse::press (footswitch, inside);
    EXPECT_TRUE (bypassed());
    EXPECT_TRUE (pedal.footswitchDown);
    EXPECT_EQ (log.pattern(), "BV");
    paintInPanel (footswitch);
    EXPECT_EQ (skin.footswitchDown, true);

    // The release ends the gesture without changing the value again.
    Mouse::release (footswitch, inside.translated (40, 40)); // wherever it is released
    EXPECT_TRUE (bypassed());
    EXPECT_FALSE (pedal.footswitchDown);
    EXPECT_EQ (log.pattern(), "BVE");
    paintInPanel (footswitch);
    EXPECT_EQ (skin.footswitchDown, false);

    // A full click toggles back and makes one complete gesture of its own.
    Mouse::click (footswitch, inside);
    EXPECT_FALSE (bypassed());
    EXPECT_EQ (log.pattern(), "BVEBVE");

    // It never follows the parameter itself: the panel lights the lamp.
    hostSets (ids::kBypass, 1.0f);
    // footswitchDown only tracks the press, whatever the parameter says.
    EXPECT_FALSE (pedal.footswitchDown);
}

TEST_F (FootswitchTest, AnswersOnlyInsideItsOutline)
{
    // A parent is needed so getComponentAt runs the footswitch's hitTest.
    juce::Component panel;
    panel.setBounds (0, 0, 540, 760);
    panel.setVisible (true);
    panel.addAndMakeVisible (footswitch);

    // inside is converted back to panel coordinates for the lookup.
    EXPECT_EQ (panel.getComponentAt ((inside + footswitch.getPosition().toFloat()).roundToInt()), &footswitch);

    // The corner of its rectangle is outside the outline.
    const auto corner = footswitch.getBounds().getTopLeft();
    // This guards the premise: the centre of the corner pixel, even widened by 0.5, lies outside
    // the hit area. Without it the next two expectations would prove nothing.
    ASSERT_FALSE (skin.footswitchHitArea().contains (corner.toFloat() + juce::Point<float> (0.5f, 0.5f), 0.5f));
    EXPECT_FALSE (footswitch.hitTest (0, 0));
    // Because hitTest refused the point, the lookup falls through to the panel.
    EXPECT_EQ (panel.getComponentAt (corner), &panel);
}

TEST_F (FootswitchTest, CtrlAndRightPressesAndSecondPressesDoNothing)
{
    // Ctrl and right-button clicks are ignored entirely: no toggle and no gesture.
    for (int mods : { Mouse::ctrl, Mouse::right })
        Mouse::click (footswitch, inside, mods);

    EXPECT_FALSE (bypassed());
    EXPECT_TRUE (log.events.empty());

    Mouse::press (footswitch, inside);
    // A second press before any release neither toggles again nor begins a second gesture.
    Mouse::press (footswitch, inside); // already pressed
    EXPECT_TRUE (bypassed());
    EXPECT_EQ (log.pattern(), "BV");
    // The release ends the gesture, so the test does not finish mid-press.
    Mouse::release (footswitch, inside);
}

TEST_F (FootswitchTest, AccessibleToggleTwiceIsTwoGesturesAndBackWhereItWas)
{
    const auto handler = footswitch.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    // There is no value interface; the on/off state comes only through the checkable state.
    EXPECT_EQ (handler->getValueInterface(), nullptr);

    auto state = handler->getCurrentState();
    EXPECT_TRUE (state.isCheckable());
    // Checked means the pedal is on, that is, not bypassed, so a toggle makes bypassed() true and
    // unchecks it.
    EXPECT_TRUE (state.isChecked()); // on

    // An accessible toggle is held the way a selector click is. The next action therefore ends
    // this gesture before beginning its own, giving BVE followed by BV.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (bypassed());
    EXPECT_FALSE (handler->getCurrentState().isChecked());

    // The press action toggles as well.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_FALSE (bypassed());
    EXPECT_EQ (log.pattern(), "BVEBV");

    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
    EXPECT_EQ (log.pattern(), "BVEBVE");
}

TEST_F (FootswitchTest, APressEndsTheAccessibleGestureFirst)
{
    footswitch.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::toggle);
    Mouse::press (footswitch, inside);
    // The press ends the held accessible gesture before beginning its own, then toggles the bypass
    // back off.
    EXPECT_EQ (log.pattern(), "BVEBV");
    EXPECT_FALSE (bypassed());
    Mouse::release (footswitch, inside);
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (FootswitchTest, GoingAwayMidPressOrMidHoldEndsTheGesture)
{
    {
        // Destroying a footswitch while it is pressed ends its open gesture.
        Footswitch pressed (skin, &pedal);
        pressed.attach (param (ids::kBypass));
        Mouse::press (pressed, inside);
        EXPECT_TRUE (log.isOpen());
    }
    EXPECT_TRUE (log.wellFormed());

    {
        // Destroying one while its accessible hold runs also ends the gesture.
        Footswitch toggled (skin, &pedal);
        toggled.attach (param (ids::kBypass));
        toggled.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::toggle);
        EXPECT_TRUE (log.isOpen());
    }
    EXPECT_TRUE (log.wellFormed());
    // Each of the two footswitches began exactly one gesture, and both were closed.
    EXPECT_EQ (log.begins(), 2);
}

TEST (UnboundFootswitch, IsInertAndReadsAsOn)
{
    RecordingSkin skin;
    PedalState pedal;
    Footswitch footswitch (skin, &pedal);
    const auto inside = insideOf (skin.footswitchHitArea(), footswitch.getPosition());

    Mouse::press (footswitch, inside);
    // Unbound, a press does not even register as pressed, and the shared PedalState is left alone.
    EXPECT_FALSE (footswitch.isPressed());
    EXPECT_FALSE (pedal.footswitchDown);

    const auto handler = footswitch.createAccessibilityHandler();
    handler->getActions().invoke (juce::AccessibilityActionType::toggle);
    EXPECT_FALSE (footswitch.getGesture().isHolding());
    // With no parameter the toggle reads as checked, i.e. on, and starts no hold.
    EXPECT_TRUE (handler->getCurrentState().isChecked());
}

} // namespace
