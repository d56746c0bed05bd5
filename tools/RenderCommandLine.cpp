/*
 * Parses a render tool's arguments into a RenderCommandLine: file names, the help flag, three
 * shared options that take values, and the tool's own ExtraOption entries. parseRenderCommandLine
 * walks argv once and turns both "--name=value" and "--name value" into one option/value pair. It
 * then hands the pair to applyShared, which checks ranges and appends --set assignments, or to the
 * extra's apply callback. The first problem stops the walk and is returned as text, leaving result
 * partly filled. The number of files is checked separately by expectInputAndOutput.
 */
#include "RenderCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace KorvaneOD::render
{

namespace
{

// Parses the whole string as base 10, or returns nothing. Empty text, trailing characters (for
// "12k" the end pointer stops at 'k') and values out of range (strtoll sets ERANGE) all give no
// value. errno is cleared first because strtoll sets it only on failure.
std::optional<long long> parseInteger (const std::string& text)
{
    if (text.empty())
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll (text.c_str(), &end, 10);

    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;

    return value;
}

/** Applies one of the shared options with a value; an empty string when it took it. */
std::string applyShared (const std::string& option, const std::string& value, RenderCommandLine& cl)
{
    if (option == "--block")
    {
        const auto n = parseInteger (value);
        // Both ends of the range are allowed, so "1" and kMaxBlockSize pass. The value is already
        // bounded by an int constant, so the narrowing cast below cannot overflow.
        if (! n || *n < 1 || *n > kMaxBlockSize)
            return "bad block size '" + value + "': give a whole number of frames from 1 to "
                 + std::to_string (kMaxBlockSize);
        cl.blockSize = (int) *n;
        return {};
    }

    if (option == "--preroll")
    {
        const auto n = parseInteger (value);
        if (! n || *n < 0 || *n > kMaxPrerollFrames)
            return "bad preroll '" + value + "': give a whole number of frames from 0 to "
                 + std::to_string (kMaxPrerollFrames);
        cl.prerollFrames = *n;
        return {};
    }

    // --set
    const auto equals = value.find ('=');
    // The split is at the first '=', so "gain=a=b" gives id "gain" and value "a=b". "=5" is
    // refused for its empty id, while "gain=" is kept with an empty value.
    if (equals == std::string::npos || equals == 0)
        return "expected ID=VALUE after --set, got '" + value + "'";

    cl.sets.push_back ({ value.substr (0, equals), value.substr (equals + 1) });
    return {};
}

} // namespace

std::string parseRenderCommandLine (int argc, const char* const* argv, const std::vector<ExtraOption>& extras,
                                    RenderCommandLine& result)
{
    // Only these shared options take a value. -h and --help are handled before this lookup.
    static const char* const sharedWithValue[] = { "--block", "--preroll", "--set" };

    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];

        // "-" alone and anything not starting with '-' name files.
        if (option.size() < 2 || option[0] != '-')
        {
            result.files.push_back (option);
            continue;
        }

        if (option == "-h" || option == "--help")
        {
            result.help = true;
            continue;
        }

        std::string value;
        bool hasValue = false;

        // Only long options are split at '=', so "--block=256" becomes option "--block" with value
        // "256". "-x=1" stays whole and is reported as unknown. "--set=" counts as having a value,
        // an empty one.
        if (const auto equals = option.find ('='); option.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            value = option.substr (equals + 1);
            option = option.substr (0, equals);
            hasValue = true;
        }

        const auto extra = std::find_if (extras.begin(), extras.end(),
                                         [&] (const ExtraOption& e) { return e.name == option; });
        const bool shared = std::any_of (std::begin (sharedWithValue), std::end (sharedWithValue),
                                         [&] (const char* name) { return option == name; });

        // If a name is both shared and in extras, the shared handling wins below.
        if (extra == extras.end() && ! shared)
            return "unknown option " + option;

        // extra is dereferenced only when shared is false, and the check above guarantees it was
        // found in that case.
        const bool takesValue = shared || extra->takesValue;

        if (! takesValue && hasValue)
            return option + " takes no value";

        if (takesValue && ! hasValue)
        {
            // The next argument is taken as the value whatever it looks like. "--block -5"
            // consumes "-5" and then fails the range check; it is not read as an option.
            if (i + 1 >= argc)
                return "missing value after " + option;

            value = argv[++i];
        }

        // For a flag, the extra's apply receives an empty string.
        if (auto problem = shared ? applyShared (option, value, result) : extra->apply (value); ! problem.empty())
            return problem;
    }

    return {};
}

std::string expectInputAndOutput (const RenderCommandLine& commandLine)
{
    if (commandLine.files.size() < 2)
        return "expected an INPUT and an OUTPUT file";

    if (commandLine.files.size() > 2)
        return "too many files: expected INPUT OUTPUT";

    return {};
}

} // namespace KorvaneOD::render
