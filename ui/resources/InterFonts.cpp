/*
 * Reads each Inter weight from the resource folder at most once and hands out its typeface or a
 * font of it. Every public call goes through load, which caches the result per weight, a failure
 * included.
 */
#include "ui/resources/InterFonts.h"

#include "ui/resources/UiResources.h"

namespace KorvaneOD::ui
{

namespace
{

/** Far above any font file of the family (Inter's are about 270 kB each). */
constexpr std::size_t kMaxFontBytes = 16 * 1024 * 1024;

} // namespace

InterFonts::InterFonts()
    : InterFonts (resourceDirectory())
{
}

InterFonts::InterFonts (const juce::File& resourceFolder)
    : folder (resourceFolder)
{
}

const LoadedTypeface& InterFonts::load (Weight weight)
{
    const auto index = (size_t) weight;

    if (! tried[index])
    {
        // Marked before reading, so a file that fails is not read again and its weight keeps a
        // null typeface.
        tried[index] = true;

        juce::MemoryBlock bytes;

        if (folder.getFullPathName().isNotEmpty()
            && readResourceFile (folder.getChildFile (kFontsFolder).getChildFile (files[index]), kMaxFontBytes, bytes)
            && bytes.getSize() > 0)
            typefaces[index] = loadTypeface (bytes.getData(), bytes.getSize());
    }

    return typefaces[index];
}

juce::Typeface::Ptr InterFonts::face (Weight weight)
{
    return load (weight).typeface;
}

juce::Font InterFonts::font (float size, Weight weight, float tracking)
{
    auto font = fontAtPointSize (load (weight), size);

    // The kerning factor is a fraction of the font height: size 12 with tracking 0.02 wants 0.24
    // points per character, so at height 14.5 the factor is about 0.0166.
    if (tracking != 0.0f)
        font.setExtraKerningFactor (size * tracking / font.getHeight());

    return font;
}

} // namespace KorvaneOD::ui
