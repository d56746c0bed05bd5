#pragma once

#include "RenderHost.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <string>
#include <vector>

namespace KorvaneOD::render
{

/** One running instance of the Host's plug-in, set up for offline rendering: instantiated at a
    sample rate for blocks of at most a given size, with every port connected to a buffer of its
    own and the settings queued for the first block. The caller fills the audio inputs, calls
    run() and reads the audio outputs.

    Settings go to the plug-in as patch:Set objects on its control atom input with the first
    run(); the bypass setting goes to the enabled port, which is set before activation. */
class PluginInstance
{
public:
    /** The LV2 features this host gives every instance; Host::load() refuses a plug-in that
        requires any other. */
    static constexpr const char* kProvidedFeatures[] = { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                                         LV2_BUF_SIZE__boundedBlockLength };

    /** Instantiates and activates the plug-in that `host` has loaded; the host must outlive the
        instance. Null, with the reason in `error`, when that fails. */
    static std::unique_ptr<PluginInstance> create (const Host& host, double sampleRate, int maxBlockSize,
                                                   const std::vector<Setting>& settings, std::string& error);

    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    int numInputs() const noexcept;
    int numOutputs() const noexcept;
    int maxBlockSize() const noexcept;

    /** The buffers of the audio ports, maxBlockSize() frames each. */
    float* input (int channel) noexcept;
    const float* output (int channel) const noexcept;

    /** Runs numFrames (1 to maxBlockSize()) frames from the inputs into the outputs. False, with
        the reason in `error`, when the settings do not fit into the atom buffer. */
    bool run (int numFrames, std::string& error);

    /** Switches the plug-in's lv2:enabled port (when it has one) for the runs that follow, as a
        host's own bypass switch does. */
    void setEnabled (bool enabled) noexcept;

    /** Sends a value to a parameter as a patch:Set with the next run(). */
    void sendWithNextRun (const Setting& setting);

    /** A parameter value that the plug-in announced on its atom output (a patch:Set). */
    struct Announcement
    {
        std::string uri;
        float value = 0.0f;
    };

    /** What the plug-in announced during the last run(), in order. */
    const std::vector<Announcement>& announcements() const noexcept;

    /** The instance's state as a host saves it with a session: the values of the control input
        ports (the enabled port among them) and the plug-in's own state, as lilv's Turtle text.
        Empty when saving fails. Not while run() runs. */
    std::string saveState();

    /** Restores a state that saveState() made, from this or another instance of the plug-in, as
        a host reopening a session does: the control input ports it holds, then the plug-in's
        own state. False when the text holds no state. Not while run() runs. */
    bool restoreState (const std::string& text);

    /** The latency port's value after the first run(), or 0 when the plug-in has no latency
        port or has not run yet. */
    int latencyAtFirstBlock() const noexcept;

    /** The latency the plug-in reports once it has caught up: JUCE reports a latency change from
        its own message thread, so the port can lag the audio by a few milliseconds. Runs empty
        blocks until the port has kept its value for a while (at most a couple of seconds); 0
        when the plug-in has no latency port. */
    int settledLatency();

private:
    struct Impl;
    explicit PluginInstance (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};

} // namespace KorvaneOD::render
