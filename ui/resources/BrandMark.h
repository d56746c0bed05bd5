#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KorvaneOD::ui
{

/** The brand's two drawings from the resource folder's "brand" folder, each empty when its file
    is missing or not a drawing that can be shown. Read once, when built. */
struct BrandMark
{
    /** The two files in the "brand" folder. */
    static constexpr const char* kLockupFile = "harrowick-lockup-white.svg";
    static constexpr const char* kWordmarkFile = "harrowick-wordmark-white.svg";

    /** Reads from resourceDirectory(). */
    BrandMark();

    /** Reads from the given resource folder. */
    explicit BrandMark (const juce::File& resourceFolder);

    /** kLockupFile: the mark with the name beside it. */
    std::unique_ptr<juce::Drawable> lockup;

    /** kWordmarkFile: the name alone. */
    std::unique_ptr<juce::Drawable> wordmark;

    /** The longest side, in pixels, of a box a mark is drawn into: the top bar's brand box,
        163.8 x 28 units, at the panel's largest scale (some 3.2 pixels a unit) is about 530 x 90.
        The framework paints gradients in integer arithmetic that a mark enlarged far enough
        overflows (see svg::paintsSafely). */
    static constexpr double kMaxDrawnPixels = 1024.0;

    /** The largest brand file read. A mark of a few words in outlines takes some kB. */
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    /** The drawing in the content of a brand file, or null when it is not a drawing that can be
        shown safely (see svg::isSafeToDraw and svg::paintsSafely). */
    static std::unique_ptr<juce::Drawable> drawingOf (const juce::MemoryBlock& content);
};

} // namespace KorvaneOD::ui
