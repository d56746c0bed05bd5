/*
 * Shows the oversampling choice as a row of equal segments and turns clicks and accessible text
 * into parameter changes. After attach, the parameter attachment reports every change to
 * valueChanged, which rounds the plain value to a segment index and repaints. A click only steps
 * the held gesture, so the highlighted segment moves once the parameter answers. The skin's
 * oversampling box gives the geometry for bounds, hit testing and painting, all in panel
 * coordinates.
 */
#include "ui/controls/OversamplingSelector.h"

#include "ui/skin/SkinLayout.h"

#include <cmath>

namespace KorvaneOD::ui
{

OversamplingSelector::OversamplingSelector (Skin& s, const juce::StringArray& choiceLabels)
    : skin (s), labels (choiceLabels)
{
    setTitle ("Oversampling");
    setDescription ("Oversampling: 2x, 4x (the default) or 8x");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    relayout();
}

OversamplingSelector::~OversamplingSelector() = default;

void OversamplingSelector::attach (juce::RangedAudioParameter& p)
{
    // Ends any gesture still held for an earlier parameter before the gesture's targets are
    // swapped.
    gesture.end();

    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (p, [this] (float v) { valueChanged (v); }, nullptr);
    gesture.attachment = attachment.get();
    gesture.parameter = &p;
    // Pushes the parameter's current value through valueChanged, so selected matches it from the
    // start.
    attachment->sendInitialUpdate();
}

void OversamplingSelector::relayout()
{
    setBounds (layout::enclosingRect (skin.place (Part::oversampling)));
}

void OversamplingSelector::valueChanged (float plain)
{
    const int n = labels.size();

    if (n == 0)
        return;

    // Example with three labels: 1.5 rounds to 2, 0.5 rounds to 0, 7 is limited to 2, and NaN
    // gives 0.
    const auto nearest = std::isnan (plain) ? 0.0f : std::nearbyint (plain); // ties to even
    const int index = (int) juce::jlimit (0.0f, (float) (n - 1), nearest);

    if (index != selected)
    {
        selected = index;
        repaint();
    }
}

int OversamplingSelector::segmentAt (const juce::MouseEvent& e) const
{
    // Event positions are local, and adding the component's position turns them into the panel
    // coordinates of the skin's box.
    const auto p = e.position + getPosition().toFloat();
    const auto box = skin.place (Part::oversampling);
    const int n = labels.size();

    const bool inside = box.getX() <= p.x && p.x < box.getRight() && box.getY() <= p.y && p.y < box.getBottom();

    if (! inside || n == 0)
        return -1;

    // Example: a box 90 wide at x 10 with three labels has segments 30 wide, so x 55 gives
    // floor(45 / 30) = 1. The limit stops float rounding at the right edge from yielding 3.
    const auto segment = std::floor ((p.x - box.getX()) / (box.getWidth() / (float) n));
    return (int) juce::jlimit (0.0f, (float) (n - 1), segment);
}

void OversamplingSelector::choose (int i)
{
    if (parameter != nullptr && i >= 0 && i < labels.size())
        gesture.step ((float) i);
}

void OversamplingSelector::mouseMove (const juce::MouseEvent& e)
{
    const int segment = segmentAt (e);

    if (segment != hover)
    {
        hover = segment;
        repaint();
    }
}

void OversamplingSelector::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void OversamplingSelector::mouseDown (const juce::MouseEvent& e)
{
    // Control-clicks and right clicks are ignored, so they never change the choice.
    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        return;

    const int segment = segmentAt (e);

    if (segment >= 0)
        choose (segment);
}

void OversamplingSelector::paint (juce::Graphics& g)
{
    g.setOrigin (-getPosition());
    skin.paintSegments (g, skin.place (Part::oversampling), labels, selected, hover);
}

std::unique_ptr<juce::AccessibilityHandler> OversamplingSelector::createAccessibilityHandler()
{
    // The choice as text: its label; setting a label (any case, blanks around it) chooses it.
    class Value : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (OversamplingSelector& s) : selector (s) {}

        bool isReadOnly() const override { return false; }

        juce::String getCurrentValueAsString() const override
        {
            return juce::isPositiveAndBelow (selector.selected, selector.labels.size()) ? selector.labels[selector.selected]
                                                                                       : juce::String();
        }

        void setValueAsString (const juce::String& text) override
        {
            const auto wanted = text.trim();

            for (int i = 0; i < selector.labels.size(); ++i)
                if (wanted.equalsIgnoreCase (selector.labels[i]))
                    return selector.choose (i);
        }

    private:
        OversamplingSelector& selector;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::comboBox, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
}

} // namespace KorvaneOD::ui
