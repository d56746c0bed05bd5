#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace KorvaneOD::ui
{

/** A panel the dialog layer shows: laid out at its design size in design units, and scaled
    with the window by the layer's transform. */
class LayerPanel : public juce::Component
{
public:
    /** A body text and the area it is painted in, in design units. */
    struct BodyText
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    /** The panel's width and height in design units. */
    virtual juce::Point<float> designSize() const = 0;

    virtual bool hasTextField() const;

    /** Gives the keyboard focus to the panel's first target once the panel is showing: here the
        panel itself. */
    virtual void focusFirst();

    /** The texts the panel paints in its body, with their areas (the same as paint uses). */
    virtual std::vector<BodyText> bodyTexts() const = 0;

protected:
    /** Whether key is the given key code with none of shift, control, option and command held. */
    static bool isPlainKey (const juce::KeyPress& key, int keyCode);
};

} // namespace KorvaneOD::ui
