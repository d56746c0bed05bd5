#include "HostBypass.h"

namespace KorvaneOD
{

void HostBypass::deliver()
{
    const auto request = toParameter.exchange (0, std::memory_order_acquire);

    if (request == 0)
        return;

    const bool bypass = (request & 1u) != 0;
    const bool parameterAtThatSwitch = (request & 2u) != 0;

    if (parameter != nullptr)
    {
        const bool parameterBypassed = parameter->getValue() >= 0.5f;

        if (parameterBypassed == parameterAtThatSwitch && parameterBypassed != bypass)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }
    }

    delivered.store (request >> 2, std::memory_order_release);
}

} // namespace KorvaneOD
