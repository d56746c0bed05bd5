#pragma once

// Pictures the tests write for a person to look at, in the build tree: screenshots/<name>.

#include <juce_graphics/juce_graphics.h>

#if ! defined (KORVANE_BINARY_DIR)
 #error "KORVANE_BINARY_DIR is defined by the build for the tests that write pictures"
#endif

namespace KorvaneOD::test
{

/** The file of a picture named name (with its .png) in the build tree's screenshots folder. */
inline juce::File screenshotFile (const juce::String& name)
{
    return juce::File (KORVANE_BINARY_DIR).getChildFile ("screenshots").getChildFile (name);
}

/** Writes the image as the picture named name, replacing an older one; false when it cannot. */
inline bool writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFile (name);
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace KorvaneOD::test
