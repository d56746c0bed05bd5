/*
 * Default behaviour for dialog-layer panels: no text field, focus on the panel itself, and a
 * modifier-free key test.
 */
#include "ui/dialogs/LayerPanel.h"

namespace KorvaneOD::ui
{

bool LayerPanel::hasTextField() const
{
    return false;
}

void LayerPanel::focusFirst()
{
    if (isShowing())
        grabKeyboardFocus();
}

bool LayerPanel::isPlainKey (const juce::KeyPress& key, int keyCode)
{
    return key.getKeyCode() == keyCode && ! key.getModifiers().isAnyModifierKeyDown();
}

} // namespace KorvaneOD::ui
