#pragma once

#include "ArtworkHulls.h"

#include <array>
#include <cstddef>

/*  The pedal artwork's tables, shared by the artwork generator (tools/artwork), which draws the
    images, and the skin, which places them.

    Master pixels are the coordinates of the full-resolution artwork; the image sets are the same
    pictures rendered at three densities, and a set pixel p and a master pixel m are related by
    p = origin + m * scale. The hull outlines (ArtworkHulls.h) are in master pixels. */
namespace KorvaneOD::ui::art
{

/** Where the artwork sits in a layout: master pixel (mx, my) lies at layout point
    (x + mx * scale, y + my * scale). width and height are the layout's design size. */
struct Placement
{
    double x;
    double y;
    double scale;
    int width;
    int height;
};

inline constexpr Placement kTallPlacement { 82.5, 104.5, 1.0 / 3.6, 540, 760 };
inline constexpr Placement kWidePlacement { 309.9375, 65.34625, 0.2075, 900, 560 };

/** One image set: its folder under "ui" and its pixel grid. */
struct ImageSet
{
    const char* name;
    double scale;   // set pixels per master pixel
    double originX; // set pixel of master pixel 0
    double originY;
};

inline constexpr int kNumSets = 3;

inline constexpr std::array<ImageSet, kNumSets> kSets { {
    { "tall100_1x", 1.0 / 3.6, 82.5, 104.5 },  // the tall layout at 100 % on a density-1 screen
    { "tall100_2x", 2.0 / 3.6, 165.0, 209.0 }, // the tall layout at 100 % on a density-2 screen
    { "tall120_2x", 2.4 / 3.6, 198.0, 250.79999999999998 }, // the tall layout at 120 % on a density-2 screen (209 * 1.2)
} };

/** The artwork assets. The lamp, the footswitch and the Body and Push knobs come in two variants
    that cover the same rectangles. */
enum class Asset
{
    still,
    ledOff,
    ledLit,
    footUp,
    footDown,
    knobVolume,
    knobTone,
    knobGain,
    knobBodyOff,
    knobBodyLit,
    knobPushOff,
    knobPushLit,
};

inline constexpr int kNumAssets = 12;

/** An image's rectangle in one set's pixels. */
struct SetRect
{
    int x;
    int y;
    int w;
    int h;
};

/** One asset: its file name (or folder name, for a knob strip), its number of frames (1 for a
    still picture, the number of knob positions for a strip) and its rectangle in each set. */
struct AssetInfo
{
    const char* name;
    int frames;
    std::array<SetRect, kNumSets> rects;
};

/** Indexed by Asset. */
inline constexpr std::array<AssetInfo, kNumAssets> kAssets { {
    { "still",         1,   { { { 97, 119, 533, 741 }, { 196, 240, 1064, 1480 }, { 236, 289, 1276, 1775 } } } },
    { "led_off",       1,   { { { 205, 271, 165, 203 }, { 413, 546, 324, 398 }, { 496, 656, 388, 477 } } } },
    { "led_lit",       1,   { { { 205, 271, 165, 203 }, { 413, 546, 324, 398 }, { 496, 656, 388, 477 } } } },
    { "foot_up",       1,   { { { 223, 582, 187, 123 }, { 449, 1169, 367, 238 }, { 539, 1402, 439, 286 } } } },
    { "foot_down",     1,   { { { 223, 582, 187, 123 }, { 449, 1169, 367, 238 }, { 539, 1402, 439, 286 } } } },
    { "knob_VOLUME",   121, { { { 130, 152, 83, 98 }, { 263, 309, 159, 188 }, { 316, 370, 190, 226 } } } },
    { "knob_TONE",     121, { { { 230, 152, 80, 98 }, { 463, 309, 154, 188 }, { 556, 370, 184, 226 } } } },
    { "knob_GAIN",     121, { { { 327, 152, 83, 98 }, { 658, 309, 159, 188 }, { 790, 370, 190, 226 } } } },
    { "knob_BODY_off", 61,  { { { 186, 291, 67, 77 }, { 376, 585, 127, 148 }, { 451, 702, 153, 177 } } } },
    { "knob_BODY_lit", 61,  { { { 186, 291, 67, 77 }, { 376, 585, 127, 148 }, { 451, 702, 153, 177 } } } },
    { "knob_PUSH_off", 61,  { { { 286, 291, 68, 77 }, { 576, 585, 128, 148 }, { 692, 702, 152, 177 } } } },
    { "knob_PUSH_lit", 61,  { { { 286, 291, 68, 77 }, { 576, 585, 128, 148 }, { 692, 702, 152, 177 } } } },
} };

constexpr const AssetInfo& info (Asset a) noexcept { return kAssets[static_cast<std::size_t> (a)]; }

} // namespace KorvaneOD::ui::art
