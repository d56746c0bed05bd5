#pragma once

#include "ui/skin/Skin.h"

namespace KorvaneOD::ui
{

/** A text button painted by the skin, as the dialogs and the about panel use it. It never takes
    the keyboard focus, not even when clicked, so return and escape keep reaching the dialog or
    its text field. */
class SkinButton : public juce::Button
{
public:
    SkinButton (const juce::String& buttonText, Skin& skinToUse);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    Skin& skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinButton)
};

} // namespace KorvaneOD::ui
