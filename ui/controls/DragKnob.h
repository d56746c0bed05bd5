#pragma once

#include "ui/controls/HeldGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace KorvaneOD::ui
{

/** The click rules of the knobs' own double-click, as pure functions (touch included, which the
    X11 build cannot produce). Distances are in layout units. */
namespace clicks
{
    /** The longest time from the release of a first click to the second press. */
    inline constexpr juce::uint32 kDoubleClickMilliseconds = 400;

    /** How far a release may lie from its press, and a second press from the first, for the
        two to count as one spot: 4 units for a mouse, 12 for touch. */
    float tolerance (bool touch) noexcept;

    bool isNear (juce::Point<float> a, juce::Point<float> b, bool touch) noexcept;

    /** Whether a press at position, at millisecond counter now, is the second press of a
        double-click after the click remembered by the other three arguments. */
    bool isSecondPress (bool lastClickCounts, juce::uint32 lastClickTime, juce::Point<float> lastClickPosition,
                        juce::uint32 now, juce::Point<float> position, bool touch) noexcept;
} // namespace clicks

class KnobValue;

/** A rotary control bound to one parameter: vertical drag (shift for fine), the wheel with a
    gesture held open while it turns, its own double-click back to the default, hover, and an
    accessible slider. Distances are layout units. Drawing, hit area and texts come from the
    derived kinds. Message thread only. */
class DragKnob : public juce::Component
{
public:
    DragKnob();
    ~DragKnob() override;

    /** Binds the knob to p (again: the previous binding goes) and takes p's value at once. */
    void attach (juce::RangedAudioParameter& p);

    /** Called after every change of value, hover or press state. */
    std::function<void()> onChange;

    virtual juce::String getValueText() const = 0;

    /** The normalised value a text stands for: its leading number over 10, unclamped. */
    virtual double normalisedFromText (const juce::String& text) const;

    /** The parameter's plain value as last reported; 0 until bound. */
    float getPlainValue() const noexcept { return value; }

    /** That value in the parameter's own 0..1 mapping; 0 when unbound. */
    float getNormalisedValue() const;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    friend class KnobValue;

    void valueChanged (float newValue);
    void notify();

    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    HeldGesture wheelGesture;
    float value = 0.0f;
    bool hovered = false;
    bool dragging = false;
    bool fineAtAnchor = false;
    int dragSource = -1;
    float anchorValue = 0.0f;
    float anchorY = 0.0f;
    juce::Point<float> downPosition;
    juce::Point<float> lastClickPosition;
    juce::uint32 lastClickTime = 0;
    bool lastClickCounts = false;
    bool doubleClick = false;

    JUCE_DECLARE_NON_COPYABLE (DragKnob)
};

} // namespace KorvaneOD::ui
