#pragma once

#include "ui/skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KorvaneOD::ui
{

/** The strip across the top of the panel: the brand, the preset box with its chevrons around the
    loaded preset's name, SAVE, DELETE and the settings gear. It holds no preset logic: it shows
    what the editor gives it and forwards each click to a callback (an empty one does nothing).
    Message thread only. */
class TopBar : public juce::Component
{
public:
    /** A bar button: the framework's button behaviour, painted by the skin in its Part box. */
    class BarButton : public juce::Button
    {
    public:
        BarButton (const juce::String& name, Skin* skin, BarButtonKind kind);

        juce::Rectangle<float> box; // the Part box it paints, in the bar's coordinates

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        Skin* skin;
        BarButtonKind kind;
    };

    /** The bar's height in layout units. */
    static constexpr int kHeight = 43;

    explicit TopBar (Skin& skin);

    std::function<void()> onPrevious, onNext, onSave, onDelete, onSettings, onPresetMenu;

    /** Bounds (0, 0, layout width, 43) for the skin's layout, the buttons laid out, all repainted. */
    void relayout();

    /** Shows a preset name, with "*" in front when dirty; repaints only the preset box, and only
        when something changed. */
    void showPreset (const juce::String& name, bool dirty);

    const juce::String& getShownName() const noexcept { return shownName; }
    bool isShownDirty() const noexcept { return shownDirty; }
    bool isNameHovered() const noexcept { return nameHover; }

    /** The integer area of the preset box, the one showPreset and the name hover repaint. */
    juce::Rectangle<int> presetBoxArea() const;

    /** The brand form for a context's physical pixel scale (device pixels per layout unit). */
    static BrandForm brandFormFor (float physicalPixelScale);

    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    bool onName (juce::Point<int> p) const;
    int width() const;

    Skin& skin;

public:
    BarButton previousButton, nextButton, saveButton, deleteButton, settingsButton;

private:
    juce::String shownName;
    bool shownDirty = false;
    bool nameHover = false;

    JUCE_DECLARE_NON_COPYABLE (TopBar)
};

} // namespace KorvaneOD::ui
