/*
 * Toggles the bypass parameter from the pedal's footswitch. A press flips the value at once,
 * inside a gesture opened in mouseDown and ended in the matching mouseUp. Accessible presses and
 * toggles instead flip through the HeldGesture. Whether the switch is shown as down is stored in
 * the shared PedalState, so paint and other readers of that state agree. Hit testing and painting
 * both work in the same parent-space coordinates as the bounds taken from the skin.
 */
#include "ui/controls/Footswitch.h"

#include "ui/controls/ParameterGlue.h"
#include "plugin/ParameterIds.h"

namespace KorvaneOD::ui
{

Footswitch::Footswitch (Skin& s, PedalState* pedal) : skin (s), state (pedal)
{
    setTitle ("Bypass");
    setDescription ("The footswitch: switches the pedal on and off (the same switch as the host's bypass)");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    relayout();
}

Footswitch::~Footswitch()
{
    // The press's gesture first; the held one ends with gesture, before the attachment goes.
    if (pressed && attachment != nullptr)
        attachment->endGesture();
}

void Footswitch::attach (juce::RangedAudioParameter& p)
{
    gesture.end();

    if (pressed)
    {
        pressed = false;
        attachment->endGesture();
        setDown (false);
    }

    parameter = &p;
    // The callback is empty and no initial update is sent, so the switch never mirrors the
    // parameter's value.
    attachment = std::make_unique<juce::ParameterAttachment> (p, [] (float) {}, nullptr);
    gesture.attachment = attachment.get();
    gesture.parameter = &p;
}

void Footswitch::relayout()
{
    setBounds (skin.footswitchBounds());
}

float Footswitch::flipped() const
{
    // For example, while bypassed this returns 0, which turns the pedal on. Otherwise it returns
    // 1, and it also returns 1 when unbound.
    return parameter != nullptr && KorvaneOD::meansBypassed (parameter->getValue()) ? 0.0f : 1.0f;
}

void Footswitch::setDown (bool down)
{
    if (state != nullptr)
        state->footswitchDown = down;

    repaint();
}

bool Footswitch::hitTest (int x, int y)
{
    // The pixel's centre is moved into the parent's space, which is the space of the skin's
    // outline, so clicks inside the bounds but outside the outline miss.
    const auto point = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) + getPosition().toFloat();
    return skin.footswitchHitArea().contains (point, 0.5f);
}

void Footswitch::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr || attachment == nullptr || pressed || e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        return;

    // An accessible flip still held open ends here.
    gesture.end();

    pressed = true;
    pressSource = e.source.getIndex();

    attachment->beginGesture();
    // The flip takes effect at the press, not at the release. The release only ends the gesture.
    setWithinGesture (*attachment, *parameter, flipped());
    setDown (true);
}

void Footswitch::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed || e.source.getIndex() != pressSource)
        return;

    pressed = false;
    attachment->endGesture();
    setDown (false);
}

void Footswitch::paint (juce::Graphics& g)
{
    // Moving the origin back by the position lets the skin draw in the same parent-space
    // coordinates it used for the bounds.
    g.setOrigin (-getPosition());
    skin.paintFootswitch (g, state != nullptr && state->footswitchDown);
}

std::unique_ptr<juce::AccessibilityHandler> Footswitch::createAccessibilityHandler()
{
    // A toggle button that reads as checked while the pedal is on.
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (Footswitch& f)
            : juce::AccessibilityHandler (f, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&f] { f.flipByAccessibility(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&f] { f.flipByAccessibility(); })),
              footswitch (f)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto* p = footswitch.parameter;
            const auto current = juce::AccessibilityHandler::getCurrentState().withCheckable();
            // An unbound switch reads as checked, which means the pedal is on.
            return p == nullptr || ! KorvaneOD::meansBypassed (p->getValue()) ? current.withChecked() : current;
        }

    private:
        Footswitch& footswitch;
    };

    return std::make_unique<Handler> (*this);
}

void Footswitch::flipByAccessibility()
{
    // Every call sets the opposite state, so each press or toggle opens a fresh held gesture.
    if (parameter != nullptr)
        gesture.step (flipped());
}

} // namespace KorvaneOD::ui
