#pragma once

// Where the tests that drive the pedal window with a real pointer (in JUCE's VST3 host and in the
// Standalone) click and look: points and areas in the tall panel's grid, which the window scales
// with its size. The top bar's points and areas lie well inside their parts; test_navy_skin.cpp
// checks them against the skin's layout with the installed fonts. The knob's point is its
// artwork's centre.

#include "ui/skin/ArtworkTables.h"

namespace KorvaneOD::test::grid
{

struct Point { float x, y; };
struct Area { int x, y, w, h; };

inline constexpr float kWidth = (float) ui::art::kTallPlacement.width;
inline constexpr float kHeight = (float) ui::art::kTallPlacement.height;

// The top bar.
inline constexpr Point kPrevious { 214.0f, 22.0f }, kPresetName { 276.0f, 22.0f }, kNext { 340.0f, 22.0f },
                       kSave { 386.0f, 22.0f }, kDelete { 453.0f, 22.0f };

/** The middle of the preset name, where any change of the name or of its changed mark shows, and
    of the DELETE button, which shows whether it is enabled. */
inline constexpr Area kNameText { 236, 12, 80, 20 }, kDeleteLabel { 433, 14, 40, 16 };

/** Just under the preset box, where its menu opens. */
inline constexpr Area kUnderPresetBox { 236, 44, 80, 40 };

/** The centre of an asset in the tall grid: its rectangle in the density-1 tall image set, whose
    pixels are grid units. */
constexpr Point centreOf (ui::art::Asset asset)
{
    const auto& r = ui::art::info (asset).rects[0];
    return { (float) r.x + (float) r.w / 2.0f, (float) r.y + (float) r.h / 2.0f };
}

constexpr Area areaOf (ui::art::Asset asset)
{
    const auto& r = ui::art::info (asset).rects[0];
    return { r.x, r.y, r.w, r.h };
}

inline constexpr Point kVolume = centreOf (ui::art::Asset::knobVolume);

/** The middle of a control's outline (its hull, in master pixels) in the tall grid. The
    footswitch's picture reaches well beyond the switch (its shadow), so its centre is not the
    switch's. */
template <std::size_t N>
constexpr Point middleOf (const ui::art::HullPoint (&outline)[N])
{
    float left = outline[0].x, right = left, top = outline[0].y, bottom = top;
    for (const auto& p : outline)
    {
        left = p.x < left ? p.x : left;
        right = p.x > right ? p.x : right;
        top = p.y < top ? p.y : top;
        bottom = p.y > bottom ? p.y : bottom;
    }
    const auto& place = ui::art::kTallPlacement;
    return { (float) (place.x + (left + right) / 2.0 * place.scale), (float) (place.y + (top + bottom) / 2.0 * place.scale) };
}

inline constexpr Point kFootswitch = middleOf (ui::art::kHullFootswitch);

/** The lamp between Body and Push: lit while the pedal is on. */
inline constexpr Area kLamp { 255, 309, 30, 30 };

/** The Input trim's value box, and a spot of the panel beside the pedal where nothing answers
    to the pointer. */
inline constexpr Point kInputValue { 122.0f, 63.5f }, kBesidePedal { 40.0f, 500.0f };

// A dialog over the panel: where the save dialog's text field and error line go, its title, its
// CANCEL button, and a strip of its own background at its left edge.
inline constexpr Area kTextField { 130, 375, 280, 28 }, kErrorLine { 130, 398, 240, 16 }, kDialogTitle { 130, 325, 160, 16 },
                      kCancelButton { 236, 408, 76, 20 }, kDialogEdge { 112, 350, 12, 80 };

} // namespace KorvaneOD::test::grid
