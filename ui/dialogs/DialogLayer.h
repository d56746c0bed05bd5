#pragma once

#include "ui/dialogs/LayerPanel.h"
#include "ui/skin/Skin.h"

#include <functional>
#include <memory>

namespace KorvaneOD::ui
{

/** Covers the whole window, dims it and shows one panel centred at the window's scale. Clicks
    that miss the panel land here and do nothing, so nothing under the layer can be used.

    A panel that leaves (replaced by show, or closed) is retired, not deleted: the layer keeps the
    two most recently retired panels alive, so a panel's own callback may close the layer or show
    another panel, even one that is closed in turn, and still return into a live panel. */
class DialogLayer : public juce::Component
{
public:
    explicit DialogLayer (Skin& skinToUse);

    /** Called at the end of close(). */
    std::function<void()> onClose;

    /** Shows the panel at the given scale, replacing the current one; the layer owns it. */
    void show (std::unique_ptr<LayerPanel> panel, float scaleToUse);

    /** Hides the layer and its panel; nothing when no panel is shown. */
    void close();

    /** The panel shown, or null. */
    LayerPanel* currentPanel() const noexcept { return current.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void retire (std::unique_ptr<LayerPanel> panel);

    Skin& skin;
    std::unique_ptr<LayerPanel> current;
    std::unique_ptr<LayerPanel> retired;       // the most recently retired panel
    std::unique_ptr<LayerPanel> retiredBefore; // the one retired before it

public:
    /** The scale panels are shown at: the window's, set by the window when it is laid out. */
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogLayer)
};

} // namespace KorvaneOD::ui
