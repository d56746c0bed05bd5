/*
 * Paints a trim knob's value text in the skin's readout box, highlighted while that knob is
 * hovered or dragged, and reads the text afresh on each paint.
 */
#include "ui/controls/ValueBox.h"

#include "ui/skin/SkinLayout.h"

namespace KorvaneOD::ui
{

ValueBox::ValueBox (Skin& s, Part p, const TrimKnob& k) : skin (s), part (p), knob (k)
{
    setInterceptsMouseClicks (false, false);
    relayout();
}

void ValueBox::relayout()
{
    setBounds (layout::enclosingRect (skin.place (part)));
}

void ValueBox::paint (juce::Graphics& g)
{
    g.setOrigin (-getPosition());
    skin.paintReadout (g, skin.place (part), knob.getValueText(), knob.isHovered() || knob.isDragging());
}

} // namespace KorvaneOD::ui
