#include "PresetsFile.h"
#include "XmlInput.h"
#include "SmallStack.h"
#include "WorstCases.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string repeat (const std::string& s, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += s;

    return result;
}

/** A root <a> with elements nested inside it, `levels` deep in all. */
std::string nested (int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    return repeat (open, levels) + repeat (close, levels);
}

std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    return KorvaneOD::parseXmlDocument (text.data(), text.size());
}

struct DocumentCase
{
    const char* name;
    std::string text;
    bool parses;
};

void PrintTo (const DocumentCase& c, std::ostream* out)   { *out << c.name; }

class XmlDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P (XmlDocumentTest, ParsesOnlyWellFormedDocumentsWithinTheNestingLimit)
{
    // On a thread stack as small as some hosts give: a reader that recurses over its input fails
    // here instead of passing on the main thread's roomy stack.
    const auto& c = GetParam();
    bool parsed = false;
    KorvaneOD::test::runOnSmallStack ([&] { parsed = parse (c.text) != nullptr; });
    EXPECT_EQ (parsed, c.parses);
}

const std::string kDeep = repeat ("<b>", 100);

/** Entities of a document type declaration that would expand to 10^9 characters. */
std::string laughs()
{
    std::string text = "<!DOCTYPE a [<!ENTITY e0 \"lol\">";

    for (int i = 1; i <= 9; ++i)
        text += "<!ENTITY e" + std::to_string (i) + " \"" + repeat ("&e" + std::to_string (i - 1) + ";", 10) + "\">";

    return text + "]><a>&e9;</a>";
}

/** Entities each defined through the one before, `levels` of them: expat expands such a chain
    by recursion, once per level. */
std::string entityChain (int levels)
{
    std::string text = "<!DOCTYPE Presets [<!ENTITY e0 \"x\">";

    for (int i = 1; i < levels; ++i)
        text += "<!ENTITY e" + std::to_string (i) + " \"&e" + std::to_string (i - 1) + ";\">";

    return text + "]><Presets><Preset name=\"&e" + std::to_string (levels - 1) + ";\"/></Presets>";
}

/** A document of `names` distinct names in all, element and attribute names together: the root
    <a>, then elements <b> with 250 attributes of new names each, or (elementNames) elements of
    new names, in ascending or descending order of their names. */
std::string distinctNames (int names, bool elementNames = false, bool descending = false)
{
    const auto nameAt = [&] (int n) { return KorvaneOD::test::worst::distinctName ((std::uint64_t) n, descending); };
    std::string text = "<a>";

    if (elementNames)
    {
        for (int n = 1; n < names; ++n)
            text += "<" + nameAt (n) + "/>";

        return text + "</a>";
    }

    for (int first = 2; first < names; first += 250)
    {
        text += "<b";

        for (int n = first; n < std::min (names, first + 250); ++n)
            text += " " + nameAt (n) + "=\"\"";

        text += "/>";
    }

    return text + "</a>";
}

INSTANTIATE_TEST_SUITE_P (Cases, XmlDocumentTest, ::testing::Values (
    // The limit, and what does not add to the depth.
    DocumentCase { "SixteenLevels", nested (16), true },
    DocumentCase { "SeventeenLevels", nested (17), false },
    DocumentCase { "ThirtyThousandLevels", nested (30000), false },
    DocumentCase { "SelfClosingSiblings", "<a>" + repeat ("<b x='1'/>", 1000) + "</a>", true },
    DocumentCase { "ClosedSiblings", "<a>" + repeat ("<b><c/></b>", 1000) + "</a>", true },

    // Markup that is not elements.
    DocumentCase { "MarkupInAComment", "<a><!-- " + kDeep + " --></a>", true },
    DocumentCase { "MarkupInCdata", "<a><![CDATA[" + kDeep + "]]></a>", true },
    DocumentCase { "ProcessingInstructions", "<?xml version=\"1.0\"?><?x " + kDeep + "?><a><?y?>text</a>", true },
    DocumentCase { "MarkupInQuotedValues", "<a x=\"" + repeat ("&lt;b&gt;", 100) + "\" y='&lt;c>' z = \"/>\"></a>", true },
    DocumentCase { "DoctypeOfAPlist", "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"/>", true },
    DocumentCase { "DoctypeOfAnSvg", "<?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                   "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>", true },

    // No internal subset: no declared entities, no attribute defaults, no entity expansion.
    DocumentCase { "DoctypeWithAnInternalSubset", "<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a x CDATA \"1\">]><a/>", false },
    DocumentCase { "AttributeDefaults", "<!DOCTYPE a [<!ATTLIST a x CDATA \"1\">]><a/>", false },
    DocumentCase { "DeclaredEntity", "<!DOCTYPE a [<!ENTITY e \"word\">]><a x=\"&e;\">&e;</a>", false },
    DocumentCase { "ExternalEntity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]><a>&e;</a>", false },
    DocumentCase { "EntityOfNestedElements",
                   "<!DOCTYPE a [<!ENTITY e \"" + nested (50, "<b>", "</b>") + "\">]><a>&e;</a>", false },
    DocumentCase { "EntitiesThatExpandWithoutEnd", laughs(), false },
    DocumentCase { "EntityChainOfTwoThousand", entityChain (2000), false },
    DocumentCase { "EntityChainOfFiftyThousand", entityChain (50000), false },

    // An external DTD is never read, so its entities are unknown: a reference to one is refused
    // rather than read as nothing.
    DocumentCase { "EntityOfAnExternalDtdInText", "<!DOCTYPE a SYSTEM \"/etc/hostname\"><a>&e;</a>", false },
    DocumentCase { "EntityOfAnExternalDtdInAValue", "<!DOCTYPE a SYSTEM \"a.dtd\"><a v=\"&e;\"/>", false },
    DocumentCase { "UndeclaredEntityInAValue", "<a v=\"&e;\"/>", false },

    // Every new element or attribute name is pooled by the framework.
    DocumentCase { "MostDistinctNames", distinctNames (KorvaneOD::kMaxXmlNames), true },
    DocumentCase { "OneDistinctNameTooMany", distinctNames (KorvaneOD::kMaxXmlNames + 1), false },
    DocumentCase { "MostDistinctElementNames", distinctNames (KorvaneOD::kMaxXmlNames, true), true },
    DocumentCase { "OneDistinctElementNameTooMany", distinctNames (KorvaneOD::kMaxXmlNames + 1, true), false },
    DocumentCase { "OneDistinctElementNameTooManyDescending", distinctNames (KorvaneOD::kMaxXmlNames + 1, true, true), false },

    // Quoted literals of a document type declaration are literals: what looks like a comment or
    // an instruction in one hides nothing that follows.
    DocumentCase { "CommentOpenedInADoctypeLiteral", "<!DOCTYPE Presets SYSTEM \"<!--\"><Presets><Preset name=\"Keep&x;This\"/></Presets>", false },
    DocumentCase { "InstructionOpenedInADoctypeLiteral", "<!DOCTYPE a PUBLIC \"-//x\" '<?'><a>&x;</a>", false },
    DocumentCase { "MarkupInDoctypeLiterals", "<!DOCTYPE a PUBLIC \"-//x\" '<!--x>['><a v=\"&#1;\"/>", true },
    DocumentCase { "SubsetOpenedAfterALiteral", "<!DOCTYPE a SYSTEM \"]>\" [<!ENTITY e \"x\">]><a>&e;</a>", false },
    DocumentCase { "PredefinedEntitiesUnderAnExternalDtd", "<!DOCTYPE a SYSTEM \"a.dtd\"><a v=\"&lt;&amp;&gt;&#65;\">&quot;&apos;</a>", true },

    // What is not well-formed is not read at all.
    DocumentCase { "EndTagOfAnotherName", "<a>" + repeat ("<b></c>", 10) + "</a>", false },
    DocumentCase { "MarkupAfterTheRoot", "<a/>" + kDeep, false },
    DocumentCase { "LessThanInAQuotedValue", "<a x=\"<b>\"/>", false },
    DocumentCase { "UnknownEntity", "<a>&nbsp;</a>", false },
    DocumentCase { "NamedReferenceInCapitals", "<a>&LT;</a>", false },
    DocumentCase { "AmpersandRunningToAFarSemicolon", "<a x=\"&\">" + kDeep + ";\"></a>", false },
    DocumentCase { "DoctypeInsideAnElement", "<a><!DOCTYPE b [<!ENTITY e \"" + kDeep + "\">]>&e;</a>", false },
    DocumentCase { "CommentInsideATag", "<a <!-- x --> y=\"1\"/>", false },
    DocumentCase { "DuplicateAttribute", "<a x=\"1\" x=\"2\"/>", false },
    DocumentCase { "TooManyAttributes", "<a" + [] { std::string s; for (int i = 0; i < 300; ++i) s += " a" + std::to_string (i) + "=\"\""; return s; }() + "/>", false },
    DocumentCase { "Unfinished", "<a><b>", false },
    DocumentCase { "Empty", "", false },

    // Found by fuzzing: each of these hung or crashed the framework's own parser behind our
    // earlier checks.
    DocumentCase { "ProcessingInstructionThenText", "<Presets><?x?>t</Presets>", true },
    DocumentCase { "OverlongLessThanSigns", "<a>" + repeat ("\xe0\x80\xbc" "b" "\xe0\x80\xbe", 30000) + "</a>", true },
    DocumentCase { "DoctypeHidingNesting", "<a><!DOCTYPE " + nested (30000, "<b>", "</b>") + "></a>", false }),
    [] (const ::testing::TestParamInfo<DocumentCase>& c) { return std::string (c.param.name); });

TEST (XmlDocument, KeepsTheOrderOfChildrenAndAttributesAndSkipsBlankText)
{
    const auto xml = parse ("<?xml version=\"1.0\"?>\n<!-- c -->\n<a z=\"1\" y=\"&amp;&lt;&#x1F3B8;\">\n  <b/>\n  <c>t<![CDATA[<x>]]>&#38;</c>\n  <d/>\n</a>\n");
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "a");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "z");
    EXPECT_EQ (xml->getAttributeValue (1), juce::String (juce::CharPointer_UTF8 ("&<\xf0\x9f\x8e\xb8")));

    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "b");
    EXPECT_EQ (xml->getChildElement (1)->getAllSubText(), "t<x>&");
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "d");

    // A reference in a CDATA section or a comment is text, whatever it refers to.
    const auto cdata = parse ("<a><!-- &#1; --><![CDATA[&#1;&#65;]]><?p &#1;?></a>");
    ASSERT_NE (cdata, nullptr);
    EXPECT_EQ (cdata->getAllSubText(), "&#1;&#65;");
}

TEST (XmlDocument, ReadsAMillionSiblingsInOrder)
{
    // Appending each child behind all of its siblings would take hours here.
    std::string text = "<a>";

    for (int i = 0; i < 1000000; ++i)
        text += "<b i=\"" + std::to_string (i) + "\"/>";

    const auto xml = parse (text + "</a>");
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1000000);
    EXPECT_EQ (xml->getFirstChildElement()->getIntAttribute ("i"), 0);
    EXPECT_EQ (xml->getChildElement (999999)->getIntAttribute ("i"), 999999);
}

//==============================================================================
/** Text the writer cannot write back is read as U+FFFD, so what is read survives the next
    write and read. */
struct CharacterCase
{
    const char* name;
    std::string bytes;     // an attribute value as it stands in a UTF-8 file
    std::string expected;  // what it reads as, in UTF-8
};

void PrintTo (const CharacterCase& c, std::ostream* out)   { *out << c.name; }

class XmlCharacterTest : public ::testing::TestWithParam<CharacterCase> {};

const std::string kReplacement = "\xef\xbf\xbd";

TEST_P (XmlCharacterTest, ReadsWhatTheWriterWritesBack)
{
    const auto& c = GetParam();
    const auto xml = parse ("<a v=\"" + c.bytes + "\"/>");
    ASSERT_NE (xml, nullptr);

    const auto value = xml->getStringAttribute ("v");
    EXPECT_EQ (value.toStdString(), c.expected);

    const auto written = xml->toString();
    const auto again = parse (written.toStdString());
    ASSERT_NE (again, nullptr) << written;
    EXPECT_EQ (again->getStringAttribute ("v"), value);
}

INSTANTIATE_TEST_SUITE_P (Cases, XmlCharacterTest, ::testing::Values (
    CharacterCase { "TwoToFourBytes", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb8", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb8" },
    CharacterCase { "OverlongLessThan", "x\xe0\x80\xbcy", "x" + kReplacement + kReplacement + kReplacement + "y" },
    CharacterCase { "OverlongTwoBytes", "\xc0\xbc", kReplacement + kReplacement },
    CharacterCase { "BeyondUnicode", "\xf4\x90\x80\x80", repeat (kReplacement, 4) },
    CharacterCase { "EncodedSurrogate", "\xed\xa0\x80", repeat (kReplacement, 3) },
    CharacterCase { "CutSequence", "a\xe6\x97", "a" + kReplacement + kReplacement },
    CharacterCase { "ControlCharacter", "a\x01" "b", "a" + kReplacement + "b" },
    CharacterCase { "NonCharacterFFFE", "\xef\xbf\xbe", kReplacement },
    CharacterCase { "ReferenceToAControlCharacter", "a&#1;b", "a" + kReplacement + "b" },
    CharacterCase { "ReferenceBeyondUnicode", "&#1114112;", kReplacement },
    CharacterCase { "ReferenceToASurrogate", "&#xD800;", kReplacement },
    CharacterCase { "ReferenceOfManyDigits", "&#" + std::string (100, '9') + ";", kReplacement },
    CharacterCase { "ReferenceThatWrapsToALetter", "&#4294967361;", kReplacement },
    CharacterCase { "HexReferenceThatWrapsToALetter", "&#x10000000000000041;", kReplacement },
    CharacterCase { "ReferencesToTabAndNewLine", "&#9;&#10;&#13;", "\t\n\r" }),
    [] (const ::testing::TestParamInfo<CharacterCase>& c) { return std::string (c.param.name); });

TEST (XmlDocument, Utf16WithALoneSurrogateReadsAsReplacement)
{
    // <a v="x?y"/> with a high surrogate alone in the middle, then an emoji of two units.
    const std::u16string text = u"<a v=\"x\xd800y\U0001F3B8\"/>";

    for (const bool bigEndian : { false, true })
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";

        for (const auto unit : text)
        {
            const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
            bytes += bigEndian ? std::string { high, low } : std::string { low, high };
        }

        const auto xml = parse (bytes);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("v").toStdString(), "x" + kReplacement + "y\xf0\x9f\x8e\xb8");
    }
}

//==============================================================================
/** A document is read in the encoding its declaration names, where expat knows it. */
struct EncodingCase
{
    const char* name;
    std::string bytes;
    const char* expected; // the value of v in UTF-8, or null when the document is refused
};

void PrintTo (const EncodingCase& c, std::ostream* out)   { *out << c.name; }

class XmlEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P (XmlEncodingTest, ReadsTheDeclaredEncoding)
{
    const auto& c = GetParam();
    const auto xml = parse (c.bytes);

    if (c.expected == nullptr)
    {
        EXPECT_EQ (xml, nullptr);
        return;
    }

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("v").toStdString(), c.expected);
}

std::string declared (const std::string& encoding, const std::string& value)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><a v=\"" + value + "\"/>";
}

/** Text in UTF-16 of the given byte order, from ASCII text, with no byte-order mark. */
std::string utf16 (const std::string& ascii, bool bigEndian)
{
    std::string bytes;

    for (const auto c : ascii)
        bytes += bigEndian ? std::string { '\0', c } : std::string { c, '\0' };

    return bytes;
}

INSTANTIATE_TEST_SUITE_P (Cases, XmlEncodingTest, ::testing::Values (
    EncodingCase { "Latin1", declared ("ISO-8859-1", "Caf\xe9 \xbd"), "Caf\xc3\xa9 \xc2\xbd" },
    EncodingCase { "Latin1InLowerCaseAndSingleQuotes",
                   "<?xml version='1.0' encoding = 'iso-8859-1'?><a v=\"\xe9\"/>", "\xc3\xa9" },
    EncodingCase { "Ascii", declared ("US-ASCII", "Caf\xe9"), "Caf\xef\xbf\xbd" },
    EncodingCase { "Utf8", declared ("UTF-8", "Caf\xc3\xa9"), "Caf\xc3\xa9" },
    EncodingCase { "Undeclared", "<a v=\"Caf\xc3\xa9\"/>", "Caf\xc3\xa9" },
    EncodingCase { "Utf16WithoutAMark", utf16 (declared ("UTF-16", "x"), false), "x" },
    EncodingCase { "Utf16BigEndianWithoutAMark", utf16 (declared ("UTF-16", "x"), true), "x" },
    EncodingCase { "Windows1252", declared ("windows-1252", "Caf\xe9 \x80\x93\x9f"), "Caf\xc3\xa9 \xe2\x82\xac\xe2\x80\x9c\xc5\xb8" },
    EncodingCase { "Windows1252Undefined", declared ("cp1252", "\x81\x8d"), "\xef\xbf\xbd\xef\xbf\xbd" },
    EncodingCase { "Latin1HasNoWindowsTable", declared ("latin1", "\x80"), "\xc2\x80" },

    // The spellings tools write: Python's ElementTree writes the name it is given.
    EncodingCase { "Utf8WithoutHyphen", "<?xml version='1.0' encoding='utf8'?>\n<a v=\"Caf\xc3\xa9\"/>", "Caf\xc3\xa9" },
    EncodingCase { "Utf8InCapitalsWithoutHyphen", declared ("UTF8", "\xc3\xa9"), "\xc3\xa9" },
    EncodingCase { "L1", declared ("l1", "\xe9"), "\xc3\xa9" },
    EncodingCase { "Iso8859Underscore", declared ("iso_8859-1", "\xe9"), "\xc3\xa9" },
    EncodingCase { "Iso8859WithoutHyphens", declared ("iso8859-1", "\xe9"), "\xc3\xa9" },
    EncodingCase { "AsciiPlain", declared ("ascii", "x\xe9"), "x\xef\xbf\xbd" },
    EncodingCase { "Utf16WithoutHyphen", utf16 (declared ("utf16", "x"), false), "x" },

    // Another encoding: only ASCII bytes cannot be misread.
    EncodingCase { "ShiftJisInAscii", declared ("Shift_JIS", "x"), "x" },
    EncodingCase { "ShiftJis", declared ("Shift_JIS", "\x93\xfa"), nullptr },
    EncodingCase { "Utf7EvenInAscii", declared ("UTF-7", "+AOk-"), nullptr },

    // The declaration is read whole, however long.
    EncodingCase { "LongDeclarationOfShiftJis", "<?xml version=\"1.0\"" + std::string (250, ' ') + "encoding=\"Shift_JIS\"?><a v=\"\x93\xfa\"/>", nullptr },
    EncodingCase { "LongDeclarationOfLatin1", "<?xml version=\"1.0\"" + std::string (100000, ' ') + "encoding=\"ISO-8859-1\"?><a v=\"\xe9\"/>", "\xc3\xa9" },
    EncodingCase { "EncodingInAVersionLiteral", "<?xml version=\"encoding='latin1'\"?><a v=\"\xe9\"/>", nullptr },
    EncodingCase { "Utf8MarkDeclaringLatin1", "\xef\xbb\xbf" + declared ("ISO-8859-1", "x"), nullptr },
    EncodingCase { "Utf16DeclaringLatin1", utf16 (declared ("ISO-8859-1", "x"), false), nullptr }),
    [] (const ::testing::TestParamInfo<EncodingCase>& c) { return std::string (c.param.name); });

TEST (XmlDocument, PresetsFilesOfOtherEncodingsKeepTheirNamesThroughASave)
{
    // As editors and scripts write them: Python's ElementTree writes the encoding's name as it is
    // given, in single quotes.
    const struct { const char* declaration; std::string name; const char* utf8; } files[] {
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xe9", "Caf\xc3\xa9" },
        { "<?xml version='1.0' encoding='utf8'?>\n", "Caf\xc3\xa9", "Caf\xc3\xa9" },
        { "<?xml version='1.0' encoding='latin1'?>\n", "Caf\xe9", "Caf\xc3\xa9" },
        { "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n", "\x93" "Caf\xe9\x94 \x80", "\xe2\x80\x9c" "Caf\xc3\xa9\xe2\x80\x9d \xe2\x82\xac" },
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.declaration);
        const auto file = f.declaration + ("<Presets><Preset name=\"" + f.name + "\"><Param id=\"gain\" value=\"0.5\"/></Preset></Presets>");
        const auto read = KorvaneOD::presetsFile::parse (file.data(), file.size());
        ASSERT_TRUE (read.has_value());
        ASSERT_EQ (read->size(), 1u);
        EXPECT_EQ ((*read)[0].name, juce::String (juce::CharPointer_UTF8 (f.utf8)));

        const auto written = KorvaneOD::presetsFile::document (*read);
        const auto again = KorvaneOD::presetsFile::parse (written.getData(), written.getSize());
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ ((*again)[0].name, (*read)[0].name);
    }
}

//==============================================================================
/** Documents our own writer wrote (the files are from the released version) read exactly as the
    framework's parser read them. */
TEST (XmlDocument, ReadsOurOwnPresetsFilesAndStatesAsTheFrameworkDid)
{
    const juce::File fixtures (KORVANE_SOURCE_DIR "/tests/plugin/fixtures");

    for (const auto* name : { "presets-1.0.0.xml", "state-1.0.0.bin" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (fixtures.getChildFile (name).loadFileAsData (bytes));

        // The state is framed: magic, length, then the text and its zero byte.
        const auto offset = juce::String (name).endsWith (".bin") ? 8u : 0u;
        const auto* text = static_cast<const char*> (bytes.getData()) + offset;
        const auto size = bytes.getSize() - offset;

        const auto ours = KorvaneOD::parseXmlDocument (text, size);
        const auto framework = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false));
        EXPECT_GE (ours->getNumChildElements(), 9);
    }

    juce::MemoryBlock presets;
    ASSERT_TRUE (fixtures.getChildFile ("presets-1.0.0.xml").loadFileAsData (presets));
    const auto read = KorvaneOD::presetsFile::parse (presets.getData(), presets.getSize());
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->size(), 9u);
    EXPECT_EQ ((*read)[1].name, "Rock & \"Roll\" <live> 'x'");
    EXPECT_EQ ((*read)[3].name, juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac")));
    EXPECT_EQ ((*read)[6].name, "line\nbreak\r");
    EXPECT_EQ ((*read)[7].name, "  spaced  ");
    EXPECT_FLOAT_EQ ((*read)[0].values.at ("gain"), 0.123456789f);
    EXPECT_FLOAT_EQ ((*read)[0].values.at ("input"), -24.0f);

    // Written again, the file is the same bytes.
    const auto rewritten = KorvaneOD::presetsFile::document (*read);
    EXPECT_TRUE (rewritten == presets);
}

} // namespace
