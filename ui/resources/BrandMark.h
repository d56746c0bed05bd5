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
};

} // namespace KorvaneOD::ui
