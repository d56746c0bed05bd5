// The presets reader, presetsFile::parse, on any bytes, on a thread with as small a stack as some
// hosts give (so that reading that recurses once per level of the input overflows it with inputs
// of a few kB). What it reads is written back as a presets document and read again: the same
// presets must come back, in the same order, or the next save would lose what the user had.

#include "FuzzSupport.h"
#include "PresetsFile.h"
#include "SmallStack.h"

#include <cstring>
#include <optional>
#include <vector>

namespace
{
    bool sameValue (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0 || a == b;
    }

    bool samePresets (const std::vector<PresetManager::Preset>& a,
                      const std::vector<PresetManager::Preset>& b)
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size())
                return false;

            for (auto x = a[i].values.begin(), y = b[i].values.begin(); x != a[i].values.end(); ++x, ++y)
                if (x->first != y->first || ! sameValue (x->second, y->second))
                    return false;
        }

        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace fuzz = KorvaneOD::fuzz;
    fuzz::prepareProcess();

    std::optional<std::vector<PresetManager::Preset>> presets;
    KorvaneOD::test::runOnSmallStack ([&] { presets = KorvaneOD::presetsFile::parse (data, size); });

    if (presets)
    {
        const auto written = KorvaneOD::presetsFile::document (*presets);
        const auto again = KorvaneOD::presetsFile::parse (written.getData(), written.getSize());

        if (! again)
            fuzz::fail ("a presets document written from what was read cannot be read");

        if (! samePresets (*presets, *again))
            fuzz::fail ("a presets document written from what was read reads as other presets");
    }

    return 0;
}
