// korvane-inprocess-render: renders a WAV file through KorvaneODProcessor inside this process.
//
// It is the reference that the plug-in hosts are compared with. A host test cannot link the
// processor itself, because it carries its own compile of JUCE (with plug-in hosting switched on)
// and two copies of JUCE must not meet in one executable; it runs this tool instead and compares
// the files. Its command line is korvane-render's own (tools/RenderCommandLine), so the same
// arguments drive both.

#include "PluginProcessor.h"
#include "RenderCommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Exit codes: 0 for success or --help, 1 when a file cannot be read or written or has the wrong
// channel count, and 2 for command-line mistakes.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string usage()
{
    // The default block size is spliced into the text from the same constant the shared parser
    // uses, so the help cannot drift from the real default.
    return std::string (R"(Usage: korvane-inprocess-render [options] INPUT OUTPUT

Renders the WAV file INPUT through a KorvaneODProcessor in this process (stereo input and
output buses, as a plug-in host sets them up) and writes OUTPUT as a 32-bit float WAV file at
INPUT's sample rate and length. A mono INPUT feeds both inputs. Prints the latency that the
processor reports after prepareToPlay.

Options:
  --block N        frames per processBlock call (default )")
        + std::to_string (KorvaneOD::render::kDefaultBlockSize) + R"(); prepareToPlay gets N, the last
                   block may be shorter
  --preroll N      run N frames of silence first and drop their output (default 0); the blocks
                   run on across the end of the preroll as one stream
  --set ID=VALUE   set a parameter by its identifier; repeatable
  --normalised     VALUEs are normalised 0 to 1 (as a VST3 host sends them); without it they are
                   plain values (dB for the trims, the index for oversampling, 0/1 for bypass),
                   turned into normalised ones by the parameter's own range (as JUCE's LV2
                   wrapper does with patch:Set values)
  --apply-at WHEN  when the values reach the processor:
                     prepare      before prepareToPlay (default; a VST3 host that sets
                                  parameters on an inactive plug-in)
                     first-block  after prepareToPlay, just before the first processBlock
                                  (JUCE's LV2 wrapper, which takes patch:Set and the enabled
                                  port inside run())
  -h, --help       print this text
)";
}

// Holds the command line shared with korvane-render plus the two flags that only this tool takes.
struct Options
{
    KorvaneOD::render::RenderCommandLine common;
    bool normalised = false;
    bool applyAtFirstBlock = false;
};

// The whole string must parse: "1.5dB" fails because end stops short of the string's end, "1e99"
// fails through ERANGE, and "inf" or "nan" parse but fail the isfinite check.
std::optional<float> parseFloat (const std::string& text)
{
    if (text.empty())
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const float value = std::strtof (text.c_str(), &end);
    return (errno == 0 && end == text.c_str() + text.size() && std::isfinite (value)) ? std::optional<float> (value) : std::nullopt;
}

std::string parseCommandLine (int argc, char** argv, Options& options)
{
    using KorvaneOD::render::ExtraOption;

    // The handlers capture options by reference and set its fields as the shared parser meets each
    // flag; an empty returned string means the value was accepted.
    const std::vector<ExtraOption> extras {
        { "--normalised", false, [&] (const std::string&) -> std::string
          {
              options.normalised = true;
              return {};
          } },
        { "--apply-at", true, [&] (const std::string& value) -> std::string
          {
              if (value != "prepare" && value != "first-block")
                  return "--apply-at takes prepare or first-block, not '" + value + "'";
              options.applyAtFirstBlock = (value == "first-block");
              return {};
          } },
    };

    if (auto problem = KorvaneOD::render::parseRenderCommandLine (argc, argv, extras, options.common); ! problem.empty())
        return problem;

    // With --help, the check for INPUT and OUTPUT is skipped so that -h works on its own.
    return options.common.help ? std::string() : KorvaneOD::render::expectInputAndOutput (options.common);
}

struct Assignment
{
    // The value is stored already normalised, so the same list can be applied before prepareToPlay
    // or just before the first block.
    juce::RangedAudioParameter* parameter = nullptr;
    float normalised = 0.0f;
};

int usageError (const std::string& message)
{
    std::cerr << "korvane-inprocess-render: " << message << "\n";
    return kExitUsage;
}

int failure (const std::string& message)
{
    std::cerr << "korvane-inprocess-render: " << message << "\n";
    return kExitFailure;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (const auto problem = parseCommandLine (argc, argv, options); ! problem.empty())
        return usageError (problem);

    const auto& cl = options.common;

    if (cl.help)
    {
        std::cout << usage();
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (cl.files[0])));

    if (reader == nullptr)
        return failure ("cannot read " + cl.files[0]);

    const auto numFrames = (int) reader->lengthInSamples;
    const auto sampleRate = reader->sampleRate;

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return failure (cl.files[0] + " has " + std::to_string (reader->numChannels) + " channels; give mono or stereo");

    juce::AudioBuffer<float> input ((int) reader->numChannels, numFrames);
    reader->read (&input, 0, numFrames, 0, true, true);
    // Closing the reader once the samples are copied means the input file is no longer held open
    // when OUTPUT is deleted and rewritten.
    reader.reset();

    KorvaneODProcessor processor;
    std::vector<Assignment> assignments;

    // Every --set is resolved and checked before any audio runs, and a mistake exits with code 2.
    // A plain value goes through the parameter's own convertTo0to1, while with --normalised a
    // value such as 1.2 is rejected by the range check. A repeated identifier adds two entries,
    // and since they are applied in order, the last one wins.
    for (const auto& [id, text] : cl.sets)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        if (parameter == nullptr)
            return usageError ("unknown parameter '" + id + "'");

        const auto value = parseFloat (text);
        if (! value)
            return usageError ("'" + text + "' for " + id + " is not a number");

        const float normalised = options.normalised ? *value : parameter->convertTo0to1 (*value);
        if (normalised < 0.0f || normalised > 1.0f)
            return usageError ("value " + text + " for " + id + " is out of range");

        assignments.push_back ({ parameter, normalised });
    }

    // JUCE's wrappers only pass a value on when it differs from the present one; the values that
    // are passed go through setValueNotifyingHost, as here.
    const auto applySettings = [&]
    {
        for (const auto& a : assignments)
            if (a.normalised != a.parameter->getValue())
                a.parameter->setValueNotifyingHost (a.normalised);
    };

    if (! options.applyAtFirstBlock)
        applySettings();

    // The processor always runs in stereo; a mono input is copied into both channels through the
    // source index below.
    const int numChannels = 2;
    // The rate and block size are set before prepareToPlay, so the processor's own getters already
    // report them during preparation, as in a host.
    processor.setRateAndBufferSizeDetails (sampleRate, cl.blockSize);
    processor.prepareToPlay (sampleRate, cl.blockSize);
    // Read right after prepareToPlay and before any first-block settings, so this is the latency a
    // host sees at activation; the value after the render is printed separately.
    const int latencyAfterPrepare = processor.getLatencySamples();

    if (options.applyAtFirstBlock)
        applySettings();

    // One stream: the preroll's silence, then the input; the blocks do not restart at the input.
    const long long total = cl.prerollFrames + numFrames;
    // Output covers only the input's span; whatever the processor produces during the preroll is
    // dropped.
    juce::AudioBuffer<float> output (numChannels, numFrames);
    juce::AudioBuffer<float> block (numChannels, cl.blockSize);
    juce::MidiBuffer midi;

    // Example: 1000 input frames, block 256 and preroll 100 give a total of 1100 and blocks of
    // 256, 256, 256, 256 and 76. Stream frame 100 is input frame 0, so the first block feeds 100
    // frames of silence before the input starts.
    for (long long position = 0; position < total; position += cl.blockSize)
    {
        const auto n = (int) std::min<long long> (cl.blockSize, total - position);
        // A buffer of exactly n frames, as the hosts hand over; no reallocation for the last one.
        block.setSize (numChannels, n, false, false, true);

        for (int c = 0; c < numChannels; ++c)
        {
            // For mono input both channels read channel 0; for stereo input each channel reads its
            // own.
            const int source = std::min (c, input.getNumChannels() - 1);
            for (int i = 0; i < n; ++i)
            {
                // t is negative during the preroll, which feeds silence here and skips storing the
                // output below.
                const long long t = position + i - cl.prerollFrames;
                block.setSample (c, i, t >= 0 ? input.getSample (source, (int) t) : 0.0f);
            }
        }

        // processBlock works in place, so the same buffer is read back as the output.
        processor.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                if (const long long t = position + i - cl.prerollFrames; t >= 0)
                    output.setSample (c, (int) t, block.getSample (c, i));
    }

    processor.releaseResources();

    const juce::File target (cl.files[1]);
    // Deleted first because the stream would otherwise append to an existing file.
    target.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (target.createOutputStream());

    if (stream == nullptr)
        return failure ("cannot write " + cl.files[1]);

    juce::WavAudioFormat wav;
    // Stereo 32-bit samples at the input's rate and of the input's length, the form readWav in the
    // host tests accepts.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return failure ("cannot write " + cl.files[1]);

    stream.release();  // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (output, 0, numFrames))
        return failure ("cannot write " + cl.files[1]);

    // Destroying the writer finishes and closes the file before success is reported.
    writer.reset();

    // The first line carries the "latency:" prefix that parseLatency looks for; the second starts
    // with "latency after" and does not match it.
    std::cout << "latency: " << latencyAfterPrepare << " samples\n"
              << "latency after render: " << processor.getPendingLatency() << " samples\n";
    return 0;
}
