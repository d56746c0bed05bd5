#pragma once

#include "ui/skin/SkinLayout.h"

#include <juce_graphics/juce_graphics.h>

/* Text placed by its ink, shared by the skin's painting units. */
namespace KorvaneOD::ui::skintext
{

/** Lays the text out as one line with its baseline origin at (x, y) and draws it in the
    current colour. */
inline void drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float y)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, x, y, 1.0e10f, false);
    glyphs.draw (g);
}

/** Draws the text with its ink centred horizontally on r and its baseline centred for caps. */
inline void drawInkCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                            juce::Rectangle<float> r, juce::Rectangle<float> ink)
{
    drawLine (g, font, text, r.getX() + r.getWidth() / 2.0f - ink.getWidth() / 2.0f - ink.getX(),
              r.getY() + r.getHeight() / 2.0f + layout::kCapShare * font.getHeight() / 2.0f);
}

} // namespace KorvaneOD::ui::skintext
