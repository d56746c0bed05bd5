#include "XmlInput.h"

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

struct DocumentCase
{
    const char* name;
    std::string text;
    bool parses;
};

void PrintTo (const DocumentCase& c, std::ostream* out)   { *out << c.name; }

class XmlDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P (XmlDocumentTest, ParsesOnlyDocumentsItCanFollowWithinTheNestingLimit)
{
    const auto& c = GetParam();
    const auto xml = KorvaneOD::parseXmlDocument (c.text.data(), c.text.size());
    EXPECT_EQ (xml != nullptr, c.parses);
}

const std::string kDeep = repeat ("<b>", 100);

INSTANTIATE_TEST_SUITE_P (Cases, XmlDocumentTest, ::testing::Values (
    // The limit, and what does not add to the depth.
    DocumentCase { "SixteenLevels", nested (16), true },
    DocumentCase { "SeventeenLevels", nested (17), false },
    DocumentCase { "ThirtyThousandLevels", nested (30000), false },
    DocumentCase { "SelfClosingSiblings", "<a>" + repeat ("<b x='1'/>", 1000) + "</a>", true },
    DocumentCase { "ClosedSiblings", "<a>" + repeat ("<b><c/></b>", 1000) + "</a>", true },
    DocumentCase { "EndTagOfAnotherName", "<a>" + repeat ("<b></c>", 1000) + "</a>", true },
    DocumentCase { "TextAfterTheRootIsNotRead", "<a/>" + kDeep + "&unknown;", true },

    // Markup the parser does not read as elements.
    DocumentCase { "MarkupInAComment", "<a><!-- " + kDeep + " --></a>", true },
    DocumentCase { "MarkupInCdata", "<a><![CDATA[" + kDeep + "]]></a>", true },
    DocumentCase { "MarkupInAProcessingInstruction", "<?xml version=\"1.0\"?><?x " + kDeep + "?><a/>", true },
    DocumentCase { "MarkupInQuotedValues", "<a x=\"" + kDeep + "\" y='<c>' z = \"/>\"></a>", true },
    DocumentCase { "DoctypeWithAnInternalSubset",
                   "<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a x CDATA \"" + kDeep + "\">]><a/>", true },

    // Quoted '>' and "/>" close nothing: seventeen real levels.
    DocumentCase { "QuotedClosingsCloseNothing", nested (17, "<a x=\"/></a>\" y='>'>"), false },
    DocumentCase { "UnfinishedCommentHidesNothing", "<a><!-- " + kDeep, false },

    // References: the five named ones and character references only.
    DocumentCase { "NamedAndCharacterReferences",
                   "<a x=\"&amp;&LT;&#60;&#x3C;&quot;&apos;&gt;\">&amp;&#128512;&#x1F600;</a>", true },
    DocumentCase { "EntityOfTheDoctype",
                   "<!DOCTYPE a [<!ENTITY e \"" + nested (50, "<b>", "</b>") + "\">]><a>&e;</a>", false },
    DocumentCase { "UnknownEntity", "<a>&nbsp;</a>", false },
    DocumentCase { "AmpersandRunningToAFarSemicolon", "<a x=\"&\">" + kDeep + ";\"></a>", false },
    DocumentCase { "CharacterReferenceBeyondUnicode", "<a>&#1114112;</a>", false },

    // Inside a tag only names, white space and quoted values.
    DocumentCase { "CommentInsideATag", "<a <!-- x --> y=\"1\"/>", false },
    DocumentCase { "NameBeyondAscii", "<a\xc2\xa0x=\"" + kDeep + "\"/>", false }),
    [] (const ::testing::TestParamInfo<DocumentCase>& c) { return std::string (c.param.name); });

} // namespace
