/*
 * Holds the window settings file's name-value pairs in a map. The constructor and every setInt
 * read the file again, getInt answers from the map, and setInt writes the whole map back.
 */
#include "editor/WindowSettings.h"

#include "plugin/PropertiesFormat.h"
#include "plugin/SafeFile.h"
#include "plugin/XmlChildren.h"
#include "plugin/XmlInput.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace KorvaneOD
{

namespace format = propertiesFile;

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
        // A failed read marks the file unreadable only when something exists at the path; a
        // missing file just leaves the map empty.
        unreadable = ::lstat (path.c_str(), &info) == 0;
        return;
    }

    const auto root = parseXmlDocument (bytes.data(), bytes.size());

    if (root == nullptr || root->getTagName() != format::kFileTag)
    {
        unreadable = true;
        return;
    }

    for (auto* value : root->getChildWithTagNameIterator (format::kValueTag))
        if (const auto name = value->getStringAttribute (format::kNameAttribute); name.isNotEmpty())
            values[name] = value->getStringAttribute (format::kValueAttribute);
}

int WindowSettings::getInt (const char* key, int fallback) const
{
    const auto found = values.find (key);
    return found == values.end() ? fallback : found->second.getIntValue();
}

bool WindowSettings::setInt (const char* key, int value)
{
    // Reading first keeps values that other windows or instances wrote since, so writing the whole
    // map back does not drop them.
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

        // stat follows links, so the check applies to what the path finally names. Anything but a
        // regular file, or a failed keep-aside, returns false with nothing written.
        if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || ! files::keepAsideAsUnreadable (path))
            return false;

        unreadable = false;
    }

    std::vector<std::unique_ptr<juce::XmlElement>> elements;

    // The elements are built in the map's key order.
    for (const auto& [name, val] : values)
    {
        auto& element = elements.emplace_back (std::make_unique<juce::XmlElement> (format::kValueTag));
        element->setAttribute (format::kNameAttribute, name);
        element->setAttribute (format::kValueAttribute, val);
    }

    juce::XmlElement root (format::kFileTag);
    adoptChildrenInOrder (root, elements);

    juce::MemoryOutputStream out;
    root.writeTo (out, juce::XmlElement::TextFormat());
    return files::replaceFileContent (path, out.getData(), out.getDataSize());
}

} // namespace KorvaneOD
