#include "editor/WindowSettings.h"

#include "plugin/SafeFile.h"
#include "plugin/XmlInput.h"

#include <string>

#include <sys/stat.h>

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
    unreadable = false;
    std::string bytes;
    const auto path = file.getFullPathName().toStdString();

    if (! files::readRegularFile (path, kMaxWindowSettingsBytes, bytes))
    {
        struct stat info {};
        unreadable = ::lstat (path.c_str(), &info) == 0;
        return;
    }

    const auto root = parseXmlDocument (bytes.data(), bytes.size());

    if (root == nullptr || root->getTagName() != "PROPERTIES")
    {
        unreadable = true;
        return;
    }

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
    const auto path = file.getFullPathName().toStdString();

    if (unreadable)
    {
        struct stat info {};

        if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || ! files::keepAsideAsUnreadable (path))
            return false;

        unreadable = false;
    }

    juce::XmlElement root ("PROPERTIES");

    for (const auto& [name, val] : values)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", val);
    }

    juce::MemoryOutputStream out;
    root.writeTo (out, juce::XmlElement::TextFormat());
    return files::replaceFileContent (path, out.getData(), out.getDataSize());
}

} // namespace KorvaneOD
