#include "editor/WindowSettings.h"

#include "plugin/SafeFile.h"
#include "plugin/XmlInput.h"

#include <string>

namespace KorvaneOD
{

WindowSettings::WindowSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
    reload();
}

void WindowSettings::reload()
{
    values.clear();
    std::string bytes;

    if (! files::readRegularFile (file.getFullPathName().toStdString(), kMaxFileBytes, bytes))
        return;

    const auto root = parseXmlDocument (bytes.data(), bytes.size());

    if (root == nullptr || root->getTagName() != "PROPERTIES")
        return;

    for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
        if (const auto name = value->getStringAttribute ("name"); name.isNotEmpty())
            values[name] = value->getStringAttribute ("val");
}

int WindowSettings::getInt (const char* key, int fallback) const
{
    const auto found = values.find (key);
    return found == values.end() ? fallback : found->second.getIntValue();
}

bool WindowSettings::setInt (const char* key, int value)
{
    reload();

    const juce::String text (value);
    const auto found = values.find (key);

    if (found != values.end() && found->second == text)
        return true;

    values[key] = text;

    juce::XmlElement root ("PROPERTIES");

    for (const auto& [name, val] : values)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", val);
    }

    juce::MemoryOutputStream out;
    root.writeTo (out, juce::XmlElement::TextFormat());
    return files::replaceFileContent (file.getFullPathName().toStdString(), out.getData(), out.getDataSize());
}

} // namespace KorvaneOD
