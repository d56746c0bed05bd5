// Every step a user takes in the plug-in window with a presets file at its limit
// (presetsFile::kMaxFileSize), each of which holds the host's message thread while it runs:
//   - making an instance (the processor's constructor reads the file);
//   - stepping to the next preset (the preset bar's chevron);
//   - opening the preset menu: building it, showing it with one paint, and closing it;
//   - saving under a new name, saving over an existing preset (replace), deleting the loaded preset,
//     each through its dialog as the window runs it, ending with the bar's refresh;
//   - the window's 250 ms refresh of the preset bar.
// Each on the worst presets files (tests/support/WorstCases.h): the most presets a file holds, all
// of one name; the most presets of distinct names; presets with every parameter stored; and one
// preset of as many values as fit. Each of them twice: as a hand would make it, without white
// space, at 16 MiB exactly (the plug-in's writer would make it larger than the limit, so saving,
// replacing and deleting are refused once the document is made, and the list put back); and as
// the plug-in writes it, with room for one more preset (they succeed). Before each timed step the file is put
// back as it was and the instance has read it, as it has when a user acts. Milliseconds; none may
// come near a second. The menu needs a display: run under scripts/with-xvfb.sh.

#include "TemporaryHome.h"
#include "WorstCases.h"

#include "editor/KorvaneODEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetsFile.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

/** The window's private steps, for these benchmarks. */
struct KorvaneODEditorProbe
{
    static void step (KorvaneODEditor& e, int delta)      { e.stepPreset (delta); }
    static void showPresetMenu (KorvaneODEditor& e)       { e.showPresetMenu(); }
    static void refresh (KorvaneODEditor& e)              { e.refreshPresetBar(); }
    static void openSaveDialog (KorvaneODEditor& e)       { e.openSaveDialog(); }
    static void openDeleteDialog (KorvaneODEditor& e)     { e.openDeleteDialog(); }

    static KorvaneOD::ui::PanelDialog* dialog (KorvaneODEditor& e)
    {
        return dynamic_cast<KorvaneOD::ui::PanelDialog*> (e.dialogLayer->currentPanel());
    }
};

namespace
{

namespace worst = KorvaneOD::test::worst;
using worst::Kind;
using Probe = KorvaneODEditorProbe;

constexpr auto kMaxBytes = (std::size_t) KorvaneOD::presetsFile::kMaxFileSize;

/** The worst case of this kind at the presets file's limit, as a hand would make it (no white
    space: written again by the plug-in it would be too large, and every write is refused), or
    as the plug-in writes it, with the most presets that leave room for one more. */
std::string makeFullFile (Kind kind, bool asWritten)
{
    const worst::Frame frame { "<Presets>", "</Presets>" };
    auto bytes = worst::document (kind, frame, kMaxBytes);

    for (auto size = kMaxBytes; asWritten;)
    {
        const auto written = KorvaneOD::presetsFile::document (*KorvaneOD::presetsFile::parse (bytes.data(), bytes.size()));

        if (written.getSize() <= kMaxBytes - 4096)
            return written.toString().toStdString();

        size = size * (kMaxBytes - 8192) / written.getSize();
        bytes = worst::document (kind, frame, size);
    }

    return bytes;
}

/** The same, made once for all the benchmarks and repetitions. */
const std::string& fullFile (Kind kind, bool asWritten)
{
    static std::map<std::pair<Kind, bool>, std::string> made;
    auto& bytes = made[{ kind, asWritten }];

    if (bytes.empty())
        bytes = makeFullFile (kind, asWritten);

    return bytes;
}

/** A presets file at its limit (range 0: its Kind, range 1: 1 as the plug-in writes it), written
    into a home of its own, and an instance with its window that has read it. */
struct FullPresetsFile
{
    explicit FullPresetsFile (const benchmark::State& state)
        : bytes (fullFile ((Kind) state.range (0), state.range (1) != 0))
    {
        putBack();
    }

    /** The file as it was, read by the instance. */
    void putBack()
    {
        const auto file = KorvaneOD::presetsFile::location();
        file.replaceWithData (bytes.data(), bytes.size());

        if (processor != nullptr)
            processor->presetManager.syncFromDisk();
    }

    void open()
    {
        processor = std::make_unique<KorvaneODProcessor>();
        editor = std::make_unique<KorvaneODEditor> (*processor);
    }

    /** Loads the user preset of this position in the file. */
    void load (std::size_t userIndex)
    {
        auto& presets = processor->presetManager;
        const auto& preset = presets.presets[(std::size_t) presets.factoryCount + userIndex];
        presets.loadMenuEntry ({ preset.name, false, false });
    }

    std::size_t userPresets() const
    {
        return processor->presetManager.presets.size() - (std::size_t) processor->presetManager.factoryCount;
    }

    /** Confirms the dialog on screen, with this text in its field when it has one. */
    void confirm (const juce::String& text = {})
    {
        if (auto* dialog = Probe::dialog (*editor))
        {
            if (text.isNotEmpty())
                dialog->getTextField().setText (text);

            dialog->getConfirmButton().onClick();
        }
    }

    KorvaneOD::test::TemporaryHome home;
    const std::string& bytes;
    std::unique_ptr<KorvaneODProcessor> processor;
    std::unique_ptr<KorvaneODEditor> editor;
};

void label (benchmark::State& state, FullPresetsFile& file)
{
    state.SetLabel (std::string (worst::nameOf ((Kind) state.range (0))) + (state.range (1) != 0 ? " as written, " : ", ")
                    + std::to_string (file.processor != nullptr ? file.userPresets() : 0) + " presets, "
                    + std::to_string (file.bytes.size()) + " bytes");
}

//==============================================================================
void BM_MakeInstance (benchmark::State& state)
{
    FullPresetsFile file (state);

    for (auto _ : state)
    {
        auto processor = std::make_unique<KorvaneODProcessor>();
        benchmark::DoNotOptimize (processor->presetManager.presets.data());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }

    file.open();
    label (state, file);
}

void BM_StepToNextPreset (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();
    file.load (file.userPresets() / 2);

    for (auto _ : state)
        Probe::step (*file.editor, 1);

    label (state, file);
}

void BM_OpenPresetMenu (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();
    file.load (0);

    for (auto _ : state)
    {
        const auto childrenBefore = file.editor->getNumChildComponents();
        Probe::showPresetMenu (*file.editor);

        // The menu's window is the editor's newest child: its first paint, then its closing.
        for (auto i = childrenBefore; i < file.editor->getNumChildComponents(); ++i)
        {
            auto* menuWindow = file.editor->getChildComponent (i);
            benchmark::DoNotOptimize (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()));
        }

        juce::PopupMenu::dismissAllActiveMenus();
    }

    label (state, file);
}

void BM_SaveNewPreset (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();
    file.load (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        file.putBack();
        state.ResumeTiming();

        Probe::openSaveDialog (*file.editor);
        file.confirm ("A new one");
    }

    label (state, file);
}

void BM_ReplacePreset (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();
    file.load (0);
    const auto other = file.processor->presetManager.presets.back().name;

    for (auto _ : state)
    {
        state.PauseTiming();
        file.putBack();
        state.ResumeTiming();

        Probe::openSaveDialog (*file.editor);
        file.confirm (other);

        // Replacing another preset asks first (over the loaded one it does not).
        if (auto* asked = Probe::dialog (*file.editor); asked != nullptr && ! asked->hasTextField())
            file.confirm();
    }

    label (state, file);
}

void BM_DeletePreset (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();

    for (auto _ : state)
    {
        state.PauseTiming();
        file.putBack();
        file.load (file.userPresets() / 2);
        state.ResumeTiming();

        Probe::openDeleteDialog (*file.editor);
        file.confirm();
    }

    label (state, file);
}

void BM_RefreshPresetBar (benchmark::State& state)
{
    FullPresetsFile file (state);
    file.open();
    file.load (file.userPresets() - 1);

    for (auto _ : state)
        Probe::refresh (*file.editor);

    label (state, file);
}

void presetsFiles (benchmark::internal::Benchmark* b)
{
    std::vector<Kind> kinds { Kind::manyPresets };
    kinds.insert (kinds.end(), std::begin (worst::kPresetsFileKinds), std::end (worst::kPresetsFileKinds));

    for (const auto kind : kinds)
        for (const auto asWritten : { 0, 1 })
            b->Args ({ (int64_t) kind, asWritten });

    b->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (0.5);
}

BENCHMARK (BM_MakeInstance)->Apply (presetsFiles);
BENCHMARK (BM_StepToNextPreset)->Apply (presetsFiles);
BENCHMARK (BM_OpenPresetMenu)->Apply (presetsFiles);
BENCHMARK (BM_SaveNewPreset)->Apply (presetsFiles);
BENCHMARK (BM_ReplacePreset)->Apply (presetsFiles);
BENCHMARK (BM_DeletePreset)->Apply (presetsFiles);
BENCHMARK (BM_RefreshPresetBar)->Apply (presetsFiles);

} // namespace

