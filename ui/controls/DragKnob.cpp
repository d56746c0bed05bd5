/*
 * Turns pointer and wheel input into changes of the bound parameter. A press opens a host gesture
 * on the attachment, each drag sets a value measured from the press's anchor, and the release ends
 * the gesture, resetting to the default first on a double-click. The wheel instead keeps one
 * gesture open across consecutive steps through wheelGesture. Every value the parameter reports
 * comes back through valueChanged, which stores it and calls onChange. Nothing responds until
 * attach has run, because each handler returns while parameter or attachment is null.
 */
#include "ui/controls/DragKnob.h"

#include "ui/controls/KnobValue.h"
#include "ui/controls/ParameterGlue.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{
    // Layout units of vertical travel across the whole range; fine mode needs ten times as much.
    constexpr float kTravel = 200.0f;
    constexpr float kFine = 0.1f;

    // Normalised change per unit of wheel delta.
    constexpr float kWheelRate = 0.2f;

    bool ignoresPress (const juce::MouseEvent& e)
    {
        return e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    }
} // namespace

float clicks::tolerance (bool touch) noexcept
{
    return touch ? 12.0f : 4.0f;
}

bool clicks::isNear (juce::Point<float> a, juce::Point<float> b, bool touch) noexcept
{
    return a.getDistanceFrom (b) <= tolerance (touch);
}

bool clicks::isSecondPress (bool lastClickCounts, juce::uint32 lastClickTime, juce::Point<float> lastClickPosition,
                            juce::uint32 now, juce::Point<float> position, bool touch) noexcept
{
    // The difference is taken as unsigned, so it stays correct across a wrap of the millisecond
    // counter: a last click at 4294967200 and now at 100 give 196 ms.
    return lastClickCounts && (juce::uint32) (now - lastClickTime) <= kDoubleClickMilliseconds
        && isNear (position, lastClickPosition, touch);
}

DragKnob::DragKnob()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

DragKnob::~DragKnob()
{
    // The press's gesture first; the wheel's gesture ends with wheelGesture, before the
    // attachment it uses goes.
    if (dragging && attachment != nullptr)
        attachment->endGesture();
}

void DragKnob::attach (juce::RangedAudioParameter& p)
{
    // Nothing begun on the old binding stays open.
    wheelGesture.end();

    if (dragging)
    {
        dragging = false;
        attachment->endGesture();
    }

    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (p, [this] (float v) { valueChanged (v); }, nullptr);
    wheelGesture.attachment = attachment.get();
    wheelGesture.parameter = &p;
    // This reports the current value through valueChanged right away, which sets value, repaints
    // and calls onChange.
    attachment->sendInitialUpdate();
}

float DragKnob::getNormalisedValue() const
{
    return parameter != nullptr ? parameter->convertTo0to1 (value) : 0.0f;
}

double DragKnob::normalisedFromText (const juce::String& text) const
{
    // For example, "7.5" gives 0.75 and "12" gives 1.2.
    return text.getDoubleValue() / 10.0;
}

void DragKnob::valueChanged (float newValue)
{
    // An echo of the value already shown causes no repaint and no onChange call.
    if (approxEqual (newValue, value))
        return;

    value = newValue;
    repaint();
    notify();
}

void DragKnob::notify()
{
    if (onChange != nullptr)
        onChange();
}

void DragKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    notify();
}

void DragKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    notify();
}

void DragKnob::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr || attachment == nullptr || dragging || ignoresPress (e))
        return;

    // Any wheel gesture is closed first, so the press's gesture never overlaps it.
    wheelGesture.end();

    dragging = true;
    // The drag and release handlers act only for this source, so a second finger cannot steer or
    // end the drag.
    dragSource = e.source.getIndex();
    attachment->beginGesture();

    anchorValue = getNormalisedValue();
    anchorY = e.position.y;
    fineAtAnchor = e.mods.isShiftDown();
    downPosition = e.position;

    // The double-click is only recorded here. It takes effect at the release, and only if the
    // release stays near the press.
    doubleClick = clicks::isSecondPress (lastClickCounts, lastClickTime, lastClickPosition,
                                         juce::Time::getMillisecondCounter(), downPosition, e.source.isTouch());
    notify();
}

void DragKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || e.source.getIndex() != dragSource)
        return;

    const bool fine = e.mods.isShiftDown();

    if (fine != fineAtAnchor)
    {
        // Switching fine mode re-anchors here, so the value never jumps.
        anchorValue = getNormalisedValue();
        anchorY = e.position.y;
        fineAtAnchor = fine;
    }

    if (parameter == nullptr || attachment == nullptr)
        return;

    const float k = fine ? kFine : 1.0f;
    // The value follows the total distance from the anchor. From 0.5, moving 50 units up gives 0.5
    // + 50/200 = 0.75, or 0.525 in fine mode. Pushing past an end and coming back therefore
    // retraces the same path.
    const float normalised = clampUnit (anchorValue + (anchorY - e.position.y) / kTravel * k);
    setWithinGesture (*attachment, *parameter, parameter->convertFrom0to1 (normalised));
}

void DragKnob::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging || e.source.getIndex() != dragSource)
        return;

    const bool near = clicks::isNear (e.position, downPosition, e.source.isTouch());
    const bool bound = parameter != nullptr && attachment != nullptr;
    const bool reset = near && doubleClick && bound;

    // A reset click never starts another double-click.
    lastClickCounts = near && ! reset;
    lastClickPosition = downPosition;
    // The time is taken at the release, so the 400 ms window runs from the release to the next
    // press.
    lastClickTime = juce::Time::getMillisecondCounter();

    if (reset)
        setWithinGesture (*attachment, *parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    dragging = false;

    if (attachment != nullptr)
        attachment->endGesture();

    notify();
}

void DragKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr || dragging)
        return;

    const float k = e.mods.isShiftDown() ? kFine : 1.0f;
    // With a deltaY of 0.5, the step is 0.1, or 0.01 with shift held. A reversed wheel flips the
    // sign.
    const float step = (wheel.isReversed ? -wheel.deltaY : wheel.deltaY) * kWheelRate * k;

    if (! std::isfinite (step) || approxEqual (step, 0.0f))
        return;

    const float plain = parameter->convertFrom0to1 (clampUnit (getNormalisedValue() + step));

    // Pushing against the end of the range opens nothing.
    if (wheelGesture.attachment == nullptr
        || approxEqual (plain, parameter->convertFrom0to1 (parameter->getValue())))
        return;

    // One gesture across consecutive steps: opened by the first, held open by each.
    if (! wheelGesture.open)
    {
        wheelGesture.attachment->beginGesture();
        wheelGesture.open = true;
    }

    setWithinGesture (*wheelGesture.attachment, *parameter, plain);
    wheelGesture.hold();
}

std::unique_ptr<juce::AccessibilityHandler> DragKnob::createAccessibilityHandler()
{
    // Text entered through accessibility goes to the virtual normalisedFromText, so a derived
    // knob's parsing applies.
    auto knobValue = std::make_unique<KnobValue> (*this, [this] (const juce::String& text) { return normalisedFromText (text); });
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::move (knobValue) });
}

} // namespace KorvaneOD::ui
