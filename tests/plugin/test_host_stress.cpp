// Drives the processor the way a busy host does, from three threads at once: a render thread
// that processes blocks of random length, an automation thread that moves every parameter, and
// this thread as the host's message thread (latency reports, saving and restoring the state,
// preparing and resetting between blocks). Every accepted layout runs at every sample rate and
// every prepared block size; the output must stay finite and bounded, and the render calls must
// not allocate.

#include "AllocationCounter.h"
#include "MessagePump.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

//==============================================================================
// How loud can it get? The trims give up to +24 dB before and +24 dB after the circuit, x251 in
// all, and the model has no supply rails: the diodes clip only the part of the signal that goes
// through them, while the rest passes beside them. With every knob and both trims at the top, a
// full-scale 100 Hz square peaks near 390 here at every rate and factor (the tone stack's
// overshoot on the edges), a full-scale sine near 240. The dry path passes the input (within
// +-1). So 1000 is out of reach of the model's real worst case by a factor of 2.5, yet a runaway
// (an unstable filter, a diverging diode solve, a ramp that overshoots, a trim applied twice)
// passes it within a block.
constexpr float kOutputBound = 1000.0f;

// Without an input bus the engine and the dry path see silence, whatever the host left in the
// buffer; the circuit has no source of its own, so only rounding noise may come out.
constexpr float kSilenceBound = 1.0e-6f;

// Posting the asynchronous latency report adds one message to the framework's queue, which can
// grow the queue's storage once. That is the only allocation a block may make, and only a block
// in which the oversampling choice changed.
constexpr std::int64_t kAllocationsOfOnePost = 1;

const std::array<double, 6> kSampleRates { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
const std::array<int, 5> kBlockSizes { 1, 32, 441, 512, 4096 };

// Each (rate, block size) runs kEpisodes episodes; an episode renders kEpisodeSeconds of audio
// but at least kMinBlocksPerEpisode blocks (a prepared size of 4096 needs few blocks for that).
// The sanitizers slow the processor down by an order of magnitude and more; they get less audio,
// with every combination and every action still covered.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_SANITIZED_BUILD 1
#endif
#endif

#ifdef KORVANE_SANITIZED_BUILD
constexpr double kEpisodeSeconds = 0.02;
constexpr int kMinBlocksPerEpisode = 3;
#else
constexpr double kEpisodeSeconds = 0.5;
constexpr int kMinBlocksPerEpisode = 16;
#endif
constexpr int kEpisodes = 8;

struct LayoutCase
{
    std::uint32_t index; // position in kLayouts: offsets the block sizes and seeds the randomness
    const char* name;
    int numIn;
    int numOut;
};

const std::array<LayoutCase, 5> kLayouts { {
    { 0, "MonoToMono", 1, 1 },
    { 1, "MonoToStereo", 1, 2 },
    { 2, "StereoToStereo", 2, 2 },
    { 3, "NoInputToMono", 0, 1 },
    { 4, "NoInputToStereo", 0, 2 },
} };

// Names the case in test output and ctest's list instead of a byte dump.
void PrintTo (const LayoutCase& layoutCase, std::ostream* os)
{
    *os << layoutCase.name;
}

juce::AudioChannelSet channelSet (int channels)
{
    switch (channels)
    {
        case 1:  return juce::AudioChannelSet::mono();
        case 2:  return juce::AudioChannelSet::stereo();
        default: return juce::AudioChannelSet::disabled();
    }
}

/** What the host does between blocks, with the render thread stopped (the host serialises these
    with its render callback). */
enum class Action
{
    none,
    reset,
    releaseAndPrepare,
    prepareAgain,
    prepareAtAnotherRate, // the host's audio device changed
    restoreState,
    hostBypassOn, // the wrapper resets the processor when the host's bypass switch turns on
    count
};

const char* actionName (Action a)
{
    switch (a)
    {
        case Action::none:              return "none";
        case Action::reset:             return "reset";
        case Action::releaseAndPrepare: return "releaseResources + prepareToPlay";
        case Action::prepareAgain:      return "prepareToPlay again";
        case Action::prepareAtAnotherRate: return "prepareToPlay at another rate";
        case Action::restoreState:      return "setStateInformation";
        case Action::hostBypassOn:      return "host bypass on + reset";
        case Action::count:             break;
    }

    return "?";
}

//==============================================================================
/** Test input that covers what reaches a pedal: noise, tones up to near Nyquist, full-scale
    squares, clicks, DC steps, silence and subnormal values. Never allocates. */
class TestSignal
{
public:
    void choose (std::mt19937& rng, double sampleRate)
    {
        kind = (Kind) std::uniform_int_distribution<int> (0, (int) Kind::count - 1) (rng);
        amplitude = std::uniform_real_distribution<float> (0.01f, 1.0f) (rng);
        const double frequency = std::uniform_real_distribution<double> (20.0, 0.45 * sampleRate) (rng);
        increment = frequency / sampleRate;
        period = std::uniform_int_distribution<int> (1, 2000) (rng);
        noise.seed (rng());
    }

    float next() noexcept
    {
        phase += increment;
        phase -= std::floor (phase);
        ++position;

        switch (kind)
        {
            case Kind::noise:    return amplitude * unit (noise);
            case Kind::sine:     return amplitude * (float) std::sin (KorvaneOD::test::kTwoPi * phase);
            case Kind::square:   return phase < 0.5 ? 1.0f : -1.0f;
            case Kind::clicks:   return position % period == 0 ? (position / period % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
            case Kind::dcSteps:  return (position / (period * 16)) % 2 == 0 ? amplitude : -amplitude;
            case Kind::silence:  return 0.0f;
            case Kind::subnormal: return std::numeric_limits<float>::denorm_min() * (float) (1 + position % 64);
            case Kind::count:    break;
        }

        return 0.0f;
    }

private:
    enum class Kind { noise, sine, square, clicks, dcSteps, silence, subnormal, count };

    Kind kind = Kind::noise;
    float amplitude = 0.5f;
    double phase = 0.0, increment = 0.01;
    std::int64_t position = 0;
    int period = 100;
    std::mt19937 noise;
    std::uniform_real_distribution<float> unit { -1.0f, 1.0f };
};

//==============================================================================
/** The first thing that went wrong on the render thread, kept as plain data (formatting a
    message there would allocate) and reported from the test thread. */
struct RenderFault
{
    enum class Kind { none, notFinite, outOfBounds, notSilent, channelsDiffer, allocated };

    Kind kind = Kind::none;
    std::int64_t block = 0;
    int sample = 0, channel = 0, blockLength = 0, factor = 0;
    float value = 0.0f;
    std::int64_t allocations = 0;
    bool oversamplingChanged = false;

    std::string describe() const
    {
        static const char* const names[] = { "none", "non-finite output", "output beyond the bound",
                                             "output without input", "mono input: outputs differ",
                                             "allocation on the render thread" };
        std::ostringstream s;
        s << names[(int) kind] << " in block " << block << " (" << blockLength << " samples, factor index "
          << factor << (oversamplingChanged ? ", oversampling changed in it" : "") << ")";

        if (kind == Kind::allocated)
            s << ": " << allocations << " allocation(s); KORVANE_TRAP_ON_ALLOCATION=1 under a debugger shows where";
        else
            s << " at channel " << channel << ", sample " << sample << ": " << value;

        return s.str();
    }
};

/** The host's render thread: processes blocks of random length (0 to 3x the prepared size) while
    it has a quota; idle otherwise. Everything the host does between blocks happens while it idles. */
class Renderer
{
public:
    Renderer (KorvaneODProcessor& p, const LayoutCase& layoutCase, double rate, int preparedBlock, std::uint32_t seed)
        : processor (p), layout (layoutCase), sampleRate (rate), maxHostBlock (3 * preparedBlock),
          hostChannels (std::max (layoutCase.numIn, layoutCase.numOut)),
          host (hostChannels, maxHostBlock), rng (seed)
    {
        for (auto& s : signals)
            s.choose (rng, sampleRate);

        thread = std::thread ([this] { run(); });
    }

    ~Renderer()
    {
        quit = true;
        thread.join();
    }

    /** Hands the render thread blocks to render; returns at once. */
    void render (std::int64_t blocks)     { quota = blocks; }
    bool idle() const noexcept            { return quota.load() == 0; }

    // Read by the test thread while the renderer idles.
    RenderFault fault;
    std::int64_t blocksRendered = 0, samplesRendered = 0, changeBlocks = 0;
    unsigned factorsRendered = 0;

private:
    void run()
    {
        while (! quit.load())
        {
            if (quota.load() == 0)
            {
                std::this_thread::sleep_for (50us);
                continue;
            }

            renderOneBlock();
            quota.fetch_sub (1);
        }
    }

    void renderOneBlock()
    {
        std::uniform_int_distribution<int> lengths (0, maxHostBlock);
        const int n = rng() % 50 == 0 ? 0 : lengths (rng);

        if (rng() % 200 == 0)
            for (auto& s : signals)
                s.choose (rng, sampleRate);

        fillHostBuffer (n);

        // Refers to the host buffer; with at most two channels the view needs no storage.
        juce::AudioBuffer<float> view (host.getArrayOfWritePointers(), hostChannels, n);
        const int indexBefore = processor.getEngine().getOversamplingIndex();
        // The wrapper never calls the bypassed variant (there is a bypass parameter), but it is
        // part of the processor's interface and must hold up the same way.
        const bool bypassedCall = rng() % 20 == 0;
        std::int64_t allocations = 0;

        {
            KorvaneOD::test::AllocationGuard guard;

            if (bypassedCall)
                processor.processBlockBypassed (view, midi);
            else
                processor.processBlock (view, midi);

            allocations = guard.count();
        }

        const int factor = processor.getEngine().getOversamplingIndex();
        const bool changed = factor != indexBefore;

        ++blocksRendered;
        samplesRendered += n;
        changeBlocks += changed ? 1 : 0;

        if (n > 0)
            factorsRendered |= 1u << factor;

        if (fault.kind != RenderFault::Kind::none)
            return;

        const auto record = [&] (RenderFault::Kind kind, int channel, int sample, float value)
        {
            fault.kind = kind;
            fault.block = blocksRendered - 1;
            fault.channel = channel;
            fault.sample = sample;
            fault.value = value;
            fault.blockLength = n;
            fault.factor = factor;
            fault.allocations = allocations;
            fault.oversamplingChanged = changed;
        };

        if (KorvaneOD::test::allocationHooksInstalled()
            && allocations > (changed ? kAllocationsOfOnePost : 0))
        {
            record (RenderFault::Kind::allocated, 0, 0, 0.0f);
            return;
        }

        for (int c = 0; c < layout.numOut; ++c)
        {
            const float* out = host.getReadPointer (c);

            for (int i = 0; i < n; ++i)
            {
                const float x = out[i];

                if (! std::isfinite (x))
                    return record (RenderFault::Kind::notFinite, c, i, x);

                if (std::abs (x) >= kOutputBound)
                    return record (RenderFault::Kind::outOfBounds, c, i, x);

                if (layout.numIn == 0 && std::abs (x) > kSilenceBound)
                    return record (RenderFault::Kind::notSilent, c, i, x);

                if (layout.numIn == 1 && c == 1 && x != host.getSample (0, i))
                    return record (RenderFault::Kind::channelsDiffer, c, i, x);
            }
        }
    }

    /** Input channels get the test signal; channels the host does not feed hold whatever it left
        there, here not-a-number and huge values, which the processor must overwrite. */
    void fillHostBuffer (int n)
    {
        for (int c = 0; c < hostChannels; ++c)
        {
            float* data = host.getWritePointer (c);

            if (c < layout.numIn)
            {
                for (int i = 0; i < n; ++i)
                    data[i] = signals[(size_t) c].next();
            }
            else
            {
                const float garbage = rng() % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3.0e30f;
                std::fill (data, data + n, garbage);
            }
        }
    }

    KorvaneODProcessor& processor;
    const LayoutCase layout;
    const double sampleRate;
    const int maxHostBlock;
    const int hostChannels;
    juce::AudioBuffer<float> host;
    juce::MidiBuffer midi;
    std::mt19937 rng;
    std::array<TestSignal, 2> signals;

    std::atomic<std::int64_t> quota { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

//==============================================================================
/** Host automation from its own thread: random parameters to random values, a few hundred
    microseconds apart. Knobs and trims move most; bypass and the oversampling choice less often. */
class Automation
{
public:
    Automation (KorvaneODProcessor& processor, std::uint32_t seed)
        : rng (seed)
    {
        for (const auto* id : KorvaneOD::ids::kAll)
            parameters.push_back (processor.valueTreeState.getParameter (id));

        thread = std::thread ([this] { run(); });
    }

    ~Automation()
    {
        quit = true;
        thread.join();
    }

    std::int64_t changes() const noexcept { return count.load(); }

private:
    void run()
    {
        // Indices into ids::kAll: the five knobs and the two trims, then the two switches.
        static constexpr int knobsAndTrims[] = { 0, 1, 2, 3, 4, 6, 7 };
        constexpr int oversampling = 5, bypass = 8;

        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> pickKnobOrTrim (0, (int) std::size (knobsAndTrims) - 1);
        std::uniform_int_distribution<int> pause (20, 400);

        while (! quit.load())
        {
            const int roll = (int) (rng() % 100);
            const int index = roll < 4 ? oversampling : roll < 10 ? bypass : knobsAndTrims[pickKnobOrTrim (rng)];
            parameters[(size_t) index]->setValueNotifyingHost (unit (rng));
            ++count;
            std::this_thread::sleep_for (std::chrono::microseconds (pause (rng)));
        }
    }

    std::mt19937 rng;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::atomic<std::int64_t> count { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

void setParameter (KorvaneODProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

//==============================================================================
class HostStress : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (HostStress, EveryRateAndBlockSizeStaysFiniteBoundedAndAllocationFree)
{
    const auto& layout = GetParam();
    const auto layoutIndex = layout.index;
    // Only for choices made in a fixed order, so the run takes the same actions every time.
    std::mt19937 rng (0x4b0d5eedu + layoutIndex);

    KorvaneODProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet (layout.numIn));
    buses.outputBuses.add (channelSet (layout.numOut));
    ASSERT_TRUE (processor.setBusesLayout (buses));
    ASSERT_EQ (processor.getTotalNumInputChannels(), layout.numIn);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), layout.numOut);

    Automation automation (processor, 0xa070u + layoutIndex);
    std::array<int, (size_t) Action::count> actionsDone {};
    unsigned factorsRendered = 0;
    std::int64_t changeBlocks = 0;

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    // Every rate with every block size would be 30 combinations per layout; each layout takes the
    // six rates with the block sizes shifted by its own index, so every layout meets every rate
    // and every block size, and across the layouts every rate meets every block size.
    for (size_t r = 0; r < kSampleRates.size(); ++r)
    {
        double rate = kSampleRates[r];
        const int block = kBlockSizes[(r + layoutIndex) % kBlockSizes.size()];
        SCOPED_TRACE (testing::Message() << layout.name << " at " << rate << " Hz, prepared block " << block);

        setParameter (processor, "oversampling", (float) ((r + layoutIndex) % 3));
        processor.prepareToPlay (rate, block);

        Renderer renderer (processor, layout, rate, block,
                           (std::uint32_t) (1000u * layoutIndex + (std::uint32_t) r));

        const auto blocksPerEpisode = (std::int64_t) std::max<double> (kMinBlocksPerEpisode,
                                                                       std::ceil (kEpisodeSeconds * rate / (1.5 * block)));
        auto previous = Action::none;

        for (int episode = 0; episode < kEpisodes; ++episode)
        {
            // What the user does in the window while the host plays: switch the oversampling
            // (each factor in turn, so every one is heard at every rate) and the footswitch.
            setParameter (processor, "oversampling", (float) ((episode + (int) r) % 3));

            if (rng() % 3 == 0)
                setParameter (processor, "bypass", processor.getBypassParameter()->getValue() < 0.5f ? 1.0f : 0.0f);

            renderer.render (blocksPerEpisode);

            for (int poll = 0; ! renderer.idle(); ++poll)
            {
                // The message thread's work while audio runs: latency reports, the parameter
                // tree's timer, and a host saving its project now and then.
                KorvaneOD::test::dispatchPendingMessages();

                if (poll % 4 == 1)
                    processor.getStateInformation (savedState);

                std::this_thread::sleep_for (200us);
            }

            KorvaneOD::test::dispatchPendingMessages();

            ASSERT_TRUE (renderer.fault.kind == RenderFault::Kind::none)
                << renderer.fault.describe() << ", in episode " << episode << " (prepared at " << rate
                << " Hz), which followed: " << actionName (previous);

            // The render thread idles: do what hosts serialise with their render callback.
            const auto action = (Action) (rng() % (unsigned) Action::count);
            ++actionsDone[(size_t) action];
            previous = action;

            switch (action)
            {
                case Action::none:              break;
                case Action::reset:             processor.reset(); break;
                case Action::releaseAndPrepare: processor.releaseResources(); processor.prepareToPlay (rate, block); break;
                case Action::prepareAgain:      processor.prepareToPlay (rate, block); break;
                case Action::prepareAtAnotherRate:
                    rate = kSampleRates[rng() % kSampleRates.size()];
                    processor.prepareToPlay (rate, block);
                    break;
                case Action::restoreState:      processor.setStateInformation (savedState.getData(), (int) savedState.getSize()); break;
                case Action::hostBypassOn:      setParameter (processor, "bypass", 1.0f); processor.reset(); break;
                case Action::count:             break;
            }
        }

        // Audio has stopped; once the message thread has run, the host knows the latency of the
        // factor the engine last rendered, and the dry path is aligned to it.
        SCOPED_TRACE (testing::Message() << "after the last episode and " << actionName (previous));
        KorvaneOD::test::dispatchPendingMessages();
        const auto& engine = processor.getEngine();
        const int latency = engine.latencySamples (engine.getOversamplingIndex());
        EXPECT_EQ (processor.getLatencySamples(), latency);
        EXPECT_EQ (processor.getPendingLatency(), latency);
        EXPECT_EQ (processor.getDryDelay().delay, latency);

        factorsRendered |= renderer.factorsRendered;
        changeBlocks += renderer.changeBlocks;
        EXPECT_GT (renderer.samplesRendered, 0);

        processor.releaseResources();
    }

    KorvaneOD::test::dispatchPendingMessages();

    // The run must have exercised what it claims to: otherwise the checks above prove little.
    EXPECT_EQ (factorsRendered, 7u) << "every oversampling factor rendered";
    EXPECT_GT (changeBlocks, 0) << "blocks that switched the oversampling while playing";
    EXPECT_GT (automation.changes(), 0);

    for (int a = 0; a < (int) Action::count; ++a)
        EXPECT_GT (actionsDone[(size_t) a], 0) << "host action never taken: " << actionName ((Action) a);
}

//==============================================================================
/** What the host was last told of one parameter, from whatever thread told it. */
struct LastTold : juce::AudioProcessorListener
{
    int index = -1;
    std::atomic<float> value { -1.0f };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
    {
        if (i == index)
            value = v;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** The Bypass value a saved state records. */
float savedBypass (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml != nullptr)
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == "bypass")
                return (float) child->getDoubleAttribute ("value", -1.0);

    return -1.0f;
}

// The LV2, where the host's own bypass switch (the wrapper's bypassed calls, here at random
// blocks) sits beside the Bypass parameter, which automation, the footswitch and restores move
// from other threads while the message thread hands the host's switches over: the render calls
// stay allocation-free, and once everything has stopped and the message thread has polled a few
// times, the parameter, what the host was last told and what a save records all agree.
TEST (HostStressLv2, TheBypassSettlesWhereItIsHeard)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    KorvaneODProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& layout = kLayouts[2];
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    processor.prepareToPlay (rate, block);

    auto* bypass = processor.valueTreeState.getParameter ("bypass");
    LastTold host;
    host.index = bypass->getParameterIndex();
    processor.addListener (&host);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);
    std::mt19937 rng (0x1b4a55u);
    const auto blocksPerEpisode = (std::int64_t) std::max<double> (kMinBlocksPerEpisode, std::ceil (kEpisodeSeconds * rate / (1.5 * block)));

    {
        Automation automation (processor, 0x1b2au);
        Renderer renderer (processor, layout, rate, block, 0x1b3au);

        for (int episode = 0; episode < 4 * kEpisodes; ++episode)
        {
            renderer.render (blocksPerEpisode);

            for (int poll = 0; ! renderer.idle(); ++poll)
            {
                KorvaneOD::test::dispatchPendingMessages();

                if (poll % 4 == 1)
                    processor.getStateInformation (savedState);

                if (poll % 16 == 5)
                    setParameter (processor, "bypass", bypass->getValue() < 0.5f ? 1.0f : 0.0f);

                std::this_thread::sleep_for (200us);
            }

            KorvaneOD::test::dispatchPendingMessages();
            ASSERT_TRUE (renderer.fault.kind == RenderFault::Kind::none)
                << renderer.fault.describe() << ", in episode " << episode;

            // A host restores its session while the render thread idles.
            if (rng() % 4 == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        }
    }

    // Long enough for several of the message thread's polls.
    const auto end = std::chrono::steady_clock::now() + 300ms;

    while (std::chrono::steady_clock::now() < end)
    {
        KorvaneOD::test::dispatchPendingMessages();
        std::this_thread::sleep_for (2ms);
    }

    processor.getStateInformation (savedState);
    const auto heard = savedBypass (savedState);
    ASSERT_TRUE (heard == 0.0f || heard == 1.0f) << heard;
    EXPECT_EQ (bypass->getValue() < 0.5f ? 0.0f : 1.0f, heard) << "the parameter disagrees with what is heard";
    EXPECT_EQ (host.value.load() < 0.5f ? 0.0f : 1.0f, heard) << "the host was last told otherwise";
    processor.removeListener (&host);
}

std::string layoutName (const testing::TestParamInfo<LayoutCase>& layoutInfo)
{
    return layoutInfo.param.name;
}

INSTANTIATE_TEST_SUITE_P (Layouts, HostStress, ::testing::ValuesIn (kLayouts), layoutName);

} // namespace
