#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat dark look of the window's popup menus (the gear menu and the preset menu), matching
    the top bar. The window lends it to each menu it shows; nothing else uses it. It sets no
    colours: what it does not draw itself (row sizes, borders, scrolling arrows, headers) is the
    base class's. It keeps no state, so the window's menus share one.

    Its text is in the framework's default typeface; characters that face lacks (a preset named
    in Japanese, say) are drawn and measured from an installed face that has them. */
class PresetBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /** The base class's font for measuring rows, able to measure text in any script. */
    juce::Font getPopupMenuFont() override;

    /** Draws a separator, or a row's highlight, tick, text and shortcut. A row opening a submenu
        looks like any other row; icons and custom text colours are not drawn. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
};
