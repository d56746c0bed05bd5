/*
 * Builds a one- or two-button dialog with an optional text field, places its children at fixed
 * design-unit positions, and turns button clicks and the return and escape keys into a single
 * finish call. While the field has the focus, its own return and escape callbacks handle those
 * keys; while the dialog itself has it, keyPressed does. finish passes the choice and the trimmed,
 * length-limited text to onFinish and does nothing while onFinish is unset. The dialog never hides
 * or deletes itself.
 */
#include "ui/dialogs/PanelDialog.h"

namespace KorvaneOD::ui
{

namespace
{
    constexpr float kWidth = 320.0f;
    constexpr float kHeight = 140.0f;
    // With a field the dialog is 28 units taller (168 - 140), the height of the field box and the
    // distance the button row moves down (122 - 94).
    constexpr float kHeightWithField = 168.0f;

    const juce::Rectangle<int> kFieldBox { 20, 70, 280, 28 };
    constexpr int kButtonRow = 94;
    constexpr int kButtonRowWithField = 122;
    // Confirm spans 216 to 300, leaving 20 units to the 320-unit right edge, the same margin as
    // the field box (20 + 280); cancel spans 122 to 206, 10 units to its left.
    constexpr int kConfirmX = 216;
    constexpr int kCancelX = 122;
    constexpr int kButtonWidth = 84;
    constexpr int kButtonHeight = 26;

    // The skin puts the error line 6 below this, under the text field.
    constexpr float kErrorTopWithField = 98.0f;
} // namespace

PanelDialog::PanelDialog (Skin& skinToUse, Spec specToUse)
    : skin (skinToUse),
      spec (std::move (specToUse)),
      confirmButton (spec.confirmLabel, skinToUse),
      cancelButton (spec.cancelLabel, skinToUse)
{
    setWantsKeyboardFocus (true);

    addAndMakeVisible (confirmButton);
    addChildComponent (cancelButton);
    // Cancel is added hidden and shown only when it has a label, so an empty cancelLabel gives a
    // one-button dialog; it still receives bounds in resized.
    cancelButton.setVisible (spec.cancelLabel.isNotEmpty());

    confirmButton.onClick = [this] { finish (Choice::confirm); };
    cancelButton.onClick = [this] { finish (Choice::cancel); };

    if (spec.withTextField)
    {
        skin.styleTextField (field);
        // setText bypasses the input filter, so the starting text is cut to the limit here.
        field.setText (spec.initialText.substring (0, kMaxTextLength), false);
        field.setSelectAllWhenFocused (true);
        // The filter allows any character and caps typed and pasted input at kMaxTextLength; true
        // hands the filter object to the editor.
        field.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (kMaxTextLength, {}), true);
        field.setPopupMenuEnabled (false);
        field.onReturnKey = [this] { finish (Choice::confirm); };
        field.onEscapeKey = [this] { finish (Choice::cancel); };
        addAndMakeVisible (field);
    }
}

juce::Point<float> PanelDialog::designSize() const
{
    return { kWidth, spec.withTextField ? kHeightWithField : kHeight };
}

bool PanelDialog::hasTextField() const
{
    return spec.withTextField;
}

void PanelDialog::focusFirst()
{
    // A component that is not showing cannot take the focus, so this has to be called after the
    // panel is shown.
    if (! isShowing())
        return;

    if (spec.withTextField)
        field.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

std::vector<LayerPanel::BodyText> PanelDialog::bodyTexts() const
{
    // With a field the body ends at 66 (40 + 26), 4 units above the field box at 70; without one
    // it ends at 86 (40 + 46), 8 units above the button row at 94.
    return { { spec.body, { 20.0f, 40.0f, 280.0f, spec.withTextField ? 26.0f : 46.0f } } };
}

void PanelDialog::resized()
{
    if (spec.withTextField)
        field.setBounds (kFieldBox);

    const int y = spec.withTextField ? kButtonRowWithField : kButtonRow;
    confirmButton.setBounds (kConfirmX, y, kButtonWidth, kButtonHeight);
    cancelButton.setBounds (kCancelX, y, kButtonWidth, kButtonHeight);
}

void PanelDialog::paint (juce::Graphics& g)
{
    skin.paintDialog (g, getLocalBounds().toFloat(), spec.title, error, spec.withTextField ? kErrorTopWithField : 0.0f);

    // Painting from bodyTexts keeps the painted areas identical to the ones the panel reports.
    for (const auto& body : bodyTexts())
        skin.paintBodyText (g, body.area, body.text, false);
}

bool PanelDialog::keyPressed (const juce::KeyPress& key)
{
    // Only unmodified return and escape are handled here; any other key, or either of them with a
    // modifier, returns false so the key goes on to the parent components.
    if (isPlainKey (key, juce::KeyPress::returnKey))
    {
        finish (Choice::confirm);
        return true;
    }

    if (isPlainKey (key, juce::KeyPress::escapeKey))
    {
        finish (Choice::cancel);
        return true;
    }

    return false;
}

void PanelDialog::finish (Choice choice)
{
    // Without a handler the choice is dropped and the dialog stays as it is.
    if (! onFinish)
        return;

    // Text set on the field directly passes its filter, so the limit is applied here as well: the
    // text handed on is never longer than the limit and has no white space at either end.
    const auto text = spec.withTextField ? field.getText().trim().substring (0, kMaxTextLength).trimEnd()
                                         : juce::String();
    // Example: a field holding "  abc  " reports "abc"; a 45-character text is trimmed, cut to 40
    // characters, and any white space the cut leaves at its end is trimmed again.
    onFinish (choice, text);
}

} // namespace KorvaneOD::ui
