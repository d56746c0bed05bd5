// korvane-render: renders an audio file through the Korvane OD LV2 plug-in.

#include "RenderHost.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::render;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr long long kMaxPrerollFrames = 10'000'000;

const char* const kUsage =
R"(Usage: korvane-render [options] INPUT OUTPUT
       korvane-render [--uri URI] [--bundle DIR] --list

Renders the audio file INPUT through the Korvane OD LV2 plug-in and writes OUTPUT as a
32-bit float WAV file at INPUT's sample rate, the same length as INPUT (the plug-in's latency
is not compensated). Prints the latency the plug-in reports and the peak and RMS levels of
input and output in dBFS (a full-scale sine has an RMS of -3.01 dBFS).

Options:
  --uri URI       plug-in URI (default https://harrowick.audio/plugins/korvane-od)
  --bundle DIR    load the plug-in from this bundle directory only; without it the plug-in is
                  looked up on LV2_PATH, or on lilv's default path (~/.lv2, /usr/local/lib/lv2,
                  /usr/lib/lv2) when LV2_PATH is unset
  --block N       frames per processing call, 1 to 65536 (default 512); the last block of the
                  file may be shorter
  --preroll N     first run N frames of silence through the plug-in and drop their output,
                  so that the plug-in has settled on the --set values when INPUT begins
                  (default 0)
  --set ID=VALUE  set a parameter; repeatable, the last value for an ID wins
  --list          print the plug-in's parameters and ports, then exit
  -h, --help      print this text

Parameters take plain values, not normalised ones:
  gain, fat (Body), hot (Push), tone, volume   0 to 1
  input, output                                trims in dB, -24 to 24
  oversampling                                 choice index 0, 1, 2 (or its label 2x, 4x, 8x)
  bypass                                       0 or 1 (or off/on)
Unset parameters keep the plug-in's defaults. The values reach the plug-in with the first
block; the plug-in then glides its controls to them over a few tens of milliseconds, and
bypass=1 crossfades to the dry signal over the first 5 ms. Use --preroll (e.g. 4800 at 48 kHz)
to render only the settled result. bypass drives the plug-in's "enabled" port, the only way
a JUCE LV2 plug-in takes its bypass from a host.

Channels: a stereo INPUT feeds the plug-in's two inputs. A mono INPUT is fed to both inputs
(as a mono source into a stereo insert); OUTPUT always has the plug-in's two output
channels. Other channel counts are refused.

Exit status: 0 on success, 1 when loading, reading, rendering or writing fails, 2 for a bad
command line (unknown option or parameter, value out of range, bad block size).
)";

struct CommandLine
{
    std::string uri = kDefaultPluginUri;
    std::string bundle;
    int blockSize = 512;
    long long preroll = 0;
    std::vector<std::string> sets;
    std::vector<std::string> files;
    bool list = false;
    bool help = false;
};

int usageError (const std::string& message)
{
    std::cerr << "korvane-render: " << message << "\n(korvane-render --help shows the usage)\n";
    return kExitUsage;
}

int failure (const std::string& message)
{
    std::cerr << "korvane-render: " << message << "\n";
    return kExitFailure;
}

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

/** Returns an empty string on success, else the reason the command line is wrong. */
std::string parseCommandLine (int argc, char** argv, CommandLine& cl)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];

        if (arg.size() < 2 || arg[0] != '-')
        {
            cl.files.push_back (arg);
            continue;
        }

        if (arg == "-h" || arg == "--help")
        {
            cl.help = true;
            continue;
        }

        if (arg == "--list")
        {
            cl.list = true;
            continue;
        }

        // Options with a value, as "--opt value" or "--opt=value".
        std::string value;
        bool hasValue = false;

        if (const auto equals = arg.find ('='); arg.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            value = arg.substr (equals + 1);
            arg = arg.substr (0, equals);
            hasValue = true;
        }

        if (arg != "--uri" && arg != "--bundle" && arg != "--block" && arg != "--preroll" && arg != "--set")
            return "unknown option " + arg;

        if (! hasValue)
        {
            if (i + 1 >= argc)
                return "missing value after " + arg;

            value = argv[++i];
        }

        if (arg == "--uri")
        {
            if (value.empty())
                return "empty plug-in URI";
            cl.uri = value;
        }
        else if (arg == "--bundle")
        {
            if (value.empty())
                return "empty bundle directory";
            cl.bundle = value;
        }
        else if (arg == "--block")
        {
            const auto n = parseInteger (value);
            if (! n || *n < 1 || *n > 65536)
                return "bad block size '" + value + "': give a whole number of frames from 1 to 65536";
            cl.blockSize = (int) *n;
        }
        else if (arg == "--preroll")
        {
            const auto n = parseInteger (value);
            if (! n || *n < 0 || *n > kMaxPrerollFrames)
                return "bad preroll '" + value + "': give a whole number of frames from 0 to "
                     + std::to_string (kMaxPrerollFrames);
            cl.preroll = *n;
        }
        else
        {
            cl.sets.push_back (value);
        }
    }

    if (cl.help)
        return {};

    if (cl.list)
    {
        if (! cl.files.empty())
            return "--list takes no files";
        return {};
    }

    if (cl.files.size() != 2)
        return cl.files.size() < 2 ? "expected an INPUT and an OUTPUT file" : "too many files: expected INPUT OUTPUT";

    return {};
}

struct Levels
{
    double peak = 0.0;
    double rms = 0.0;
};

Levels measure (const Audio& audio)
{
    Levels levels;
    double sumOfSquares = 0.0;
    long long count = 0;

    for (const auto& channel : audio.channels)
    {
        for (const float sample : channel)
        {
            levels.peak = std::max (levels.peak, (double) std::abs (sample));
            sumOfSquares += (double) sample * (double) sample;
        }

        count += (long long) channel.size();
    }

    levels.rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
    return levels;
}

std::string decibels (double linear)
{
    if (! std::isfinite (linear))
        return "   nan";

    if (linear <= 0.0)
        return "  -inf";

    char text[32];
    std::snprintf (text, sizeof (text), "%6.2f", 20.0 * std::log10 (linear));
    return text;
}

std::string describe (const Levels& levels)
{
    return "peak " + decibels (levels.peak) + " dBFS   rms " + decibels (levels.rms) + " dBFS";
}

bool readAudio (const std::string& path, Audio& audio, std::string& error)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
    {
        error = "cannot read " + path + ": " + sf_strerror (nullptr);
        return false;
    }

    const auto channels = (size_t) std::max (info.channels, 0);
    const auto frames = (size_t) std::max<sf_count_t> (info.frames, 0);
    std::vector<float> interleaved (channels * frames);
    const auto got = sf_readf_float (file, interleaved.data(), (sf_count_t) frames);
    sf_close (file);

    if (got != (sf_count_t) frames)
    {
        error = "cannot read " + path + ": the file ends early";
        return false;
    }

    audio.sampleRate = info.samplerate;
    audio.channels.assign (channels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
            audio.channels[c][f] = interleaved[f * channels + c];

    return true;
}

bool writeAudio (const std::string& path, const Audio& audio, std::string& error)
{
    SF_INFO info {};
    info.samplerate = (int) std::lround (audio.sampleRate);
    info.channels = audio.numChannels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

    if (file == nullptr)
    {
        error = "cannot write " + path + ": " + sf_strerror (nullptr);
        return false;
    }

    const auto channels = (size_t) audio.numChannels();
    const auto frames = (size_t) audio.numFrames();
    std::vector<float> interleaved (channels * frames);

    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
            interleaved[f * channels + c] = audio.channels[c][f];

    const auto written = sf_writef_float (file, interleaved.data(), (sf_count_t) frames);
    const int closed = sf_close (file);

    if (written != (sf_count_t) frames || closed != 0)
    {
        error = "cannot write " + path + ": the disk refused the data";
        return false;
    }

    return true;
}

std::string formatValue (float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

void printParameterList (const Host& host)
{
    std::cout << host.pluginName() << " <" << host.pluginUri() << ">\n"
              << "library: " << host.libraryPath() << "\n"
              << "audio: " << host.numAudioInputs() << " inputs, " << host.numAudioOutputs() << " outputs; latency "
              << (host.hasLatencyPort() ? "reported" : "not reported") << "\n"
              << "parameters (as --set takes them):\n";

    for (const auto& p : host.parameters())
    {
        std::string range;

        if (p.toggled)
        {
            range = formatValue (p.minimum) + " or " + formatValue (p.maximum);
        }
        else if (p.enumeration && ! p.choiceLabels.empty())
        {
            const auto count = p.choiceLabels.size();
            for (size_t i = 0; i < count; ++i)
            {
                const float value = count > 1 ? p.minimum + (p.maximum - p.minimum) * (float) i / (float) (count - 1) : p.minimum;
                range += (i > 0 ? ", " : "") + formatValue (value) + " = " + p.choiceLabels[i];
            }
        }
        else
        {
            range = formatValue (p.minimum) + " to " + formatValue (p.maximum);
        }

        char line[256];
        std::snprintf (line, sizeof (line), "  %-14s %-14s %s; default %s%s\n", p.id.c_str(), p.name.c_str(),
                       range.c_str(), formatValue (p.defaultValue).c_str(),
                       p.drivesEnabledPort ? " (sent through the enabled port)" : "");
        std::cout << line;
    }
}

} // namespace

int main (int argc, char** argv)
{
    CommandLine cl;

    if (const auto problem = parseCommandLine (argc, argv, cl); ! problem.empty())
        return usageError (problem);

    if (cl.help)
    {
        std::cout << kUsage;
        return 0;
    }

    Host host;
    std::string error;

    if (! host.load (cl.uri, cl.bundle, error))
        return failure (error);

    RenderRequest request;
    request.blockSize = cl.blockSize;
    request.prerollFrames = cl.preroll;

    for (const auto& assignment : cl.sets)
    {
        Setting setting;

        if (! host.resolveSetting (assignment, setting, error))
            return usageError (error);

        // The last value given for a parameter wins.
        request.settings.erase (std::remove_if (request.settings.begin(), request.settings.end(),
                                                [&] (const Setting& s) { return s.parameter == setting.parameter; }),
                                request.settings.end());
        request.settings.push_back (setting);
    }

    if (cl.list)
    {
        printParameterList (host);
        return 0;
    }

    const auto& inputPath = cl.files[0];
    const auto& outputPath = cl.files[1];

    // Check where the output goes before spending time on the render.
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const auto parent = fs::absolute (fs::path (outputPath), ec).parent_path();

        if (ec || ! fs::is_directory (parent, ec))
            return failure ("cannot write " + outputPath + ": no such directory " + parent.string());
    }

    Audio input;

    if (! readAudio (inputPath, input, error))
        return failure (error);

    if (input.numFrames() == 0)
        return failure (inputPath + " holds no audio");

    if (input.numChannels() != 1 && input.numChannels() != host.numAudioInputs())
        return failure (inputPath + " has " + std::to_string (input.numChannels()) + " channels; the plug-in takes mono or "
                        + std::to_string (host.numAudioInputs()) + " channels");

    RenderResult result;

    if (! host.render (input, request, result, error))
        return failure (error);

    if (! writeAudio (outputPath, result.output, error))
        return failure (error);

    std::string settings;
    for (const auto& s : request.settings)
        settings += (settings.empty() ? "" : " ") + s.parameter->id + "=" + formatValue (s.plainValue);

    std::cout << "plugin:   " << host.pluginName() << " <" << host.pluginUri() << ">\n"
              << "library:  " << host.libraryPath() << "\n"
              << "audio:    " << input.sampleRate << " Hz, " << input.numChannels() << " -> " << result.output.numChannels()
              << " channels, " << input.numFrames() << " frames, blocks of " << request.blockSize;

    if (request.prerollFrames > 0)
        std::cout << ", " << request.prerollFrames << " frames of preroll";

    std::cout << "\nsettings: " << (settings.empty() ? "(defaults)" : settings) << "\n";

    if (host.hasLatencyPort())
    {
        char ms[32];
        std::snprintf (ms, sizeof (ms), "%.2f", 1000.0 * result.latency / input.sampleRate);
        std::cout << "latency:  " << result.latency << " samples (" << ms << " ms)";

        if (result.latencyAtFirstBlock != result.latency)
            std::cout << "; the first block still reported " << result.latencyAtFirstBlock;

        std::cout << "\n";
    }
    else
    {
        std::cout << "latency:  not reported by the plug-in\n";
    }

    std::cout << "input:    " << describe (measure (input)) << "\n"
              << "output:   " << describe (measure (result.output)) << "\n";
    return 0;
}
