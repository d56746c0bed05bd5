#pragma once

#include "plugin/ParameterIds.h"

#include <lilv/lilv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/*  A minimal offline LV2 host for rendering audio through the Korvane OD plug-in (or any
    plug-in built with JUCE's LV2 wrapper).

    JUCE's LV2 plug-ins have no control ports for their parameters: every parameter is an
    lv2:Parameter that the plug-in lists under patch:writable, set by patch:Set messages on the
    atom control port, with patch:value in the parameter's plain units (the wrapper normalises it
    itself). Host below finds the plug-in and reads those parameters and its ports from the
    plug-in's data; PluginInstance (PluginInstance.h) runs it, sends the requested values as
    patch:Set objects with the first block and reads the latency from the plug-in's lv2:latency
    output port.

    The parameter with the id kBypassParameterId drives the lv2:enabled control port
    (enabled = 1 - bypass) whenever the plug-in has one, as a host's own bypass switch does; the
    plug-in takes a patch:Set of it as well (PluginInstance::sendWithNextRun).
*/
namespace KorvaneOD::render
{

inline constexpr const char* kDefaultPluginUri = KorvaneOD::ids::kPluginUri;
inline constexpr const char* kBypassParameterId = KorvaneOD::ids::kBypass;

/** One host-settable parameter as the plug-in's data describes it. */
struct Parameter
{
    std::string id;     // the part of the URI after "<plugin URI>:", or the whole URI
    std::string uri;
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool enumeration = false;
    bool toggled = false;
    bool drivesEnabledPort = false;

    /** Scale points in index order; their values are whatever the plug-in's data states (JUCE
        writes normalised values here even though patch:value takes plain ones). */
    std::vector<std::string> choiceLabels;
};

/** A value for one parameter, resolved to what is sent to the plug-in. */
struct Setting
{
    const Parameter* parameter = nullptr;
    float plainValue = 0.0f;
};

enum class PortKind
{
    audioInput,
    audioOutput,
    controlInput,
    controlOutput,
    atomInput,
    atomOutput
};

/** One port of the plug-in that this host connects. */
struct Port
{
    uint32_t index = 0;
    PortKind kind = PortKind::controlInput;
    std::string symbol;
    std::string designation;   // the lv2:designation URI, if any
    float defaultValue = 0.0f;
    size_t minimumSize = 0;    // of an atom port's buffer, in bytes
};

class Host
{
public:
    Host();
    ~Host();

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    /** Finds the plug-in: in bundleDir alone if it is not empty, else on the LV2 search path
        (LV2_PATH or lilv's default). */
    bool load (const std::string& pluginUri, const std::string& bundleDir, std::string& error);

    const std::string& pluginName() const noexcept;
    const std::string& pluginUri() const noexcept;
    const std::string& libraryPath() const noexcept;
    int numAudioInputs() const noexcept;
    int numAudioOutputs() const noexcept;
    bool hasLatencyPort() const noexcept;
    const std::vector<Parameter>& parameters() const noexcept;
    const Parameter* findParameter (const std::string& id) const noexcept;

    /** Turns a value for the parameter `id` into a setting: numbers in the parameter's plain
        units; a choice also by its label; a toggle also as on/off, true/false, yes/no. Refuses
        unknown ids, text that is not a number, values outside the declared range and
        non-integer choice indices. Blanks around the id and the value are ignored. */
    bool resolveSetting (const std::string& id, const std::string& text, Setting& result, std::string& error) const;

    /** The plug-in found by load() and the ports this host connects (PluginInstance's view). */
    const LilvPlugin* plugin() const noexcept;
    const std::vector<Port>& ports() const noexcept;

    /** The lilv world that holds the plug-in's data (for reading and writing saved states). */
    LilvWorld* world() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace KorvaneOD::render
