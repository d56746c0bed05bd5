#pragma once

#include "ui/dialogs/LayerPanel.h"
#include "ui/dialogs/SkinButton.h"

#include <functional>

namespace KorvaneOD::ui
{

/** The about panel: the product's name and version and the maker's notices, with a close button.
    Escape closes it as well. */
class AboutPanel : public LayerPanel
{
public:
    explicit AboutPanel (Skin& skinToUse);

    /** Called by the close button and by escape. Set by the owner. */
    std::function<void()> onClose;

    juce::Point<float> designSize() const override;
    std::vector<BodyText> bodyTexts() const override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The panel's text: name, version, then the rights notice, the terms of use, the disclaimer
        and the support line, as paragraphs. */
    static juce::String aboutText();

    SkinButton& getCloseButton() noexcept { return closeButton; }

private:
    void close();

    Skin& skin;
    SkinButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

} // namespace KorvaneOD::ui
