/*
 * Builds the pedal panel's controls and binds each one to its parameter when the value tree state
 * has that identifier, then repaints the pedal whenever the bypass state changes. The five pedal
 * knobs are created on the heap, placed from the skin's knob bounds, and report changes to
 * updateReadout, which moves a single shared Readout over the first hovered or dragged knob.
 * setLayout switches the skin to the new layout before resizing the panel and asking each child to
 * lay itself out again, because the children read their positions from the skin. The trim knobs
 * repaint their value boxes through onChange callbacks, which the destructor clears.
 */
#include "ui/panel/PanelView.h"

#include "ui/skin/SkinLayout.h"
#include "plugin/ParameterIds.h"

namespace KorvaneOD::ui
{

namespace
{
    /** The parameter of an identifier in the state's own table, or nullptr. */
    juce::RangedAudioParameter* find (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        // A null identifier in the params leaves the control unbound without looking anything up
        // in the state.
        return id != nullptr ? state.getParameter (id) : nullptr;
    }

    juce::StringArray oversamplingLabels()
    {
        juce::StringArray labels;
        // Copies the labels into the string array that the selector is built with.
        for (const auto* label : kOversamplingLabels)
            labels.add (label);
        return labels;
    }

    const char* const kProductName = "Korvane OD";
} // namespace

//==============================================================================
PanelView::Readout::Readout (Skin& s) : skin (s)
{
    // Hidden until updateReadout finds a knob to show it for, and it lets every mouse event
    // through, including events meant for its own children.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

PanelView::Readout::~Readout() = default;

void PanelView::Readout::paint (juce::Graphics& g)
{
    // The readout's bounds only fit its text, but area is in panel coordinates; moving the origin
    // back by the readout's position lets the skin draw at panel coordinates. Example: with the
    // readout at (100, 200), panel point (120, 210) lands at (20, 10).
    g.setOrigin (-getPosition());
    skin.paintValueReadout (g, area, text);
}

//==============================================================================
juce::String PanelView::artMessageFor (const ArtStatus& status)
{
    const juce::String product (kProductName);

    // Kinds 1 to 3 each name an artwork problem; any other kind gives an empty message, and
    // nothing is painted for it.
    switch (status.kind)
    {
        case 1:
            return product + "'s artwork is not installed. Please reinstall " + product + ".";
        case 2:
            // An empty version reads "unknown"; the plugin's own version string names the version
            // to reinstall.
            return product + "'s artwork is from another version ("
                   + (status.version.isEmpty() ? juce::String ("unknown") : status.version)
                   + "). Please reinstall " + product + " " + JucePlugin_VersionString + ".";
        case 3:
            return product + "'s artwork is incomplete. Please reinstall " + product + ".";
        default:
            return {};
    }
}

PanelView::PanelView (Skin& s, juce::AudioProcessorValueTreeState& state, const PanelParams& params)
    : skin (s),
      topBar (s),
      inputKnob (s, Part::inputKnob, "Input"),
      outputKnob (s, Part::outputKnob, "Output"),
      inputBox (s, Part::inputValue, inputKnob),
      outputBox (s, Part::outputValue, outputKnob),
      selector (s, oversamplingLabels()),
      footswitch (s, &pedalState),
      readout (std::make_unique<Readout> (s))
{
    // Worked out once here; paint only draws the stored text.
    artMessage = artMessageFor (artStatus());

    setOpaque (true);
    setTitle (kProductName);

    for (auto* child : std::initializer_list<juce::Component*> { &topBar, &inputKnob, &outputKnob, &inputBox,
                                                                &outputBox, &selector, &footswitch })
        addAndMakeVisible (child);

    for (int i = 0; i < kKnobCount; ++i)
    {
        const auto id = (KnobId) i;
        auto& knob = knobs[(size_t) i];
        // Each knob holds a pointer to pedalState.on, so it reads the same lamp state that
        // lampChanged updates.
        knob = std::make_unique<PedalKnob> (skin, id, &pedalState.on);
        knob->setTitle (kKnobNames[(size_t) i]);
        knob->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        knob->setBounds (skin.knobBounds (id));
        // Any knob change refreshes the readout, which then picks the knob to show for itself;
        // that may not be the knob that changed.
        knob->onChange = [this] { updateReadout(); };
        addAndMakeVisible (knob.get());

        if (auto* p = find (state, params.knobIds[(size_t) i]))
            knob->attach (*p);
    }

    // Added after the knobs so it lies above them; addChildComponent keeps it hidden.
    addChildComponent (readout.get());

    if (auto* p = find (state, params.inputId))
        inputKnob.attach (*p);
    if (auto* p = find (state, params.outputId))
        outputKnob.attach (*p);
    inputKnob.onChange = [this] { inputBox.repaint(); };
    outputKnob.onChange = [this] { outputBox.repaint(); };

    if (auto* p = find (state, params.oversamplingId))
        selector.attach (*p);

    if (auto* p = find (state, params.bypassId))
    {
        footswitch.attach (*p);
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *p, [this] (float plain) { lampChanged (plain); }, nullptr);
        // Reports the current bypass value to lampChanged straight away instead of waiting for the
        // first change.
        bypassAttachment->sendInitialUpdate();
        pedalState.on = ! KorvaneOD::meansBypassed (p->getValue());
    }

    // Every child is placed here, from the layout the skin currently holds.
    setLayout (skin.getLayout());
}

PanelView::~PanelView()
{
    // The value boxes go before their knobs: nothing a knob does on its way out may reach them.
    inputKnob.onChange = nullptr;
    outputKnob.onChange = nullptr;
}

void PanelView::lampChanged (float plainBypass)
{
    const bool on = ! KorvaneOD::meansBypassed (plainBypass);
    // Returning early when the state has not changed avoids repainting the whole panel for a
    // repeated bypass value.
    if (on == pedalState.on)
        return;

    // The whole panel: the lamp and the lit artwork of the knobs over it change together.
    pedalState.on = on;
    repaint();
}

void PanelView::setLayout (layout::Kind kind)
{
    // The skin must hold the new layout before relayout and knobBounds read their positions from
    // it.
    skin.setLayout (kind);

    const auto size = layout::designSize (kind);
    setSize ((int) size.x, (int) size.y);

    topBar.relayout();
    inputKnob.relayout();
    outputKnob.relayout();
    inputBox.relayout();
    outputBox.relayout();
    selector.relayout();
    footswitch.relayout();

    for (int i = 0; i < kKnobCount; ++i)
        if (auto& knob = knobs[(size_t) i])
            knob->setBounds (skin.knobBounds ((KnobId) i));

    // The knob the readout follows has a new hit area in this layout, so the readout is placed
    // again.
    updateReadout();
    repaint();
}

void PanelView::updateReadout()
{
    if (readout == nullptr)
        return;

    const PedalKnob* shown = nullptr;
    // Knobs are checked in KnobId order and the first hovered or dragged one wins; for example,
    // dragging knob 3 while knob 1 is hovered shows knob 1.
    for (const auto& knob : knobs)
        if (knob != nullptr && (knob->isHovered() || knob->isDragging()))
        {
            shown = knob.get();
            break;
        }

    if (shown == nullptr)
    {
        readout->setVisible (false);
        return;
    }

    // The first repaint clears the readout's old area before it moves; the second one paints it at
    // its new bounds with its new text.
    readout->repaint();
    // The skin sizes the readout from the knob's hit bounds and the text, so both are set before
    // the bounds.
    readout->area = skin.knobHitArea (shown->getKnobId()).getBounds();
    readout->text = PedalKnob::textFor (shown->getNormalisedValue());
    readout->setBounds (skin.valueReadoutBounds (readout->area, readout->text));
    readout->setVisible (true);
    readout->repaint();
}

void PanelView::paint (juce::Graphics& g)
{
    // Painted back to front: panel, captions, then the pedal with its lamp, and the artwork
    // message last so it lies over the pedal.
    skin.paintPanel (g);

    for (auto caption : { Part::inputCaption, Part::outputCaption, Part::oversamplingCaption })
        skin.paintCaption (g, caption);

    skin.paintPedal (g, pedalState);
    skin.paintArtProblem (g, artMessage);
}

} // namespace KorvaneOD::ui
