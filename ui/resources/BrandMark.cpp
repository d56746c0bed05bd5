#include "ui/resources/BrandMark.h"

#include "ui/resources/FontAdapter.h"
#include "ui/resources/SvgGuard.h"
#include "ui/resources/UiResources.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{

/** Levels of elements, the root and the shapes included: shapes in up to 31 nested groups. */
constexpr int kMaxSvgDepth = 33;

bool isDrawableCoordinate (float v)
{
    return std::isfinite (v) && std::abs (v) <= svg::kMaxCoordinate;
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

/** The drawing in a brand file of the resource folder, or null (see BrandMark::drawingOf). */
std::unique_ptr<juce::Drawable> parse (const juce::File& resourceFolder, const char* fileName)
{
    if (resourceFolder.getFullPathName().isEmpty())
        return nullptr;

    juce::MemoryBlock content;

    if (! readResourceFile (resourceFolder.getChildFile (kBrandFolder).getChildFile (fileName), BrandMark::kMaxFileBytes, content))
        return nullptr;

    return BrandMark::drawingOf (content);
}

} // namespace

/*  The file is outside input, read into a tree of our own, and the framework's SVG code gets it
    only when it can build a drawable of it safely; the drawable is kept only when the framework
    can paint it as large as a mark is drawn. */
std::unique_ptr<juce::Drawable> BrandMark::drawingOf (const juce::MemoryBlock& content)
{
    const auto xml = parseResourceXml (content, kMaxSvgDepth);

    if (xml == nullptr || ! svg::isSafeToDraw (*xml))
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr || ! isSaneOutline (drawable->getOutlineAsPath())
        || drawableBoundsUntransformed (*drawable).isEmpty() || ! svg::paintsSafely (*drawable, kMaxDrawnPixels))
        return nullptr;

    return drawable;
}

BrandMark::BrandMark()
    : BrandMark (resourceDirectory())
{
}

BrandMark::BrandMark (const juce::File& resourceFolder)
    : lockup (parse (resourceFolder, kLockupFile)),
      wordmark (parse (resourceFolder, kWordmarkFile))
{
}

} // namespace KorvaneOD::ui
