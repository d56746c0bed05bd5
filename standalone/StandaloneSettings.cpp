#include "standalone/StandaloneSettings.h"

#include "plugin/PropertiesFormat.h"
#include "plugin/SafeFile.h"
#include "plugin/XmlChildren.h"
#include "plugin/XmlInput.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace KorvaneOD::standalone
{

namespace
{

namespace files = KorvaneOD::files;
using namespace KorvaneOD::propertiesFile;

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

/** Whether a character may be taken for white space by the framework's parser. It skips what the
    C library calls white space (iswspace), which beyond ASCII depends on the locale the app runs
    in; every character that Unicode calls white space counts here, so that no text the framework
    might take for a document is kept as text. */
bool mayBeWhiteSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 0x9 && c <= 0xd) || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
        || c == 0x3000;
}

/** Whether the framework's parser may take a value's text for a document, as it does where the
    first character that is not white space is '<'. It gives up at once on any other text, which
    it then keeps as text, whatever '<' follows. */
bool frameworkMayTakeForDocument (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (mayBeWhiteSpace (*p))
        ++p;

    return *p == '<';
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
    or the framework could not read it back safely. The names it may bring count against the
    file's allowance. */
std::unique_ptr<juce::XmlElement> documentInText (const juce::String& text, XmlNames& names)
{
    const auto utf8 = text.toRawUTF8();
    const auto document = parseXmlDocument (utf8, std::strlen (utf8), kMaxValueDepth, &names);
    return document != nullptr ? documentToKeep (*document) : nullptr;
}

/** The properties document to write from what our reader read: each value either as text that
    the framework's parser does not take for a document, or as a document of our tree. Sets
    `dropped` when a value could not be kept. */
std::unique_ptr<juce::XmlElement> cleanProperties (const juce::XmlElement& read, XmlNames& names, bool& dropped)
{
    std::vector<std::unique_ptr<juce::XmlElement>> kept;

    for (auto* value : read.getChildWithTagNameIterator (kValueTag))
    {
        // The framework skips a value without a name; so does its next save.
        const auto name = value->getStringAttribute (kNameAttribute);

        if (name.isEmpty())
            continue;

        if ((int) kept.size() == kMaxValues)
        {
            dropped = true;
            break;
        }

        // The framework takes the first child for the value, whatever else is there; else the
        // text, which it parses again when it takes it for a document.
        auto* first = value->getFirstChildElement();
        const auto text = first != nullptr ? juce::String() : value->getStringAttribute (kValueAttribute);
        const bool holdsDocument = first != nullptr || frameworkMayTakeForDocument (text);
        std::unique_ptr<juce::XmlElement> document;

        if (first != nullptr)
            document = documentToKeep (*first);
        else if (holdsDocument)
            document = documentInText (text, names);

        if (holdsDocument && document == nullptr)
        {
            dropped = true;
            continue;
        }

        auto& element = kept.emplace_back (std::make_unique<juce::XmlElement> (kValueTag));
        element->setAttribute (kNameAttribute, name);

        if (document != nullptr)
            element->addChildElement (document.release());
        else
            element->setAttribute (kValueAttribute, text);
    }

    auto clean = std::make_unique<juce::XmlElement> (kFileTag);
    adoptChildrenInOrder (*clean, kept);
    return clean;
}

bool sameBytes (const juce::MemoryBlock& a, const std::string& b)
{
    return a.getSize() == b.size() && std::memcmp (a.getData(), b.data(), b.size()) == 0;
}

/** The values JUCE's properties file reads from a file of these bytes, read as it reads them
    (PropertiesFile::loadAsXml). The bytes are a file written from our tree, which is what JUCE
    reads when it can be written: its own parser is the one that reads them exactly as JUCE does,
    and reads them safely. */
juce::StringPairArray valuesJuceReads (const juce::MemoryBlock& written)
{
    juce::StringPairArray values (false);

    if (written.isEmpty())
        return values;

    if (const auto document = juce::parseXMLIfTagMatches (written.toString(), kFileTag))
    {
        for (auto* value : document->getChildWithTagNameIterator (kValueTag))
        {
            const auto name = value->getStringAttribute (kNameAttribute);

            if (name.isEmpty())
                continue;

            auto* first = value->getFirstChildElement();
            values.set (name, first != nullptr ? first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                               : value->getStringAttribute (kValueAttribute));
        }
    }

    return values;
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

CleanedSettings makeSettingsSafeToRead (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info {};

    // Nothing there: JUCE starts with the defaults and writes the file itself. Anything else that
    // keeps us from looking (a folder on the way that may not be searched) keeps JUCE out too.
    if (::lstat (path.c_str(), &info) != 0)
        return { errno == ENOENT ? SettingsFile::safeToRead : SettingsFile::notToBeRead };

    std::string bytes;
    std::unique_ptr<juce::XmlElement> read;

    // The file and the documents its values hold share one allowance of names: each new name
    // costs the framework's pool more than the last, and a thousand values of a thousand names
    // each would hold the app's start for a long time.
    XmlNames names;

    if (files::readRegularFile (path, kMaxStandaloneSettingsBytes, bytes))
        read = parseXmlDocument (bytes.data(), bytes.size(), kMaxXmlDepth, &names);

    bool keepAside = true;
    juce::MemoryBlock written;

    if (read != nullptr && read->hasTagName (kFileTag))
    {
        bool dropped = false;
        juce::MemoryOutputStream text;
        cleanProperties (*read, names, dropped)->writeTo (text, {});

        // Written from a tree of a file within the limit, it may still have grown past it (text
        // values written as elements): the next start would refuse it, so it is refused now.
        if (text.getDataSize() <= kMaxStandaloneSettingsBytes)
        {
            written = text.getMemoryBlock();
            keepAside = dropped;
        }
    }

    CleanedSettings result { SettingsFile::safeToRead, valuesJuceReads (written) };

    const auto write = [&] {
        return files::replaceFileContent (path, written.getData(), written.getSize());
    };

    if (! keepAside)
    {
        if (! sameBytes (written, bytes) && ! write())
            result.file = SettingsFile::notToBeRead;
    }
    else if (files::keepAsideAsUnreadable (path, files::UnreadableName::appended))
    {
        // What could be read, without what could not; where that cannot be written, JUCE starts
        // from no file with those values.
        if (written.getSize() > 0 && ! write())
            result.file = SettingsFile::notWritten;
    }
    else
    {
        // It cannot be kept aside: the values that could be read replace it, if that can be done;
        // else JUCE must not read what is there.
        if (written.getSize() == 0 || ! write())
            result.file = SettingsFile::notToBeRead;
    }

    return result;
}

} // namespace KorvaneOD::standalone
