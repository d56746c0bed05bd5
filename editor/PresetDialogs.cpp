#include "editor/KorvaneODEditor.h"

#include "plugin/PluginProcessor.h"

void KorvaneODEditor::openSaveDialog() {}

void KorvaneODEditor::openReplaceDialog (juce::String) {}

void KorvaneODEditor::openDeleteDialog() {}

void KorvaneODEditor::showPresetProblem (juce::String) {}
