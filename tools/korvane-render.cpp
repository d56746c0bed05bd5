// korvane-render: renders an audio file through the Korvane OD LV2 plug-in.
//
// This file is the tool's face: its options, what it prints and the progress line. Finding the
// plug-in is RenderHost's, running it PluginInstance's, the stream of blocks BlockLoop's and the
// files AudioFiles'.

#include "AudioFiles.h"
#include "BlockLoop.h"
#include "PluginInstance.h"
#include "RenderCommandLine.h"
#include "RenderHost.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::render;

// Exit codes as the usage text lists them: 1 for failures in loading, reading, rendering or
// writing, 2 for command-line errors; success returns 0 directly.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// How often the progress line on a terminal is redrawn at most.
constexpr auto kProgressInterval = std::chrono::milliseconds (100);

// Builds the help text around the plug-in URI and block-size constants, so the default URI and
// block limits it prints follow those values.
std::string usage()
{
    return std::string (R"(Usage: korvane-render [options] INPUT OUTPUT
       korvane-render [--uri URI] [--bundle DIR] --list

Renders the audio file INPUT through the Korvane OD LV2 plug-in and writes OUTPUT as a
32-bit float WAV file at INPUT's sample rate, the same length as INPUT. The plug-in's latency
is not compensated: the processed sound comes as many samples late as the latency printed,
and that much of its end falls past the end of OUTPUT. Prints the latency the plug-in reports
and the peak and RMS levels of input and output in dBFS (a full-scale sine has an RMS of
-3.01 dBFS).

OUTPUT must not be INPUT itself or a link to it. It is written under a temporary name beside
its place and moved there when complete, so a render that fails leaves a file that was at
OUTPUT as it was. The files are read and written block by block: any length takes the same
little memory. When stderr is a terminal, the progress (percent done and speed as a multiple
of real time) is shown there.

Options:
  --uri URI       plug-in URI (default )") + KorvaneOD::ids::kPluginUri + R"()
  --bundle DIR    load the plug-in from this bundle directory only; without it the plug-in is
                  looked up on LV2_PATH, or on lilv's default path (~/.lv2, /usr/local/lib/lv2,
                  /usr/lib/lv2) when LV2_PATH is unset
  --block N       frames per processing call, 1 to )" + std::to_string (kMaxBlockSize) + " (default "
        + std::to_string (kDefaultBlockSize) + R"(); the last block of the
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
to render only the settled result. bypass drives the plug-in's "enabled" port, as a host's
own bypass switch does.

Channels: a stereo INPUT feeds the plug-in's two inputs. A mono INPUT is fed to both inputs
(as a mono source into a stereo insert); OUTPUT always has the plug-in's two output
channels. Other channel counts are refused.

Exit status: 0 on success; 1 when loading, reading, rendering or writing fails, and when
INPUT ends before its header says it does (OUTPUT then holds what could be read, and stderr
says so); 2 for a bad command line (unknown option or parameter, value out of range, bad
block size, OUTPUT the same file as INPUT).
)";
}

// common holds what parseRenderCommandLine fills in (files, sets, block size, preroll, help); the
// other fields come from the three options handled in parseCommandLine.
struct Options
{
    RenderCommandLine common;
    std::string uri = kDefaultPluginUri;
    std::string bundle;
    bool list = false;
};

/** Returns an empty string on success, else the reason the command line is wrong. */
std::string parseCommandLine (int argc, char** argv, Options& options)
{
    // The options only this tool knows. Each handler returns an empty string when it accepts the
    // option, or the message main shows as a usage error. They write into options by reference,
    // and extras ends with this function.
    const std::vector<ExtraOption> extras {
        { "--uri", true, [&] (const std::string& value) -> std::string
          {
              if (value.empty())
                  return "empty plug-in URI";
              options.uri = value;
              return {};
          } },
        { "--bundle", true, [&] (const std::string& value) -> std::string
          {
              if (value.empty())
                  return "empty bundle directory";
              options.bundle = value;
              return {};
          } },
        { "--list", false, [&] (const std::string&) -> std::string
          {
              options.list = true;
              return {};
          } },
    };

    // Parsing stops at the first problem that the shared parser or a handler reports.
    if (auto problem = parseRenderCommandLine (argc, argv, extras, options.common); ! problem.empty())
        return problem;

    // With --help nothing further is checked, so help needs no files.
    if (options.common.help)
        return {};

    // --list only inspects the plug-in; file names given with it are refused rather than ignored.
    if (options.list)
        return options.common.files.empty() ? std::string() : "--list takes no files";

    // main indexes files[0] and files[1] only after this has returned an empty string.
    return expectInputAndOutput (options.common);
}

// Usage errors add a pointer to --help and return 2; failure below prints only the message and
// returns 1.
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

//==============================================================================
/** Peak and RMS over every sample of every channel that passes. */
class LevelMeter
{
public:
    // Samples of all channels are pooled, so for stereo the RMS is that of both channels together,
    // not an average of two RMS values.
    void add (const float* const* channels, int numChannels, int numFrames)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                const float sample = channels[c][i];
                peak = std::max (peak, (double) std::abs (sample));
                sumOfSquares += (double) sample * (double) sample;
            }
        }

        // The product is formed in long long, so long files cannot overflow int; count is the RMS
        // divisor.
        count += (long long) numChannels * numFrames;
    }

    std::string describe() const
    {
        // With no samples the RMS is 0 and shows as -inf instead of dividing by zero. A full-scale
        // sine has a mean square of 0.5, so rms is 0.707, or -3.01 dBFS.
        const double rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
        return "peak " + decibels (peak) + " dBFS   rms " + decibels (rms) + " dBFS";
    }

private:
    static std::string decibels (double linear)
    {
        // Non-finite values print as nan, such as the sum of squares after a NaN or infinite
        // sample. The test comes first because NaN fails the <= test below and would reach log10.
        if (! std::isfinite (linear))
            return "   nan";

        if (linear <= 0.0)
            return "  -inf";

        // Width 6 with two decimals keeps the report's columns aligned: 0.5 gives 20 * log10 (0.5)
        // = -6.02.
        char text[32];
        std::snprintf (text, sizeof (text), "%6.2f", 20.0 * std::log10 (linear));
        return text;
    }

    double peak = 0.0;
    double sumOfSquares = 0.0;
    long long count = 0;
};

// Passes reads through unchanged and meters the frames actually returned, using the source's own
// channel count (1 for a mono file).
class MeteredSource : public AudioSource
{
public:
    MeteredSource (AudioSource& s, LevelMeter& m) : source (s), meter (m) {}

    int numChannels() const override   { return source.numChannels(); }

    int read (float* const* channels, int numFrames) override
    {
        const int got = source.read (channels, numFrames);
        // Only got frames are metered, so a short final read adds no samples left in the buffers
        // from earlier blocks.
        meter.add (channels, source.numChannels(), got);
        return got;
    }

private:
    AudioSource& source;
    LevelMeter& meter;
};

class MeteredSink : public AudioSink
{
public:
    // The channel count to meter comes from the caller; main passes the plug-in's output count.
    MeteredSink (AudioSink& s, int channels, LevelMeter& m) : sink (s), numChannels (channels), meter (m) {}

    bool write (const float* const* channels, int numFrames, std::string& error) override
    {
        // Metering comes before the write, so a block whose write fails is still counted.
        meter.add (channels, numChannels, numFrames);
        return sink.write (channels, numFrames, error);
    }

private:
    AudioSink& sink;
    int numChannels;
    LevelMeter& meter;
};

//==============================================================================
/** The progress line on a terminal: percent done and the speed as a multiple of real time,
    redrawn in place at most every kProgressInterval. Prints nothing when stderr is not a
    terminal, so that logs and pipes get no carriage returns. */
class TerminalProgress
{
public:
    // Whether anything is ever drawn is decided once, here.
    TerminalProgress (long long totalFrames, double sampleRate)
        : enabled (::isatty (STDERR_FILENO) == 1), total (totalFrames), rate (sampleRate)
    {
    }

    void update (long long framesDone)
    {
        done = framesDone;
        const auto now = Clock::now();

        // done is stored even when nothing is drawn, so finish() shows the latest count. lastDrawn
        // starts at the clock's epoch, so the first update draws.
        if (enabled && now - lastDrawn >= kProgressInterval)
        {
            draw (now);
            lastDrawn = now;
        }
    }

    /** Draws the final state and ends the line. */
    void finish()
    {
        // finished keeps a second call from printing another line break.
        if (! enabled || finished)
            return;

        draw (Clock::now());
        std::fputs ("\n", stderr);
        finished = true;
    }

private:
    using Clock = std::chrono::steady_clock;

    void draw (Clock::time_point now) const
    {
        // The total main passes includes the preroll. Percent is capped at 100 and shows 100 when
        // the total is 0. Speed is seconds of audio per second of wall time: 480000 frames at
        // 48000 Hz done in 2 s gives 5.0x.
        const double percent = total > 0 ? std::min (100.0, 100.0 * (double) done / (double) total) : 100.0;
        const double seconds = std::chrono::duration<double> (now - start).count();
        const double speed = seconds > 0.0 ? (double) done / rate / seconds : 0.0;
        // The carriage return redraws over the previous line; the trailing spaces cover any longer
        // text it left.
        std::fprintf (stderr, "\rrendering: %3d%%  (%.1fx real time)   ", (int) percent, speed);
        std::fflush (stderr);
    }

    const bool enabled;
    const long long total;
    const double rate;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn {};
    long long done = 0;
    bool finished = false;
};

//==============================================================================
volatile std::sig_atomic_t stopSignal = 0;

// The handler only records the signal number; stopIfAsked and the render loop's callback poll it
// between steps. A later signal overwrites an earlier one.
void noteStopSignal (int signalNumber)
{
    stopSignal = signalNumber;
}

/** While the output is written, Ctrl-C, a closed terminal or a kill only ask the render to stop:
    it stops after the block it is in, removes its temporary file as after any other failure,
    and then ends by the same signal. (A handler that removed the file itself could not know its
    name in the moment between its creation and its registration.) Signals that were ignored when
    the tool started (nohup, background jobs) stay ignored. */
class StopSignals
{
public:
    StopSignals()
    {
        for (size_t i = 0; i < std::size (kSignals); ++i)
        {
            struct sigaction action {};
            action.sa_handler = noteStopSignal;
            // SA_RESTART makes interrupted restartable system calls resume instead of failing, so
            // a signal mid-read or mid-write does not turn into an I/O error before the flag is
            // checked.
            action.sa_flags = SA_RESTART;
            sigemptyset (&action.sa_mask);

            // The chain short-circuits: the handler is installed only if the old disposition could
            // be read and was not SIG_IGN. installed records which signals to restore.
            installed[i] = ::sigaction (kSignals[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler != SIG_IGN
                        && ::sigaction (kSignals[i], &action, nullptr) == 0;
        }
    }

    // Restores only the signals that were replaced; ignored ones and failed installs are left as
    // they are.
    ~StopSignals()
    {
        for (size_t i = 0; i < std::size (kSignals); ++i)
            if (installed[i])
                ::sigaction (kSignals[i], &previous[i], nullptr);
    }

    // True once any of the three signals has arrived.
    bool requested() const noexcept   { return stopSignal != 0; }

    /** Ends the process by the signal that asked it to stop. */
    [[noreturn]] void endProcess() const
    {
        ::signal (stopSignal, SIG_DFL);
        ::raise (stopSignal);
        // Reached only if raise returns, as when the signal is blocked: exits with 128 plus the
        // signal number, the shell's code for death by that signal, without running destructors or
        // atexit handlers.
        std::_Exit (128 + stopSignal);
    }

private:
    // previous and installed are indexed in step with this array.
    static constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };
    struct sigaction previous[std::size (kSignals)] {};
    bool installed[std::size (kSignals)] {};
};

//==============================================================================
std::string formatValue (float value)
{
    // Default stream formatting drops trailing zeros: 0.5f prints 0.5 and 24.0f prints 24.
    std::ostringstream out;
    out << value;
    return out.str();
}

// What --list prints: the plug-in's identity, library and audio ports, whether it reports latency,
// then one line per parameter under the id --set takes.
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

        // A toggle shows only its two ends, such as 0 or 1.
        if (p.toggled)
        {
            range = formatValue (p.minimum) + " or " + formatValue (p.maximum);
        }
        else if (p.enumeration && ! p.choiceLabels.empty())
        {
            const auto count = p.choiceLabels.size();
            for (size_t i = 0; i < count; ++i)
            {
                // Choices are spread evenly over the range in label order: minimum 0, maximum 2
                // and three labels give 0, 1 and 2. With one label only the minimum is shown.
                const float value = count > 1 ? p.minimum + (p.maximum - p.minimum) * (float) i / (float) (count - 1) : p.minimum;
                range += (i > 0 ? ", " : "") + formatValue (value) + " = " + p.choiceLabels[i];
            }
        }
        else
        {
            range = formatValue (p.minimum) + " to " + formatValue (p.maximum);
        }

        // Ids and names are left-aligned in 14-character columns; parameters driven through the
        // plug-in's enabled port get a note.
        char line[256];
        std::snprintf (line, sizeof (line), "  %-14s %-14s %s; default %s%s\n", p.id.c_str(), p.name.c_str(),
                       range.c_str(), formatValue (p.defaultValue).c_str(),
                       p.drivesEnabledPort ? " (sent through the enabled port)" : "");
        std::cout << line;
    }
}

// Filled in by main: the latencies once the render is done, and the levels metered on the way in
// and out.
struct RenderReport
{
    int latencyAtFirstBlock = 0;
    int latency = 0;
    LevelMeter input, output;
};

// Printed only after the output is committed; the frame count is what was read, which can be fewer
// than the header promised.
void printReport (const Host& host, const AudioFileReader& input, const Options& options,
                  const std::vector<Setting>& settings, const RenderReport& report)
{
    std::string assigned;
    for (const auto& s : settings)
        assigned += (assigned.empty() ? "" : " ") + s.parameter->id + "=" + formatValue (s.plainValue);

    std::cout << "plugin:   " << host.pluginName() << " <" << host.pluginUri() << ">\n"
              << "library:  " << host.libraryPath() << "\n"
              << "audio:    " << input.sampleRate() << " Hz, " << input.numChannels() << " -> " << host.numAudioOutputs()
              << " channels, " << input.framesRead() << " frames, blocks of " << options.common.blockSize;

    if (options.common.prerollFrames > 0)
        std::cout << ", " << options.common.prerollFrames << " frames of preroll";

    std::cout << "\nsettings: " << (assigned.empty() ? "(defaults)" : assigned) << "\n";

    if (host.hasLatencyPort())
    {
        char ms[32];
        // Latency in milliseconds from samples and INPUT's rate: 64 samples at 48000 Hz print as
        // 1.33 ms.
        std::snprintf (ms, sizeof (ms), "%.2f", 1000.0 * report.latency / input.sampleRate());
        std::cout << "latency:  " << report.latency << " samples (" << ms << " ms)";

        // Shown when the latency read after the first block differs from the settled one.
        if (report.latencyAtFirstBlock != report.latency)
            std::cout << "; the first block still reported " << report.latencyAtFirstBlock;

        std::cout << "\n";
    }
    else
    {
        std::cout << "latency:  not reported by the plug-in\n";
    }

    std::cout << "input:    " << report.input.describe() << "\n"
              << "output:   " << report.output.describe() << "\n";
}

/** The settings in command-line order; the last value given for a parameter wins. */
bool resolveSettings (const Host& host, const std::vector<Assignment>& assignments, std::vector<Setting>& settings,
                      std::string& error)
{
    // Stops at the first assignment the host cannot resolve, with error set for a usage error.
    for (const auto& assignment : assignments)
    {
        Setting setting;

        if (! host.resolveSetting (assignment.id, assignment.value, setting, error))
            return false;

        // An earlier setting for the same parameter is dropped before appending, matched by
        // resolved parameter rather than id text. The last value wins and takes the last place:
        // gain=0.2 tone=0.5 gain=0.8 resolves to tone=0.5 gain=0.8.
        settings.erase (std::remove_if (settings.begin(), settings.end(),
                                        [&] (const Setting& s) { return s.parameter == setting.parameter; }),
                        settings.end());
        settings.push_back (setting);
    }

    return true;
}

} // namespace

// Cheap checks run first, and nothing is written before the plug-in, settings, output directory
// and input have all passed.
int main (int argc, char** argv)
{
    Options options;

    if (const auto problem = parseCommandLine (argc, argv, options); ! problem.empty())
        return usageError (problem);

    if (options.common.help)
    {
        std::cout << usage();
        return 0;
    }

    // The plug-in is loaded before --set values are checked and before --list, since both need its
    // parameter list.
    Host host;
    std::string error;

    if (! host.load (options.uri, options.bundle, error))
        return failure (error);

    std::vector<Setting> settings;

    // Settings are resolved even for --list, so a bad --set fails there too, with exit status 2.
    if (! resolveSettings (host, options.common.sets, settings, error))
        return usageError (error);

    if (options.list)
    {
        printParameterList (host);
        return 0;
    }

    const auto& inputPath = options.common.files[0];
    const auto& outputPath = options.common.files[1];

    // Check where the output goes before spending time on the render.
    if (isSameFile (inputPath, outputPath))
        return usageError ("OUTPUT " + outputPath + " is the input file " + inputPath
                           + "; korvane-render never writes over its input: give another OUTPUT");

    {
        namespace fs = std::filesystem;
        std::error_code ec;
        // absolute gives a bare name such as out.wav the current directory as its parent. An error
        // from either call is reported as a missing directory.
        const auto parent = fs::absolute (fs::path (outputPath), ec).parent_path();

        if (ec || ! fs::is_directory (parent, ec))
            return failure ("cannot write " + outputPath + ": no such directory " + parent.string());
    }

    AudioFileReader input;

    if (! input.open (inputPath, error))
        return failure (error);

    // A header promising no frames fails before the plug-in is instantiated. One that promises
    // frames but yields none is caught after the render.
    if (input.framesPromised() == 0)
        return failure (inputPath + " holds no audio");

    // Mono is always accepted; any other count must equal the plug-in's input count.
    if (input.numChannels() != 1 && input.numChannels() != host.numAudioInputs())
        return failure (inputPath + " has " + std::to_string (input.numChannels()) + " channels; the plug-in takes mono or "
                        + std::to_string (host.numAudioInputs()) + " channels");

    // The instance runs at INPUT's sample rate with the chosen block size, and gets the resolved
    // settings.
    const auto instance = PluginInstance::create (host, input.sampleRate(), options.common.blockSize, settings, error);

    if (instance == nullptr)
        return failure (error);

    // Past a file size limit (ulimit -f) a write then fails as on a full disk, with a message,
    // instead of the process being killed with its temporary file left behind.
    ::signal (SIGXFSZ, SIG_IGN);

    // The stop handlers go in only now, before the output is opened; until here a signal ends the
    // process in the default way.
    const StopSignals stopSignals;
    AudioFileWriter output (outputPath);

    // Gives up the output and ends the process when a signal asked it to stop.
    const auto stopIfAsked = [&]
    {
        if (stopSignals.requested())
        {
            output.discard();
            stopSignals.endProcess();
        }
    };

    const bool opened = output.open (input.sampleRate(), instance->numOutputs(), error);
    // Checked right after open, so a signal that came during open discards what open created.
    stopIfAsked();

    if (! opened)
        return failure (error);

    RenderReport report;
    MeteredSource meteredInput (input, report.input);
    MeteredSink meteredOutput (output, instance->numOutputs(), report.output);
    // The preroll counts as work, so the percentage covers the whole run.
    TerminalProgress progress (options.common.prerollFrames + input.framesPromised(), input.sampleRate());

    // The callback redraws progress and returns false once a stop signal has been noted, which
    // stops the render after the current block.
    const bool rendered = runBlocks (*instance, meteredInput, meteredOutput, options.common.prerollFrames,
                                     [&] (long long done)
                                     {
                                         progress.update (done);
                                         return ! stopSignals.requested();
                                     },
                                     error);
    // The progress line is ended before any message or signal exit, so that text does not land on
    // it.
    progress.finish();
    stopIfAsked();

    if (! rendered)
        return failure (error);

    // Checked after the render because only reading shows whether the promised frames exist.
    if (input.framesRead() == 0)
        return failure (inputPath + " holds no audio (its header promises " + std::to_string (input.framesPromised())
                        + " frames)");

    // Both latencies are taken after the run: the one seen at the first block and the one the
    // plug-in settled on.
    report.latencyAtFirstBlock = instance->latencyAtFirstBlock();
    report.latency = instance->settledLatency();
    stopIfAsked();

    // A failed commit returns 1 with the error commit reports.
    if (! output.commit (error))
        return failure (error);

    // A signal that arrived during commit still ends the process by that signal, before the report
    // is printed.
    stopIfAsked();
    printReport (host, input, options, settings, report);

    // The report is printed and OUTPUT kept, but a short input still exits with status 1.
    if (input.endedEarly())
        return failure ("warning: " + inputPath + " ends early: its header promises " + std::to_string (input.framesPromised())
                        + " frames, only " + std::to_string (input.framesRead()) + " could be read; " + outputPath
                        + " holds the render of those");

    return 0;
}
