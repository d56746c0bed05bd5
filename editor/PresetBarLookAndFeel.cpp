/*
 * Draws the popup menus of the preset bar and the gear menu in a dark, flat style. The background
 * is filled and framed with a one-pixel border. Rows get a highlight fill, a stroked tick, text on
 * the left and shortcut text on the right, and separators are thin inset lines. Every font passes
 * through withFallback.
 */
#include "editor/PresetBarLookAndFeel.h"

#include "ui/resources/FallbackFaces.h"

namespace
{
namespace colour
{
    const juce::Colour background { 0xff1a1a1a };
    const juce::Colour border { 0xff555555 };
    const juce::Colour separator { 0xff444444 };
    const juce::Colour highlight { 0xff333333 };
    const juce::Colour text { 0xffffffff }; // also the tick
    const juce::Colour disabledText { 0xff7a7a7a };
    const juce::Colour shortcut { 0xff8a8a8a };
} // namespace colour

constexpr int kInset = 8;          // text and separators keep this far from the row's sides
constexpr int kTickWidth = 14;     // the most room a tick takes before the text
constexpr float kTickStroke = 1.8f;
constexpr float kTextHeight = 12.0f;
constexpr float kShortcutHeight = 11.0f;

// The box the text is drawn in: the row less the insets on both sides.
juce::Rectangle<int> textBox (const juce::Rectangle<int>& area)
{
    // Width and height are floored at 0, so a row narrower than the two insets (16 pixels) gives
    // an empty box rather than a negative one.
    return { area.getX() + kInset, area.getY(), std::max (0, area.getWidth() - 2 * kInset),
             std::max (0, area.getHeight()) };
}
} // namespace

juce::Font PresetBarLookAndFeel::getPopupMenuFont()
{
    return KorvaneOD::ui::withFallback (juce::LookAndFeel_V4::getPopupMenuFont());
}

void PresetBarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (colour::background);
    g.setColour (colour::border);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void PresetBarLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool /*hasSubMenu*/,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* /*icon*/, const juce::Colour* /*textColour*/)
{
    if (isSeparator)
    {
        // Separators keep the same inset as the text, and nothing is drawn when the row is 16
        // pixels wide or narrower.
        const int left = area.getX() + kInset, right = area.getRight() - kInset;

        if (right > left)
        {
            g.setColour (colour::separator);
            // The 1-pixel line sits at the row's middle, rounded down: a row at y 20 with height 9
            // draws it at y 24.
            g.fillRect (left, area.getY() + area.getHeight() / 2, right - left, 1);
        }

        return;
    }

    if (isHighlighted)
    {
        g.setColour (colour::highlight);
        g.fillRect (area);
    }

    auto r = textBox (area);

    if (isTicked)
    {
        // The tick takes at most 14 pixels, and less in a narrower box.
        const int tw = std::min (r.getWidth(), kTickWidth);
        const auto x = (float) r.getX(), y = (float) r.getY(), h = (float) r.getHeight();

        juce::Path tick;
        // The three points are measured from the box's corner: with x 8, y 0, height 20 and tw 14,
        // the stroke runs from (10, 10) down to (13, 16) and up to (20, 4).
        tick.startNewSubPath (x + 2.0f, y + h * 0.5f);
        tick.lineTo (x + 5.0f, y + h - 4.0f);
        tick.lineTo (x + (float) tw - 2.0f, y + 4.0f);

        g.setColour (colour::text);
        g.strokePath (tick, juce::PathStrokeType (kTickStroke));

        r.removeFromLeft (tw); // the text starts tw further right; the box keeps its right edge
    }

    g.setColour (isActive ? colour::text : colour::disabledText);
    g.setFont (KorvaneOD::ui::withFallback (juce::Font (kTextHeight)));
    g.drawText (text, r, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (colour::shortcut);
        g.setFont (KorvaneOD::ui::withFallback (juce::Font (kShortcutHeight)));
        // The shortcut goes in the full text box, not the one shifted by the tick, aligned to its
        // right edge.
        g.drawText (shortcutKeyText, textBox (area), juce::Justification::centredRight, true);
    }
}
