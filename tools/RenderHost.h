#pragma once

#include "plugin/ParameterIds.h"

#include <memory>
#include <string>
#include <vector>

/*  A minimal offline LV2 host for rendering audio through the Korvane OD plug-in (or any
    plug-in built with JUCE's LV2 wrapper).

    JUCE's LV2 plug-ins have no control ports for their parameters: every parameter is an
    lv2:Parameter that the plug-in lists under patch:writable, set by patch:Set messages on the
    atom control port, with patch:value in the parameter's plain units (the wrapper normalises it
    itself). The host below reads those parameters from the plug-in's data, sends the requested
    values as patch:Set objects with the first block it runs, and reads the latency from the
    plug-in's lv2:latency output port.

    The wrapper overwrites the plug-in's bypass parameter at every run() from the lv2:enabled
    control port, so a patch:Set on that parameter would never take effect. The parameter with
    the id kBypassParameterId therefore drives the enabled port (enabled = 1 - bypass) whenever
    the plug-in has one.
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

/** Planar audio. */
struct Audio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    int numChannels() const noexcept { return (int) channels.size(); }
    long long numFrames() const noexcept { return channels.empty() ? 0 : (long long) channels[0].size(); }
};

struct RenderRequest
{
    int blockSize = 512;

    /** Frames of silence run through the plug-in before the input; their output is dropped, so
        smoothing and crossfades that start with the first block have settled when the input
        begins. */
    long long prerollFrames = 0;

    std::vector<Setting> settings;
};

struct RenderResult
{
    Audio output;
    int latencyAtFirstBlock = 0;
    int latency = 0;  // after the plug-in's message thread has caught up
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

    /** Turns "id=text" into a setting: numbers in the parameter's plain units; a choice also by
        its label; a toggle also as on/off, true/false, yes/no. Refuses unknown ids, text that is
        not a number, values outside the declared range and non-integer choice indices. */
    bool resolveSetting (const std::string& assignment, Setting& result, std::string& error) const;

    /** Instantiates the plug-in at the input's sample rate, runs the input through it in blocks
        of request.blockSize frames (the last one shorter), and frees the instance again. A mono
        input feeds every audio input of the plug-in; otherwise the channel counts must match. */
    bool render (const Audio& input, const RenderRequest& request, RenderResult& result, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace KorvaneOD::render
