#pragma once

#include "plugin/ParameterIds.h"

#include <array>

namespace KorvaneOD::ui
{

/** The labels of the oversampling choice, in choice-index order. The processor builds its
    "oversampling" parameter from them and the panel's selector takes its segments from them,
    so the host and the window always show the same texts. */
inline constexpr std::array<const char*, 3> kOversamplingLabels { "2x", "4x", "8x" };

/** The parameter identifiers the panel binds its controls to. */
struct PanelParams
{
    // The five pedal knobs, in KnobId order: Volume, Tone, Gain, Body, Push.
    std::array<const char*, 5> knobIds;

    const char* bypassId;
    const char* inputId;
    const char* outputId;
    const char* oversamplingId;
};

inline constexpr PanelParams kPanelParams { { ids::kVolume, ids::kTone, ids::kGain, ids::kFat, ids::kHot },
                                            ids::kBypass, ids::kInput, ids::kOutput, ids::kOversampling };

} // namespace KorvaneOD::ui
