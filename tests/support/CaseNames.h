#pragma once

// Names for the cases of parameterised tests, so that test output and ctest's list say what a
// case tests instead of numbering it.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace KorvaneOD::test
{

/** A case description as a test name: "mono to stereo" becomes "MonoToStereo" and
    "LCR in, stereo out" "LCRInStereoOut" (each word capitalised, all but letters and digits
    dropped). */
inline std::string caseName (const std::string& description)
{
    std::string name;
    bool wordStart = true;

    for (const char c : description)
    {
        if (std::isalnum ((unsigned char) c) == 0)
        {
            wordStart = true;
            continue;
        }

        name += wordStart ? (char) std::toupper ((unsigned char) c) : c;
        wordStart = false;
    }

    return name;
}

/** Names each case after the description in its field 'what'. */
struct NamedByWhat
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName (info.param.what);
    }
};

} // namespace KorvaneOD::test
