#include "PresetManager.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : state (parameterTree)
{
    addFactoryPresets();
    reloadUserPresets();
}

void PresetManager::addFactoryPresets()                         { factoryCount = (int) presets.size(); }
void PresetManager::applyPreset (const Preset&)                 {}
void PresetManager::loadDefaults()                              {}
void PresetManager::loadMenuEntry (const MenuEntry&)            {}
bool PresetManager::savePreset (const juce::String&)            { return false; }
std::vector<PresetManager::MenuEntry> PresetManager::menuEntries() const { return {}; }
std::vector<PresetManager::Preset> PresetManager::getUserPresets() const { return {}; }
juce::String PresetManager::getCurrentPresetName() const        { return "--"; }
int PresetManager::currentIndex() const                         { return -1; }
bool PresetManager::deletePreset (const juce::String&)          { return false; }
juce::File PresetManager::getPresetsFile() const                { return {}; }
void PresetManager::reloadUserPresets() const                   {}
void PresetManager::syncFromDisk() const                        {}
bool PresetManager::saveToDisk() const                          { return false; }
