// The window in a process that finds no resources bundle (this program is built in a folder of
// its own, and its home has no data folders): it opens, says on the panel that the artwork is
// missing, and every control still drives its parameter.

#include "ControlHarness.h"

#include "editor/KorvaneODEditor.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "ui/controls/DragKnob.h"
#include "ui/controls/Footswitch.h"
#include "ui/controls/OversamplingSelector.h"
#include "ui/controls/TopBar.h"
#include "ui/panel/PanelView.h"
#include "ui/resources/UiResources.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace KorvaneOD;
using test::Mouse;

// Walks the tree depth-first, parents before their children, collecting each descendant of root,
// not root itself, that casts to Control; a match is still searched, so nested controls of the
// same type are found too.
template <typename Control>
std::vector<Control*> controlsOf (juce::Component& root)
{
    std::vector<Control*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* control = dynamic_cast<Control*> (child))
            found.push_back (control);
        const auto deeper = controlsOf<Control> (*child);
        found.insert (found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

class WindowWithoutArtwork : public ::testing::Test
{
protected:
    // A fatal assertion here stops the test body from running, so no editor is built in a process
    // that did find resources.
    void SetUp() override
    {
        ASSERT_EQ (ui::resourceDirectory(), juce::File()) << "this program must not find a resources bundle";
        ASSERT_EQ (ui::artStatus().kind, 1);

        // The fixture owns the editor, and the cast gives null if the processor makes some other
        // editor type, which the next assertion catches.
        editor.reset (dynamic_cast<KorvaneODEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // A desktop window with no style flags, then a bounded wait until its native peer exists,
        // so painting and modal menus have a real window.
        editor->addToDesktop (0);
        editor->setVisible (true);
        test::pumpUntil ([this] { return editor->getPeer() != nullptr; }, 1000);
    }

    // The editor goes first, then queued messages are dispatched so nothing it posted is left for
    // the next test.
    void TearDown() override { editor.reset(); test::dispatchPendingMessages(); }

    // getValue is the normalised value, so comparisons before and after an action need no ranges.
    float value (const char* id) { return processor.valueTreeState.getParameter (id)->getValue(); }

    KorvaneODProcessor processor;
    std::unique_ptr<KorvaneODEditor> editor;
};

TEST_F (WindowWithoutArtwork, OpensAndSaysTheArtworkIsMissing)
{
    EXPECT_EQ (editor->getWidth(), 540);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_EQ (ui::PanelView::artMessageFor (ui::artStatus()),
               "Korvane OD's artwork is not installed. Please reinstall Korvane OD.");

    // The message is painted where the pedal would be: the window's picture has text there.
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // Counts distinct colours over a 420 by 360 area of the pedal; more than 8 is taken as drawn
    // text rather than a plain fill.
    std::set<juce::uint32> colours;
    for (int y = 200; y < 560; ++y)
        for (int x = 60; x < 480; ++x)
            colours.insert (picture.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 8u) << "nothing but a plain fill where the message should be";

    const auto folder = juce::File (KORVANE_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("window-without-artwork.png"));
    // A file that cannot be opened skips the screenshot without failing the test.
    if (out.openedOk())
    {
        // FileOutputStream appends to an existing file, so rewinding and truncating makes a rerun
        // replace the old picture.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
}

TEST_F (WindowWithoutArtwork, EveryControlStillWorks)
{
    auto knobs = controlsOf<ui::DragKnob> (*editor);
    EXPECT_EQ (knobs.size(), 7u); // five pedal knobs and two trims
    for (auto* knob : knobs)
    {
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        const auto before = knob->getTitle() + " " + juce::String (knob->getBounds().toString());
        std::vector<float> values;
        // Every parameter is recorded before the drag, so the check below sees any parameter the
        // knob moved, not only its own.
        for (const auto* id : { ids::kVolume, ids::kTone, ids::kGain, ids::kFat, ids::kHot, ids::kInput, ids::kOutput })
            values.push_back (value (id));

        // A 60-pixel upward drag from the knob's centre.
        Mouse::press (*knob, centre);
        Mouse::drag (*knob, centre.translated (0, -60));
        Mouse::release (*knob, centre.translated (0, -60));

        int changed = 0, i = 0;
        for (const auto* id : { ids::kVolume, ids::kTone, ids::kGain, ids::kFat, ids::kHot, ids::kInput, ids::kOutput })
            changed += value (id) != values[(size_t) i++] ? 1 : 0;
        EXPECT_EQ (changed, 1) << before;
    }

    auto switches = controlsOf<ui::Footswitch> (*editor);
    ASSERT_EQ (switches.size(), 1u);
    const float bypass = value (ids::kBypass);
    Mouse::click (*switches.front(), switches.front()->getLocalBounds().getCentre().toFloat());
    EXPECT_NE (value (ids::kBypass), bypass);

    auto selectors = controlsOf<ui::OversamplingSelector> (*editor);
    ASSERT_EQ (selectors.size(), 1u);
    auto& selector = *selectors.front();
    const float oversampling = value (ids::kOversampling);
    // Clicks across the selector's width every 4 pixels at mid-height and stops at the first click
    // that changes the value; if none does, the expectation below fails.
    for (int x = 1; x < selector.getWidth() && value (ids::kOversampling) == oversampling; x += 4)
        Mouse::click (selector, { (float) x, selector.getHeight() / 2.0f });
    EXPECT_NE (value (ids::kOversampling), oversampling);

    // The gear opens its menu.
    auto bars = controlsOf<ui::TopBar> (*editor);
    ASSERT_EQ (bars.size(), 1u);
    // triggerClick posts the click asynchronously, so messages are pumped until a modal component
    // appears, for at most the given wait.
    bars.front()->settingsButton.triggerClick();
    test::pumpUntil ([this] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 1000);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
}

} // namespace
