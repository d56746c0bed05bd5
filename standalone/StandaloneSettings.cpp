#include "standalone/StandaloneSettings.h"

#include "plugin/SafeFile.h"
#include "plugin/XmlInput.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace KorvaneOD::standalone
{

namespace
{

namespace files = KorvaneOD::files;

// The framework's properties-file format.
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

/** A document held as a value sits two levels down in the file (PROPERTIES, VALUE), which is read
    at most kMaxXmlDepth deep as a whole. */
constexpr int kMaxValueDepth = kMaxXmlDepth - 2;

/** Far more values than JUCE's app stores (about six). The framework's property set looks each
    name up in a list as it reads it, so a file of tens of thousands of values would cost seconds
    at every start; the values after these are dropped. */
constexpr int kMaxValues = 1000;

/** A name the framework's parser reads whole: it takes a name for a run of ASCII letters, digits,
    '_', '-', ':' and '.' (beyond ASCII, of what the C library's locale calls letters or digits,
    which may change; our documents never need those). */
bool isNameTheFrameworkReads (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.'))
            return false;
    }

    return true;
}

/** True when the tree (read by our reader, so at most kMaxXmlDepth deep) has only element and
    attribute names the framework's parser reads as they are written. */
bool hasNamesTheFrameworkReads (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return true;

    if (! isNameTheFrameworkReads (element.getTagName()))
        return false;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! isNameTheFrameworkReads (element.getAttributeName (i)))
            return false;

    for (auto* child : element.getChildIterator())
        if (! hasNamesTheFrameworkReads (*child))
            return false;

    return true;
}

/** A copy of a document held in a value, when the framework's parser reads it safely as our
    writer writes it; else null. */
std::unique_ptr<juce::XmlElement> documentToKeep (const juce::XmlElement& document)
{
    if (document.isTextElement() || ! hasNamesTheFrameworkReads (document))
        return {};

    return std::make_unique<juce::XmlElement> (document);
}

/** The document a value's text holds, read with our reader, or null when our reader refuses it
    or the framework could not read it back safely. */
std::unique_ptr<juce::XmlElement> documentInText (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    const auto document = parseXmlDocument (utf8, std::strlen (utf8), kMaxValueDepth);
    return document != nullptr ? documentToKeep (*document) : nullptr;
}

/** The properties document to write from what our reader read: each value either as text
    without a '<' or as a document of our tree. Sets `dropped` when a value could not be kept. */
std::unique_ptr<juce::XmlElement> cleanProperties (const juce::XmlElement& read, bool& dropped)
{
    auto clean = std::make_unique<juce::XmlElement> (kFileTag);
    int kept = 0;

    for (auto* value : read.getChildWithTagNameIterator (kValueTag))
    {
        // The framework skips a value without a name; so does its next save.
        const auto name = value->getStringAttribute (kNameAttribute);

        if (name.isEmpty())
            continue;

        if (kept == kMaxValues)
        {
            dropped = true;
            break;
        }

        // The framework takes the first child for the value, whatever else is there; else the
        // text, which it parses again when it holds markup.
        auto* first = value->getFirstChildElement();
        const auto text = first != nullptr ? juce::String() : value->getStringAttribute (kValueAttribute);
        const bool holdsDocument = first != nullptr || text.containsChar ('<');
        std::unique_ptr<juce::XmlElement> document;

        if (first != nullptr)
            document = documentToKeep (*first);
        else if (holdsDocument)
            document = documentInText (text);

        if (holdsDocument && document == nullptr)
        {
            dropped = true;
            continue;
        }

        auto* element = clean->createNewChildElement (kValueTag);
        element->setAttribute (kNameAttribute, name);
        ++kept;

        if (document != nullptr)
            element->addChildElement (document.release());
        else
            element->setAttribute (kValueAttribute, text);
    }

    return clean;
}

bool sameBytes (const juce::MemoryBlock& a, const std::string& b)
{
    return a.getSize() == b.size() && std::memcmp (a.getData(), b.data(), b.size()) == 0;
}

} // namespace

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

SettingsFile makeSettingsSafeToRead (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info {};

    // Nothing there: JUCE starts with the defaults and writes the file itself. Anything else that
    // keeps us from looking (a folder on the way that may not be searched) keeps JUCE out too.
    if (::lstat (path.c_str(), &info) != 0)
        return errno == ENOENT ? SettingsFile::safeToRead : SettingsFile::notToBeRead;

    std::string bytes;
    std::unique_ptr<juce::XmlElement> read;

    if (files::readRegularFile (path, kMaxStandaloneSettingsBytes, bytes))
        read = parseXmlDocument (bytes.data(), bytes.size());

    bool keepAside = true;
    juce::MemoryBlock written;

    if (read != nullptr && read->hasTagName (kFileTag))
    {
        bool dropped = false;
        juce::MemoryOutputStream text;
        cleanProperties (*read, dropped)->writeTo (text, {});

        // Written from a tree of a file within the limit, it may still have grown past it (text
        // values written as elements): the next start would refuse it, so it is refused now.
        if (text.getDataSize() <= kMaxStandaloneSettingsBytes)
        {
            written = text.getMemoryBlock();
            keepAside = dropped;
        }
    }

    const auto write = [&] {
        return files::replaceFileContent (path, written.getData(), written.getSize());
    };

    if (! keepAside)
        return sameBytes (written, bytes) || write() ? SettingsFile::safeToRead : SettingsFile::notToBeRead;

    if (files::moveToFreeName (path, path + ".unreadable", ""))
    {
        // What could be read, without what could not; if that write fails, there is no file.
        if (written.getSize() > 0)
            write();

        return SettingsFile::safeToRead;
    }

    // It cannot be kept aside: the values that could be read replace it, if that can be done.
    return written.getSize() > 0 && write() ? SettingsFile::safeToRead : SettingsFile::notToBeRead;
}

} // namespace KorvaneOD::standalone
