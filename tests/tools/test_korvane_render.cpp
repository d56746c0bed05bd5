// End-to-end tests of korvane-render against the LV2 bundle of this build: the tool runs as a
// separate process (as a user would run it), the plug-in inside it is the built bundle, and the
// results are compared with what the processor does in this process.

#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

// Passed to execve so the tool inherits the test process's own environment.
extern char** environ;

namespace
{

namespace fs = std::filesystem;

using Channels = std::vector<std::vector<float>>;

// The rate of every input the tests write unless a test passes another; readWav expects it of
// every output it reads.
constexpr double kRate = 48000.0;

fs::path renderTool()
{
    // KORVANE_BINARY_DIR comes from the build, so this is the tool of this build tree and never an
    // installed copy.
    return fs::path (KORVANE_BINARY_DIR) / "tools" / "korvane-render";
}

// The artefacts folder is named after the build configuration; use the most recently built one.
fs::path builtBundle()
{
    fs::path best;
    fs::file_time_type newest {};

    // The empty name covers a layout with no configuration folder; each candidate counts only if
    // its dsp.ttl exists.
    for (const char* config : { "Release", "Debug", "RelWithDebInfo", "MinSizeRel", "" })
    {
        const auto bundle = fs::path (KORVANE_BINARY_DIR) / "KorvaneOD_artefacts" / config / "LV2" / "Korvane OD.lv2";
        std::error_code ec;
        // The error_code overload makes a missing configuration an error code, not an exception,
        // so that configuration is simply skipped.
        const auto stamp = fs::last_write_time (bundle / "dsp.ttl", ec);

        // The first bundle found is taken; after that only a strictly newer dsp.ttl replaces it,
        // so on equal times the earlier entry of the list wins.
        if (! ec && (best.empty() || stamp > newest))
        {
            best = bundle;
            newest = stamp;
        }
    }

    return best;
}

struct ToolRun
{
    // Stays -1 when runTool returns before waiting, as when the pseudo-terminal or fork fails.
    int exitCode = -1;
    std::string out;
    std::string err;
    // Read from the report korvane-peak-memory writes; stays 0 when nothing was measured or the
    // report could not be read.
    long peakMemoryKiB = 0;  // the tool's peak resident set, when measured
};

struct RunOptions
{
    // Set in the child as RLIMIT_FSIZE, soft and hard limit alike.
    rlim_t fileSizeLimit = 0;       // bytes any one file may grow to; 0 for no limit
    bool stderrIsTerminal = false;  // stderr on a pseudo-terminal instead of a file
    bool measurePeakMemory = false;
    // Runs in the test process after fork and before the terminal is read or the child waited for,
    // and gets the child's pid, for example to send it a signal.
    std::function<void (pid_t)> whileRunning;  // called once the tool has started
};

std::string slurp (const fs::path& path)
{
    // Binary, so WAV bytes compare exactly; a file that cannot be opened gives an empty string.
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined (const std::vector<std::string>& args)
{
    std::string text;
    // Single spaces between arguments, none before the first; used only in traces and failure
    // messages.
    for (const auto& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

class KorvaneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (fs::is_regular_file (renderTool())) << renderTool() << " is not built";
        bundle = builtBundle();
        ASSERT_FALSE (bundle.empty()) << "no built LV2 bundle under " << KORVANE_BINARY_DIR << "/KorvaneOD_artefacts";

        // The pid keeps parallel test processes apart, the counter the tests within one process.
        static int counter = 0;
        dir = fs::temp_directory_path() / ("korvane-render-test-" + std::to_string (getpid()) + "-" + std::to_string (++counter));
        fs::create_directories (dir);
    }

    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload, so a folder that cannot be removed does not throw out of
        // TearDown.
        fs::remove_all (dir, ec);
    }

    fs::path file (const std::string& name) const { return dir / name; }

    /** Runs korvane-render to its end in a process of its own, stdout and stderr into files (or
        stderr on a terminal). */
    ToolRun runTool (const std::vector<std::string>& args, const RunOptions& options = {}) const
    {
        // Fixed names, so each run overwrites the previous run's captured output; namesInFolder
        // leaves both out.
        const auto outPath = file ("stdout.txt");
        const auto errPath = file ("stderr.txt");

        // Everything the child needs is made before fork(): between fork() and exec() the child
        // may only make async-signal-safe calls.
        const auto tool = renderTool().string();
        const auto memoryReport = file ("peak-memory.txt");
        // With measuring, the command becomes korvane-peak-memory REPORT TOOL ARGS..., and the
        // tool's exit status comes back through the helper.
        std::vector<std::string> storage { tool };
        if (options.measurePeakMemory)
            storage.insert (storage.begin(), { KORVANE_PEAK_MEMORY, memoryReport.string() });
        storage.insert (storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // Pointers into storage's strings, which stay untouched until execve has copied them.
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        int terminal = -1, terminalChild = -1;
        // The child side becomes the tool's stderr; the parent keeps the other side to read from.
        if (options.stderrIsTerminal && openpty (&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0)
        {
            ADD_FAILURE() << "cannot open a pseudo-terminal";
            return {};
        }

        ToolRun run;
        const pid_t pid = fork();

        if (pid == 0)
        {
            // Only open, dup2, close, setrlimit, execve and _exit here. Exit code 127 means the
            // child could not get as far as starting the tool.
            const int out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = terminalChild >= 0 ? terminalChild : open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2 (out, STDOUT_FILENO) < 0 || dup2 (err, STDERR_FILENO) < 0)
                _exit (127);
            if (terminal >= 0)
                close (terminal);

            if (options.fileSizeLimit > 0)
            {
                // Writing past the limit fails as on a full disk (the tool itself ignores the
                // SIGXFSZ that would otherwise kill it first).
                const rlimit limit { options.fileSizeLimit, options.fileSizeLimit };
                if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
                    _exit (127);
            }

            execve (argv[0], argv.data(), environ);
            _exit (127);
        }

        // While any copy of the child side stays open, reading the parent's side would never see
        // its end, so the parent drops its copy at once.
        if (terminalChild >= 0)
            close (terminalChild);

        if (pid < 0)
        {
            ADD_FAILURE() << "fork failed";
            if (terminal >= 0)
                close (terminal);
            return run;
        }

        // Called before the terminal is read or the child waited for, so the callback sees the
        // tool while it is still working.
        if (options.whileRunning)
            options.whileRunning (pid);

        if (terminal >= 0)
        {
            // Read until the child's side closes (EIO on Linux).
            char buffer[4096];
            // The loop goes on while data arrives or a signal interrupted the read; an end of file
            // or any other error, EIO once the child side is closed everywhere, ends it.
            for (ssize_t n; (n = read (terminal, buffer, sizeof (buffer))) > 0 || (n < 0 && errno == EINTR);)
                if (n > 0)
                    run.err.append (buffer, (size_t) n);
            close (terminal);
        }

        int status = 0;
        // Retries only when a signal interrupted the wait.
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

        // The same encoding as korvane-peak-memory uses: a tool ended by SIGTERM (15) reports 143.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.out = slurp (outPath);

        if (options.measurePeakMemory)
        {
            // A temporary stream: if the report is missing the read fails and peakMemoryKiB keeps
            // 0. The report is then removed so later namesInFolder comparisons never see it.
            std::ifstream (memoryReport) >> run.peakMemoryKiB;
            fs::remove (memoryReport);
        }

        // With a terminal, run.err already holds what was read from it and stderr.txt was never
        // written.
        if (terminal < 0)
            run.err = slurp (errPath);
        return run;
    }

    /** Renders `input` with the built bundle and the given extra arguments; fails the test if
        the tool fails. */
    Channels render (const Channels& input, const std::vector<std::string>& extraArgs, int* latency = nullptr)
    {
        const auto in = file ("in.wav");
        const auto out = file ("out.wav");
        writeWav (in, input);
        // Removed first, so a failed run cannot leave an earlier output to be read as this one's.
        fs::remove (out);

        std::vector<std::string> args { "--bundle", bundle.string() };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        args.push_back (in.string());
        args.push_back (out.string());

        const auto run = runTool (args);
        // The extra arguments name the case in the failure; a successful render must also leave
        // stderr empty.
        EXPECT_EQ (run.exitCode, 0) << joined (extraArgs) << "\nstderr: " << run.err;
        EXPECT_EQ (run.err, "") << "a render that succeeds with stderr not on a terminal prints nothing there";

        // parseLatency itself fails the test when stdout holds no latency line.
        if (latency != nullptr)
            *latency = parseLatency (run.out);

        // Empty on failure, so the callers' size assertions fail rather than reading a stale file.
        return run.exitCode == 0 ? readWav (out) : Channels {};
    }

    static int parseLatency (const std::string& out)
    {
        std::smatch match;
        // Matches, for example, "latency: 37 samples", capturing 37.
        const std::regex pattern ("latency:\\s+(\\d+) samples");
        EXPECT_TRUE (std::regex_search (out, match, pattern)) << "no latency in:\n" << out;
        // -1 when no match was found.
        return match.empty() ? -1 : std::stoi (match[1].str());
    }

    static void writeWav (const fs::path& path, const Channels& channels, double rate = kRate)
    {
        fs::remove (path);
        juce::File target (path.string());
        auto stream = target.createOutputStream();
        // An ASSERT in a void helper returns from writeWav only; the calling test goes on.
        ASSERT_NE (stream, nullptr);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Released only once a writer exists: had createWriterFor failed, the unique_ptr would
        // still delete the stream.
        stream.release();  // the writer owns it now

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());

        // With no channels or no frames only the header is written, which is how empty.wav is
        // made; the writer completes the file when it is destroyed.
        const auto frames = channels.empty() ? 0 : (int) channels[0].size();
        if (frames > 0)
        {
            ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), frames));
        }
    }

    static Channels readWav (const fs::path& path)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << path;
            return {};
        }

        // Every output of the tool must keep the 48 kHz rate and hold floating-point samples.
        EXPECT_EQ (reader->sampleRate, kRate);
        EXPECT_TRUE (reader->usesFloatingPointData);

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        // The whole file at once, into a buffer sized from the header's channel and frame counts.
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);

        Channels result ((size_t) buffer.getNumChannels());
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            result[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return result;
    }

    /** The names in the test's folder, but for the tool's stdout and stderr. */
    std::set<std::string> namesInFolder() const
    {
        std::set<std::string> names;
        // Lets tests show that a run left no temporary or partial file behind: the sets before and
        // after must be equal.
        for (const auto& entry : fs::directory_iterator (dir))
            if (const auto name = entry.path().filename().string(); name != "stdout.txt" && name != "stderr.txt")
                names.insert (name);
        return names;
    }

    std::vector<std::string> renderArgs (const fs::path& in, const fs::path& out, std::vector<std::string> extra = {}) const
    {
        // Same order as render builds: bundle, extra options, input, output.
        std::vector<std::string> args { "--bundle", bundle.string() };
        args.insert (args.end(), extra.begin(), extra.end());
        args.push_back (in.string());
        args.push_back (out.string());
        return args;
    }

    fs::path bundle;
    fs::path dir;
};

/** A sine on every channel (a different frequency per channel, so swapped channels show). */
Channels sines (int numChannels, double seconds, float amplitude = 0.25f)
{
    // For example 0.5 s at 48 kHz gives 24000 frames.
    const auto frames = (size_t) (seconds * kRate);
    Channels channels ((size_t) numChannels, std::vector<float> (frames));

    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < frames; ++i)
            channels[c][i] = amplitude * (float) KorvaneOD::test::sine (1000.0 + 170.0 * (double) c, (double) i, kRate);

    return channels;
}

/** Sine plus white noise, distinct per channel: every sample differs from its neighbours. */
Channels noisySines (int numChannels, double seconds)
{
    auto channels = sines (numChannels, seconds, 0.3f);
    // A fixed seed, so every run and every case gets the same noise.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);

    for (auto& c : channels)
        for (auto& s : c)
            s += noise (random);

    return channels;
}

size_t frames (const Channels& c)
{
    // Every channel is taken to be as long as the first.
    return c.empty() ? 0 : c[0].size();
}

/** RMS in dBFS over all channels from frame `from` to the end. */
double rmsDb (const Channels& channels, size_t from)
{
    double sum = 0.0;
    size_t count = 0;

    // count grows once per sample of every channel, so the mean covers all channels together.
    for (const auto& c : channels)
        for (size_t i = from; i < c.size(); ++i, ++count)
            sum += (double) c[i] * (double) c[i];

    // The 1e-30 keeps silence finite, at -300 dB; no samples at all gives -600.
    return count > 0 ? 10.0 * std::log10 (sum / (double) count + 1e-30) : -600.0;
}

/** Level of a - b relative to b, in dB, from frame `from` on. */
double differenceDb (const Channels& a, const Channels& b, size_t from)
{
    // A copy of a, so frames or channels that b lacks keep a's samples.
    Channels difference = a;

    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            difference[c][i] = a[c][i] - b[c][i];

    // For example a difference whose level is 60 dB below b's gives -60.
    return rmsDb (difference, from) - rmsDb (b, from);
}

// Past the latency, the fade-in and the 50 ms glide of volume and trims.
constexpr size_t kSettled = (size_t) (0.15 * kRate);

//==============================================================================
TEST_F (KorvaneRenderTest, RendersFiniteAudibleOutputForEveryInputLayoutAndBlockSize)
{
    struct Case
    {
        const char* name;
        int inputChannels;
        int blockSize;
    };

    // Mono input, a block size other than 512, and one block longer than the whole 24000-frame
    // file.
    const Case cases[] = {
        { "stereo, blocks of 512", 2, 512 },
        { "mono into both inputs", 1, 512 },
        { "stereo, blocks of 100 with a short last block", 2, 100 },
        { "stereo, one block longer than the file", 2, 30000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = sines (c.inputChannels, 0.5);
        const auto output = render (input, { "--block", std::to_string (c.blockSize) });

        ASSERT_EQ (output.size(), 2u);
        ASSERT_EQ (frames (output), frames (input));

        for (const auto& channel : output)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float s) { return std::isfinite (s); }));

        // Measured from kSettled, 7200 frames at 48 kHz: audible, and below +6 dBFS.
        EXPECT_GT (rmsDb (output, kSettled), -40.0);
        EXPECT_LT (rmsDb (output, kSettled), 6.0);

        // One input channel feeds both inputs, so both outputs must match within 1e-6.
        if (c.inputChannels == 1)
        {
            for (size_t i = 0; i < frames (output); ++i)
                ASSERT_NEAR (output[0][i], output[1][i], 1e-6f) << "frame " << i;
        }
    }
}

TEST_F (KorvaneRenderTest, BlockSizeDoesNotChangeTheSound)
{
    const auto input = sines (2, 0.3);
    const auto reference = render (input, { "--block", "512", "--set", "gain=0.8" });

    // 0.3 s is 14400 frames: blocks of 37 leave a short last block, and 4096 gives three full
    // blocks and a partial one.
    for (const char* block : { "100", "37", "4096" })
    {
        SCOPED_TRACE (std::string ("blocks of ") + block);
        const auto output = render (input, { "--block", block, "--set", "gain=0.8" });
        ASSERT_EQ (frames (output), frames (reference));
        // -80 dB leaves room for rounding but not for a sound that depends on the block size.
        EXPECT_LT (differenceDb (output, reference, 0), -80.0);
    }
}

TEST_F (KorvaneRenderTest, OutputTrimSetThroughPatchSetMovesTheLevelByItsDecibels)
{
    const auto input = sines (2, 0.5);
    // The gain stays fixed so only the output trim changes; each level is compared with the one at
    // a trim of 0 dB.
    const auto reference = render (input, { "--set", "gain=0.6", "--set", "output=0" });
    const double referenceDb = rmsDb (reference, kSettled);

    for (const double trim : { -12.0, 6.0, -24.0 })
    {
        SCOPED_TRACE ("output=" + std::to_string (trim));
        const auto output = render (input, { "--set", "gain=0.6", "--set", "output=" + std::to_string (trim) });
        // A trim of -12 dB must lower the settled RMS by 12 dB, within 0.05 dB.
        EXPECT_NEAR (rmsDb (output, kSettled) - referenceDb, trim, 0.05);
    }
}

TEST_F (KorvaneRenderTest, EveryParameterReachesThePlugin)
{
    const auto input = sines (2, 0.3);
    const auto reference = render (input, {});

    // Each of these differs from the parameter's default, so the sound must change. Equal
    // settings render bit for bit the same (see the test below), so any difference at all shows
    // that the value arrived; 8x against 4x changes little on a clean sine.
    for (const char* set : { "gain=1", "fat=0", "hot=1", "tone=0", "volume=0.8", "input=12", "output=-6",
                             "oversampling=0", "oversampling=8x", "bypass=1" })
    {
        SCOPED_TRACE (set);
        const auto output = render (input, { "--set", set });
        // Identical output would score about -300 dB less the reference's level, so any real
        // change clears -120 dB.
        EXPECT_GT (differenceDb (output, reference, kSettled), -120.0);
    }
}

TEST_F (KorvaneRenderTest, DefaultsSetExplicitlyLeaveTheSoundUnchanged)
{
    // Plain values are what the plug-in takes: sending a normalised value instead (0.5 for a
    // 0 dB trim, 0.5 for the 4x choice) would change the sound here.
    const auto input = sines (2, 0.3);
    const auto reference = render (input, {});
    // These are the defaults in plain units, as the --list test below expects them.
    const auto output = render (input, { "--set", "gain=0.5", "--set", "fat=0.5", "--set", "hot=0", "--set", "tone=0.5",
                                         "--set", "volume=0.298", "--set", "input=0", "--set", "output=0",
                                         "--set", "oversampling=1", "--set", "bypass=0" });
    ASSERT_EQ (frames (output), frames (reference));

    // Exact equality, sample for sample.
    for (size_t c = 0; c < output.size(); ++c)
        for (size_t i = 0; i < frames (output); ++i)
            ASSERT_EQ (output[c][i], reference[c][i]) << "channel " << c << ", frame " << i;
}

TEST_F (KorvaneRenderTest, LatencyPortReportsTheEngineLatencyOfEachOversamplingChoice)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));

        // The processor in this process supplies the latency the tool's report must match for each
        // oversampling choice.
        KorvaneODProcessor processor;
        processor.prepareToPlay (rate, 512);
        std::array<int, 3> expected {};
        // Index i is the oversampling choice as --list gives it: 0 for 2x, 1 for 4x, 2 for 8x.
        for (int i = 0; i < 3; ++i)
            expected[(size_t) i] = processor.getEngine().latencySamples (i);

        // Every stage adds latency, though the 8x stage adds too little to change the rounded
        // count of 4x; 2x against 4x shows that the choice really switches.
        EXPECT_EQ (processor.getLatencySamples(), expected[1]);
        EXPECT_GT (expected[0], 0);
        EXPECT_LT (expected[0], expected[1]);
        EXPECT_LE (expected[1], expected[2]);

        const auto in = file ("short.wav");
        // Written at the loop's rate, so the tool's report is compared with a processor prepared
        // at that same rate.
        writeWav (in, sines (2, 0.1), rate);

        for (int i = 0; i < 3; ++i)
        {
            const auto run = runTool ({ "--bundle", bundle.string(), "--set", "oversampling=" + std::to_string (i),
                                        in.string(), file ("short-out.wav").string() });
            ASSERT_EQ (run.exitCode, 0) << run.err;
            // The tool's reported latency must equal the processor's for the same choice.
            EXPECT_EQ (parseLatency (run.out), expected[(size_t) i]) << "oversampling " << i << "\n" << run.out;
        }
    }
}

TEST_F (KorvaneRenderTest, BypassOutputsTheInputDelayedByTheLatency)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        // The first frame from which the output must equal the delayed input exactly: 0 with
        // preroll, 240 frames (5 ms at 48 kHz) without.
        size_t exactFrom;
    };

    // Without preroll the plug-in crossfades from its processed sound to the dry signal over the
    // first 5 ms, because JUCE's LV2 wrapper switches bypass through the parameter at the first
    // block and never resets the processor for it; preroll moves that crossfade out of the file.
    const Case cases[] = {
        { "preroll, 2x", { "--preroll", "4800", "--set", "oversampling=0" }, 0 },
        { "preroll, 4x", { "--preroll", "4800" }, 0 },
        { "preroll, 8x", { "--preroll", "4800", "--set", "oversampling=2" }, 0 },
        { "preroll, blocks of 64", { "--preroll", "4800", "--block", "64" }, 0 },
        { "no preroll, exact after the 5 ms crossfade", {}, (size_t) (0.005 * kRate) },
    };

    // Noise makes every sample differ from its neighbours, so an offset of even one frame fails
    // the comparison.
    const auto input = noisySines (2, 0.25);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.args;
        // Bypass is set after the case's own options.
        args.insert (args.end(), { "--set", "bypass=1" });

        int latency = -1;
        const auto output = render (input, args, &latency);
        ASSERT_EQ (output.size(), 2u);
        ASSERT_GT (latency, 0);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t i = c.exactFrom; i < frames (output); ++i)
            {
                // Before the latency the output must be silent; after it, output frame i is input
                // frame i - latency, so a latency of 37 puts input frame 0 at output frame 37.
                const float expected = i >= (size_t) latency ? input[ch][i - (size_t) latency] : 0.0f;
                // ASSERT stops at the first mismatch instead of reporting every frame.
                ASSERT_EQ (output[ch][i], expected) << "channel " << ch << ", frame " << i << ", latency " << latency;
            }
        }
    }
}

TEST_F (KorvaneRenderTest, BadCommandLinesFailWithAMessageAndWriteNothing)
{
    const auto in = file ("in.wav");
    const auto in3 = file ("three.wav");
    const auto empty = file ("empty.wav");
    const auto text = file ("notes.txt");
    const auto out = file ("out.wav");
    writeWav (in, sines (2, 0.05));
    writeWav (in3, sines (3, 0.05));
    // Two channels with no frames: a WAV with a header and no samples.
    writeWav (empty, Channels (2));
    // A file that is not audio at all.
    std::ofstream (text) << "not audio\n";

    struct Case
    {
        std::vector<std::string> args;  // "{in}", "{out}", ... stand for the files above
        int exitCode;
        const char* message;
    };

    // Exit code 2 for a bad command line, 1 for inputs, outputs or bundles that fail.
    const Case cases[] = {
        { {}, 2, "expected an INPUT and an OUTPUT" },
        { { "{in}" }, 2, "expected an INPUT and an OUTPUT" },
        { { "{in}", "{out}", "{out}" }, 2, "too many files" },
        { { "--frobnicate", "{in}", "{out}" }, 2, "unknown option --frobnicate" },
        { { "--list=all" }, 2, "--list takes no value" },
        { { "--block", "0", "{in}", "{out}" }, 2, "bad block size" },
        { { "--block", "-4", "{in}", "{out}" }, 2, "bad block size" },
        { { "--block", "12abc", "{in}", "{out}" }, 2, "bad block size" },
        { { "--block", "70000", "{in}", "{out}" }, 2, "bad block size" },
        { { "{in}", "{out}", "--block" }, 2, "missing value after --block" },
        { { "--preroll", "-1", "{in}", "{out}" }, 2, "bad preroll" },
        { { "--set", "gain", "{in}", "{out}" }, 2, "expected ID=VALUE" },
        { { "--set", "=0.5", "{in}", "{out}" }, 2, "expected ID=VALUE" },
        { { "--set", "volum=0.5", "{in}", "{out}" }, 2, "unknown parameter 'volum'" },
        { { "--set", "gain=", "{in}", "{out}" }, 2, "no value given for gain" },
        { { "--set", "gain=1.5", "{in}", "{out}" }, 2, "out of range" },
        { { "--set", "tone=-0.01", "{in}", "{out}" }, 2, "out of range" },
        { { "--set", "input=-30", "{in}", "{out}" }, 2, "out of range" },
        { { "--set", "gain=loud", "{in}", "{out}" }, 2, "not a number" },
        { { "--set", "gain=nan", "{in}", "{out}" }, 2, "not a number" },
        { { "--set", "oversampling=3", "{in}", "{out}" }, 2, "not a valid choice" },
        { { "--set", "oversampling=1.5", "{in}", "{out}" }, 2, "not a valid choice" },
        { { "--set", "oversampling=16x", "{in}", "{out}" }, 2, "not a valid choice" },
        { { "--set", "bypass=2", "{in}", "{out}" }, 2, "not a switch value" },
        { { "{missing}", "{out}" }, 1, "cannot read" },
        { { "{text}", "{out}" }, 1, "cannot read" },
        { { "{empty}", "{out}" }, 1, "holds no audio" },
        { { "{in3}", "{out}" }, 1, "has 3 channels" },
        { { "{in}", "{nodir}" }, 1, "no such directory" },
        { { "--uri", "urn:example:nothing", "{in}", "{out}" }, 1, "no LV2 plug-in <urn:example:nothing>" },
        { { "--bundle", "{missing}", "{in}", "{out}" }, 1, "no such bundle directory" },
        { { "--bundle", "{dir}", "{in}", "{out}" }, 1, "not an LV2 bundle" },
    };

    const std::vector<std::pair<std::string, std::string>> placeholders {
        { "{in}", in.string() }, { "{in3}", in3.string() }, { "{empty}", empty.string() },
        { "{text}", text.string() }, { "{out}", out.string() }, { "{missing}", file ("missing.wav").string() },
        { "{nodir}", file ("no-such-dir/out.wav").string() }, { "{dir}", dir.string() },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> args;
        bool hasBundle = false;

        // Taken by value so a placeholder can be replaced in the copy.
        for (auto arg : c.args)
        {
            hasBundle = hasBundle || arg == "--bundle";
            for (const auto& [key, value] : placeholders)
                if (arg == key)
                    arg = value;
            args.push_back (arg);
        }

        // Always the bundle of this build, never an installed copy.
        if (! hasBundle && ! c.args.empty())
            args.insert (args.begin(), { "--bundle", bundle.string() });

        // The trace shows the arguments with the real paths.
        SCOPED_TRACE (joined (args));
        // Removed before each case, so the exists check below concerns this run only.
        fs::remove (out);
        const auto run = runTool (args);

        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_NE (run.err.find (c.message), std::string::npos) << "stderr: " << run.err;
        // No latency line: the tool stopped before rendering.
        EXPECT_EQ (run.out.find ("latency:"), std::string::npos) << "stdout: " << run.out;
        EXPECT_FALSE (fs::exists (out));
    }
}

TEST_F (KorvaneRenderTest, ListShowsEveryParameterInPlainUnits)
{
    const auto run = runTool ({ "--bundle", bundle.string(), "--list" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const std::pair<const char*, const char*> expected[] = {
        { "gain", "0 to 1; default 0.5" },
        { "fat", "0 to 1; default 0.5" },
        { "hot", "0 to 1; default 0" },
        { "tone", "0 to 1; default 0.5" },
        { "volume", "0 to 1; default 0.298" },
        { "oversampling", "0 = 2x, 1 = 4x, 2 = 8x; default 1" },
        { "input", "-24 to 24; default 0" },
        { "output", "-24 to 24; default 0" },
        { "bypass", "0 or 1; default 0 (sent through the enabled port)" },
    };

    for (const auto& [id, description] : expected)
    {
        // The line must start with a newline and two spaces, then the id, spaces, one word without
        // spaces, spaces and the description; brackets, dots and plus signs are escaped to match
        // literally, so "default 0.5" becomes "default 0\.5".
        const std::regex line (std::string ("\\n  ") + id + " +\\S+ +" + std::regex_replace (description, std::regex ("[().+]"), "\\$&"));
        EXPECT_TRUE (std::regex_search (run.out, line)) << id << ": " << description << "\n" << run.out;
    }

    // Run without --bundle: help needs no plug-in.
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("--set ID=VALUE"), std::string::npos);
}

//==============================================================================
// The files around a render: the input is never written over, an earlier output survives a
// render that fails, and the memory does not depend on the file's length.

TEST_F (KorvaneRenderTest, RefusesAnOutputThatIsTheInputFile)
{
    const auto in = file ("in.wav");
    writeWav (in, sines (2, 0.05));
    // The input's bytes before any run, to prove each run left it unchanged.
    const auto dry = slurp (in);

    struct Case
    {
        const char* name;
        std::function<fs::path()> makeOutput;
    };

    // Four paths to one file; the tool must recognise each as the input.
    const Case cases[] = {
        { "the same path", [&] { return in; } },
        { "the same file by another spelling", [&] { return dir / "." / "in.wav"; } },
        { "a symbolic link to it", [&] { fs::create_symlink (in, file ("link.wav")); return file ("link.wav"); } },
        { "a hard link to it", [&] { fs::create_hard_link (in, file ("hard.wav")); return file ("hard.wav"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Links are made inside the case, before namesBefore, so they count among the names that
        // must remain.
        const auto out = c.makeOutput();
        const auto namesBefore = namesInFolder();

        const auto run = runTool (renderArgs (in, out));

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_NE (run.err.find ("is the input file"), std::string::npos) << run.err;
        EXPECT_TRUE (slurp (in) == dry) << "the input was changed";
        EXPECT_EQ (namesInFolder(), namesBefore);

        // Removed so the next case starts without them; removing a name that does not exist only
        // returns false.
        fs::remove (file ("link.wav"));
        fs::remove (file ("hard.wav"));
    }
}

TEST_F (KorvaneRenderTest, AWriteThatFailsPartWayKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    const auto in = file ("in.wav");
    const auto out = file ("out.wav");
    writeWav (in, sines (2, 1.0));  // 375 KiB of samples to write

    struct Case
    {
        const char* name;
        bool earlierOutput;
        const char* message;
    };

    const Case cases[] = {
        { "over an earlier output", true, "the file that was there is unchanged" },
        { "to a new name", false, "nothing was written" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fs::remove (out);
        const std::string earlier = "an earlier take that must survive\n";
        if (c.earlierOutput)
            std::ofstream (out, std::ios::binary) << earlier;

        const auto namesBefore = namesInFolder();
        RunOptions options;
        // Far below the 375 KiB the render writes, so the write fails part way through.
        options.fileSizeLimit = 64 * 1024;  // the disk is full after 64 KiB
        const auto run = runTool (renderArgs (in, out), options);

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_NE (run.err.find ("cannot write " + out.string()), std::string::npos) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_EQ (run.out.find ("latency:"), std::string::npos) << run.out;
        // The folder holds the same names as before: no temporary file remains.
        EXPECT_EQ (namesInFolder(), namesBefore);

        if (c.earlierOutput)
        {
            EXPECT_TRUE (slurp (out) == earlier) << "the earlier output was changed";
        }
    }
}

TEST_F (KorvaneRenderTest, AnInterruptedRenderKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    const auto in = file ("in.wav");
    const auto out = file ("out.wav");
    // Twenty seconds, so the render lasts long enough to be caught while writing.
    writeWav (in, sines (2, 20.0));
    const std::string earlier = "an earlier take that must survive\n";
    std::ofstream (out, std::ios::binary) << earlier;
    const auto namesBefore = namesInFolder();

    bool sawTemporaryFile = false;
    RunOptions options;
    // In the parent: polls the folder every millisecond, up to 20000 times, until a new name
    // appears (the tool's file in progress), then sends SIGTERM whether or not one was seen.
    options.whileRunning = [&] (pid_t pid)
    {
        // Stop it once it is writing, the way Ctrl-C or a closed terminal would.
        for (int i = 0; i < 20000 && ! sawTemporaryFile; ++i)
        {
            sawTemporaryFile = namesInFolder().size() > namesBefore.size();
            if (! sawTemporaryFile)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        kill (pid, SIGTERM);
    };

    const auto run = runTool (renderArgs (in, out), options);

    EXPECT_TRUE (sawTemporaryFile);
    // runTool reports a death by SIGTERM as 128 + SIGTERM.
    EXPECT_EQ (run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_TRUE (slurp (out) == earlier) << "the earlier output was changed";
    EXPECT_EQ (namesInFolder(), namesBefore);
}

TEST_F (KorvaneRenderTest, ANewOutputReplacesTheFileALinkPointsAtAndKeepsItsPermissions)
{
    const auto in = file ("in.wav");
    const auto real = file ("takes/take-1.wav");
    const auto link = file ("current.wav");
    writeWav (in, sines (2, 0.1));
    fs::create_directories (real.parent_path());
    std::ofstream (real, std::ios::binary) << "an earlier take\n";
    // Owner read and write only; the render must leave the real file with that same mode.
    fs::permissions (real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink (real, link);

    const auto run = runTool (renderArgs (in, link));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The link stays a link; the real file holds the new audio and keeps its permissions.
    EXPECT_TRUE (fs::is_symlink (link));
    EXPECT_EQ (frames (readWav (real)), frames (sines (2, 0.1)));
    EXPECT_EQ (fs::status (real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Exactly one entry in takes: nothing temporary left beside the real file.
    EXPECT_EQ (std::distance (fs::directory_iterator (real.parent_path()), fs::directory_iterator()), 1);
}

TEST_F (KorvaneRenderTest, ATruncatedInputIsReportedAndWhatItHoldsIsRendered)
{
    const auto full = file ("full.wav");
    const auto cut = file ("cut.wav");
    const auto input = noisySines (2, 0.5);
    writeWav (full, input);

    const auto reference = file ("reference.wav");
    // The same block size as the cut file's render, so their first frames must match exactly.
    const auto referenceRun = runTool (renderArgs (full, reference, { "--block", "300" }));
    ASSERT_EQ (referenceRun.exitCode, 0) << referenceRun.err;

    // Keep the header and a third of the samples, cutting through a frame as a copy that broke
    // off would.
    const auto frameBytes = 2 * sizeof (float);
    // The header is the file size less the samples: two channels of 4-byte floats per frame.
    const auto headerBytes = fs::file_size (full) - frames (input) * frameBytes;
    const size_t kept = frames (input) / 3;
    fs::copy_file (full, cut);
    // The three extra bytes end the file inside a frame that cannot be read whole; 24000 frames
    // give 8000 kept.
    fs::resize_file (cut, headerBytes + kept * frameBytes + 3);

    const auto out = file ("out.wav");
    const auto run = runTool (renderArgs (cut, out, { "--block", "300" }));

    // Exit 1 for the short input, yet the output is still written with what could be read.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("ends early: its header promises " + std::to_string (frames (input)) + " frames, only "
                             + std::to_string (kept) + " could be read"), std::string::npos) << run.err;

    // The frames that were there render exactly as they do from the whole file.
    const auto rendered = readWav (out);
    const auto whole = readWav (reference);
    ASSERT_EQ (rendered.size(), 2u);
    ASSERT_EQ (frames (rendered), kept);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ (rendered[c][i], whole[c][i]) << "channel " << c << ", frame " << i;
}

TEST_F (KorvaneRenderTest, MemoryDoesNotGrowWithTheLengthOfTheFile)
{
    // Thirty times the audio must not take more memory than a quarter of one copy of the longer
    // file's samples: a tool that held the whole file, even once as floats, would need four times
    // that.
    constexpr double shortSeconds = 1.0, longSeconds = 30.0;
    // 30 s of stereo floats is 11,520,000 bytes, 11250 KiB; a quarter is 2812 KiB.
    const auto quarterCopyKiB = (long) (longSeconds * kRate * 2 * sizeof (float) / 1024 / 4);

    long peakKiB[2] {};
    const double lengths[2] { shortSeconds, longSeconds };

    for (int i = 0; i < 2; ++i)
    {
        const auto in = file ("in.wav");
        const auto out = file ("out.wav");
        writeWav (in, sines (2, lengths[i]));

        RunOptions options;
        options.measurePeakMemory = true;
        // The same settings for both lengths, 2x oversampling among them.
        const auto run = runTool (renderArgs (in, out, { "--set", "oversampling=0" }), options);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        ASSERT_GT (run.peakMemoryKiB, 0);
        // The output must exceed the raw bytes of its samples, so the whole length was written.
        EXPECT_GT (fs::file_size (out), (uintmax_t) (lengths[i] * kRate * 2 * sizeof (float)));
        peakKiB[i] = run.peakMemoryKiB;
    }

    // The growth from 1 s to 30 s is compared, not the peak itself, so the memory the tool needs
    // whatever the length cancels out.
    EXPECT_LT (peakKiB[1] - peakKiB[0], quarterCopyKiB)
        << "peak memory " << peakKiB[0] << " KiB for " << shortSeconds << " s, " << peakKiB[1] << " KiB for "
        << longSeconds << " s";
}

TEST_F (KorvaneRenderTest, ProgressIsShownOnATerminalOnly)
{
    const auto in = file ("in.wav");
    writeWav (in, sines (2, 0.5));

    RunOptions onTerminal;
    onTerminal.stderrIsTerminal = true;

    const auto toFile = runTool (renderArgs (in, file ("a.wav")));
    const auto toTerminal = runTool (renderArgs (in, file ("b.wav")), onTerminal);

    ASSERT_EQ (toFile.exitCode, 0) << toFile.err;
    ASSERT_EQ (toTerminal.exitCode, 0) << toTerminal.err;

    EXPECT_EQ (toFile.err, "");
    // A carriage-return line ending at 100% with a one-decimal real-time factor, such as
    // "rendering: 100%  (85.3x real time)".
    EXPECT_TRUE (std::regex_search (toTerminal.err, std::regex ("\\rrendering: +100%  \\(\\d+\\.\\dx real time\\)")))
        << toTerminal.err;

    // The same render either way.
    const auto a = readWav (file ("a.wav"));
    const auto b = readWav (file ("b.wav"));
    ASSERT_EQ (a.size(), b.size());
    // Whole channels compared at once: the terminal must change only what is printed, never the
    // audio.
    for (size_t c = 0; c < a.size(); ++c)
        EXPECT_EQ (a[c], b[c]);
}

} // namespace
