// The dialog layer and its panels: the dialogs' layout, keys, text field and what they report,
// the about panel, the skin's buttons, and the layer's centring, retiring and closing.

#include "MessagePump.h"
#include "PaintProbe.h"
#include "ResourceTree.h"

#include "ui/dialogs/AboutPanel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"
#include "ui/dialogs/SkinButton.h"
#include "ui/skin/NavySkin.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;
using Choice = PanelDialog::Choice;
using C = juce::Colour;

const C kDialogFace { 0xff1b1c20 }, kButtonFace { 0xff222429 }, kWashOverWhite { 0xff616161 };

// Expected pixel colours: the dialog's fill, the fill of a skin button, and the layer's wash as it
// comes out when painted over a white background.
PanelDialog::Spec saveSpec (const juce::String& initialText = {})
{
    return { "Save preset", "Name this preset. Return saves, Esc cancels.", "SAVE", "CANCEL", true, initialText };
}

// Two buttons and no text field. The empty last member means no initial text.
PanelDialog::Spec deleteSpec()
{
    return { "Delete preset", "Delete \xe2\x80\x9cWarm\xe2\x80\x9d? This cannot be undone.", "DELETE", "CANCEL", false, {} };
}

// The cancel label is empty, and the layout test expects the cancel button to be hidden, so this
// dialog has a single button.
PanelDialog::Spec problemSpec()
{
    return { "Preset not saved", "Nothing changed.", "OK", {}, false, {} };
}

/** What a dialog reported last. */
struct Report
{
    // Empty until the dialog finishes at least once, so tests can tell "no report" apart from
    // either choice.
    std::optional<Choice> choice;
    juce::String text;
    // Counts finishes, so a test can check that one action reported exactly once and an unused key
    // reported nothing.
    int calls = 0;

    // Replaces whatever onFinish the dialog had with one that writes into this Report. The lambda
    // holds `this`, so the Report must outlive any finish of the dialog.
    void listen (PanelDialog& dialog)
    {
        dialog.onFinish = [this] (Choice c, const juce::String& t)
        {
            choice = c;
            text = t;
            ++calls;
        };
    }
};

// The character is 0, so only the key code and modifiers reach the handler, as with a non-printing
// key.
juce::KeyPress key (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

// Declared ahead so key(Key) can be defined here, while the enum and codeOf sit later beside the
// key tests.
enum class Key;
int codeOf (Key k);

juce::KeyPress key (Key k, int modifiers = 0)
{
    return key (codeOf (k), modifiers);
}

// Each character goes through the field's own keyPressed, and so through its input filter. The
// forty-character test depends on that, unlike setText.
void typeInto (juce::TextEditor& field, const juce::String& text)
{
    for (auto c : text)
        field.keyPressed (juce::KeyPress ((int) c, {}, c));
}

// Every test gets a fresh NavySkin, which each dialog, button and layer below is built with.
class Dialogs : public ::testing::Test
{
protected:
    NavySkin skin;
};

// ---------------------------------------------------------------------------------------------
// Layout of the three kinds of dialog.

struct LayoutCase
{
    const char* name;
    // A plain function pointer. The save case wraps saveSpec in a captureless lambda because
    // saveSpec takes a parameter and so has another type.
    PanelDialog::Spec (*spec)();
    // Expected designSize(), which the test also uses as the component size.
    juce::Point<float> size;
    bool field, cancel;
    // Shared y of the confirm and cancel buttons; both are 26 tall.
    int buttonRow;
    // Expected area of the single body text.
    juce::Rectangle<float> body;
};

class DialogLayout : public Dialogs, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (DialogLayout, PlacesFieldButtonsAndBody)
{
    const auto& c = GetParam();
    PanelDialog dialog (skin, c.spec());
    const auto size = dialog.designSize();
    // Layout happens when the size is set, so bounds are only meaningful after setSize; the float
    // design size is truncated to ints here.
    dialog.setSize ((int) size.x, (int) size.y);

    EXPECT_EQ (size, c.size);
    EXPECT_EQ (dialog.hasTextField(), c.field);
    EXPECT_EQ (dialog.getTextField().isVisible(), c.field);
    EXPECT_EQ (dialog.getTextField().getParentComponent() == &dialog, c.field);
    if (c.field)
    {
        // The field spans the same 280-wide column as the body, starting at x 20 and sitting 4
        // below the 26-high body that ends at 66.
        EXPECT_EQ (dialog.getTextField().getBounds(), juce::Rectangle<int> (20, 70, 280, 28));
    }

    // The confirming button is the right-hand one.
    EXPECT_TRUE (dialog.getConfirmButton().isVisible());
    // 216 + 84 = 300, leaving a 20 margin on the 320-wide dialog.
    EXPECT_EQ (dialog.getConfirmButton().getBounds(), juce::Rectangle<int> (216, c.buttonRow, 84, 26));
    EXPECT_EQ (dialog.getConfirmButton().getButtonText(), c.spec().confirmLabel);
    EXPECT_EQ (dialog.getCancelButton().isVisible(), c.cancel);
    // Checked even when hidden. The cancel button sits 10 left of confirm: 122 + 84 = 206, then
    // 216.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (122, c.buttonRow, 84, 26));

    const auto bodies = dialog.bodyTexts();
    ASSERT_EQ (bodies.size(), 1u);
    EXPECT_EQ (bodies[0].text, c.spec().body);
    EXPECT_EQ (bodies[0].area, c.body);
}

// The save dialog is 28 taller than the others (168 against 140), and its button row is 28 lower
// (122 against 94): the field's height. Its body is one 26-high line instead of 46.
INSTANTIATE_TEST_SUITE_P (
    Kinds, DialogLayout,
    ::testing::Values (LayoutCase { "SaveWithTextField", [] { return saveSpec(); }, { 320, 168 }, true, true, 122, { 20, 40, 280, 26 } },
                       LayoutCase { "DeleteWithTwoButtons", deleteSpec, { 320, 140 }, false, true, 94, { 20, 40, 280, 46 } },
                       LayoutCase { "ProblemWithOneButton", problemSpec, { 320, 140 }, false, false, 94, { 20, 40, 280, 46 } }),
    KorvaneOD::test::CaseName());

// ---------------------------------------------------------------------------------------------
// Return and escape on the dialog itself, with and without modifiers.

enum class Key
{
    returnKey,
    escapeKey,
    space
};

// KeyPress's key codes are not constant expressions, so they are looked up when a test runs.
int codeOf (Key k)
{
    // Any Key other than return or escape maps to space, the key no dialog uses.
    return k == Key::returnKey ? juce::KeyPress::returnKey : k == Key::escapeKey ? juce::KeyPress::escapeKey : juce::KeyPress::spaceKey;
}

struct KeyCase
{
    const char* name;
    // A Key rather than an int, since the juce key codes cannot appear in the constant case table.
    Key keyCode;
    int modifiers;
    bool withField;
    // Also decides the expected keyPressed result: true only when a choice is expected.
    std::optional<Choice> expected; // none: the key is not used
};

class DialogKeys : public Dialogs, public ::testing::WithParamInterface<KeyCase>
{
};

// An unused key must make keyPressed return false, so it can travel on to parent components, and
// must report nothing.
TEST_P (DialogKeys, ReturnConfirmsEscapeCancelsOnlyWithoutModifiers)
{
    const auto& c = GetParam();
    // Cases with withField use the save dialog, so Return and Escape are checked while a text
    // field exists as well.
    PanelDialog dialog (skin, c.withField ? saveSpec ("Warm") : deleteSpec());
    Report report;
    report.listen (dialog);

    EXPECT_EQ (dialog.keyPressed (key (codeOf (c.keyCode), c.modifiers)), c.expected.has_value());
    EXPECT_EQ (report.choice, c.expected);
    EXPECT_EQ (report.calls, c.expected ? 1 : 0);
}

constexpr auto kReturn = Key::returnKey, kEscape = Key::escapeKey;
// Modifier masks for the case table.
constexpr int kShift = juce::ModifierKeys::shiftModifier, kCtrl = juce::ModifierKeys::ctrlModifier,
              kAlt = juce::ModifierKeys::altModifier, kCommand = juce::ModifierKeys::commandModifier;

// Plain Return confirms and plain Escape cancels. Every case with Shift, Control, Alt (named
// "Option") or Command, and any other key, expects false and no report.
INSTANTIATE_TEST_SUITE_P (
    Keys, DialogKeys,
    ::testing::Values (KeyCase { "ReturnConfirms", kReturn, 0, false, Choice::confirm },
                       KeyCase { "EscapeCancels", kEscape, 0, false, Choice::cancel },
                       KeyCase { "ReturnConfirmsWithTextField", kReturn, 0, true, Choice::confirm },
                       KeyCase { "ShiftReturnDoesNothing", kReturn, kShift, false, std::nullopt },
                       KeyCase { "ControlReturnDoesNothing", kReturn, kCtrl, false, std::nullopt },
                       KeyCase { "OptionReturnDoesNothing", kReturn, kAlt, false, std::nullopt },
                       KeyCase { "CommandReturnDoesNothing", kReturn, kCommand, false, std::nullopt },
                       KeyCase { "ShiftEscapeDoesNothing", kEscape, kShift, false, std::nullopt },
                       KeyCase { "OptionEscapeDoesNothing", kEscape, kAlt, true, std::nullopt },
                       KeyCase { "OtherKeyDoesNothing", Key::space, 0, false, std::nullopt }),
    KorvaneOD::test::CaseName());

// ---------------------------------------------------------------------------------------------
// What the dialog reports.

TEST_F (Dialogs, ButtonsReportTheirChoiceWithTheTrimmedText)
{
    // A leading blank and tab and two trailing blanks; the report must strip both ends.
    PanelDialog dialog (skin, saveSpec (" \t Warm Drive  "));
    Report report;
    report.listen (dialog);

    // triggerClick delivers the click through the message loop, so the report is read only after
    // dispatchPendingMessages.
    dialog.getConfirmButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (report.choice, Choice::confirm);
    EXPECT_EQ (report.text, "Warm Drive");

    // Cancel still reports the trimmed field text, not an empty string. calls of 2 shows one
    // report per finish.
    dialog.getCancelButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (report.choice, Choice::cancel);
    EXPECT_EQ (report.text, "Warm Drive");
    EXPECT_EQ (report.calls, 2);
}

TEST_F (Dialogs, WithoutTextFieldTheTextIsEmpty)
{
    auto spec = deleteSpec();
    spec.initialText = "Warm"; // ignored: there is no field
    PanelDialog dialog (skin, spec);
    Report report;
    report.listen (dialog);

    // finish is called directly, with no message to dispatch, and reports at once.
    dialog.finish (Choice::confirm);
    EXPECT_EQ (report.choice, Choice::confirm);
    EXPECT_EQ (report.text, "");
}

// No onFinish is set here. The test passes if finish, a click and Return run without failing, and
// Return still reports itself as used.
TEST_F (Dialogs, FinishWithoutCallbackDoesNothing)
{
    PanelDialog dialog (skin, saveSpec ("Warm"));
    dialog.finish (Choice::confirm);
    dialog.getConfirmButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (dialog.keyPressed (key (kReturn))); // the key is still used
}

// Keys go to the field itself rather than to the dialog; the field must pass plain Return and
// Escape on as finishes.
TEST_F (Dialogs, TextFieldReturnConfirmsAndEscapeCancels)
{
    PanelDialog dialog (skin, saveSpec ("Warm"));
    Report report;
    report.listen (dialog);
    auto& field = dialog.getTextField();

    field.keyPressed (key (kReturn));
    dispatchPendingMessages();
    EXPECT_EQ (report.choice, Choice::confirm);
    EXPECT_EQ (report.text, "Warm");

    field.keyPressed (key (kEscape));
    dispatchPendingMessages();
    EXPECT_EQ (report.choice, Choice::cancel);

    // Shift-return is no return for the field; it goes on to the dialog, which does not use it.
    report = {};
    report.listen (dialog);
    // The field is single-line, so Shift-Return is not taken as a newline; it returns false and
    // stays unreported.
    EXPECT_FALSE (field.keyPressed (key (kReturn, kShift)));
    EXPECT_FALSE (dialog.keyPressed (key (kReturn, kShift)));
    dispatchPendingMessages();
    EXPECT_EQ (report.calls, 0);
}

// Field colours come from the skin. The 8-pixel left indent, no context menu and a single line are
// what the save dialog sets up.
TEST_F (Dialogs, TextFieldHoldsTheNameInTheSkinsStyleOnOneLine)
{
    PanelDialog dialog (skin, saveSpec ("Warm"));
    auto& field = dialog.getTextField();
    EXPECT_EQ (field.getText(), "Warm");
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), C (0xff0b0a09));
    EXPECT_EQ (field.findColour (juce::TextEditor::focusedOutlineColourId), C (0xff5a5d66));
    EXPECT_EQ (field.getLeftIndent(), 8);
    EXPECT_FALSE (field.isPopupMenuEnabled());
    EXPECT_FALSE (field.isMultiLine());
}

// ---------------------------------------------------------------------------------------------
// The 40-character field.

TEST_F (Dialogs, TypingAndPastingStopAtFortyCharacters)
{
    // The cap, PanelDialog::kMaxTextLength, is 40, as the substring(0, 40) checks show.
    PanelDialog dialog (skin, saveSpec());
    auto& field = dialog.getTextField();

    // 25 repeats is 50 characters; the filter keeps the first 20 pairs, 40 characters.
    typeInto (field, juce::String::repeatedString ("ab", 25));
    EXPECT_EQ (field.getText(), juce::String::repeatedString ("ab", 20));

    field.clear();
    // Any characters are accepted; the limit counts characters, not bytes.
    const juce::String accented = juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 / \"fuzz\" <?*:|> ");
    // insertTextAtCaret also passes the filter, which keeps the first 40 characters of the pasted
    // text rather than refusing it.
    field.insertTextAtCaret (juce::String::repeatedString (accented, 4));
    EXPECT_EQ (field.getText().length(), PanelDialog::kMaxTextLength);
    EXPECT_EQ (field.getText(), juce::String::repeatedString (accented, 4).substring (0, 40));

    // Full: typing more changes nothing.
    typeInto (field, "x");
    EXPECT_EQ (field.getText().length(), 40);
}

TEST_F (Dialogs, StartingTextIsCutToFortyCharacters)
{
    // The first 40 characters are four whole words, each followed by its blank. The field holds
    // all 40, and the report drops the final blank, giving 39.
    const auto longName = juce::String::repeatedString ("Overdrive ", 6); // 60 characters
    PanelDialog dialog (skin, saveSpec (longName));
    Report report;
    report.listen (dialog);

    EXPECT_EQ (dialog.getTextField().getText(), longName.substring (0, 40));

    dialog.finish (Choice::confirm);
    EXPECT_EQ (report.text, longName.substring (0, 40).trimEnd()); // "...Overdrive" without the blank
    EXPECT_LE (report.text.length(), 40);
}

// setText puts 3 blanks, 38 x's, 3 blanks and "yy" (46 characters) into the field. The expected 38
// x's come out only if leading blanks are trimmed first (43 left), the cap then cuts to 40 (38 x's
// and 2 blanks), and the trailing blanks are trimmed after the cut.
TEST_F (Dialogs, ReportedTextIsCappedEvenWhenSetPastTheFilter)
{
    PanelDialog dialog (skin, saveSpec());
    Report report;
    report.listen (dialog);

    // setText does not pass the input filter.
    dialog.getTextField().setText ("   " + juce::String::repeatedString ("x", 38) + "   yy", false);
    dialog.finish (Choice::confirm);
    EXPECT_EQ (report.text, juce::String::repeatedString ("x", 38));
}

// ---------------------------------------------------------------------------------------------
// Painting: the error line sits under the message, or under the text field when there is one.

struct ErrorCase
{
    const char* name;
    bool withField;
    // The error line's band is 16 high, in the same 20..300 column as the body.
    float top; // of the error line, in dialog units
};

class DialogErrorLine : public Dialogs, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (DialogErrorLine, IsPaintedUnderMessageOrField)
{
    const auto& c = GetParam();
    PanelDialog dialog (skin, c.withField ? saveSpec ("Warm") : problemSpec());
    const auto size = dialog.designSize();
    dialog.setSize ((int) size.x, (int) size.y);

    // Paints the whole dialog at device scale 2 into a 320 x 168 image, large enough for both
    // dialog heights.
    const auto paint = [&]
    { return paintAt (2.0f, { 320, 168 }, [&] (juce::Graphics& g) { dialog.paintEntireComponent (g, false); }); };

    const juce::Rectangle<float> line (20, c.top, 280, 16);
    const auto without = paint();
    // With no error the band shows only the dialog face, so any ink found later belongs to the
    // error line.
    EXPECT_TRUE (inkWhere (without, 2.0f, line, kDialogFace).isEmpty());

    dialog.error = "That name belongs to a factory preset.";
    const auto with = paint();
    // The band grows by 4 above and below so ink that spills out is still found and then fails the
    // bounds checks.
    const auto ink = inkWhere (with, 2.0f, line.expanded (0, 4), kDialogFace);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getY(), c.top);
    EXPECT_LE (ink.getBottom(), c.top + 16);
    EXPECT_NEAR (ink.getX(), 20.0f, 1.5f);
    // The error text is drawn in this colour.
    EXPECT_TRUE (hasColour (with, 2.0f, line, C (0xffe7e1d3), 6));
}

// With a field the line starts at 104, 6 below the field's bottom at 70 + 28 = 98. Without one it
// starts at 66, 26 below the body's top at 40.
INSTANTIATE_TEST_SUITE_P (Dialogs, DialogErrorLine,
                          ::testing::Values (ErrorCase { "UnderTextField", true, 104 },
                                             ErrorCase { "UnderMessage", false, 66 }),
                          KorvaneOD::test::CaseName());

// ---------------------------------------------------------------------------------------------
// The skin's button and the about panel.

TEST_F (Dialogs, SkinButtonTakesNoFocusAndPaintsItsOwnBounds)
{
    SkinButton button ("CANCEL", skin);
    EXPECT_EQ (button.getName(), "CANCEL");
    EXPECT_EQ (button.getButtonText(), "CANCEL");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());

    // The button is painted from its own origin, so this parent position must not show up in the
    // image.
    button.setBounds (200, 300, 84, 26); // its position in its parent does not move the face
    const auto image = paintAt (2.0f, { 90, 30 }, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
    // (3, 13) is inside the 84 x 26 face; x 86 is past its right edge, so nothing is painted
    // there.
    EXPECT_EQ (pixelAt (image, 2.0f, 3, 13), kButtonFace);
    EXPECT_EQ (pixelAt (image, 2.0f, 86, 13).getAlpha(), 0);
    // The ink that differs from the face is the label, centred at (42, 13), the middle of 84 x 26.
    const auto ink = inkWhere (image, 2.0f, { 2, 2, 80, 22 }, kButtonFace);
    EXPECT_NEAR (ink.getCentreX(), 42.0f, 1.0f);
    EXPECT_NEAR (ink.getCentreY(), 13.0f, 1.0f);
}

TEST_F (Dialogs, AboutPanelLayoutAndKeys)
{
    AboutPanel about (skin);
    EXPECT_EQ (about.designSize(), juce::Point<float> (440, 360));
    about.setSize (440, 360);
    // 336 = 440 - 20 - 84 and 314 = 360 - 20 - 26: the close button keeps 20 from the right and
    // bottom edges.
    EXPECT_EQ (about.getCloseButton().getBounds(), juce::Rectangle<int> (336, 314, 84, 26));
    EXPECT_EQ (about.getCloseButton().getButtonText(), "CLOSE");
    EXPECT_FALSE (about.hasTextField());
    EXPECT_TRUE (about.getWantsKeyboardFocus());

    const auto bodies = about.bodyTexts();
    ASSERT_EQ (bodies.size(), 1u);
    EXPECT_EQ (bodies[0].text, AboutPanel::aboutText());
    // 400 = 440 - 2 * 20. The body ends at 306, 8 above the close button's top at 314.
    EXPECT_EQ (bodies[0].area, juce::Rectangle<float> (20, 42, 400, 264));

    // Escape is used even before anyone listens.
    EXPECT_TRUE (about.keyPressed (key (kEscape)));

    int closes = 0;
    about.onClose = [&] { ++closes; };
    EXPECT_TRUE (about.keyPressed (key (kEscape)));
    // Escape with any modifier, and Return, are refused and do not close.
    EXPECT_FALSE (about.keyPressed (key (kEscape, kShift)));
    EXPECT_FALSE (about.keyPressed (key (kEscape, kCommand)));
    EXPECT_FALSE (about.keyPressed (key (kReturn)));
    EXPECT_EQ (closes, 1);

    // The click closes through the message loop, so onClose runs only after dispatch.
    about.getCloseButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (closes, 2);
}

TEST_F (Dialogs, AboutTextNamesProductVersionAndNotices)
{
    // Ten lines: name, version, one blank line, then four paragraphs with three blank lines
    // between them.
    const auto lines = juce::StringArray::fromLines (AboutPanel::aboutText());
    ASSERT_EQ (lines.size(), 10);
    EXPECT_EQ (lines[0], "Korvane OD");
    EXPECT_EQ (lines[1], "Version 1.0.0");
    EXPECT_EQ (lines[2], "");
    // fromLines would also split on this character, so its absence is checked on the whole text.
    EXPECT_FALSE (AboutPanel::aboutText().containsChar ('\r'));

    // Four paragraphs, one empty line between each, in order: rights, terms, disclaimer, support.
    juce::StringArray paragraphs;
    for (int i = 3; i < lines.size(); ++i)
        if (lines[i].isEmpty())
            EXPECT_TRUE (lines[i - 1].isNotEmpty()) << "two empty lines at " << i;
        else
            paragraphs.add (lines[i]);

    ASSERT_EQ (paragraphs.size(), 4);
    // The rights paragraph must name the rights holder and contain the given sign.
    EXPECT_TRUE (paragraphs[0].contains ("Harrowick Audio"));
    EXPECT_TRUE (paragraphs[0].contains (juce::CharPointer_UTF8 ("\xc2\xa9")));
    EXPECT_TRUE (paragraphs[2].containsIgnoreCase ("warranty"));
    EXPECT_TRUE (paragraphs[2].containsIgnoreCase ("liable"));
    // The support paragraph must hold the domain, once as part of a mail address.
    EXPECT_TRUE (paragraphs[3].contains ("harrowick.audio"));
    EXPECT_TRUE (paragraphs[3].contains ("@harrowick.audio"));
}

TEST_F (Dialogs, AboutTextFitsAboveTheCloseButton)
{
    // The body text is not clipped, so its wording must leave the button row clear.
    AboutPanel about (skin);
    const auto body = about.bodyTexts()[0];
    // Only the body text is painted, onto a transparent image, so every non-transparent pixel is
    // text ink.
    const auto image = paintAt (2.0f, { 440, 360 }, [&] (juce::Graphics& g) { skin.paintBodyText (g, body.area, body.text, false); });
    const auto ink = inkWhere (image, 2.0f, { 0, 0, 440, 360 }, juce::Colours::transparentBlack);

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), body.area.getX());
    EXPECT_LE (ink.getRight(), body.area.getRight());
    // The text must end within the area's bottom at 306, which keeps it off the button row.
    EXPECT_LE (ink.getBottom(), body.area.getBottom());
}

// ---------------------------------------------------------------------------------------------
// The layer.

/** A panel that tells when it is deleted. */
struct CountedPanel : LayerPanel
{
    // The count lives outside the panel, so deletions can be counted after the layer destroys it.
    explicit CountedPanel (int& deletedCount) : deleted (deletedCount) {}
    ~CountedPanel() override { ++deleted; }
    // Fractional on purpose, to check truncation of the bounds against the unrounded scaling.
    juce::Point<float> designSize() const override { return { 100.5f, 60.9f }; }
    std::vector<BodyText> bodyTexts() const override { return {}; }
    int& deleted;
};

class Layer : public Dialogs
{
protected:
    // Every Layer test starts with a 378 x 532 layer unless it sets its own bounds.
    Layer() { layer.setBounds (0, 0, 378, 532); }

    // The layer takes ownership; the returned raw pointer stays valid only until the layer deletes
    // the panel.
    template <typename Panel, typename... Args>
    Panel* show (float scale, Args&&... args)
    {
        auto panel = std::make_unique<Panel> (std::forward<Args> (args)...);
        auto* raw = panel.get();
        layer.show (std::move (panel), scale);
        return raw;
    }

    // Declared before layer, so it is destroyed after it and is still there when the layer's
    // destructor deletes panels.
    int deleted = 0; // counts CountedPanels; outlives the layer, which deletes the last ones
    DialogLayer layer { skin };
    int closes = 0;
};

TEST_F (Layer, StartsHiddenAndClosingItEmptyDoesNothing)
{
    layer.onClose = [this] { ++closes; };
    EXPECT_FALSE (layer.isVisible());
    EXPECT_EQ (layer.currentPanel(), nullptr);
    // The scale is 1 before any show; close with no panel leaves onClose uncalled.
    EXPECT_EQ (layer.scale, 1.0f);

    layer.close();
    EXPECT_EQ (closes, 0);
    EXPECT_FALSE (layer.isVisible());
}

TEST_F (Layer, CentresASaveDialogAtTheWindowScale)
{
    auto* dialog = show<PanelDialog> (0.7f, skin, saveSpec ("Warm"));

    EXPECT_TRUE (layer.isVisible());
    EXPECT_EQ (layer.currentPanel(), dialog);
    EXPECT_EQ (layer.scale, 0.7f);
    EXPECT_TRUE (dialog->isVisible());
    // The panel keeps its design size as bounds, and the layer places and scales it through a
    // transform.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 320, 168)); // its design size

    // 224 x 117.6 pixels with the top-left corner at (77, 207).
    const auto t = dialog->getTransform();
    // 320 * 0.7 = 224 and (378 - 224) / 2 = 77. 168 * 0.7 = 117.6 and (532 - 117.6) / 2 = 207.2,
    // which rounds to 207.
    EXPECT_EQ (juce::Point<float> (0, 0).transformedBy (t), juce::Point<float> (77, 207));
    const auto corner = juce::Point<float> (320, 168).transformedBy (t);
    EXPECT_FLOAT_EQ (corner.x, 77 + 224.0f);
    EXPECT_FLOAT_EQ (corner.y, 207 + 117.6f);

    // The window changes scale without changing size: the layer is laid out again.
    layer.scale = 1.0f;
    layer.resized();
    // At scale 1, (378 - 320) / 2 = 29 and (532 - 168) / 2 = 182.
    EXPECT_EQ (juce::Point<float> (0, 0).transformedBy (dialog->getTransform()), juce::Point<float> (29, 182));
}

struct CentreCase
{
    const char* name;
    int layerWidth;
    float scale;
    float x; // of the panel's top-left corner
};

class LayerCentring : public Layer, public ::testing::WithParamInterface<CentreCase>
{
};

// x is (layer width - 320 * scale) / 2, rounded with halves away from zero.
TEST_P (LayerCentring, RoundsHalvesAwayFromZero)
{
    const auto& c = GetParam();
    layer.setBounds (0, 0, c.layerWidth, 400);
    auto* dialog = show<PanelDialog> (c.scale, skin, deleteSpec());
    EXPECT_EQ (juce::Point<float> (0, 0).transformedBy (dialog->getTransform()).x, c.x);
}

INSTANTIATE_TEST_SUITE_P (
    Widths, LayerCentring,
    ::testing::Values (CentreCase { "Whole", 540, 1.0f, 110 },
                       CentreCase { "HalfUp", 541, 1.0f, 111 },       // 110.5: ties to even would give 110
                       CentreCase { "HalfBelowZero", 199, 1.0f, -61 }, // -60.5, past the layer's left edge
                       CentreCase { "HalfAtSmallScale", 377, 0.7f, 77 }), // 76.5
    KorvaneOD::test::CaseName());

TEST_F (Layer, DesignSizeIsTruncatedForTheBounds)
{
    auto* panel = show<CountedPanel> (2.0f, deleted);
    // 100.5 x 60.9 truncates to 100 x 60.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    // The scale comes from the design size, not the truncated bounds.
    EXPECT_FLOAT_EQ (juce::Point<float> (100.5f, 0).transformedBy (panel->getTransform()).x
                         - juce::Point<float> (0, 0).transformedBy (panel->getTransform()).x,
                     201.0f);
}

TEST_F (Layer, KeepsTheTwoMostRecentlyRetiredPanelsAlive)
{
    // Each show retires the previous panel.
    juce::Component::SafePointer<juce::Component> first = show<CountedPanel> (1.0f, deleted);
    juce::Component::SafePointer<juce::Component> second = show<CountedPanel> (1.0f, deleted);
    juce::Component::SafePointer<juce::Component> third = show<CountedPanel> (1.0f, deleted);

    EXPECT_EQ (deleted, 0);
    EXPECT_TRUE (first && second && third);
    EXPECT_EQ (layer.getNumChildComponents(), 1); // only the current one is on the layer
    // After three shows, the first and second are retired, hidden and off the layer, but still
    // alive.
    EXPECT_FALSE (first->isVisible());

    // A fourth show retires the third, and the oldest retired panel, the first, is deleted.
    show<CountedPanel> (1.0f, deleted);
    EXPECT_EQ (deleted, 1);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_TRUE (second && third);

    // Closing retires too.
    layer.close();
    EXPECT_EQ (deleted, 2);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_TRUE (third);
    EXPECT_EQ (layer.getNumChildComponents(), 0);
}

TEST_F (Layer, DestroyingTheLayerDeletesEveryPanel)
{
    {
        // After the three shows and close, the first is deleted and the second and third are kept.
        // The fourth becomes current without retiring anything.
        DialogLayer own (skin);
        own.show (std::make_unique<CountedPanel> (deleted), 1.0f);
        own.show (std::make_unique<CountedPanel> (deleted), 1.0f);
        own.show (std::make_unique<CountedPanel> (deleted), 1.0f);
        own.close();
        own.show (std::make_unique<CountedPanel> (deleted), 1.0f); // a show after close retires nothing
        EXPECT_EQ (deleted, 1);
    }
    EXPECT_EQ (deleted, 4); // the two retired and the current one
}

TEST_F (Layer, CloseHidesTheLayerAndCallsOnClose)
{
    layer.onClose = [this] { ++closes; };
    auto* dialog = show<PanelDialog> (1.0f, skin, problemSpec());
    layer.close();

    // Closing hides the layer and its panel and takes the panel off the layer.
    EXPECT_FALSE (layer.isVisible());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
    EXPECT_EQ (layer.currentPanel(), nullptr);
    EXPECT_EQ (closes, 1);

    layer.close(); // nothing left to close
    EXPECT_EQ (closes, 1);
}

// show retires the save dialog and close retires the replace dialog, so two panels are retired
// while the save dialog's onFinish is still running. Keeping two retired panels is what stops the
// save dialog from being deleted under its own callback.
TEST_F (Layer, ACallbackMayReplaceItsDialogByOneThatIsClosedAtOnce)
{
    // A save dialog whose callback shows a replace dialog, which is closed within the same callback
    // (two retirements): the save dialog must still be alive when the callback returns into it.
    auto* save = show<PanelDialog> (1.0f, skin, saveSpec ("Warm"));
    juce::Component::SafePointer<juce::Component> alive = save;
    bool ranToEnd = false;

    save->onFinish = [&] (Choice, const juce::String& text)
    {
        layer.show (std::make_unique<PanelDialog> (skin, deleteSpec()), 1.0f);
        layer.close();
        // Reading the dialog's spec after both retirements touches the save dialog itself, not
        // just the safe pointer.
        ranToEnd = alive != nullptr && text == "Warm" && save->getSpec().title == "Save preset";
    };

    save->getConfirmButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (ranToEnd);
    EXPECT_TRUE (alive);
    EXPECT_FALSE (layer.isVisible());
}

TEST_F (Layer, ShowBringsTheLayerToTheFront)
{
    juce::Component window, panel;
    window.setSize (378, 532);
    window.addChildComponent (layer);
    // Later children are in front in juce, so the layer starts behind the panel.
    window.addAndMakeVisible (panel); // added later, so above the layer at first

    show<PanelDialog> (1.0f, skin, problemSpec());
    EXPECT_EQ (window.getChildren().getLast(), &layer);
}

TEST_F (Layer, ClicksThatMissThePanelLandOnTheLayer)
{
    auto* dialog = show<PanelDialog> (0.7f, skin, saveSpec ("Warm"));

    // Inside the dialog's unscaled bounds, but outside the scaled dialog.
    EXPECT_EQ (layer.getComponentAt (10, 10), &layer);
    EXPECT_EQ (layer.getComponentAt (370, 520), &layer);
    // The SAVE button at (216, 122) in the dialog is at (228.2, 292.4) in the layer.
    EXPECT_EQ (layer.getComponentAt (250, 300), &dialog->getConfirmButton());
    // Inside the scaled dialog but on no child, so the dialog itself is hit.
    EXPECT_EQ (layer.getComponentAt (80, 210), dialog);
}

TEST_F (Layer, PaintsTheWashAndTheScaledPanel)
{
    // 320 x 140 at 0.7 is 224 x 98: x (378 - 224) / 2 = 77, y (532 - 98) / 2 = 217.
    show<PanelDialog> (0.7f, skin, problemSpec()); // 224 x 98 at (77, 217)
    const auto image = paintAt (1.0f, { 378, 532 }, [&] (juce::Graphics& g) { layer.paintEntireComponent (g, false); },
                                juce::Colours::white);

    // The wash covers the corners of the layer outside the panel.
    EXPECT_LE (channelDistance (image.getPixelAt (2, 2), kWashOverWhite), 1);
    EXPECT_LE (channelDistance (image.getPixelAt (375, 529), kWashOverWhite), 1);
    EXPECT_EQ (image.getPixelAt (85, 220), kDialogFace);
    EXPECT_EQ (image.getPixelAt (292, 310), kDialogFace);
    // Rows 214 and 317 lie 3 above the dialog's top at 217 and 2 below its bottom at 315, so they
    // show the wash, not the face.
    EXPECT_LE (channelDistance (image.getPixelAt (77 + 112, 214), kWashOverWhite), 1); // above it
    EXPECT_LE (channelDistance (image.getPixelAt (77 + 112, 317), kWashOverWhite), 1); // below it
    // The OK button, scaled: (216, 94, 84, 26) of the dialog.
    EXPECT_EQ (image.getPixelAt (240, 290), kButtonFace);
}

} // namespace
