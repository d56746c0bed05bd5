#include "PresetsFile.h"
#include "SafeFile.h"
#include "NumberText.h"
#include "XmlChildren.h"
#include "XmlInput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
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

namespace
{

/** The value of the attribute of this name, or an empty text when the element has none. */
const char* attributeValue (const char* const* attributes, const char* name)
{
    for (auto* a = attributes; *a != nullptr; a += 2)
        if (std::strcmp (a[0], name) == 0)
            return a[1];

    return "";
}

/** Gathers the presets as the reader hands over the elements: each "Preset" child of the root
    "Presets", with the "Param" children of each. Everything else is passed over. */
class PresetsSink : public XmlElementSink
{
public:
    void startElement (int depth, const char* name, const char* const* attributes) override
    {
        if (depth == 0)
        {
            isPresetsDocument = std::strcmp (name, "Presets") == 0;
        }
        else if (depth == 1)
        {
            inPreset = isPresetsDocument && std::strcmp (name, "Preset") == 0;

            if (inPreset)
            {
                auto& preset = presets.emplace_back();
                preset.name = juce::String::fromUTF8 (attributeValue (attributes, "name"));
                preset.isFactory = false;
            }
        }
        else if (depth == 2 && inPreset && std::strcmp (name, "Param") == 0)
        {
            params.emplace_back (juce::String::fromUTF8 (attributeValue (attributes, "id")),
                                 (float) readNumber (juce::String::fromUTF8 (attributeValue (attributes, "value"))));
        }
    }

    void endElement (int depth) override
    {
        if (depth == 1 && inPreset)
        {
            presets.back().values = valuesOf (params);
            params.clear();
            inPreset = false;
        }
    }

    std::vector<Preset> presets;
    bool isPresetsDocument = false;

private:
    using Param = std::pair<juce::String, float>;

    /** The preset's values, a later "Param" of an identifier replacing an earlier one. Each is
        put at the map's end, in order: our writer writes them in order, and any others are
        sorted first, since inserting them one by one would compare each with some twenty others
        (each a text elsewhere in memory) in a preset of half a million values. */
    static std::map<juce::String, float> valuesOf (std::vector<Param>& read)
    {
        // The byte order of UTF-8 is the order of its characters, which is the map's order.
        const auto inOrder = [] (const Param& a, const Param& b)
        {
            return std::strcmp (a.first.toRawUTF8(), b.first.toRawUTF8()) < 0;
        };

        std::map<juce::String, float> values;

        if (std::is_sorted (read.begin(), read.end(), inOrder))
        {
            for (auto& [id, value] : read)
                values.insert_or_assign (values.end(), std::move (id), value);

            return values;
        }

        // Sorted by keys that hold the first eight bytes of each identifier, which decide most
        // comparisons without a visit to the text; the same identifiers stay in document order.
        struct Key
        {
            std::uint64_t prefix;
            const char* text;
            std::size_t index;
        };

        std::vector<Key> keys;
        keys.reserve (read.size());

        for (std::size_t i = 0; i < read.size(); ++i)
        {
            const auto* text = read[i].first.toRawUTF8();
            std::uint64_t prefix = 0;

            for (int k = 0; k < 8 && text[k] != 0; ++k)
                prefix |= (std::uint64_t) (unsigned char) text[k] << (56 - 8 * k);

            keys.push_back ({ prefix, text, i });
        }

        std::sort (keys.begin(), keys.end(), [] (const Key& a, const Key& b)
        {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;

            if (const auto order = std::strcmp (a.text, b.text); order != 0)
                return order < 0;

            return a.index < b.index;
        });

        for (const auto& key : keys)
            values.insert_or_assign (values.end(), std::move (read[key.index].first), read[key.index].second);

        return values;
    }

    bool inPreset = false;
    std::vector<Param> params; // of the open preset
};

} // namespace

std::optional<std::vector<Preset>> parse (const void* data, std::size_t size)
{
    // Straight from the reader into the list: a file at its size limit holds close to a million
    // presets, and a tree of them first would double the time and the memory of reading it.
    PresetsSink sink;

    if (! readXmlDocument (data, size, sink) || ! sink.isPresetsDocument)
        return std::nullopt;

    return std::move (sink.presets);
}

juce::MemoryBlock document (const std::vector<Preset>& presets)
{
    // A file can hold a million presets: the children are given in order at once
    // (adoptChildrenInOrder), names are pooled once, not per element, and each distinct value is
    // made text once (by the framework, as it writes a number), since that costs more than the
    // rest of a value.
    static const juce::Identifier presetTag ("Preset"), paramTag ("Param"), nameAttribute ("name"),
                                  idAttribute ("id"), valueAttribute ("value");

    std::unordered_map<std::uint32_t, juce::String> numberTexts;

    const auto setValue = [&numberTexts] (juce::XmlElement& param, float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        const auto [known, isNew] = numberTexts.try_emplace (bits);

        if (isNew)
        {
            param.setAttribute (valueAttribute, (double) value);
            known->second = param.getStringAttribute (valueAttribute);
        }
        else
        {
            param.setAttribute (valueAttribute, known->second);
        }
    };

    std::vector<std::unique_ptr<juce::XmlElement>> presetElements, params;

    for (const auto& preset : presets)
    {
        if (preset.isFactory)
            continue;

        auto& presetElement = presetElements.emplace_back (std::make_unique<juce::XmlElement> (presetTag));
        presetElement->setAttribute (nameAttribute, preset.name);

        for (const auto& [id, value] : preset.values)
        {
            auto& param = params.emplace_back (std::make_unique<juce::XmlElement> (paramTag));
            param->setAttribute (idAttribute, id);
            setValue (*param, value);
        }

        adoptChildrenInOrder (*presetElement, params);
    }

    juce::XmlElement root ("Presets");
    adoptChildrenInOrder (root, presetElements);

    juce::MemoryOutputStream text;
    root.writeTo (text, juce::XmlElement::TextFormat());
    return text.getMemoryBlock();
}

bool write (const juce::File& file, const std::vector<Preset>& presets)
{
    if (occupantOf (file) == Occupant::leftAlone)
        return false;

    // A file beyond the reader's limit would read as holding no presets: it is never written.
    const auto bytes = document (presets);

    if ((std::int64_t) bytes.getSize() > kMaxFileSize)
        return false;

    return files::replaceFileContent (file.getFullPathName().toStdString(), bytes.getData(), bytes.getSize());
}

bool moveAside (const juce::File& file)
{
    return occupantOf (file) == Occupant::regularFile && files::keepAsideAsUnreadable (file.getFullPathName().toStdString());
}

} // namespace KorvaneOD::presetsFile
