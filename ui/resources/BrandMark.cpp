#include "ui/resources/BrandMark.h"

#include "ui/resources/FontAdapter.h"
#include "ui/resources/UiResources.h"

#include <cmath>
#include <string_view>

namespace KorvaneOD::ui
{

namespace
{

/** Far above a mark of a few words in outlines (some tens of kB). */
constexpr std::size_t kMaxSvgBytes = 1024 * 1024;
/** Levels of elements, the root and the shapes included: shapes in up to 31 nested groups. */
constexpr int kMaxSvgDepth = 33;

/** Coordinates beyond this are no drawing of ours; they would only make huge edge tables. */
constexpr float kMaxCoordinate = 1.0e6f;

/** The longest run of integer digits in a number of a mark (a few hundred units wide). */
constexpr int kMaxIntegerDigits = 4;

/** True when every number in the text is a plain decimal of at most four integer digits. The
    SVG parser turns the drawing's bounds into integers as it builds it, so numbers must stay far
    from the integer range however units (at most 96 per inch), percentages of the viewBox and
    nested translations combine them; colours ("#rrggbb") are not numbers. */
bool hasOnlyModestNumbers (std::string_view text)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isAlphanumeric = [&] (char c) { return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };

    for (std::size_t i = 0; i < text.size();)
    {
        if (text[i] == '#')
        {
            for (++i; i < text.size() && isAlphanumeric (text[i]); ++i) {}
            continue;
        }

        if (! isDigit (text[i]))
        {
            ++i;
            continue;
        }

        int digits = 0;

        for (; i < text.size() && isDigit (text[i]); ++i)
            ++digits;

        if (digits > kMaxIntegerDigits)
            return false;

        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && isDigit (text[i]); ++i) {}

        // An exponent: 'e' or 'E', an optional sign, a digit.
        if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            const auto next = text[i + 1] == '+' || text[i + 1] == '-' ? i + 2 : i + 1;

            if (next < text.size() && isDigit (text[next]))
                return false;
        }
    }

    return true;
}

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

/** The drawing in a brand file, or null. The file is outside input and the marks are plain
    shapes, so a drawing is refused when it refers to anything (href, url(…): the framework's SVG
    parser follows references recursively without a limit), scales (scale, matrix or skew
    transforms, or a viewBox stretched by preserveAspectRatio) or holds a number beyond the
    modest ones a mark needs. */
std::unique_ptr<juce::Drawable> parse (const juce::File& resourceFolder, const char* fileName)
{
    if (resourceFolder.getFullPathName().isEmpty())
        return nullptr;

    juce::MemoryBlock content;

    if (! readResourceFile (resourceFolder.getChildFile (kBrandFolder).getChildFile (fileName), kMaxSvgBytes, content))
        return nullptr;

    if (! hasOnlyModestNumbers ({ static_cast<const char*> (content.getData()), content.getSize() }))
        return nullptr;

    const auto xml = parseResourceXml (content, kMaxSvgDepth,
                                       { "href", "url(", "scale", "matrix", "skew", "preserveAspectRatio" });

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
    : lockup (parse (resourceFolder, kLockupFile)),
      wordmark (parse (resourceFolder, kWordmarkFile))
{
}

} // namespace KorvaneOD::ui
