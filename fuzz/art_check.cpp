// The resource check, ui::checkArt, on any bytes as the resources bundle's Info.plist (the
// bundle's version is read from it). The bundle holds nothing else, so the verdict is "another
// version" unless the version read is this build's, and then "incomplete". It runs on a thread
// with as small a stack as some hosts give.

#include "FuzzSupport.h"
#include "SmallStack.h"
#include "ui/resources/UiResources.h"

namespace
{
    namespace fuzz = KorvaneOD::fuzz;
    namespace ui = KorvaneOD::ui;

    /** The bundle the input is written into, made once per process. */
    const juce::File& bundle()
    {
        static const juce::File folder = []
        {
            const auto f = fuzz::home().getChildFile ("fuzz-bundle").getChildFile (ui::kBundleName);
            f.getChildFile (ui::kBundleResources).createDirectory();
            return f;
        }();

        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::prepareProcess();

    const auto plist = bundle().getChildFile (ui::kBundleInfo);

    // An empty input leaves no file, which the check must take as well.
    if (! plist.replaceWithData (data, size) && size > 0)
        fuzz::fail ("cannot write the input into the temporary bundle");

    const juce::String expected (JucePlugin_VersionString);
    ui::ArtStatus status;
    KorvaneOD::test::runOnSmallStack ([&] { status = ui::checkArt (bundle().getChildFile (ui::kBundleResources), expected); });

    if (status.version != status.version.trim())
        fuzz::fail ("the version read from the property list is not trimmed");

    if (status.kind != (status.version == expected ? 3 : 2))
        fuzz::fail ("the verdict does not follow from the version read");

    return 0;
}
