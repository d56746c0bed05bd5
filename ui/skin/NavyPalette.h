#pragma once

#include <juce_graphics/juce_graphics.h>

/* The Navy skin's colours, by role (ARGB, alpha first). */
namespace KorvaneOD::ui::palette
{

inline constexpr juce::uint32 kBackground = 0xff141518;   // panel, surround, selected segment
inline constexpr juce::uint32 kTopBand = 0xff1b1c20;      // top bar's band; dialog panel
inline constexpr juce::uint32 kRule = 0xff000000;         // rules under the header bands
inline constexpr juce::uint32 kSecondBand = 0xff18191c;   // tall layout's band of the trims

inline constexpr juce::uint32 kInk = 0xffe7e1d3;          // bright text, pointers, carets
inline constexpr juce::uint32 kLabel = 0xffbdb7aa;        // captions, button text, body text
inline constexpr juce::uint32 kLabelDisabled = 0x59bdb7aa;
inline constexpr juce::uint32 kDimLabel = 0xff8f8a80;     // unselected segment labels
inline constexpr juce::uint32 kAccent = 0xffff7a3d;       // selected segment

inline constexpr juce::uint32 kTrimShadow = 0x59000000;
inline constexpr juce::uint32 kTrimFaceLight = 0xff3e4045;
inline constexpr juce::uint32 kTrimFaceDark = 0xff212226;
inline constexpr juce::uint32 kTrimRimHighlighted = 0xff3a3d44;
inline constexpr juce::uint32 kTrimRim = 0xff111214;

inline constexpr juce::uint32 kSegmentBackground = 0xff202226;
inline constexpr juce::uint32 kLine = 0xff2e3035;         // segment dividers and outline; button and dialog outline

inline constexpr juce::uint32 kPresetTop = 0xff08090a;
inline constexpr juce::uint32 kPresetBottom = 0xff0e0f11;
inline constexpr juce::uint32 kBoxOutline = 0xff2a2c31;   // preset box, value box, text field
inline constexpr juce::uint32 kNameHover = 0xf2ffffff;
inline constexpr juce::uint32 kChevron = 0xff9a958a;
inline constexpr juce::uint32 kChevronDisabled = 0x599a958a;
inline constexpr juce::uint32 kButtonFace = 0xff222429;

inline constexpr juce::uint32 kReadoutBackground = 0xd90e0f12;
inline constexpr juce::uint32 kReadoutText = 0xffede6d6;
inline constexpr juce::uint32 kWell = 0xff0b0a09;         // value box and text field background
inline constexpr juce::uint32 kWellOutlineFocused = 0xff5a5d66;
inline constexpr juce::uint32 kSelection = 0x4cbdb7aa;
inline constexpr juce::uint32 kWash = 0x9e000000;

} // namespace KorvaneOD::ui::palette
