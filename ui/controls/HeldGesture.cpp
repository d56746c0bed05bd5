/*
 * Wraps each change in a host gesture that stays open while the timer runs. step opens a fresh
 * gesture per change, hold restarts the timer, and expiry, end or destruction closes it. The open
 * flag pairs each endGesture with exactly one begin.
 */
#include "ui/controls/HeldGesture.h"

#include "ui/controls/ParameterGlue.h"

namespace KorvaneOD::ui
{

HeldGesture::~HeldGesture()
{
    end();
}

void HeldGesture::step (float plain)
{
    if (attachment == nullptr)
        return;

    if (parameter != nullptr && approxEqual (parameter->convertFrom0to1 (parameter->getValue()), plain))
        return;

    // Any earlier gesture closes before the new one begins, so the two never nest.
    end();

    attachment->beginGesture();
    open = true;

    if (parameter != nullptr)
        setWithinGesture (*attachment, *parameter, plain);
    else
        attachment->setValueAsPartOfGesture (plain);

    hold();
}

void HeldGesture::hold()
{
    startTimer (kHoldMilliseconds);
}

void HeldGesture::end()
{
    stopTimer();

    if (! open)
        return;

    open = false;

    if (attachment != nullptr)
        attachment->endGesture();
}

void HeldGesture::timerCallback()
{
    end();
}

} // namespace KorvaneOD::ui
