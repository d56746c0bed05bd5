// The resource check, ui::checkArt, on any bytes as the resources bundle's image manifest, in a
// bundle of this build's version whose fonts are all there and which holds one image. The
// verdict is "usable" exactly when the manifest lists images and every one is that image at its
// size; "incomplete" otherwise, with at most one problem per listed image and one for a manifest
// that lists none or too many. It runs on a thread with as small a stack as some hosts give.

#include "FuzzSupport.h"
#include "SmallStack.h"
#include "ui/resources/InterFonts.h"
#include "ui/resources/UiResources.h"

namespace
{
    namespace fuzz = KorvaneOD::fuzz;
    namespace ui = KorvaneOD::ui;

    /** The one image of the bundle, as a manifest line names it (below the art folder). */
    constexpr const char* kImage = "tall100_1x/still.png";
    constexpr const char* kImageBytes = "png";

    /** The bundle, made once per process. */
    const juce::File& bundle()
    {
        static const juce::File folder = []
        {
            const auto f = fuzz::home().getChildFile ("fuzz-bundle").getChildFile (ui::kBundleName);
            const auto resources = f.getChildFile (ui::kBundleResources);
            resources.getChildFile (ui::kFontsFolder).createDirectory();
            resources.getChildFile (ui::kArtFolder).getChildFile (kImage).getParentDirectory().createDirectory();

            const auto written =
                f.getChildFile (ui::kBundleInfo).replaceWithText ("<plist><dict><key>CFBundleShortVersionString</key><string>"
                                                                  JucePlugin_VersionString "</string></dict></plist>")
                && resources.getChildFile (ui::kArtFolder).getChildFile (kImage).replaceWithText (kImageBytes);
            bool fonts = true;

            for (const auto* name : ui::InterFonts::files)
                fonts = resources.getChildFile (ui::kFontsFolder).getChildFile (name).replaceWithText ("font") && fonts;

            if (! written || ! fonts)
                fuzz::fail ("cannot write the temporary bundle");

            return f;
        }();

        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::prepareProcess();

    const auto resources = bundle().getChildFile (ui::kBundleResources);
    const auto manifest = resources.getChildFile (ui::kManifestFile);

    // An empty input leaves no file, which the check must take as well.
    if (! manifest.replaceWithData (data, size) && size > 0)
        fuzz::fail ("cannot write the input into the temporary bundle");

    ui::ArtStatus status;
    KorvaneOD::test::runOnSmallStack ([&] { status = ui::checkArt (resources, JucePlugin_VersionString); });

    if (status.version != JucePlugin_VersionString)
        fuzz::fail ("the bundle's version was not read");

    if (status.kind != (status.problems > 0 ? 3 : 0))
        fuzz::fail ("the verdict does not follow from the problems counted");

    if (status.problems < 0 || status.problems > ui::kMaxManifestImages + 1)
        fuzz::fail ("more problems than the manifest may list images");

    if (size > ui::kMaxManifestBytes && status.problems != 1)
        fuzz::fail ("a manifest above the size limit was read");

    return 0;
}
