#pragma once

#include <functional>
#include <string>
#include <vector>

/*  The command line that korvane-render and the test suite's in-process reference renderer
    share, so that the same arguments drive both: INPUT OUTPUT, --block N, --preroll N,
    --set ID=VALUE and -h/--help, plus the options each tool has of its own. An option with a
    value takes it as "--option value" or as "--option=value". Plain standard C++: the reference
    renderer links the framework, korvane-render must not. */
namespace KorvaneOD::render
{

inline constexpr int kDefaultBlockSize = 512;
inline constexpr int kMaxBlockSize = 65536;
inline constexpr long long kMaxPrerollFrames = 10'000'000;

/** One --set, split at its first '='; the value may be empty, the identifier may not. */
struct Assignment
{
    std::string id;
    std::string value;
};

struct RenderCommandLine
{
    int blockSize = kDefaultBlockSize;
    long long prerollFrames = 0;
    std::vector<Assignment> sets;   // in the order given
    std::vector<std::string> files;
    bool help = false;
};

/** An option of one tool's own. `apply` gets its value (empty for a flag) and returns an empty
    string, or what is wrong with the value. */
struct ExtraOption
{
    std::string name;
    bool takesValue = false;
    std::function<std::string (const std::string& value)> apply;
};

/** Reads the command line into `result`. Returns an empty string when every argument is
    understood, else the reason the command line is wrong. The number of files is left to the
    tool (see expectInputAndOutput). */
std::string parseRenderCommandLine (int argc, const char* const* argv, const std::vector<ExtraOption>& extras,
                                    RenderCommandLine& result);

/** An empty string when exactly an INPUT and an OUTPUT were given, else the reason. */
std::string expectInputAndOutput (const RenderCommandLine& commandLine);

} // namespace KorvaneOD::render
