#pragma once

/*  The names the outside world knows the plug-in by: its LV2 URI and the identifiers of its nine
    parameters. Hosts store these identifiers in their projects, the presets file keys its values
    by them and the window binds its controls to them, so they are written here once and every
    other place refers to these constants. Plain C strings: the render host, which does not link
    the framework, reads them too. */

namespace KorvaneOD::ids
{

#ifndef KORVANE_LV2_URI
 #error "KORVANE_LV2_URI is defined by the build (CMakeLists.txt)"
#endif

/** The plug-in's LV2 URI; the build passes the same text to the framework's LV2 wrapper. */
inline constexpr const char* kPluginUri = KORVANE_LV2_URI;

// The parameters, in the order the processor creates them.
inline constexpr const char* kGain = "gain";
inline constexpr const char* kFat = "fat";           // shown as "Body"
inline constexpr const char* kHot = "hot";           // shown as "Push"
inline constexpr const char* kTone = "tone";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kOversampling = "oversampling";
inline constexpr const char* kInput = "input";
inline constexpr const char* kOutput = "output";
inline constexpr const char* kBypass = "bypass";

/** The nine, in that order. */
inline constexpr const char* kAll[] { kGain, kFat, kHot, kTone, kVolume, kOversampling, kInput, kOutput, kBypass };

} // namespace KorvaneOD::ids

namespace KorvaneOD
{

/** The Bypass parameter's value, normalised or plain (its range is 0 to 1), read as the pedal's
    switch, by every reader alike: anything but a value below one half bypasses, a value that is
    not a number too. */
constexpr bool meansBypassed (float value) noexcept { return ! (value < 0.5f); }

} // namespace KorvaneOD
