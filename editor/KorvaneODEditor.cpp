/*
 * Creates the plug-in window and keeps its size and painting in step with the stored choices and
 * the screen. The constructor reads layout and sizeIndex from the shared settings file, wires the
 * top bar's buttons to the menu and preset handlers, and sizes the window. A size change leads to
 * resized, which fits the panel to the window and the screen density and passes the scale to the
 * dialog layer. paint draws the surround and the artwork beside the panel, and a timer refreshes
 * the preset bar.
 */
#include "editor/KorvaneODEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/PanelParams.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/panel/PanelView.h"
#include "ui/skin/NavySkin.h"
#include "ui/window/WindowSizes.h"

namespace sizes = KorvaneOD::ui::sizes;
using KorvaneOD::ui::layout::Kind;

namespace
{
    /** The window settings file, beside the presets file: ~/.config/Harrowick/KorvaneOD on Linux. */
    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Harrowick/KorvaneOD/KorvaneOD.settings");
    }

    /** The display the window's sizes follow: the one under a window that is on the desktop itself,
        else the main one; null with no display. */
    const juce::Displays::Display* displayFor (const juce::Component& window)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto r = window.getScreenBounds();
        // A window that is not on the desktop itself, or that has no area, follows the main
        // display.
        if (! r.isEmpty() && window.isOnDesktop())
            return displays.getDisplayForRect (r);
        return displays.getPrimaryDisplay();
    }
} // namespace

KorvaneODEditor::KorvaneODEditor (KorvaneODProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      skin (std::make_unique<KorvaneOD::ui::NavySkin>())
{
    setOpaque (true);

    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    settings = std::make_unique<KorvaneOD::WindowSettings> (file);

    // The skin already exists from the initialiser list, and both the panel and the dialog layer
    // draw through it.
    panel = std::make_unique<KorvaneOD::ui::PanelView> (*skin, processorRef.valueTreeState, KorvaneOD::ui::kPanelParams);
    addAndMakeVisible (*panel);

    auto& bar = panel->topBar;
    bar.onSettings = [this] { showGearMenu(); };
    bar.onPrevious = [this] { stepPreset (-1); };
    bar.onNext = [this] { stepPreset (+1); };
    bar.onPresetMenu = [this] { showPresetMenu(); };
    bar.onSave = [this] { openSaveDialog(); };
    bar.onDelete = [this] { openDeleteDialog(); };

    dialogLayer = std::make_unique<KorvaneOD::ui::DialogLayer> (*skin);
    // The layer is added hidden and after the panel, so when it is shown it lies above the panel.
    addChildComponent (*dialogLayer);

    // The host cannot resize the window; its size changes only through the gear menu.
    setResizable (false, false);

    layout = (int) sizes::layoutFromSetting (settings->getInt ("layout", 0));
    sizeIndex = sizes::sizeIndexFromSetting (settings->getInt ("sizeIndex", 1));

    applyWindowSize();
    refreshPresetBar();
    startTimer (sizes::kRefreshMs);
}

KorvaneODEditor::~KorvaneODEditor()
{
    // The timer stops first, so no refresh runs while the window is torn down.
    stopTimer();
    dismissOwnMenus();
}

void KorvaneODEditor::writeSetting (const char* key, int value)
{
    settings->setInt (key, value);
}

juce::Point<int> KorvaneODEditor::usableArea() const
{
    const auto* display = displayFor (*this);
    if (display == nullptr)
        return {};
    const auto area = sizes::usableAreaOf (display->userArea);
    return { area.getWidth(), area.getHeight() };
}

void KorvaneODEditor::applyWindowSize()
{
    const auto usable = usableArea();
    const auto size = sizes::windowSize ((Kind) layout, sizeIndex, usable.x, usable.y);
    setBounds (getX(), getY(), size.x, size.y);
}

void KorvaneODEditor::dismissOwnMenus()
{
    const auto children = getChildren();
    for (auto* child : children)
    {
        if (child->isCurrentlyModal (false))
        {
            // Open menus draw with menuLookAndFeel, a member destroyed with the editor, so they
            // are detached from it first.
            child->setLookAndFeel (nullptr);
            // Result 0 is passed, and the gear menu ignores 0.
            child->exitModalState (0);
            child->setVisible (false);
        }
    }
}

void KorvaneODEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // An empty window hides the panel and clears panelBounds, so paint draws only the surround.
    if (w <= 0 || h <= 0)
    {
        panelBounds = {};
        panel->setVisible (false);
        dialogLayer->setBounds (0, 0, w, h);
        repaint();
        return;
    }

    panel->setVisible (true);

    double density = sizes::kHostedDensity;
    if (isOnDesktop())
    {
        const auto r = getScreenBounds();
        if (! r.isEmpty())
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (r))
                density = (double) (float) display->scale;
    }

    const auto fit = sizes::fitPanel (w, h, density);
    // The panel is relaid only when fitPanel picks the other layout, so a plain resize leaves its
    // children as they are.
    if (skin->getLayout() != fit.kind)
        panel->setLayout (fit.kind);

    scale = fit.scale;
    panelBounds = fit.bounds;
    panel->setTransform (fit.transform);

    // setBounds calls the layer's resized only when its size changes, but the scale can change on
    // its own, so the layer is laid out again here.
    dialogLayer->setBounds (0, 0, w, h);
    dialogLayer->scale = scale;
    dialogLayer->resized();

    repaint();
}

void KorvaneODEditor::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    skin->paintSurround (g, area, panelBounds, scale);

    // When the panel fills the window exactly there is no surround to show the artwork in, and an
    // empty panel gives nothing to place it against.
    if (panelBounds == area.toFloat() || panelBounds.getWidth() <= 0.0f || panelBounds.getHeight() <= 0.0f)
        return;

    // The artwork reaches beyond the panel's edges: draw it unclipped so it shows in the surround;
    // the panel paints over it where it lies.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (panel->getTransform());
    skin->draw (g, KorvaneOD::ui::art::Asset::still, 0);
    skin->draw (g, panel->pedalState.on ? KorvaneOD::ui::art::Asset::ledLit : KorvaneOD::ui::art::Asset::ledOff, 0);
}

void KorvaneODEditor::timerCallback()
{
    refreshPresetBar();
}
