/*
 * Hosts one panel at a time over the window. show installs a panel, scales it, centres it and
 * focuses it. close hides the panel and calls onClose. A departing panel moves through two
 * retirement slots instead of being deleted at once.
 */
#include "ui/dialogs/DialogLayer.h"

#include <cmath>

namespace KorvaneOD::ui
{

DialogLayer::DialogLayer (Skin& skinToUse) : skin (skinToUse)
{
    setVisible (false);
}

void DialogLayer::retire (std::unique_ptr<LayerPanel> panel)
{
    retiredBefore = std::move (retired); // deletes the panel retired two panels ago
    retired = std::move (panel);
}

void DialogLayer::show (std::unique_ptr<LayerPanel> panel, float scaleToUse)
{
    if (panel == nullptr)
    {
        // In release builds a null panel is treated as a close.
        jassertfalse;
        close();
        return;
    }

    if (current != nullptr)
    {
        current->setVisible (false);
        removeChildComponent (current.get());
        retire (std::move (current));
    }

    current = std::move (panel);
    scale = scaleToUse;

    const auto size = current->designSize();
    current->setBounds (0, 0, (int) size.x, (int) size.y);
    addAndMakeVisible (*current);
    setVisible (true);
    toFront (false);

    // Positions the new panel at once, because showing it does not change the layer's size.
    resized();
    current->focusFirst();
}

void DialogLayer::close()
{
    if (current == nullptr)
        return;

    current->setVisible (false);
    removeChildComponent (current.get());
    retire (std::move (current));
    setVisible (false);

    if (onClose)
        onClose();
}

void DialogLayer::resized()
{
    if (current == nullptr)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto size = current->designSize();
    // Example: an 880-wide window with a 440-wide panel at scale 1.5 gives a panel 660 wide at x =
    // round(440 - 330) = 110.
    const float x = std::round (w / 2.0f - size.x * scale / 2.0f);
    const float y = std::round (h / 2.0f - size.y * scale / 2.0f);

    current->setTransform (juce::AffineTransform::scale ((size.x * scale) / size.x).translated (x, y));
}

void DialogLayer::paint (juce::Graphics& g)
{
    skin.paintDialogWash (g, getLocalBounds());
}

} // namespace KorvaneOD::ui
