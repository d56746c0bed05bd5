/*
 * Runs the top strip of the panel: five skin-painted buttons whose clicks call the owner's
 * callbacks, a preset name that opens the preset menu on a tap, and a brand mark whose form
 * follows the device's pixel density. relayout sets the bounds, and resized places each button in
 * its Part box from the skin. The shown name and dirty flag are cached, so only real changes
 * repaint the preset box.
 */
#include "ui/controls/TopBar.h"

#include "ui/skin/SkinLayout.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{
    // The brand box is 28 units high; below these device heights the lockup and then the
    // wordmark get too small to read, and the brand is set in text.
    constexpr float kBrandHeight = 28.0f;
    constexpr float kLockupPixels = 24.0f;
    constexpr float kWordmarkPixels = 16.0f;
} // namespace

TopBar::BarButton::BarButton (const juce::String& name, Skin* s, BarButtonKind k) : juce::Button (name), skin (s), kind (k)
{
    // Bar buttons never take keyboard focus, so clicking one does not move focus to it.
    setWantsKeyboardFocus (false);
}

void TopBar::BarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The skin paints in the bar's coordinates.
    g.setOrigin (-getPosition());
    skin->paintBarButton (g, box, kind, getButtonText(), highlighted, down, isEnabled());
}

TopBar::TopBar (Skin& s)
    : skin (s),
      previousButton ("Previous preset", &s, BarButtonKind::previous),
      nextButton ("Next preset", &s, BarButtonKind::next),
      saveButton ("SAVE", &s, BarButtonKind::text),
      deleteButton ("DELETE", &s, BarButtonKind::text),
      settingsButton ("Settings", &s, BarButtonKind::gear),
      shownName ("Default")
{
    setTitle ("Top bar");

    for (auto* button : { &previousButton, &nextButton, &saveButton, &deleteButton, &settingsButton })
        addAndMakeVisible (button);

    // Skips an unset callback, so a click before the owner assigns one does nothing rather than
    // calling an empty function.
    const auto call = [] (const std::function<void()>& action)
    {
        if (action != nullptr)
            action();
    };

    // Each lambda reads the member when clicked, so callbacks assigned after construction still
    // take effect.
    previousButton.onClick = [this, call] { call (onPrevious); };
    nextButton.onClick = [this, call] { call (onNext); };
    saveButton.onClick = [this, call] { call (onSave); };
    deleteButton.onClick = [this, call] { call (onDelete); };
    settingsButton.onClick = [this, call] { call (onSettings); };

    saveButton.setDescription ("Save the current sound as your own preset");
    deleteButton.setDescription ("Delete the loaded preset");
    settingsButton.setDescription ("Settings: window size and layout");

    relayout();
}

int TopBar::width() const
{
    return (int) layout::designSize (skin.getLayout()).x;
}

void TopBar::relayout()
{
    const juce::Rectangle<int> bounds { 0, 0, width(), kHeight };

    // setBounds does nothing for unchanged bounds, so resized is called directly to re-place the
    // buttons for a new skin layout.
    if (getBounds() == bounds)
        resized();
    else
        setBounds (bounds); // lays the buttons out through resized()

    repaint();
}

void TopBar::resized()
{
    const std::pair<BarButton*, Part> buttons[] = { { &previousButton, Part::previous }, { &nextButton, Part::next },
                                                    { &saveButton, Part::save },         { &deleteButton, Part::remove },
                                                    { &settingsButton, Part::settings } };

    for (const auto& [button, part] : buttons)
    {
        button->box = skin.place (part);
        button->setBounds (layout::enclosingRect (button->box));
        button->repaint();
    }
}

juce::Rectangle<int> TopBar::presetBoxArea() const
{
    return layout::enclosingRect (skin.place (Part::presetBox));
}

bool TopBar::onName (juce::Point<int> p) const
{
    const auto name = skin.place (Part::presetName);
    const auto x = (float) p.x, y = (float) p.y;
    // Half-open test: a point on the right or bottom edge of the name box is not on the name.
    return x >= name.getX() && y >= name.getY() && x < name.getRight() && y < name.getBottom();
}

bool TopBar::hitTest (int x, int y)
{
    // Points within the bar's height, points on the name even below the bar, and points on any
    // button hit the bar. All other points pass through to what lies beneath.
    if (y < kHeight || onName ({ x, y }))
        return true;

    for (const auto* button : { &previousButton, &nextButton, &saveButton, &deleteButton, &settingsButton })
        if (button->getBounds().contains (x, y))
            return true;

    return false;
}

void TopBar::showPreset (const juce::String& name, bool dirty)
{
    if (name == shownName && dirty == shownDirty)
        return;

    shownName = name;
    shownDirty = dirty;
    repaint (presetBoxArea());
}

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    const bool over = onName (e.getPosition());

    if (over != nameHover)
    {
        nameHover = over;
        repaint (presetBoxArea());
    }

    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void TopBar::mouseExit (const juce::MouseEvent&)
{
    if (nameHover)
    {
        nameHover = false;
        repaint (presetBoxArea());
    }
}

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // A tap: pressed and released on the name, with any button.
    if (onName (e.getPosition()) && onName (e.getMouseDownPosition()) && onPresetMenu != nullptr)
        onPresetMenu();
}

BrandForm TopBar::brandFormFor (float physicalPixelScale)
{
    // Example: at scale 1 the brand is 28 device pixels, giving the lockup. At 0.75 it is 21, the
    // wordmark. At 0.5 it is 14, plain text.
    const float p = physicalPixelScale * kBrandHeight;

    if (p >= kLockupPixels)
        return BrandForm::lockup;

    if (p >= kWordmarkPixels)
        return BrandForm::wordmark;

    return BrandForm::text; // also when p is not a number
}

void TopBar::paint (juce::Graphics& g)
{
    g.reduceClipRegion (0, 0, width(), kHeight);

    skin.paintBrand (g, brandFormFor (g.getInternalContext().getPhysicalPixelScaleFactor()));
    // A dirty preset is shown with a leading asterisk, as in "*Default".
    skin.paintPresetBox (g, shownDirty ? "*" + shownName : shownName, nameHover);
}

} // namespace KorvaneOD::ui
