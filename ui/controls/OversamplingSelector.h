#pragma once

#include "ui/controls/HeldGesture.h"
#include "ui/skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KorvaneOD::ui
{

/** The oversampling choice as a row of segments ("2x", "4x", "8x"). A click on a segment sets the
    choice as a gesture held open for 250 ms; only points inside the skin's box count. The shown
    selection follows the parameter, not the click. Message thread only. */
class OversamplingSelector : public juce::Component
{
public:
    /** labels: the choice's labels in index order, one segment each. */
    OversamplingSelector (Skin& skin, const juce::StringArray& labels);
    ~OversamplingSelector() override;

    /** Binds the selector and shows the parameter's choice at once. */
    void attach (juce::RangedAudioParameter& p);

    /** Takes the bounds from the skin's current layout. */
    void relayout();

    int getSelected() const noexcept { return selected; }
    int getHover() const noexcept { return hover; }
    const juce::StringArray& getLabels() const noexcept { return labels; }

    /** The gesture record of clicks and accessible changes (for tests). */
    const HeldGesture& getGesture() const noexcept { return gesture; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** The segment under an event's position, or -1 outside the skin's box. */
    int segmentAt (const juce::MouseEvent& e) const;

    /** Chooses segment i, when bound and i is a segment. */
    void choose (int i);

    void valueChanged (float plain);

    Skin& skin;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    HeldGesture gesture;
    int selected = 1;
    int hover = -1;
    juce::StringArray labels;

    JUCE_DECLARE_NON_COPYABLE (OversamplingSelector)
};

} // namespace KorvaneOD::ui
