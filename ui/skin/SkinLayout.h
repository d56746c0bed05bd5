#pragma once

#include "ui/skin/ArtworkTables.h"
#include "ui/skin/Skin.h"

#include <functional>

/* The geometry of the skin that does not depend on fonts or files: the part boxes from measured
   ink widths, the readout box from a measured text width, and the name fitting of the preset box
   with any width measure. NavySkin measures with the installed fonts and calls these. */
namespace KorvaneOD::ui::layout
{

/** The cap height of Inter as a share of the point size: a caption's box is this times the
    caption size high, and text centred on a box has its baseline half of this (in font heights)
    below the middle. */
inline constexpr float kCapShare = 0.728f;

/** Point size of the captions and the text buttons. */
inline constexpr float kCaptionSize = 10.0f;

/** Where the artwork sits in the layout; it also carries the layout's design size. */
const art::Placement& placementOf (Kind kind) noexcept;

/** Width and height of a layout's design size, in layout units. */
juce::Point<float> designSize (Kind kind);

/** The ink widths the part boxes are derived from, measured in the caption font. */
struct InkWidths
{
    float save = 0.0f;         // "SAVE"
    float remove = 0.0f;       // "DELETE"
    float input = 0.0f;        // "INPUT"
    float output = 0.0f;       // "OUTPUT"
    float oversampling = 0.0f; // "OVERSAMPLING"
};

using PartBoxes = std::array<juce::Rectangle<float>, kPartCount>;

/** The box of every part in the given layout. */
PartBoxes partBoxes (Kind kind, const InkWidths& widths);

/** The smallest integer rectangle holding box: left and top rounded down, right and bottom up,
    each clamped to the range of int (NaN counts as 0). */
juce::Rectangle<int> enclosingRect (juce::Rectangle<float> box);

/** The floating value readout under a knob whose value text is textWidth wide, as the smallest
    integer rectangle holding it. */
juce::Rectangle<int> readoutBox (juce::Rectangle<float> knob, float textWidth);

/** Shortens text until width(text) <= maxWidth, dropping characters from the end and putting
    U+2026 in their place; never below one character. */
juce::String fitWithEllipsis (const juce::String& text, float maxWidth,
                              const std::function<float (const juce::String&)>& width);

} // namespace KorvaneOD::ui::layout
