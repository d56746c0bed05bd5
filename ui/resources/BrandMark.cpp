#include "ui/resources/BrandMark.h"

#include "ui/resources/FontAdapter.h"
#include "ui/resources/UiResources.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{

/** Far above a mark of a few words in outlines (some tens of kB). */
constexpr std::size_t kMaxSvgBytes = 1024 * 1024;
constexpr int kMaxSvgDepth = 32;

/** Coordinates beyond this are no drawing of ours; they would only make huge edge tables. */
constexpr float kMaxCoordinate = 1.0e6f;

bool isDrawableCoordinate (float v)
{
    return std::isfinite (v) && std::abs (v) <= kMaxCoordinate;
}

/** Every point of the outline is finite and within reach, and the outline covers an area. */
bool isSaneOutline (const juce::Path& outline)
{
    for (juce::Path::Iterator it (outline); it.next();)
    {
        if (! isDrawableCoordinate (it.x1) || ! isDrawableCoordinate (it.y1)
            || ! isDrawableCoordinate (it.x2) || ! isDrawableCoordinate (it.y2)
            || ! isDrawableCoordinate (it.x3) || ! isDrawableCoordinate (it.y3))
            return false;
    }

    return ! outline.getBounds().isEmpty();
}

/** The drawing in a brand file, or null. The file is outside input, and the framework's SVG
    parser follows references (href, url(…)) recursively without a limit, so a drawing that
    refers to anything is refused: the marks are plain paths. */
std::unique_ptr<juce::Drawable> parse (const juce::File& resourceFolder, const char* fileName)
{
    if (resourceFolder.getFullPathName().isEmpty())
        return nullptr;

    juce::MemoryBlock content;

    if (! readResourceFile (resourceFolder.getChildFile (kBrandFolder).getChildFile (fileName), kMaxSvgBytes, content))
        return nullptr;

    const auto xml = parseResourceXml (content, kMaxSvgDepth, { "href", "url(" });

    if (xml == nullptr)
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr || ! isSaneOutline (drawable->getOutlineAsPath())
        || drawableBoundsUntransformed (*drawable).isEmpty())
        return nullptr;

    return drawable;
}

} // namespace

BrandMark::BrandMark()
    : BrandMark (resourceDirectory())
{
}

BrandMark::BrandMark (const juce::File& resourceFolder)
    : lockup (parse (resourceFolder, "harrowick-lockup-white.svg")),
      wordmark (parse (resourceFolder, "harrowick-wordmark-white.svg"))
{
}

} // namespace KorvaneOD::ui
