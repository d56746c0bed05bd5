// The window's settings file, WindowSettings, on any bytes, on a thread with as small a stack as
// some hosts give: it is read, a size is chosen (setInt), and what was written is read back. The
// choice must be stored and read back, and a file that could not be read must have been kept
// aside as it was, not overwritten.

#include "FuzzSupport.h"
#include "SmallStack.h"
#include "editor/WindowSettings.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace fuzz = KorvaneOD::fuzz;
    fuzz::prepareProcess();

    const auto file = fuzz::inputAsFile ("window-settings", "KorvaneOD.settings", data, size);
    const auto folder = file.getParentDirectory();

    KorvaneOD::test::runOnSmallStack ([&] {
        KorvaneOD::WindowSettings settings (file);
        const auto before = settings.getInt ("sizeIndex", 1);

        if (! settings.setInt ("sizeIndex", before == 7 ? 8 : 7))
            fuzz::fail ("a choice could not be written");

        const auto expected = before == 7 ? 8 : 7;

        if (KorvaneOD::WindowSettings (file).getInt ("sizeIndex", -1) != expected)
            fuzz::fail ("the choice written is not read back");
    });

    // Whatever the file held is either still in it (read and written again) or kept aside whole.
    const auto aside = folder.findChildFiles (juce::File::findFiles, false, "KorvaneOD.unreadable-*.settings");

    if (aside.size() > 1)
        fuzz::fail ("more than one file kept aside");

    if (aside.size() == 1)
    {
        juce::MemoryBlock kept;

        if (! aside.getFirst().loadFileAsData (kept) || kept.getSize() != size
            || (size > 0 && std::memcmp (kept.getData(), data, size) != 0))
            fuzz::fail ("the file kept aside is not the file as it was");
    }

    folder.deleteRecursively();
    return 0;
}
