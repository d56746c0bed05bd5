#include "PresetsFile.h"
#include "SafeFile.h"
#include "NumberText.h"
#include "XmlInput.h"

#include <string>
#include <sys/stat.h>

namespace KorvaneOD::presetsFile
{

namespace
{

using Preset = PresetManager::Preset;

const char* pathOf (const juce::File& file)   { return file.getFullPathName().toRawUTF8(); }

bool isPresetsSized (const struct stat& info) noexcept
{
    return S_ISREG (info.st_mode) && info.st_size >= 0 && (std::int64_t) info.st_size <= kMaxFileSize;
}

} // namespace

//==============================================================================
juce::File location()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Harrowick")
                            .getChildFile ("KorvaneOD");
    (void) folder.createDirectory();
    return folder.getChildFile ("presets.xml");
}

PresetManager::FileStamp stampOf (const juce::File& file)
{
    // The inode catches a file that was replaced by another of the same size and time.
    PresetManager::FileStamp result;
    struct stat info {};

    if (::stat (pathOf (file), &info) != 0 || S_ISDIR (info.st_mode))
        return result;

   #if JUCE_MAC
    const auto& modified = info.st_mtimespec;
   #else
    const auto& modified = info.st_mtim;
   #endif

    result.exists = true;
    result.inode = (std::uint64_t) info.st_ino;
    result.size = (std::int64_t) info.st_size;
    result.modifiedMs = (std::int64_t) modified.tv_sec * 1000 + (std::int64_t) modified.tv_nsec / 1000000;
    return result;
}

Occupant occupantOf (const juce::File& file)
{
    struct stat info {};

    if (::stat (pathOf (file), &info) == 0)
        return isPresetsSized (info) ? Occupant::regularFile : Occupant::leftAlone;

    // Nothing there, unless it is a link that leads nowhere: a write would replace the link.
    return ::lstat (pathOf (file), &info) == 0 ? Occupant::leftAlone : Occupant::nothing;
}

std::optional<std::vector<Preset>> read (const juce::File& file)
{
    std::string bytes;

    if (! files::readRegularFile (file.getFullPathName().toStdString(), (std::size_t) kMaxFileSize, bytes))
        return std::nullopt;

    return parse (bytes.data(), bytes.size());
}

std::optional<std::vector<Preset>> parse (const void* data, std::size_t size)
{
    const auto root = parseXmlDocument (data, size);

    if (root == nullptr || root->getTagName() != "Presets")
        return std::nullopt;

    std::vector<Preset> presets;

    for (auto* element : root->getChildIterator())
    {
        if (element->getTagName() != "Preset")
            continue;

        Preset preset;
        preset.name = element->getStringAttribute ("name");
        preset.isFactory = false;

        // A later "Param" of the same identifier overwrites an earlier one.
        for (auto* param : element->getChildIterator())
            if (param->getTagName() == "Param")
                preset.values[param->getStringAttribute ("id")] = (float) readNumber (param->getStringAttribute ("value"));

        presets.push_back (std::move (preset));
    }

    return presets;
}

juce::MemoryBlock document (const std::vector<Preset>& presets)
{
    juce::XmlElement root ("Presets");

    for (const auto& preset : presets)
    {
        if (preset.isFactory)
            continue;

        auto* presetElement = root.createNewChildElement ("Preset");
        presetElement->setAttribute ("name", preset.name);

        for (const auto& [id, value] : preset.values)
        {
            auto* param = presetElement->createNewChildElement ("Param");
            param->setAttribute ("id", id);
            param->setAttribute ("value", (double) value);
        }
    }

    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat());
    return text.getMemoryBlock();
}

bool write (const juce::File& file, const std::vector<Preset>& presets)
{
    if (occupantOf (file) == Occupant::leftAlone)
        return false;

    const auto bytes = document (presets);
    return files::replaceFileContent (file.getFullPathName().toStdString(), bytes.getData(), bytes.getSize());
}

bool moveAside (const juce::File& file)
{
    return occupantOf (file) == Occupant::regularFile && files::keepAsideAsUnreadable (file.getFullPathName().toStdString());
}

} // namespace KorvaneOD::presetsFile
