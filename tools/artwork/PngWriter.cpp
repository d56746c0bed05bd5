/*
 * Turns a JUCE image into PNG file bytes. Each row is converted to straight RGBA or RGB and
 * filtered with the cheapest of three PNG filters. All filtered rows are then deflated in one zlib
 * call and wrapped in IHDR, IDAT and IEND chunks, each with its CRC. The previous raw row is kept
 * to predict from, so rows are processed top to bottom. Nothing is kept between calls, so the
 * bytes depend only on the image.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KorvaneOD::artwork
{
namespace
{

// zlib level for compress2, from 0 (store only) to 9; 3 gives up a little size for speed.
constexpr int kLevel = 3;

// Appends v big-endian, the byte order PNG uses for every multi-byte integer: 0x01020304 becomes
// 01 02 03 04.
void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v >> 24));
    out.push_back ((std::uint8_t) (v >> 16));
    out.push_back ((std::uint8_t) (v >> 8));
    out.push_back ((std::uint8_t) v);
}

// One PNG chunk: the data's length, four type letters, the data, then a CRC-32 over the type and
// data only (size + 4 bytes from start), not over the length.
void chunk (std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    put32 (out, (std::uint32_t) size);
    const auto start = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data, data + size);
    const auto crc = crc32 (0L, out.data() + start, (uInt) (size + 4));
    put32 (out, (std::uint32_t) crc);
}

// The PNG Paeth predictor with a left, b above and c upper-left: returns whichever is closest to a
// + b - c, ties going to a, then b. For a=10, b=20, c=15: p=15, distances 5, 5, 0, so c is
// returned.
int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// Bytes are read as signed, so 0xFF counts as 1 rather than 255: filtered bytes near zero on
// either side count as cheap.
long magnitude (const std::uint8_t* v, std::size_t size)
{
    long sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += std::abs ((int) (std::int8_t) v[i]);
    return sum;
}

/** Writes the filter byte and the filtered row to out (size + 1 bytes), choosing among the Sub,
    Up and Paeth filters the one whose output has the smallest sum of magnitudes. scratch holds
    the candidates. */
void filterRow (const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::size_t bpp,
                std::vector<std::uint8_t>& scratch, std::uint8_t* out)
{
    // The three candidate rows lie back to back in scratch, which is reused across rows to avoid
    // reallocating.
    scratch.resize (3 * size);
    std::uint8_t* sub = scratch.data();
    std::uint8_t* up = sub + size;
    std::uint8_t* pa = up + size;

    // The first bpp bytes have no left neighbour, which PNG takes as zero: Sub keeps the raw byte
    // and Paeth predicts from above alone, since paeth (0, b, 0) is b.
    for (std::size_t i = 0; i < bpp; ++i)
    {
        sub[i] = row[i];
        pa[i] = (std::uint8_t) (row[i] - above[i]);
    }
    for (std::size_t i = bpp; i < size; ++i)
        sub[i] = (std::uint8_t) (row[i] - row[i - bpp]);
    for (std::size_t i = 0; i < size; ++i)
        up[i] = (std::uint8_t) (row[i] - above[i]);
    for (std::size_t i = bpp; i < size; ++i)
        pa[i] = (std::uint8_t) (row[i] - paeth (row[i - bpp], above[i], above[i - bpp]));

    // PNG filter type codes for Sub, Up and Paeth; None (0) is never tried. Only a strictly
    // smaller cost replaces best, so ties keep the earlier filter.
    const std::uint8_t filters[] = { 1, 2, 4 };
    const std::uint8_t* candidates[] = { sub, up, pa };
    int best = 0;
    long bestCost = magnitude (sub, size);
    for (int f = 1; f < 3; ++f)
    {
        const long cost = magnitude (candidates[f], size);
        if (cost < bestCost)
        {
            best = f;
            bestCost = cost;
        }
    }
    out[0] = filters[best];
    std::memcpy (out + 1, candidates[best], size);
}

} // namespace

juce::MemoryBlock encodePng (const juce::Image& image)
{
    const int width = image.getWidth(), height = image.getHeight();
    const bool alpha = image.hasAlphaChannel();
    const int bpp = alpha ? 4 : 3;
    const auto rowSize = (std::size_t) width * (std::size_t) bpp;

    // Rows of straight (not premultiplied) RGBA or RGB.
    std::vector<std::uint8_t> filtered ((rowSize + 1) * (std::size_t) height);
    // above starts as zeros because PNG takes the row above the first as zeros; for that row Up
    // equals the raw row and Paeth equals Sub.
    std::vector<std::uint8_t> row (rowSize), above (rowSize, 0), scratch;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* src = pixels.getLinePointer (y);
        for (int x = 0; x < width; ++x, src += pixels.pixelStride)
        {
            auto* p = row.data() + (std::size_t) x * (std::size_t) bpp;
            if (alpha)
            {
                // JUCE stores ARGB premultiplied; unpremultiply works on a copy so PNG gets
                // straight alpha without touching the image.
                auto c = *reinterpret_cast<const juce::PixelARGB*> (src);
                c.unpremultiply();
                p[0] = c.getRed();
                p[1] = c.getGreen();
                p[2] = c.getBlue();
                p[3] = c.getAlpha();
            }
            else
            {
                const auto& c = *reinterpret_cast<const juce::PixelRGB*> (src);
                p[0] = c.getRed();
                p[1] = c.getGreen();
                p[2] = c.getBlue();
            }
        }
        filterRow (row.data(), above.data(), rowSize, (std::size_t) bpp, scratch, filtered.data() + (std::size_t) y * (rowSize + 1));
        // This row becomes the next one's above; the old above buffer is overwritten in full on
        // the next pass.
        std::swap (row, above);
    }

    // compressBound is the largest size compress2 can produce; packedSize comes back as the size
    // actually written.
    std::vector<std::uint8_t> packed (compressBound ((uLong) filtered.size()));
    auto packedSize = (uLongf) packed.size();
    // A failed compression returns an empty block.
    if (compress2 (packed.data(), &packedSize, filtered.data(), (uLong) filtered.size(), kLevel) != Z_OK)
        return {};

    std::vector<std::uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<std::uint8_t> header;
    put32 (header, (std::uint32_t) width);
    put32 (header, (std::uint32_t) height);
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then compression method, filter method and
    // interlace, all 0.
    header.insert (header.end(), { 8, (std::uint8_t) (alpha ? 6 : 2), 0, 0, 0 });
    chunk (out, "IHDR", header.data(), header.size());
    chunk (out, "IDAT", packed.data(), packedSize);
    chunk (out, "IEND", nullptr, 0);
    return { out.data(), out.size() };
}

} // namespace KorvaneOD::artwork
