#include "ui/dialogs/SkinButton.h"

namespace KorvaneOD::ui
{

SkinButton::SkinButton (const juce::String& buttonText, Skin& skinToUse) : juce::Button (buttonText), skin (skinToUse)
{
    setButtonText (buttonText);
    setWantsKeyboardFocus (false);
    // A click would otherwise hand the focus to the dialog and take it from its text field.
    setMouseClickGrabsKeyboardFocus (false);
}

void SkinButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    skin.paintBarButton (g, getLocalBounds().toFloat(), BarButtonKind::text, getButtonText(), highlighted, down,
                         isEnabled());
}

} // namespace KorvaneOD::ui
