// The knobs against the processor's parameter tree: dragging, the double-click reset, the wheel,
// the gestures the host sees, the texts both ways, accessibility, hit areas and painting.

#include "ControlHarness.h"

#include "ui/controls/KnobValue.h"
#include "ui/controls/PedalKnob.h"
#include "ui/controls/TrimKnob.h"
#include "ui/controls/ValueBox.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;
namespace ids = KorvaneOD::ids;

// The typographic minus sign the trim texts use for negative decibels, distinct from the ASCII '-'
// the parser also accepts.
const juce::String kMinus = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** The Volume knob bound to the real "volume" parameter, with the host's view of it. */
class VolumeKnob : public ::testing::Test, protected ProcessorFixture
{
protected:
    // The host sets 0.5 before the log and the counter are cleared, so every test starts mid-range
    // with no events or changes recorded from setup.
    VolumeKnob()
    {
        knob.setBounds (skin.knobBounds (KnobId::volume));
        knob.attach (param (ids::kVolume));
        knob.onChange = [this] { ++changes; };
        hostSets (ids::kVolume, 0.5f);
        log.clear();
        changes = 0;
    }

    float volume() { return plain (ids::kVolume); }

    // Negative y is up on screen, so positive units move the pointer up and negative ones down.
    juce::Point<float> up (float units) const { return centre.translated (0.0f, -units); }

    // Press and release at the same point with no pause, the first half of a possible
    // double-click.
    void quickClick (juce::Point<float> at) { Mouse::click (knob, at); }

    RecordingSkin skin;
    // The knob keeps a pointer to this flag; declaring it before knob makes it live longer than
    // the knob.
    bool lit = true;
    PedalKnob knob { skin, KnobId::volume, &lit };
    // Records the parameter's gesture begins, value changes and ends as the letters B, V and E
    // that pattern() returns.
    GestureLog log { param (ids::kVolume) };
    juce::Point<float> centre = insideOf (skin.knobHitArea (KnobId::volume), knob.getPosition());
    int changes = 0;
};

// ---- dragging --------------------------------------------------------------------------------

struct DragCase
{
    // The test name; then mods are Mouse flags, unitsUp is pixels moved upward and expected is the
    // plain value after the drag.
    const char* name;
    int mods;
    float unitsUp;
    float expected;
};

class VolumeKnobDrag : public VolumeKnob, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (VolumeKnobDrag, MovesTheValueInOneGesture)
{
    const auto& c = GetParam();

    Mouse::press (knob, centre, c.mods);
    EXPECT_TRUE (knob.isDragging());
    Mouse::drag (knob, up (c.unitsUp), c.mods);
    EXPECT_NEAR (volume(), c.expected, 1.0e-6f);
    EXPECT_TRUE (log.isOpen());

    Mouse::release (knob, up (c.unitsUp), c.mods);
    EXPECT_FALSE (knob.isDragging());
    EXPECT_NEAR (volume(), c.expected, 1.0e-6f);
    // One press, one drag step and one release give exactly one begin, one value and one end.
    EXPECT_EQ (log.pattern(), "BVE");
    EXPECT_TRUE (log.wellFormed());
}

// A coarse drag moves 0.005 per pixel, so the full range is 200 pixels, and Shift moves 0.0005.
// From 0.5, 100 up gives exactly 1.0 and 50 down gives 0.25; Shift with 100 up gives 0.55.
INSTANTIATE_TEST_SUITE_P (Knobs, VolumeKnobDrag,
                          ::testing::Values (DragCase { "HundredUpReachesTheTop", 0, 100.0f, 1.0f },
                                             DragCase { "ShiftIsTenTimesFiner", Mouse::shift, 100.0f, 0.55f },
                                             DragCase { "DownLowers", 0, -50.0f, 0.25f },
                                             DragCase { "PastTheTopClamps", 0, 300.0f, 1.0f },
                                             DragCase { "PastTheBottomClamps", 0, -300.0f, 0.0f }),
                          CaseName());

// Whenever the modifier changes mid-drag, the drag re-anchors at the current pointer and value.
TEST_F (VolumeKnob, ShiftMidDragContinuesFromWhereTheValueIs)
{
    Mouse::press (knob, centre);
    Mouse::drag (knob, up (50));
    EXPECT_NEAR (volume(), 0.75f, 1.0e-6f);

    Mouse::drag (knob, up (50), Mouse::shift); // no jump on the switch
    EXPECT_NEAR (volume(), 0.75f, 1.0e-6f);
    Mouse::drag (knob, up (150), Mouse::shift); // 100 fine units
    EXPECT_NEAR (volume(), 0.8f, 1.0e-6f);

    Mouse::drag (knob, up (150)); // and back to coarse, again without a jump
    EXPECT_NEAR (volume(), 0.8f, 1.0e-6f);
    // 20 coarse pixels past the new anchor at 150 add 0.1 to 0.8.
    Mouse::drag (knob, up (170));
    EXPECT_NEAR (volume(), 0.9f, 1.0e-6f);

    Mouse::release (knob, up (170));
    EXPECT_EQ (log.begins(), 1);
    EXPECT_TRUE (log.wellFormed());
}

// The top is reached 100 pixels up; further movement past it is clamped and does not move the
// anchor.
TEST_F (VolumeKnob, ClampingLeavesTheAnchorWhereItWas)
{
    Mouse::press (knob, centre);
    Mouse::drag (knob, up (150));
    EXPECT_FLOAT_EQ (volume(), 1.0f);

    // Back down: nothing moves until the pointer passes the point where the top was reached.
    Mouse::drag (knob, up (120));
    EXPECT_FLOAT_EQ (volume(), 1.0f);
    Mouse::drag (knob, up (100));
    EXPECT_FLOAT_EQ (volume(), 1.0f);
    Mouse::drag (knob, up (90));
    // 10 pixels below the point where the top was reached, at 0.005 each, take 1.0 down to 0.95.
    EXPECT_NEAR (volume(), 0.95f, 1.0e-6f);
    Mouse::release (knob, up (90));
}

// Ctrl and the right button start no drag and no gesture and call no onChange, for each of the two
// modifiers.
TEST_F (VolumeKnob, CtrlAndRightClicksDoNothingAtAll)
{
    for (int mods : { Mouse::ctrl, Mouse::right })
    {
        Mouse::press (knob, centre, mods);
        Mouse::drag (knob, up (80), mods);
        Mouse::release (knob, up (80), mods);
        EXPECT_FALSE (knob.isDragging());
    }

    EXPECT_FLOAT_EQ (volume(), 0.5f);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (changes, 0);
}

// ---- the double-click reset ------------------------------------------------------------------

TEST_F (VolumeKnob, DoubleClickResetsToTheDefaultOnTheSecondRelease)
{
    quickClick (centre);
    EXPECT_FLOAT_EQ (volume(), 0.5f);

    Mouse::press (knob, centre);
    EXPECT_FLOAT_EQ (volume(), 0.5f); // not on the press
    Mouse::release (knob, centre);
    // 0.298 is the parameter's default; it reads as "3.0" in the pedal texts.
    EXPECT_FLOAT_EQ (volume(), 0.298f);

    // The reset click starts no new double-click: a third quick click does not reset again.
    hostSets (ids::kVolume, 0.6f);
    // The host's set above adds a lone V to the log; this third click then adds only B and E.
    quickClick (centre);
    EXPECT_FLOAT_EQ (volume(), 0.6f);

    // Three clicks, three gestures; the reset inside the second.
    EXPECT_EQ (log.pattern(), "BEBVEVBE");
}

struct ClickPair
{
    const char* name;
    // Offsets are from the first press at centre, and the pause is taken before the second press.
    juce::Point<float> firstRelease, secondPress, secondRelease; // offsets from the first press
    int pauseMilliseconds;
};

class VolumeKnobNoReset : public VolumeKnob, public ::testing::WithParamInterface<ClickPair>
{
};

TEST_P (VolumeKnobNoReset, LeavesTheValue)
{
    const auto& c = GetParam();

    Mouse::press (knob, centre);
    Mouse::release (knob, centre + c.firstRelease);

    if (c.pauseMilliseconds > 0)
        juce::Thread::sleep (c.pauseMilliseconds);

    Mouse::press (knob, centre + c.secondPress);
    Mouse::release (knob, centre + c.secondRelease);

    EXPECT_NEAR (volume(), 0.5f, 1.0e-6f);
    // Two separate click gestures and no reset.
    EXPECT_EQ (log.begins(), 2);
    EXPECT_TRUE (log.wellFormed());
}

// 480 ms is past the 400 ms window, and 5 pixels is past the 4-pixel mouse tolerance. A move
// between press and release breaks the pair too.
INSTANTIATE_TEST_SUITE_P (
    Knobs, VolumeKnobNoReset,
    ::testing::Values (ClickPair { "SecondPressTooLate", {}, {}, {}, 480 },
                       ClickPair { "SecondPressFivePixelsAway", {}, { 5, 0 }, { 5, 0 }, 0 },
                       ClickPair { "FirstClickMoved", { 0, 5 }, {}, {}, 0 },
                       ClickPair { "SecondClickMoved", {}, {}, { 0, 5 }, 0 }),
    CaseName());

// The arguments are whether a first click exists, its time in milliseconds and position, then the
// second press's time and position, and whether the input is touch.
TEST (KnobClicks, TimeAndDistanceRules)
{
    using clicks::isSecondPress;
    const juce::Point<float> at { 10, 10 };

    EXPECT_FLOAT_EQ (clicks::tolerance (false), 4.0f);
    EXPECT_FLOAT_EQ (clicks::tolerance (true), 12.0f);

    // The window is inclusive: exactly 400 ms later still pairs, 401 does not.
    EXPECT_TRUE (isSecondPress (true, 1000, at, 1400, at, false));
    EXPECT_FALSE (isSecondPress (true, 1000, at, 1401, at, false));
    EXPECT_FALSE (isSecondPress (false, 1000, at, 1000, at, false)); // no first click to pair with
    // Unsigned subtraction wraps: 0x10 − 0xffffff00 is 0x110, 272 ms, inside the window.
    EXPECT_TRUE (isSecondPress (true, 0xffffff00u, at, 0x10u, at, false)); // across the counter's wrap

    EXPECT_TRUE (isSecondPress (true, 1000, at, 1100, at + juce::Point<float> (4, 0), false));
    // Distance is Euclidean: (3, 3) is about 4.24, beyond 4, while (4, 0) is exactly on the limit
    // and pairs; for touch, (12, 1) is about 12.04, beyond 12.
    EXPECT_FALSE (isSecondPress (true, 1000, at, 1100, at + juce::Point<float> (3, 3), false)); // 4.24 away
    EXPECT_TRUE (isSecondPress (true, 1000, at, 1100, at + juce::Point<float> (5, 0), true));   // touch: 12
    EXPECT_FALSE (isSecondPress (true, 1000, at, 1100, at + juce::Point<float> (12, 1), true));
}

// ---- the wheel -------------------------------------------------------------------------------

struct WheelCase
{
    // Fields: the test name, the wheel's vertical delta, the Mouse modifier flags, whether the
    // wheel reports reversed direction, and the plain value expected after one step.
    const char* name;
    float deltaY;
    int mods;
    bool reversed;
    float expected;
};

class VolumeKnobWheel : public VolumeKnob, public ::testing::WithParamInterface<WheelCase>
{
};

TEST_P (VolumeKnobWheel, StepsWithinAHeldGesture)
{
    const auto& c = GetParam();

    Mouse::wheel (knob, centre, c.deltaY, c.mods, c.reversed);
    EXPECT_NEAR (volume(), c.expected, 1.0e-6f);
    EXPECT_EQ (log.pattern(), "BV");

    // The gesture's end comes later from the message loop, so the loop is pumped until the log
    // closes.
    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
    EXPECT_EQ (log.pattern(), "BVE");
}

// A delta of 0.25 moves 0.05, Shift moves a tenth of that (0.005), and a reversed wheel flips the
// sign.
INSTANTIATE_TEST_SUITE_P (Knobs, VolumeKnobWheel,
                          ::testing::Values (WheelCase { "QuarterUpIsFiveHundredths", 0.25f, 0, false, 0.55f },
                                             WheelCase { "ShiftIsTenTimesFiner", 0.25f, Mouse::shift, false, 0.505f },
                                             WheelCase { "Down", -0.25f, 0, false, 0.45f },
                                             WheelCase { "ReversedTurnsTheOtherWay", 0.25f, 0, true, 0.45f }),
                          CaseName());

TEST_F (VolumeKnob, ConsecutiveWheelStepsAreOneGestureAndNoneAtTheEnd)
{
    for (int i = 0; i < 4; ++i)
        Mouse::wheel (knob, centre, 0.25f);

    // Four steps of 0.05 from 0.5 give 0.7, all inside the one open gesture.
    EXPECT_NEAR (volume(), 0.7f, 1.0e-5f);
    EXPECT_EQ (log.pattern(), "BVVVV");
    EXPECT_TRUE (pumpUntil ([&] { return ! log.isOpen(); }));
    EXPECT_EQ (log.ends(), 1);

    // Against the top of the range: no gesture at all.
    hostSets (ids::kVolume, 1.0f);
    log.clear();
    Mouse::wheel (knob, centre, 0.25f);
    // At 1.0 an upward step cannot move the value and a zero delta moves nothing, so neither opens
    // a gesture.
    Mouse::wheel (knob, centre, 0.0f);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (VolumeKnob, PressEndsTheWheelGestureAndTheWheelWaitsForTheRelease)
{
    Mouse::wheel (knob, centre, 0.25f);
    Mouse::press (knob, centre);
    // The press closes the wheel's gesture before opening its own, so the two never overlap.
    EXPECT_EQ (log.pattern(), "BVEB"); // the wheel's gesture ended before the press's began

    Mouse::wheel (knob, centre, 0.25f); // ignored while pressed
    Mouse::release (knob, centre);
    EXPECT_EQ (log.pattern(), "BVEBE");
    // Only the first wheel step counted; the press and release left the value where the wheel put
    // it.
    EXPECT_NEAR (volume(), 0.55f, 1.0e-6f);
}

// ---- lifetime --------------------------------------------------------------------------------

TEST_F (VolumeKnob, EveryGestureEndsWhenTheKnobGoesMidPressOrMidWheel)
{
    auto& parameter = param (ids::kVolume);

    {
        // Destroying a knob mid-drag must close its gesture, so the log is well formed once the
        // scope ends.
        PedalKnob pressed (skin, KnobId::volume, &lit);
        pressed.attach (parameter);
        Mouse::press (pressed, centre);
        Mouse::drag (pressed, up (20));
        EXPECT_TRUE (log.isOpen());
    }
    EXPECT_TRUE (log.wellFormed());

    {
        PedalKnob turning (skin, KnobId::volume, &lit);
        turning.attach (parameter);
        Mouse::wheel (turning, centre, 0.25f);
        EXPECT_TRUE (log.isOpen());
    }
    EXPECT_TRUE (log.wellFormed());

    // Nothing of them is left to fire later.
    juce::Thread::sleep (300);
    // After the wheel's idle delay has passed, pending messages are run: a destroyed knob must
    // leave no timer to fire a late end.
    dispatchPendingMessages();
    EXPECT_EQ (log.begins(), 2);
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (VolumeKnob, RebindingEndsWhatWasOpenOnTheOldParameter)
{
    GestureLog tone (param (ids::kTone));
    Mouse::press (knob, centre);
    // Rebinding mid-press closes the gesture on volume before anything touches tone.
    knob.attach (param (ids::kTone));
    EXPECT_TRUE (log.wellFormed());

    Mouse::wheel (knob, centre, 0.25f);
    // The wheel's gesture, opened on tone, is closed by the rebind to gain; tone saw exactly one
    // begin.
    knob.attach (param (ids::kGain));
    EXPECT_TRUE (tone.wellFormed());
    EXPECT_EQ (tone.begins(), 1);
}

// ---- following the parameter -----------------------------------------------------------------

TEST_F (VolumeKnob, FollowsTheParameterAndRepaintsOnlyForValueChanges)
{
    // Counts whole-component repaints; the counter is cleared after setVisible so only what
    // follows counts.
    auto& repaints = RepaintRecorder::on (knob);
    knob.setVisible (true);
    repaints.clear();

    hostSets (ids::kVolume, 0.25f);
    EXPECT_FLOAT_EQ (knob.getPlainValue(), 0.25f);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (repaints.wholeRepaints, 1);

    Mouse::enter (knob, centre);
    EXPECT_TRUE (knob.isHovered());
    Mouse::exit (knob, centre);
    EXPECT_FALSE (knob.isHovered());
    // Entering and leaving each call onChange (1 + 2 = 3) but cause no repaint.
    EXPECT_EQ (changes, 3);
    EXPECT_EQ (repaints.wholeRepaints, 1); // hover is the owner's to show

    // From another thread (host automation) the value arrives through the message loop.
    std::thread automation ([&] { param (ids::kVolume).setValueNotifyingHost (0.75f); });
    automation.join();
    // A value set on another thread reaches the knob only once the message loop runs, hence
    // pumping until it shows.
    EXPECT_TRUE (pumpUntil ([&] { return knob.getPlainValue() == 0.75f; }));
    EXPECT_EQ (changes, 4);
}

// ---- texts -----------------------------------------------------------------------------------

TEST (PedalKnobText, TenthsOfTen)
{
    // The normalised value times ten to one decimal, clamped to 0–10, with NaN read as 0: 0.298 →
    // 2.98 → "3.0".
    EXPECT_EQ (PedalKnob::textFor (0.75f), "7.5");
    EXPECT_EQ (PedalKnob::textFor (0.0f), "0.0");
    EXPECT_EQ (PedalKnob::textFor (1.0f), "10.0");
    EXPECT_EQ (PedalKnob::textFor (0.298f), "3.0");
    EXPECT_EQ (PedalKnob::textFor (1.5f), "10.0");
    EXPECT_EQ (PedalKnob::textFor (-0.2f), "0.0");
    EXPECT_EQ (PedalKnob::textFor (std::numeric_limits<float>::quiet_NaN()), "0.0");
}

TEST_F (VolumeKnob, TextsBothWaysAndTheAccessibleSlider)
{
    hostSets (ids::kVolume, 0.75f);
    EXPECT_EQ (knob.getValueText(), "7.5");
    EXPECT_DOUBLE_EQ (knob.normalisedFromText ("7.5"), 0.75);
    // Leading spaces are skipped and 12 tenths read as 1.2; clamping is left to whoever sets the
    // value.
    EXPECT_DOUBLE_EQ (knob.normalisedFromText ("  12"), 1.2); // not clamped here
    EXPECT_DOUBLE_EQ (knob.normalisedFromText ("loud"), 0.0);

    knob.setTitle ("Volume");
    const auto handler = knob.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "Volume");
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_DOUBLE_EQ (value->getCurrentValue(), 0.75);
    EXPECT_EQ (value->getCurrentValueAsString(), "7.5");
    const auto range = value->getRange();
    EXPECT_TRUE (range.isValid());
    EXPECT_DOUBLE_EQ (range.getMinimumValue(), 0.0);
    EXPECT_DOUBLE_EQ (range.getMaximumValue(), 1.0);
    // The accessible slider works in normalised units, 0 to 1 in steps of 0.01.
    EXPECT_DOUBLE_EQ (range.getInterval(), 0.01);

    log.clear();
    value->setValue (0.25);
    EXPECT_FLOAT_EQ (volume(), 0.25f);
    value->setValue (0.25); // the same value: no gesture
    value->setValueAsString ("4.0");
    EXPECT_FLOAT_EQ (volume(), 0.4f);
    value->setValue (7.0); // clamped
    EXPECT_FLOAT_EQ (volume(), 1.0f);
    // Three changing sets give three BVE gestures; the repeated 0.25 adds nothing.
    EXPECT_EQ (log.pattern(), "BVEBVEBVE");
}

/** A trim knob bound to the real "input" parameter. */
class InputTrim : public ::testing::Test, protected ProcessorFixture
{
protected:
    InputTrim() { knob.attach (param (ids::kInput)); }

    RecordingSkin skin;
    TrimKnob knob { skin, Part::inputKnob, "Input" };
};

struct TrimText
{
    const char* name;
    float dB;
    juce::String text;
};

class TrimKnobText : public InputTrim, public ::testing::WithParamInterface<TrimText>
{
};

TEST_P (TrimKnobText, ReadsAndReadsBack)
{
    const auto& c = GetParam();
    // For the input trim, hostSets takes plain decibels.
    hostSets (ids::kInput, c.dB);
    EXPECT_EQ (knob.getValueText(), c.text);

    // The text stands for its own value.
    auto& input = param (ids::kInput);
    // The printed text is parsed back to decibels and set again; it must print the same, so "+3.3
    // dB" means 3.3.
    const float back = input.convertFrom0to1 ((float) knob.normalisedFromText (c.text));
    hostSets (ids::kInput, back);
    EXPECT_EQ (knob.getValueText(), c.text);
}

// Halves round away from zero in both directions, and −0.04 rounds to 0.0 and shows no sign. The
// ends of the range are −24 and +24 dB.
INSTANTIATE_TEST_SUITE_P (Knobs, TrimKnobText,
                          ::testing::Values (TrimText { "PlusSix", 6.0f, "+6.0 dB" },
                                             TrimText { "HalfUpRoundsAway", 3.25f, "+3.3 dB" },
                                             TrimText { "HalfDownRoundsAwayWithTheMinusSign", -3.25f, kMinus + "3.3 dB" },
                                             TrimText { "AlmostZeroHasNoSign", -0.04f, "0.0 dB" },
                                             TrimText { "Zero", 0.0f, "0.0 dB" },
                                             TrimText { "Bottom", -24.0f, kMinus + "24.0 dB" },
                                             TrimText { "Top", 24.0f, "+24.0 dB" }),
                          CaseName());

TEST_F (InputTrim, AccessibleTextSetsDecibelsWithEitherMinus)
{
    const auto handler = knob.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Input");
    auto* value = handler->getValueInterface();

    // Both the typographic minus and ASCII '-' are read, with or without the " dB" suffix; the
    // text read back always uses kMinus.
    value->setValueAsString (kMinus + "12 dB");
    EXPECT_FLOAT_EQ (plain (ids::kInput), -12.0f);
    value->setValueAsString ("6");
    EXPECT_FLOAT_EQ (plain (ids::kInput), 6.0f);
    value->setValueAsString ("-12");
    EXPECT_FLOAT_EQ (plain (ids::kInput), -12.0f);
    EXPECT_EQ (value->getCurrentValueAsString(), kMinus + "12.0 dB");

    value->setValueAsString ("+99 dB"); // clamped to the range
    EXPECT_FLOAT_EQ (plain (ids::kInput), 24.0f);
    value->setValueAsString ("none"); // no number reads as 0 dB
    EXPECT_FLOAT_EQ (plain (ids::kInput), 0.0f);
}

// Without a parameter a knob starts no drag and ignores the wheel and accessible sets. Hover still
// calls onChange, and it reads and paints as its lowest position.
TEST (UnboundKnobs, TrackHoverOnlyAndReadAsTheirLowestPosition)
{
    RecordingSkin skin;
    bool lit = true;
    PedalKnob pedal (skin, KnobId::tone, &lit);
    TrimKnob trim (skin, Part::outputKnob, "Output");
    const auto at = juce::Point<float> (10, 10);

    for (DragKnob* knob : { (DragKnob*) &pedal, (DragKnob*) &trim })
    {
        int changes = 0;
        knob->onChange = [&] { ++changes; };
        Mouse::press (*knob, at);
        EXPECT_FALSE (knob->isDragging());
        Mouse::drag (*knob, at.translated (0, -50));
        Mouse::release (*knob, at);
        Mouse::wheel (*knob, at, 0.25f);
        EXPECT_EQ (changes, 0);

        Mouse::enter (*knob, at);
        EXPECT_TRUE (knob->isHovered());
        EXPECT_EQ (changes, 1);

        const auto handler = knob->createAccessibilityHandler();
        EXPECT_DOUBLE_EQ (handler->getValueInterface()->getCurrentValue(), 0.0);
        handler->getValueInterface()->setValue (0.5); // does nothing, and nothing breaks
        EXPECT_DOUBLE_EQ (handler->getValueInterface()->getCurrentValue(), 0.0);
    }

    // The unbound pedal prints "0.0" while the unbound trim prints nothing.
    EXPECT_EQ (pedal.getValueText(), "0.0");
    EXPECT_EQ (trim.getValueText(), "");
    EXPECT_DOUBLE_EQ (trim.normalisedFromText ("+6.0 dB"), 0.5);

    paintInPanel (pedal);
    ASSERT_TRUE (skin.knob.has_value());
    EXPECT_EQ (skin.knob->frame, 0);
    paintInPanel (trim);
    ASSERT_TRUE (skin.trim.has_value());
    EXPECT_FLOAT_EQ (skin.trim->value, 0.0f);
}

// ---- drawing and hit areas -------------------------------------------------------------------

TEST (PedalKnobFrames, NearestFrameWithTiesToEven)
{
    // frameFor rounds value × (frames − 1) with ties to even and clamps, so 0.5 of 121 frames is
    // 60. 0.25 of 3 is 0.5 → 0 and 0.75 of 3 is 1.5 → 2; 2.0 clamps to the last frame and NaN
    // gives 0.
    EXPECT_EQ (PedalKnob::frameFor (0.5f, 121), 60);
    EXPECT_EQ (PedalKnob::frameFor (0.5f, 61), 30);
    EXPECT_EQ (PedalKnob::frameFor (1.0f, 121), 120);
    EXPECT_EQ (PedalKnob::frameFor (1.0f, 61), 60);
    EXPECT_EQ (PedalKnob::frameFor (0.25f, 3), 0); // 0.5 goes to the even frame
    EXPECT_EQ (PedalKnob::frameFor (0.75f, 3), 2); // 1.5 too
    EXPECT_EQ (PedalKnob::frameFor (2.0f, 61), 60);
    EXPECT_EQ (PedalKnob::frameFor (std::numeric_limits<float>::quiet_NaN(), 61), 0);
}

TEST (PedalKnobPainting, DrawsItsFrameAndTheLampState)
{
    KorvaneODProcessor processor;
    RecordingSkin skin;
    bool lit = true;

    // For each of the five knobs, in the order of knobIds; only the fifth is painted unlit.
    for (int k = 0; k < kKnobCount; ++k)
    {
        const auto id = (KnobId) k;
        SCOPED_TRACE (kKnobNames[(size_t) k]);
        PedalKnob knob (skin, id, &lit);
        knob.setBounds (skin.knobBounds (id));
        const char* knobIds[] = { ids::kVolume, ids::kTone, ids::kGain, ids::kFat, ids::kHot };
        auto& p = *processor.valueTreeState.getParameter (knobIds[k]);
        knob.attach (p);

        p.setValueNotifyingHost (0.5f);
        lit = k != 4;
        paintInPanel (knob);
        ASSERT_TRUE (skin.knob.has_value());
        EXPECT_EQ (skin.knob->id, id);
        // At 0.5 the middle frame: 60 of 121 or 30 of 61, whichever strip the skin has for this
        // knob.
        EXPECT_EQ (skin.knob->frame, skin.knobFrames (id) == 121 ? 60 : 30);
        EXPECT_EQ (skin.knob->lit, lit);

        p.setValueNotifyingHost (1.0f);
        paintInPanel (knob);
        // At 1.0 the last frame of the strip.
        EXPECT_EQ (skin.knob->frame, skin.knobFrames (id) - 1);
    }
}

TEST (PedalKnobHits, OnlyInsideTheOutline)
{
    RecordingSkin skin;

    for (auto kind : { layout::Kind::tall, layout::Kind::wide })
    {
        skin.setLayout (kind);
        juce::Component panel;
        panel.setBounds (0, 0, 900, 760);
        panel.setVisible (true);
        bool lit = true;
        PedalKnob knob (skin, KnobId::gain, &lit);
        knob.setBounds (skin.knobBounds (KnobId::gain));
        panel.addAndMakeVisible (knob);

        const auto& outline = skin.knobHitArea (KnobId::gain);
        const auto centre = outline.getBounds().getCentre();
        ASSERT_TRUE (outline.contains (centre));
        EXPECT_EQ (panel.getComponentAt (centre.roundToInt()), &knob);

        // The corners of the knob's rectangle lie outside its round outline.
        const auto corner = knob.getBounds().getTopLeft();
        // The corner pixel's centre, with a 0.5 tolerance, is still outside the round outline, so
        // the knob must refuse it.
        ASSERT_FALSE (outline.contains (corner.toFloat() + juce::Point<float> (0.5f, 0.5f), 0.5f));
        EXPECT_FALSE (knob.hitTest (0, 0));
        // The refused point falls through to the panel.
        EXPECT_EQ (panel.getComponentAt (corner), &panel);
    }
}

TEST (TrimKnobGeometry, BoundsHoldTheDrawingAndTheCircleAnswers)
{
    RecordingSkin skin;

    for (auto kind : { layout::Kind::tall, layout::Kind::wide })
    {
        skin.setLayout (kind);
        TrimKnob knob (skin, Part::outputKnob, "Output");
        const auto box = skin.place (Part::outputKnob);
        const auto bounds = knob.getBounds().toFloat();
        EXPECT_TRUE (bounds.contains (box));
        EXPECT_TRUE (bounds.contains (skin.trimKnobInkBounds (box)));
        EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor::UpDownResizeCursor);

        // Within half the box's width plus 2 of its centre: 12 in the tall layout, 22 wide.
        const float radius = box.getWidth() / 2.0f + 2.0f;
        EXPECT_FLOAT_EQ (radius, kind == layout::Kind::tall ? 12.0f : 22.0f);
        // Turns a point dx right of the box's centre from skin coordinates into the knob's own
        // coordinates.
        const auto local = [&] (float dx) { return (box.getCentre() + juce::Point<float> (dx, 0) - bounds.getPosition()); };
        const auto hits = [&] (juce::Point<float> p) { return knob.hitTest ((int) std::floor (p.x), (int) std::floor (p.y)); };
        EXPECT_TRUE (hits (local (radius - 1.0f)));
        EXPECT_FALSE (hits (local (radius + 1.0f)));
    }
}

TEST_F (InputTrim, PaintsItsValueAndTheBoxShowsItsText)
{
    ValueBox box (skin, Part::inputValue, knob);
    bool self = true, children = true;
    // The value box takes no clicks itself or for its children, so presses and hover over it reach
    // the knob.
    box.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (box.getBounds(), layout::enclosingRect (skin.place (Part::inputValue)));

    hostSets (ids::kInput, 12.0f);
    paintInPanel (knob);
    ASSERT_TRUE (skin.trim.has_value());
    EXPECT_EQ (skin.trim->bounds, skin.place (Part::inputKnob));
    // 12 dB on the −24 to +24 range is (12 + 24) / 48 = 0.75.
    EXPECT_FLOAT_EQ (skin.trim->value, 0.75f);
    EXPECT_FALSE (skin.trim->highlighted);

    Mouse::enter (knob, { 5, 5 });
    paintInPanel (box);
    ASSERT_TRUE (skin.readout.has_value());
    EXPECT_EQ (skin.readout->text, "+12.0 dB");
    // Hovering the knob highlights the box's readout too.
    EXPECT_TRUE (skin.readout->highlighted);
    EXPECT_EQ (skin.readout->r, skin.place (Part::inputValue));
    paintInPanel (knob);
    EXPECT_TRUE (skin.trim->highlighted);

    // On a layout change the panel asks both for new bounds.
    skin.setLayout (layout::Kind::wide);
    // Neither follows a layout change by itself; both must be asked to relayout.
    box.relayout();
    knob.relayout();
    EXPECT_EQ (box.getBounds(), layout::enclosingRect (skin.place (Part::inputValue)));
    EXPECT_TRUE (knob.getBounds().toFloat().contains (skin.place (Part::inputKnob)));
}

} // namespace
