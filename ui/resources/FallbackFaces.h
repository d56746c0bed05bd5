#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

/*  Text in any script. A typeface draws only the characters its own file has; JUCE 7 on Linux
    does not look elsewhere for the others, so a name in Japanese, say, shows as empty boxes.

    This is the one place that decides which face draws a character: the face the text is set in
    when it has the character, else an installed face that has it, as fontconfig finds it, at the
    same em size, on the same baseline (in the text's own colour, since the glyphs are outlines
    like any others). A character no installed face has keeps the first face's glyph (its box).
    Spaces and control characters always stay with the first face.

    A typeface with fallback keeps the first face's name, style and metrics, and its glyphs and
    advances for every character that face has: text that needs no other face is laid out and
    drawn exactly as before. Used on the message thread; lookups are cached for the process. */
namespace KorvaneOD::ui
{

/** The characters a face has glyphs for, read from its Unicode character map. */
class CharacterCoverage;

/** The characters that face 0 of a font file's bytes has; null when FreeType cannot read them. */
std::shared_ptr<const CharacterCoverage> coverageOf (const void* data, std::size_t size);

/** Whether the coverage includes the character. */
bool covers (const CharacterCoverage& coverage, juce::juce_wchar c);

/** The primary typeface drawing every character outside its coverage from an installed face
    that has it, scaled to the same em: heightPerEm is the primary's font height (ascent plus
    descent) of one em. Without a coverage or a positive heightPerEm, the primary itself. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr primary, std::shared_ptr<const CharacterCoverage> coverage,
                                  float heightPerEm);

/** The font (one of the system's installed faces, as juce::Font (12.0f) is) with the same height,
    scale and kerning, set in its typeface with fallback. The font itself when its face's file
    cannot be found. */
juce::Font withFallback (const juce::Font& font);

} // namespace KorvaneOD::ui
