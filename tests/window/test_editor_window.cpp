// The plug-in window in a real X server (Xvfb, 1920 x 1200, so every standard size fits): its size
// from the settings file, how it holds the panel at any size, what it stores, the gear menu, the
// about panel, closing it with a menu open, and pictures of it in both layouts at every size.

#include "CaseNames.h"
#include "MessagePump.h"
#include "MissingTool.h"
#include "NavyShare.h"
#include "WindowWaits.h"
#include "tests/support/Screenshots.h"

#include "editor/KorvaneODEditor.h"
#include "editor/WindowSettings.h"
#include "plugin/PluginProcessor.h"
#include "ui/dialogs/AboutPanel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/panel/PanelView.h"
#include "ui/resources/UiResources.h"
#include "ui/skin/NavySkin.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

#include <cstring>

#include <optional>
#include <tuple>

#include <sys/stat.h>

/** The window's private state, for these tests. */
struct KorvaneODEditorProbe
{
    static float scale (const KorvaneODEditor& e) { return e.scale; }
    static juce::Rectangle<float> panelBounds (const KorvaneODEditor& e) { return e.panelBounds; }
    static KorvaneOD::ui::PanelView& panel (KorvaneODEditor& e) { return *e.panel; }
    static KorvaneOD::ui::DialogLayer& dialogLayer (KorvaneODEditor& e) { return *e.dialogLayer; }
    static KorvaneOD::ui::NavySkin& skin (KorvaneODEditor& e) { return *e.skin; }
    static int sizeIndex (const KorvaneODEditor& e) { return e.sizeIndex; }
    static int layout (const KorvaneODEditor& e) { return e.layout; }
    static juce::PopupMenu gearMenu (const KorvaneODEditor& e) { return e.buildGearMenu(); }
    static void choose (KorvaneODEditor& e, int id) { e.gearMenuChosen (id); }
    static void showGearMenu (KorvaneODEditor& e) { e.showGearMenu(); }
};

namespace
{
using Probe = KorvaneODEditorProbe;
using KorvaneOD::ui::layout::Kind;

constexpr int kSmall = 100, kMedium = 101, kLarge = 102, kTall = 200, kWide = 201, kAbout = 310;

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Harrowick/KorvaneOD/KorvaneOD.settings");
}

/** Writes a settings file as another window (or a hand) would have: the given keys and texts. */
void writeSettings (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [key, text] : values)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", text);
    }
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (settingsFile()));
}

/** The stored value of a key, or nothing. */
std::optional<juce::String> stored (const char* key)
{
    auto xml = juce::parseXML (settingsFile());
    if (xml == nullptr)
        return std::nullopt;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return std::nullopt;
}

/** A file's inode and modification time to the nanosecond (JUCE's own time has whole seconds
    on Linux); nothing when there is no such file. */
std::optional<std::tuple<ino_t, time_t, long>> stampOf (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return std::tuple { info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
}

/** The window's open popup menus: its children that are modal. */
std::vector<juce::Component*> openMenus (juce::Component& window)
{
    std::vector<juce::Component*> menus;
    for (auto* child : window.getChildren())
        if (child->isCurrentlyModal (false))
            menus.push_back (child);
    return menus;
}

/** The ticked items' texts of a menu and of its submenus, "Size/Medium" for a submenu's item. */
juce::StringArray tickedItems (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isTicked)
            ticked.add (prefix + item.text);
        if (item.subMenu != nullptr)
            ticked.addArray (tickedItems (*item.subMenu, item.text + "/"));
    }
    return ticked;
}

class EditorWindow : public ::testing::Test
{
protected:
    // Every window of the process shares the one settings file: start each test without one.
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override
    {
        editor.reset();
        KorvaneOD::test::dispatchPendingMessages();
    }

    KorvaneODEditor& open()
    {
        editor = std::make_unique<KorvaneODEditor> (processor);
        return *editor;
    }

    /** Puts the window on the screen, as a host's view would hold it, with the keyboard focus. */
    void showOnScreen()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        // A menu closes itself when no window of the process has the focus, as when the user
        // switches to another program; a window manager would give it to the new window.
        editor->setWantsKeyboardFocus (true);
        editor->grabKeyboardFocus();
        ASSERT_TRUE (KorvaneOD::test::windowHasTheFocus (*editor->getPeer())) << "the window did not get the focus";
    }

    KorvaneODProcessor processor;
    std::unique_ptr<KorvaneODEditor> editor;
};

//==============================================================================
TEST_F (EditorWindow, WithoutSettingsOpensTallAndMediumWithThePanelUnscaled)
{
    ASSERT_FALSE (settingsFile().exists());
    auto& e = open();

    EXPECT_EQ (e.getWidth(), 540);
    EXPECT_EQ (e.getHeight(), 760);
    EXPECT_EQ (Probe::scale (e), 1.0f);
    EXPECT_EQ (Probe::panelBounds (e), juce::Rectangle<float> (0, 0, 540, 760));
    EXPECT_TRUE (Probe::panel (e).getTransform().isIdentity());
    EXPECT_EQ (Probe::panel (e).getBounds(), juce::Rectangle<int> (0, 0, 540, 760));
    EXPECT_EQ (Probe::skin (e).getLayout(), Kind::tall);
    EXPECT_TRUE (e.isOpaque());
    EXPECT_FALSE (e.isResizable());

    // Opening the window creates the settings folder but stores nothing.
    EXPECT_TRUE (settingsFile().getParentDirectory().isDirectory());
    EXPECT_FALSE (stored ("layout").has_value());
    EXPECT_FALSE (stored ("sizeIndex").has_value());
}

struct StoredCase
{
    std::string what;
    std::vector<std::pair<const char*, const char*>> values;
    int width, height;
};

class StoredSettings : public EditorWindow, public ::testing::WithParamInterface<StoredCase> {};

TEST_P (StoredSettings, ChooseTheWindowSize)
{
    const auto& c = GetParam();
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [key, text] : c.values)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", text);
    }
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    if (c.values.empty())
        ASSERT_TRUE (settingsFile().replaceWithText ("this is not a properties file"));
    else
        ASSERT_TRUE (root.writeTo (settingsFile()));

    auto& e = open();
    EXPECT_EQ (e.getWidth(), c.width);
    EXPECT_EQ (e.getHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P (
    Files, StoredSettings,
    ::testing::Values (StoredCase { "layout 1 is wide", { { "layout", "1" } }, 900, 560 },
                       StoredCase { "layout 2 is tall", { { "layout", "2" } }, 540, 760 },
                       StoredCase { "sizeIndex 7 is large", { { "sizeIndex", "7" } }, 648, 912 },
                       StoredCase { "sizeIndex minus 3 is small", { { "sizeIndex", "-3" } }, 378, 532 },
                       StoredCase { "wide and small together", { { "layout", "1" }, { "sizeIndex", "0" } }, 630, 392 },
                       StoredCase { "a size that is not a number reads as 0", { { "sizeIndex", "big" } }, 378, 532 },
                       StoredCase { "a file that is not a properties file gives the defaults", {}, 540, 760 }),
    KorvaneOD::test::NamedByWhat {});

/** Settings files that froze or crashed the framework's own XML parser (and so the window as it
    opened), or that our reader does not read, open with the defaults; the first choice then keeps
    the file aside as it was (it used to be overwritten with that choice alone) and writes a good
    one. */
TEST_F (EditorWindow, HostileSettingsFilesOpenWithTheDefaults)
{
    // Each with whether our reader refuses it, so that it must be kept aside.
    const std::pair<std::string, bool> files[] = {
        { "<PROPERTIES><?x?>t</PROPERTIES>", false },
        { "<PROPERTIES>" + std::string (30000 * 3, '\0') + "</PROPERTIES>", true },
        { [] { std::string s = "<PROPERTIES>"; for (int i = 0; i < 30000; ++i) s += "\xe0\x80\xbc" "VALUE"; return s; }(), true },
        { "<PROPERTIES><VALUE name=\"layout\" val=\"1\"/>", true },
        { "<PROPERTIES/><!--" + std::string (KorvaneOD::kMaxWindowSettingsBytes, 'x') + "-->", true } };
    const auto folder = settingsFile().getParentDirectory();
    const auto keptAside = [&] { return folder.findChildFiles (juce::File::findFiles, false, "KorvaneOD.unreadable-*.settings"); };

    for (const auto& [bytes, refused] : files)
    {
        SCOPED_TRACE (bytes.substr (0, 40));
        ASSERT_TRUE (folder.createDirectory());
        for (const auto& f : keptAside())
            f.deleteFile();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));

        auto& e = open();
        EXPECT_EQ (e.getWidth(), 540);
        EXPECT_EQ (e.getHeight(), 760);

        Probe::choose (e, kLarge);
        EXPECT_EQ (stored ("sizeIndex"), juce::String ("2"));
        editor.reset();

        const auto aside = keptAside();
        ASSERT_EQ (aside.size(), refused ? 1 : 0) << "an unreadable file must be kept aside, and only such a file";
        if (! refused)
            continue;
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.getFirst().loadFileAsData (kept));
        EXPECT_TRUE (kept.getSize() == bytes.size() && std::memcmp (kept.getData(), bytes.data(), bytes.size()) == 0)
            << "the file kept aside is not the file as it was";
    }
}

//==============================================================================
struct ResizeCase
{
    std::string what;
    int width, height;
    Kind kind;
    float scale;
    juce::Rectangle<float> panelBounds;
};

class WindowResized : public EditorWindow, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P (WindowResized, FitsThePanelAndTheDialogLayer)
{
    const auto& c = GetParam();
    auto& e = open();
    e.setSize (c.width, c.height);

    EXPECT_EQ (Probe::skin (e).getLayout(), c.kind);
    EXPECT_FLOAT_EQ (Probe::scale (e), c.scale);
    EXPECT_EQ (Probe::panelBounds (e), c.panelBounds);

    // The panel keeps its design size; its transform maps it onto panelBounds.
    const auto design = KorvaneOD::ui::layout::designSize (c.kind);
    auto& panel = Probe::panel (e);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, (int) design.x, (int) design.y));
    const auto mapped = juce::Rectangle<float> (0, 0, design.x, design.y).transformedBy (panel.getTransform());
    EXPECT_NEAR (mapped.getX(), c.panelBounds.getX(), 1e-3);
    EXPECT_NEAR (mapped.getWidth(), c.panelBounds.getWidth(), 1e-3);
    EXPECT_NEAR (mapped.getHeight(), c.panelBounds.getHeight(), 1e-3);
    EXPECT_EQ (mapped.getY(), 0.0f);

    auto& layer = Probe::dialogLayer (e);
    EXPECT_EQ (layer.getBounds(), e.getLocalBounds());
    EXPECT_EQ (layer.scale, Probe::scale (e));
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, WindowResized,
    ::testing::Values (
        ResizeCase { "450 by 633 stretches to fill", 450, 633, Kind::tall, 0.8328947f, { 0, 0, 450, 633 } },
        ResizeCase { "700 by 760 centres the tall panel", 700, 760, Kind::tall, 1.0f, { 80, 0, 540, 760 } },
        ResizeCase { "1000 by 930 turns wide with the surround below", 1000, 930, Kind::wide, 1.1111112f,
                     { 0, 0, 1000, 622 } },
        ResizeCase { "exactly the threshold turns wide", 3785, 3542, Kind::wide, 1.6064258f, { 1170, 0, 1445, 899 } },
        ResizeCase { "just under the threshold stays tall", 3784, 3542, Kind::tall, 1.2f, { 1568, 0, 648, 912 } }),
    KorvaneOD::test::NamedByWhat {});

TEST_F (EditorWindow, AnEmptyWindowHidesThePanel)
{
    auto& e = open();
    e.setSize (0, 300);
    EXPECT_FALSE (Probe::panel (e).isVisible());
    EXPECT_TRUE (Probe::panelBounds (e).isEmpty());
    EXPECT_EQ (Probe::dialogLayer (e).getBounds(), juce::Rectangle<int> (0, 0, 0, 300));

    e.setSize (540, 760);
    EXPECT_TRUE (Probe::panel (e).isVisible());
}

//==============================================================================
/** The pixels of the window's own painting (without its children) that differ from the surround
    alone. */
int artworkPixels (KorvaneODEditor& e)
{
    const auto area = e.getLocalBounds();
    juce::Image own (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Image plain (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (own);
        e.paint (g);
    }
    {
        juce::Graphics g (plain);
        Probe::skin (e).paintSurround (g, area, Probe::panelBounds (e), Probe::scale (e));
    }
    int differing = 0;
    for (int y = 0; y < area.getHeight(); y += 2)
        for (int x = 0; x < area.getWidth(); x += 2)
            differing += own.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

TEST_F (EditorWindow, PaintsThePedalUnderThePanelOnlyWhenTheSurroundShows)
{
    if (KorvaneOD::ui::artStatus().kind != 0)
        KORVANE_SKIP_FOR_MISSING_TOOL ("the artwork is not installed for this test program");

    auto& e = open();
    EXPECT_EQ (artworkPixels (e), 0) << "a panel filling the window leaves nothing to draw beneath it";

    e.setSize (700, 760);
    EXPECT_GT (artworkPixels (e), 0) << "the pedal and lamp are not drawn beneath a centred panel";
}

//==============================================================================
TEST_F (EditorWindow, AWriteKeepsTheKeyAnotherWindowStored)
{
    auto& e = open();
    writeSettings ({ { "layout", "1" } }); // another window, after this one read the file

    Probe::choose (e, kLarge);
    EXPECT_EQ (stored ("sizeIndex"), juce::String ("2"));
    EXPECT_EQ (stored ("layout"), juce::String ("1"));
    // This window keeps working from its own copy of the layout.
    EXPECT_EQ (e.getWidth(), 648);
    EXPECT_EQ (e.getHeight(), 912);
}

TEST_F (EditorWindow, GearMenuTicksTheStoredChoices)
{
    auto& e = open();
    EXPECT_EQ (tickedItems (Probe::gearMenu (e)), juce::StringArray ("Size/Medium", "Layout/Tall"));

    juce::StringArray items;
    const auto menu = Probe::gearMenu (e);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items, juce::StringArray ("0 Size", "100 Small", "101 Medium", "102 Large", "0 Layout", "200 Tall",
                                         "201 Wide", "310 About"));

    Probe::choose (e, kSmall);
    Probe::choose (e, kWide);
    EXPECT_EQ (tickedItems (Probe::gearMenu (e)), juce::StringArray ("Size/Small", "Layout/Wide"));
}

TEST_F (EditorWindow, LargeThenWide)
{
    auto& e = open();

    Probe::choose (e, kLarge);
    EXPECT_EQ (e.getWidth(), 648);
    EXPECT_EQ (e.getHeight(), 912);
    EXPECT_EQ (stored ("sizeIndex"), juce::String ("2"));
    EXPECT_FALSE (stored ("layout").has_value());

    Probe::choose (e, kWide);
    EXPECT_EQ (e.getWidth(), 1080);
    EXPECT_EQ (e.getHeight(), 672);
    EXPECT_EQ (Probe::skin (e).getLayout(), Kind::wide);
    EXPECT_EQ (stored ("layout"), juce::String ("1"));
    EXPECT_EQ (stored ("sizeIndex"), juce::String ("2"));

    // A new window of any instance opens the same way.
    editor.reset();
    auto& next = open();
    EXPECT_EQ (next.getWidth(), 1080);
    EXPECT_EQ (next.getHeight(), 672);
}

TEST_F (EditorWindow, TheChosenSizeAgainWritesNothingNew)
{
    auto& e = open();
    Probe::choose (e, kMedium);
    EXPECT_EQ (stored ("sizeIndex"), juce::String ("1"));
    const auto written = stampOf (settingsFile());
    ASSERT_TRUE (written.has_value());

    // The file system keeps times to the nanosecond: a rewrite after the pause shows in the time,
    // and one through a new file (as the settings file is saved) in the inode as well.
    juce::Thread::sleep (20);
    Probe::choose (e, kMedium);
    EXPECT_EQ (stampOf (settingsFile()), written);
    EXPECT_EQ (e.getWidth(), 540);
}

TEST_F (EditorWindow, DismissingTheGearMenuChangesNothing)
{
    auto& e = open();
    showOnScreen();

    Probe::showGearMenu (e);
    auto menus = openMenus (e);
    ASSERT_EQ (menus.size(), 1u);
    const juce::Component::SafePointer<juce::Component> menu (menus.front());

    // Small highlighted in the Size submenu (the newest of the window's children): Escape must not
    // take it as the answer.
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    auto* sizes = e.getChildren().getLast();
    ASSERT_NE (sizes, menu) << "the Size submenu did not open";
    EXPECT_TRUE (sizes->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (KorvaneOD::test::menuAnswered (menu)) << "the dismissed menu never answered";

    EXPECT_TRUE (openMenus (e).empty());
    EXPECT_EQ (e.getWidth(), 540);
    EXPECT_EQ (e.getHeight(), 760);
    EXPECT_EQ (Probe::sizeIndex (e), 1);
    EXPECT_EQ (Probe::layout (e), 0);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (Probe::dialogLayer (e).currentPanel(), nullptr);
}

TEST_F (EditorWindow, TheGearMenuIsTheWindowsChildBelowTheGear)
{
    auto& e = open();
    showOnScreen();

    Probe::showGearMenu (e);
    const auto menus = openMenus (e);
    ASSERT_EQ (menus.size(), 1u);
    const auto& gear = Probe::panel (e).topBar.settingsButton;
    const auto gearArea = e.getLocalArea (&gear, gear.getLocalBounds());
    EXPECT_GE (menus.front()->getY(), gearArea.getY());
    EXPECT_TRUE (menus.front()->isVisible());

    const juce::Component::SafePointer<juce::Component> menu (menus.front());
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (KorvaneOD::test::menuAnswered (menu));
}

TEST_F (EditorWindow, AboutIsCentredAtTheWindowsScale)
{
    auto& e = open();
    Probe::choose (e, kSmall); // 378 x 532 at 0.7
    ASSERT_FLOAT_EQ (Probe::scale (e), 0.7f);

    Probe::choose (e, kAbout);
    auto& layer = Probe::dialogLayer (e);
    auto* about = dynamic_cast<KorvaneOD::ui::AboutPanel*> (layer.currentPanel());
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (layer.isVisible());

    const auto size = about->designSize();
    const auto shown = about->getBoundsInParent().toFloat();
    EXPECT_NEAR (shown.getWidth(), size.x * 0.7f, 0.01f);
    EXPECT_NEAR (shown.getHeight(), size.y * 0.7f, 0.01f);
    EXPECT_NEAR (shown.getCentreX(), 378.0f / 2.0f, 1.0f);
    EXPECT_NEAR (shown.getCentreY(), 532.0f / 2.0f, 1.0f);

    ASSERT_TRUE (about->onClose != nullptr);
    about->onClose();
    EXPECT_EQ (layer.currentPanel(), nullptr);
    EXPECT_FALSE (layer.isVisible());
}

//==============================================================================
TEST_F (EditorWindow, ClosingWithTheGearMenuOpenRunsNoneOfItsActions)
{
    open();
    showOnScreen();
    Probe::showGearMenu (*editor);
    const auto menus = openMenus (*editor);
    ASSERT_EQ (menus.size(), 1u);
    const juce::Component::SafePointer<juce::Component> menu (menus.front());

    editor.reset();
    ASSERT_TRUE (KorvaneOD::test::menuAnswered (menu)) << "the menu outlived its window";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorWindow, ASizeChosenJustBeforeTheWindowClosesIsNotApplied)
{
    auto& e = open();
    showOnScreen();
    Probe::showGearMenu (e);
    const auto menus = openMenus (e);
    ASSERT_EQ (menus.size(), 1u);
    const juce::Component::SafePointer<juce::Component> menu (menus.front());

    // Size, then Small in its submenu, the newest of the window's children; its answer arrives
    // asynchronously, after the window has gone.
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    auto* sizes = e.getChildren().getLast();
    ASSERT_NE (sizes, menu) << "the Size submenu did not open";
    EXPECT_TRUE (sizes->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    editor.reset();
    ASSERT_TRUE (KorvaneOD::test::menuAnswered (menu)) << "the chosen menu never answered";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (settingsFile().exists()) << "the chosen size was stored after the window closed";
}

TEST_F (EditorWindow, ProcessorOpensThisWindow)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<KorvaneODEditor*> (created.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), created.get());
}

//==============================================================================
/** Pictures of the window a person can look at: build/screenshots/window-<layout>-<size>.png. */
TEST_F (EditorWindow, PicturesInBothLayoutsAtEverySize)
{
    // Each is the layout's own size times the size's factor (the screen holds them all), and
    // shows the pedal: about a fifth of it in the pedal's navy in either layout.
    auto& e = open();
    for (const auto& [layoutId, layoutName, width, height] : { std::tuple { kTall, "tall", 540, 760 }, std::tuple { kWide, "wide", 900, 560 } })
    {
        for (const auto& [sizeId, sizeName, factor] : { std::tuple { kSmall, "small", 0.7 }, std::tuple { kMedium, "medium", 1.0 },
                                                         std::tuple { kLarge, "large", 1.2 } })
        {
            Probe::choose (e, layoutId);
            Probe::choose (e, sizeId);
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            const auto name = juce::String ("window-") + layoutName + "-" + sizeName + ".png";
            EXPECT_TRUE (KorvaneOD::test::writeScreenshot (image, name));
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (juce::roundToInt (width * factor), juce::roundToInt (height * factor))) << name;
            EXPECT_GE (KorvaneOD::test::navyShare (image), 0.15) << name;
        }
    }
}

} // namespace
