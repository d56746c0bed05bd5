// The brand-mark reader, ui::BrandMark, on any bytes as the lockup's SVG file in a resource folder
// of its own, on a thread with as small a stack as some hosts give. A drawing it accepts is drawn
// into a small image, as the window's top bar does.

#include "FuzzSupport.h"
#include "SmallStack.h"
#include "ui/resources/BrandMark.h"
#include "ui/resources/UiResources.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
    namespace fuzz = KorvaneOD::fuzz;

    /** The resource folder the input is written into, made once per process. */
    const juce::File& resourceFolder()
    {
        static const juce::File folder = []
        {
            const auto f = fuzz::home().getChildFile ("fuzz-resources");
            f.getChildFile (KorvaneOD::ui::kBrandFolder).createDirectory();
            return f;
        }();

        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::prepareProcess();

    const auto svg = resourceFolder().getChildFile (KorvaneOD::ui::kBrandFolder)
                                     .getChildFile (KorvaneOD::ui::BrandMark::kLockupFile);

    // An empty input leaves no file, which the reader must take as well.
    if (! svg.replaceWithData (data, size) && size > 0)
        fuzz::fail ("cannot write the input into the temporary resource folder");

    KorvaneOD::test::runOnSmallStack ([]
    {
        const KorvaneOD::ui::BrandMark mark (resourceFolder());

        if (mark.lockup != nullptr)
        {
            juce::Image image (juce::Image::ARGB, 96, 32, true);
            juce::Graphics g (image);
            mark.lockup->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
    });

    fuzz::dispatchPendingMessages();
    return 0;
}
