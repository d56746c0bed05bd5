#include "HostBypass.h"

namespace KorvaneOD
{

void HostBypass::deliver()
{
    const int value = toParameter.exchange (kNone, std::memory_order_acquire);

    if (value == kNone || parameter == nullptr)
        return;

    const float normalised = value == kBypassed ? 1.0f : 0.0f;

    if (parameter->getValue() == normalised)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

} // namespace KorvaneOD
