#pragma once

#include "ui/dialogs/LayerPanel.h"
#include "ui/dialogs/SkinButton.h"

#include <functional>

namespace KorvaneOD::ui
{

/** A small dialog: a title, a message, an optional one-line text field, one or two buttons and
    an error line under the message. It reports through onFinish with the choice and the trimmed
    text, and never closes itself: its owner decides. */
class PanelDialog : public LayerPanel
{
public:
    enum class Choice
    {
        confirm = 0,
        cancel = 1
    };

    struct Spec
    {
        juce::String title;
        juce::String body;          // the message
        juce::String confirmLabel;  // the right-hand button
        juce::String cancelLabel;   // the left-hand button; empty for a one-button dialog
        bool withTextField = false;
        juce::String initialText;   // the text field's starting content
    };

    /** The most characters the text field holds, typed, pasted or given as its starting text. */
    static constexpr int kMaxTextLength = 40;

    PanelDialog (Skin& skinToUse, Spec specToUse);

    /** Called with the choice and the text (white space removed at both ends; empty without a
        text field). Set by the owner after construction. */
    std::function<void (Choice, const juce::String&)> onFinish;

private:
    Skin& skin;
    const Spec spec;
    juce::TextEditor field;
    SkinButton confirmButton, cancelButton;

public:
    /** Shown under the message; the owner writes it and repaints the dialog. */
    juce::String error;

    juce::Point<float> designSize() const override;
    bool hasTextField() const override;
    void focusFirst() override;
    std::vector<BodyText> bodyTexts() const override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Reports the choice with the field's text to onFinish, when it is set. */
    void finish (Choice choice);

    const Spec& getSpec() const noexcept { return spec; }
    juce::TextEditor& getTextField() noexcept { return field; }
    SkinButton& getConfirmButton() noexcept { return confirmButton; }
    SkinButton& getCancelButton() noexcept { return cancelButton; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDialog)
};

} // namespace KorvaneOD::ui
