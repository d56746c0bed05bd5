/*
 * Hosts one LV2 plug-in through lilv for offline rendering. create() builds a heap Impl that holds
 * everything the plug-in may point at: the URID map, the option values, the feature list and every
 * port buffer. setUp() then checks the request, sizes all buffers, instantiates, connects the
 * ports and activates. Each run() first refills the atom ports through prepareAtoms(), with the
 * initial settings on the first run only plus whatever sendWithNextRun() queued. It then runs the
 * plug-in and collects the patch:Set objects it wrote back. The state calls and settledLatency()
 * work on the same Impl fields as run().
 */
#include "PluginInstance.h"
#include "RenderCommandLine.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace KorvaneOD::render
{

namespace
{

// Room for every patch:Set we send and whatever the plug-in writes back; never less than the
// plug-in asks for.
constexpr size_t kDefaultAtomCapacity = 65536;

// After the last block, how long the latency port must stay unchanged before we believe it, and
// how long we wait at most.
constexpr auto kLatencyQuietTime = std::chrono::milliseconds (60);
constexpr auto kLatencyWaitLimit = std::chrono::milliseconds (2000);
constexpr auto kLatencyPollInterval = std::chrono::milliseconds (2);

// Hands out URIDs 1, 2, 3, … in first-seen order, so unmap() can index the deque with id - 1 and 0
// is never given out; the mutex serialises map and unmap calls from any thread.
class UridMapper
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto it = ids.find (uri);

        if (it != ids.end())
            return it->second;

        uris.emplace_back (uri);
        // The string is appended before the id is taken, so the id equals the new count: the first
        // URI gets 1 and unmap (1) returns uris[0].
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uris.back(), id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Id 0 and any id beyond the count give null.
        return (id >= 1 && id <= uris.size()) ? uris[id - 1].c_str() : nullptr;
    }

    // The handle is the mapper's address stored in mapData and unmapData below.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMapper*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        return static_cast<UridMapper*> (handle)->unmap (id);
    }

private:
    std::mutex lock;
    std::deque<std::string> uris;  // a deque keeps the strings' addresses stable
    std::unordered_map<std::string, LV2_URID> ids;
};

// Default stream formatting drops trailing zeros, so 44100.0f prints as "44100".
std::string formatNumber (float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

/*  Everything the plug-in may point at while it lives: the URID map, the options and features,
    the port buffers. The Impl is built in place on the heap and never moves. */
struct PluginInstance::Impl
{
    // nominalBlock starts at the maximum block size; minBlock stays 0 because settledLatency()
    // runs empty blocks.
    Impl (const Host& h, double rate, int blockSize)
        : host (h), ports (h.ports()), sampleRate ((float) rate),
          maxBlock (blockSize), nominalBlock (blockSize)
    {
    }

    ~Impl()
    {
        // Null when setUp() failed before or at instantiation; once instantiated, setUp() always
        // activates, so deactivation here matches.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool setUp (double rate, const std::vector<Setting>& settings, std::string& error);
    void connectPorts();
    bool prepareAtoms (bool withSettings);
    void readAnnouncements();

    const Host& host;
    const std::vector<Port>& ports;

    UridMapper mapper;
    // These hold the mapper's address and the features point at them, which is why the Impl must
    // not move while the plug-in lives.
    LV2_URID_Map mapData { &mapper, UridMapper::mapCallback };
    LV2_URID_Unmap unmapData { &mapper, UridMapper::unmapCallback };

    // The values the options point at.
    float sampleRate;
    // The options below point at these fields, so they must outlive the plug-in instance.
    int32_t maxBlock;
    int32_t minBlock = 0;  // the latency is polled with empty runs at the end
    int32_t nominalBlock;
    int32_t sequenceSize = 0;

    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {};
    LV2_Feature unmapFeature {};
    LV2_Feature optionsFeature {};
    LV2_Feature boundedFeature {};
    std::vector<const LV2_Feature*> features;

    // The bypass switch goes to the enabled port; everything else travels as patch:Set.
    float bypass = 0.0f;
    std::vector<Setting> patchSets;
    std::vector<LV2_URID> parameterUrids;
    const Port* controlPort = nullptr;

    size_t atomCapacity = kDefaultAtomCapacity;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    // Atom buffers are vectors of uint64_t so that each one starts 8-byte aligned, as atoms
    // require.
    std::vector<std::vector<uint64_t>> atoms;
    float* latencyValue = nullptr;
    float* enabledValue = nullptr;
    std::vector<Setting> queued;
    std::vector<Announcement> announced;

    LV2_Atom_Forge forge {};
    LV2_URID chunkType = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID sequenceType = 0, objectType = 0, uridType = 0, floatType = 0;

    LilvInstance* instance = nullptr;
    // True until the first run() succeeds; it selects whether the initial settings are sent and
    // whether the latency is recorded.
    bool first = true;
    int latencyAtFirstBlock = 0;
};

bool PluginInstance::Impl::setUp (double rate, const std::vector<Setting>& settings, std::string& error)
{
    if (host.plugin() == nullptr)
    {
        error = "no plug-in loaded";
        return false;
    }

    if (maxBlock < 1 || maxBlock > kMaxBlockSize)
    {
        error = "block size must be from 1 to " + std::to_string (kMaxBlockSize);
        return false;
    }

    if (host.numAudioInputs() == 0 || host.numAudioOutputs() == 0)
    {
        error = "the plug-in has no audio inputs or no audio outputs";
        return false;
    }

    // Written as a negation so that NaN is rejected too.
    if (! (rate > 0.0))
    {
        error = "the input has no valid sample rate";
        return false;
    }

    for (const auto& port : ports)
        atomCapacity = std::max (atomCapacity, port.minimumSize);
    // Rounded up to whole uint64_t elements: a port asking for 70001 bytes gives 70008.
    atomCapacity = (atomCapacity + 7) / 8 * 8;
    sequenceSize = (int32_t) atomCapacity;

    const auto map = [this] (const char* uri) { return mapper.map (uri); };
    const LV2_URID intType = map (LV2_ATOM__Int);
    floatType = map (LV2_ATOM__Float);

    // Each option points at an Impl field, so the plug-in reads the values held there; the
    // all-zero entry ends the array.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };

    mapFeature = { LV2_URID__map, &mapData };
    unmapFeature = { LV2_URID__unmap, &unmapData };
    // Points into the options vector, which is not resized after this, so the address stays valid.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    for (const auto& setting : settings)
    {
        if (setting.parameter == nullptr)
            continue;

        // When several settings drive the enabled port, the last one wins; a value of at least 0.5
        // means bypassed, as connectPorts() shows.
        if (setting.parameter->drivesEnabledPort)
            bypass = setting.plainValue;
        else
            patchSets.push_back (setting);
    }

    // Takes the first atom input unless another is designated lv2:control, in which case the last
    // such port wins.
    for (const auto& port : ports)
        if (port.kind == PortKind::atomInput && (controlPort == nullptr || port.designation == LV2_CORE__control))
            controlPort = &port;

    if (! patchSets.empty() && controlPort == nullptr)
    {
        error = "the plug-in has no atom input to receive parameter changes";
        return false;
    }

    // Buffers, all sized before the instance exists.
    audioIn.assign ((size_t) host.numAudioInputs(), std::vector<float> ((size_t) maxBlock));
    audioOut.assign ((size_t) host.numAudioOutputs(), std::vector<float> ((size_t) maxBlock));
    controls.assign (ports.size(), 0.0f);
    atoms.assign (ports.size(), {});

    instance = lilv_plugin_instantiate (host.plugin(), rate, features.data());

    if (instance == nullptr)
    {
        error = "the plug-in refused to instantiate at " + formatNumber (sampleRate) + " Hz with blocks of "
              + std::to_string (maxBlock);
        return false;
    }

    // Every port is connected before activation; nothing reconnects them later.
    connectPorts();

    lv2_atom_forge_init (&forge, &mapData);
    chunkType = map (LV2_ATOM__Chunk);
    patchSet = map (LV2_PATCH__Set);
    patchProperty = map (LV2_PATCH__property);
    patchValue = map (LV2_PATCH__value);
    sequenceType = map (LV2_ATOM__Sequence);
    objectType = map (LV2_ATOM__Object);
    uridType = map (LV2_ATOM__URID);

    // parameterUrids runs parallel to patchSets by index, which prepareAtoms() relies on.
    for (const auto& setting : patchSets)
        parameterUrids.push_back (map (setting.parameter->uri.c_str()));

    lilv_instance_activate (instance);
    return true;
}

// Audio ports take their buffers in port order, and controls and atoms are indexed by the port's
// position in ports.
void PluginInstance::Impl::connectPorts()
{
    size_t audioInIndex = 0, audioOutIndex = 0;

    for (size_t i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports[i];
        void* data = nullptr;

        switch (port.kind)
        {
            case PortKind::audioInput:  data = audioIn[audioInIndex++].data(); break;
            case PortKind::audioOutput: data = audioOut[audioOutIndex++].data(); break;

            case PortKind::controlInput:
                if (port.designation == LV2_CORE__enabled)
                {
                    // Bypass at 0.5 or above turns the enabled port off (0); below that it is on
                    // (1).
                    controls[i] = bypass >= 0.5f ? 0.0f : 1.0f;
                    enabledValue = &controls[i];
                }
                else if (port.designation == LV2_CORE__freeWheeling)
                    controls[i] = 1.0f;  // rendering a file is offline work
                else
                    controls[i] = port.defaultValue;
                data = &controls[i];
                break;

            case PortKind::controlOutput:
                controls[i] = 0.0f;
                data = &controls[i];
                if (port.designation == LV2_CORE__latency)
                    latencyValue = &controls[i];
                break;

            case PortKind::atomInput:
            case PortKind::atomOutput:
                // Example: a capacity of 65536 bytes gives 8192 zeroed uint64_t elements.
                atoms[i].assign (atomCapacity / sizeof (uint64_t), 0);
                data = atoms[i].data();
                break;
        }

        lilv_instance_connect_port (instance, port.index, data);
    }
}

// Fills the atom ports for the next run: the parameter changes go into the control input's
// sequence on the first run only, every other input gets an empty sequence, and every output
// gets its full capacity back.
bool PluginInstance::Impl::prepareAtoms (bool withSettings)
{
    for (size_t i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports[i];

        if (port.kind == PortKind::atomOutput)
        {
            // Each output gets a Chunk header whose size is the free space (65536 - 8 = 65528 by
            // default), telling the plug-in how much it may write.
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[i].data());
            atom->type = chunkType;
            atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
        }
        else if (port.kind == PortKind::atomInput)
        {
            // The forge writes from the buffer's start on every run, overwriting the previous
            // run's sequence.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atoms[i].data()), atomCapacity);
            LV2_Atom_Forge_Frame sequence;

            // Forge calls return 0 when the buffer is out of room; run() reports that as the
            // settings not fitting.
            if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
                return false;

            if (&port == controlPort)
            {
                const auto send = [this] (LV2_URID property, float value)
                {
                    LV2_Atom_Forge_Frame object;

                    // Each patch:Set is one event at frame 0 that carries the parameter's URID and
                    // a float value.
                    if (lv2_atom_forge_frame_time (&forge, 0) == 0
                        || lv2_atom_forge_object (&forge, &object, 0, patchSet) == 0
                        || lv2_atom_forge_key (&forge, patchProperty) == 0
                        || lv2_atom_forge_urid (&forge, property) == 0
                        || lv2_atom_forge_key (&forge, patchValue) == 0
                        || lv2_atom_forge_float (&forge, value) == 0)
                        return false;

                    lv2_atom_forge_pop (&forge, &object);
                    return true;
                };

                if (withSettings)
                    for (size_t s = 0; s < patchSets.size(); ++s)
                        if (! send (parameterUrids[s], patchSets[s].plainValue))
                            return false;

                // Queued settings are mapped when they are sent, which adds any URI the mapper has
                // not seen yet.
                for (const auto& setting : queued)
                    if (! send (mapper.map (setting.parameter->uri.c_str()), setting.plainValue))
                        return false;
            }

            // Popping closes the sequence so its header holds the final size.
            lv2_atom_forge_pop (&forge, &sequence);
        }
    }

    return true;
}

std::unique_ptr<PluginInstance> PluginInstance::create (const Host& host, double sampleRate, int maxBlockSize,
                                                        const std::vector<Setting>& settings, std::string& error)
{
    auto impl = std::make_unique<Impl> (host, sampleRate, maxBlockSize);

    if (! impl->setUp (sampleRate, settings, error))
        return nullptr;

    return std::unique_ptr<PluginInstance> (new PluginInstance (std::move (impl)));
}

PluginInstance::PluginInstance (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
PluginInstance::~PluginInstance() = default;

int PluginInstance::numInputs() const noexcept                { return (int) impl->audioIn.size(); }
int PluginInstance::numOutputs() const noexcept               { return (int) impl->audioOut.size(); }
int PluginInstance::maxBlockSize() const noexcept             { return impl->maxBlock; }
float* PluginInstance::input (int channel) noexcept           { return impl->audioIn[(size_t) channel].data(); }
const float* PluginInstance::output (int channel) const noexcept { return impl->audioOut[(size_t) channel].data(); }
int PluginInstance::latencyAtFirstBlock() const noexcept      { return impl->latencyAtFirstBlock; }

// prepareAtoms() runs first. If it fails, queued is kept and first stays true, so nothing is lost
// for a later attempt.
bool PluginInstance::run (int numFrames, std::string& error)
{
    auto& d = *impl;

    if (! d.prepareAtoms (d.first))
    {
        error = "the parameter changes do not fit into the atom buffer";
        return false;
    }

    // Cleared only after the forge has copied the queued settings into the buffer.
    d.queued.clear();
    lilv_instance_run (d.instance, (uint32_t) numFrames);
    d.readAnnouncements();

    // Only the first run records the latency; later changes are found through settledLatency().
    if (d.first && d.latencyValue != nullptr)
        d.latencyAtFirstBlock = (int) std::lround (*d.latencyValue);

    d.first = false;
    return true;
}

void PluginInstance::setEnabled (bool enabled) noexcept
{
    // Does nothing when the plug-in has no enabled port.
    if (impl->enabledValue != nullptr)
        *impl->enabledValue = enabled ? 1.0f : 0.0f;
}

void PluginInstance::sendWithNextRun (const Setting& setting)
{
    // Settings without a parameter are dropped here, so prepareAtoms() can dereference every
    // queued parameter.
    if (setting.parameter != nullptr)
        impl->queued.push_back (setting);
}

const std::vector<PluginInstance::Announcement>& PluginInstance::announcements() const noexcept
{
    return impl->announced;
}

// The patch:Set objects that the plug-in wrote into its atom outputs during the last run.
void PluginInstance::Impl::readAnnouncements()
{
    // Cleared on every call so that the list reflects only the latest run.
    announced.clear();

    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i].kind != PortKind::atomOutput)
            continue;

        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atoms[i].data());

        // Skips an output that the plug-in did not turn into a sequence, or whose claimed size
        // exceeds the buffer, before walking it.
        if (sequence->atom.type != sequenceType || sequence->atom.size > atomCapacity - sizeof (LV2_Atom))
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != objectType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

            // Only patch:Set objects with a URID property and a float value are kept; anything
            // else is ignored.
            if (property == nullptr || property->type != uridType || value == nullptr || value->type != floatType)
                continue;

            const char* uri = mapper.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            // A URID that the mapper never issued yields an empty uri.
            announced.push_back ({ uri != nullptr ? uri : "", reinterpret_cast<const LV2_Atom_Float*> (value)->body });
        }
    }
}

// The control input ports' values, by symbol, for lilv's state calls.
namespace
{
    // Linear search by symbol; null when no control input has that symbol.
    float* controlBySymbol (const std::vector<Port>& ports, std::vector<float>& controls, const char* symbol)
    {
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].kind == PortKind::controlInput && ports[i].symbol == symbol)
                return &controls[i];

        return nullptr;
    }
}

std::string PluginInstance::saveState()
{
    auto& d = *impl;

    // Lilv asks for each port by symbol. Ports that are not control inputs give null with size and
    // type 0, so their values are left out of the state. The capture-less lambda converts to a
    // function pointer, and the Impl arrives as user data.
    const auto getValue = [] (const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& self = *static_cast<Impl*> (user);
        const float* value = controlBySymbol (self.ports, self.controls, symbol);
        *size = value != nullptr ? (uint32_t) sizeof (float) : 0;
        *type = value != nullptr ? self.floatType : 0;
        return value;
    };

    LilvState* state = lilv_state_new_from_instance (d.host.plugin(), d.instance, &d.mapData, nullptr, nullptr,
                                                     nullptr, nullptr, getValue, &d, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     d.features.data());

    if (state == nullptr)
        return {};

    std::string text;

    // The URI names the state's subject in the Turtle text; lilv allocates the string, so
    // lilv_free releases it.
    if (char* turtle = lilv_state_to_string (d.host.world(), &d.mapData, &d.unmapData, state,
                                             "urn:korvane-render:state", nullptr))
    {
        text = turtle;
        lilv_free (turtle);
    }

    lilv_state_free (state);
    return text;
}

bool PluginInstance::restoreState (const std::string& text)
{
    auto& d = *impl;
    LilvState* state = lilv_state_new_from_string (d.host.world(), &d.mapData, text.c_str());

    if (state == nullptr)
        return false;

    const auto setValue = [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Impl*> (user);

        // Values are copied only for control inputs and only when typed as 32-bit floats; others
        // are ignored.
        if (float* control = controlBySymbol (self.ports, self.controls, symbol);
            control != nullptr && type == self.floatType && size == sizeof (float))
            std::memcpy (control, value, sizeof (float));
    };

    // Restored port values land in controls, which the connected ports read on the next run.
    lilv_state_restore (state, d.instance, setValue, &d, 0, d.features.data());
    lilv_state_free (state);
    return true;
}

int PluginInstance::settledLatency()
{
    auto& d = *impl;

    if (d.latencyValue == nullptr)
        return 0;

    // Empty runs deliver no audio but let the wrapper write the latency it knows by now.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastChange = start;
    float latest = *d.latencyValue;

    // Ends once the value has stayed unchanged for 60 ms, or after 2 s at most. Example: a change
    // seen at 10 ms keeps the loop going until about 70 ms.
    while (Clock::now() - lastChange < kLatencyQuietTime && Clock::now() - start < kLatencyWaitLimit)
    {
        std::this_thread::sleep_for (kLatencyPollInterval);
        // Resets the atom outputs so that the plug-in has room to write during each empty run.
        d.prepareAtoms (false);
        lilv_instance_run (d.instance, 0);

        if (*d.latencyValue != latest)
        {
            latest = *d.latencyValue;
            lastChange = Clock::now();
        }
    }

    // Rounded to the nearest frame: 511.6 reports 512.
    return (int) std::lround (latest);
}

} // namespace KorvaneOD::render
