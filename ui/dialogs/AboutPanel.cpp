/*
 * Builds the about dialog as a fixed 440 by 360 layer panel. The skin paints the frame and title,
 * one body area holds the name, version and notices, and the close button or the escape key calls
 * the owner's onClose. bodyTexts supplies the text and its area, which paint uses.
 */
#include "ui/dialogs/AboutPanel.h"

namespace KorvaneOD::ui
{

namespace
{
    constexpr float kWidth = 440.0f;
    constexpr float kHeight = 360.0f;
    // These positions are in the panel's own unscaled coordinates, and the dialog layer scales the
    // whole panel.
    const juce::Rectangle<float> kBodyArea { 20.0f, 42.0f, 400.0f, 264.0f };
    const juce::Rectangle<int> kCloseBox { 336, 314, 84, 26 };

    const char* const kTitle = "About Korvane OD";

    // The maker's notices, one paragraph each.
    const char* const kNotices[] = {
        "Copyright \xc2\xa9 2026 Harrowick Audio. All rights reserved.",

        "Korvane OD is licensed to you, not sold. You may install it on the computers you make "
        "music on and use it in any project, paid or unpaid. You may not sell, rent or pass on "
        "copies, or reverse-engineer it, except as the law allows.",

        "Korvane OD is provided \xe2\x80\x9c" "as is\xe2\x80\x9d, without warranty of any kind. As far as "
        "the law allows, Harrowick Audio is not liable for any loss or damage that comes from "
        "using it, including lost recordings or projects.",

        "Help and updates: harrowick.audio/support \xc2\xb7 support@harrowick.audio",
    };
} // namespace

AboutPanel::AboutPanel (Skin& skinToUse) : skin (skinToUse), closeButton ("CLOSE", skinToUse)
{
    // The panel takes focus so that escape reaches keyPressed.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { close(); };
}

juce::Point<float> AboutPanel::designSize() const
{
    return { kWidth, kHeight };
}

std::vector<LayerPanel::BodyText> AboutPanel::bodyTexts() const
{
    return { { aboutText(), kBodyArea } };
}

void AboutPanel::resized()
{
    closeButton.setBounds (kCloseBox);
}

void AboutPanel::paint (juce::Graphics& g)
{
    skin.paintDialog (g, getLocalBounds().toFloat(), kTitle, {}, 0.0f);

    for (const auto& body : bodyTexts())
        skin.paintBodyText (g, body.area, body.text, false);
}

bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    // Keys that isPlainKey does not match as escape return false, so the framework passes them on.
    if (! isPlainKey (key, juce::KeyPress::escapeKey))
        return false;

    close();
    return true;
}

void AboutPanel::close()
{
    // When onClose is unset, closing does nothing.
    if (onClose)
        onClose();
}

juce::String AboutPanel::aboutText()
{
    // JucePlugin_VersionString is the project's version, handed to the code by the build.
    juce::StringArray lines { "Korvane OD", juce::String ("Version ") + JucePlugin_VersionString };

    for (const auto* notice : kNotices)
    {
        // An empty line before each notice sets the notices apart as paragraphs once the lines are
        // joined with newlines.
        lines.add ({});
        // The notices are stored as UTF-8 bytes, so they are read as UTF-8.
        lines.add (juce::CharPointer_UTF8 (notice));
    }

    return lines.joinIntoString ("\n");
}

} // namespace KorvaneOD::ui
