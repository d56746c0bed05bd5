#include "editor/KorvaneODEditor.h"

#include "plugin/PluginProcessor.h"

void KorvaneODEditor::refreshPresetBar() {}

bool KorvaneODEditor::isPresetDirty() const { return false; }

void KorvaneODEditor::stepPreset (int) {}

void KorvaneODEditor::showPresetMenu() {}
