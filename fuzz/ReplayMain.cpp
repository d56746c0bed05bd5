// Runs a harness's LLVMFuzzerTestOneInput once over each input it is given, the way libFuzzer
// replays a corpus, without libFuzzer: every file named on the command line, and every regular
// file directly inside every folder named there, in name order. A fault in the code under test
// stops the program (abort, or a sanitizer's report in a sanitizer build); the name of the input
// being run is printed before it runs, so the last name printed is the culprit.
//
//   replay_<harness> <file or folder>...
//
// Exits with 0 when every input ran, 1 when an input could not be read or there was none.

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    std::vector<fs::path> inputsIn (const fs::path& path, bool& ok)
    {
        std::error_code error;

        if (! fs::is_directory (path, error))
            return { path };

        std::vector<fs::path> files;

        for (const auto& entry : fs::directory_iterator (path, error))
            if (entry.is_regular_file())
                files.push_back (entry.path());

        if (error)
        {
            std::fprintf (stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
            ok = false;
        }

        std::sort (files.begin(), files.end());
        return files;
    }

    bool replay (const fs::path& file)
    {
        std::ifstream stream (file, std::ios::binary);

        if (! stream)
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return false;
        }

        const std::vector<char> content { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };

        // A buffer of exactly the input's size, as libFuzzer hands it over, so that AddressSanitizer
        // sees a read past its end.
        const auto size = content.size();
        auto data = std::make_unique<std::uint8_t[]> (std::max<std::size_t> (size, 1));
        std::copy (content.begin(), content.end(), data.get());

        std::printf ("%s (%zu bytes)\n", file.c_str(), size);
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (data.get(), size);
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <file or folder>...\n", argv[0]);
        return 2;
    }

    bool ok = true;
    int count = 0;

    for (int i = 1; i < argc; ++i)
    {
        for (const auto& file : inputsIn (argv[i], ok))
        {
            ok = replay (file) && ok;
            ++count;
        }
    }

    std::printf ("replayed %d inputs\n", count);

    if (count == 0)
    {
        std::fprintf (stderr, "no inputs\n");
        return 1;
    }

    return ok ? 0 : 1;
}
