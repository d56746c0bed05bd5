/*
 * Tests checkArt, which judges a resources bundle folder against a requested version, along with
 * the bounded readers it depends on. The ArtCheck fixture builds a complete bundle in a temporary
 * folder: an Info.plist holding the version, a manifest listing each image and its byte size, the
 * images themselves, and the Inter font files. Each parameterised Damage case then changes one
 * thing and compares the returned kind, version and problem count. Going by the case names, kind 0
 * is a usable bundle, 1 is no folder, 2 is another version and 3 is an incomplete bundle. The last
 * tests bound parseResourceXml by nesting depth and readResourceFile by size.
 */
#include "ResourceTree.h"

#include "ui/resources/InterFonts.h"
#include "ui/resources/UiResources.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace
{

using namespace KorvaneOD::ui;
using KorvaneOD::test::innerFolder;
using KorvaneOD::test::makeFolder;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;

// Wraps dictBody in the XML declaration, doctype and plist/dict root. Cases that need a malformed
// or unusual root skip this and pass raw text to setPlist instead.
std::string plist (const std::string& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + dictBody + "</dict>\n</plist>\n";
}

// Its version string equals the "1.0.0" that check() asks for, so the undamaged bundle comes out
// as kind 0.
const std::string kGoodPlist = plist ("  <key>CFBundleIdentifier</key>\n  <string>com.harrowick.korvaneod.resources</string>\n"
                                      "  <key>CFBundleShortVersionString</key>\n  <string>1.0.0</string>\n");

/** The images of the complete bundle: path under ui, size. */
struct Image { const char* path; int size; };
// Each size is the byte count that SetUp writes as that many 'x' characters. The zero-byte lamp
// goes through writeFile's separate empty-file path.
const Image kImages[] { { "tall100_1x/still.png", 123 }, { "tall100_1x/knob_TONE/007.png", 10 }, { "wide100_2x/lamp.png", 0 } };

// Builds six pipe-separated fields with the path first and the size fifth; the others are filler.
// For example, { "wide100_2x/lamp.png", 0 } gives "wide100_2x/lamp.png|asset|set|0|0|sha".
std::string manifestLine (const Image& image)
{
    return std::string (image.path) + "|asset|set|0|" + std::to_string (image.size) + "|sha";
}

// The lineEnd parameter lets cases write the same manifest with "\r" or "\r\n" endings.
std::string goodManifest (const char* lineEnd = "\n")
{
    std::string text;

    for (const auto& image : kImages)
        text += manifestLine (image) + lineEnd;

    return text;
}

/** A complete resources bundle, which each case then damages. */
class ArtCheck : public ::testing::Test
{
public:
    // The order matters little, since writeFile creates missing parent folders for every file. The
    // manifest must still describe exactly what the image loop writes.
    void SetUp() override
    {
        writeFile (plistFile(), kGoodPlist);
        writeFile (manifest(), goodManifest());

        for (const auto& image : kImages)
            writeFile (art (image.path), std::string ((size_t) image.size, 'x'));

        // Each font gets only the placeholder text "font". The undamaged case still passes, so the
        // checker does not reject this placeholder content.
        for (const auto* name : InterFonts::files)
            writeFile (font (name), "font");
    }

    // This is the Resources folder inside the bundle under the temporary folder. Info.plist is its
    // sibling, so it sits in Contents.
    juce::File folder() const      { return innerFolder (tree.folder()); }
    juce::File plistFile() const   { return folder().getSiblingFile ("Info.plist"); }
    juce::File manifest() const    { return folder().getChildFile ("ui/MANIFEST.txt"); }
    juce::File art (const char* path) const    { return folder().getChildFile ("ui").getChildFile (path); }
    juce::File font (const char* name) const   { return folder().getChildFile ("fonts").getChildFile (name); }

    // Always asks for "1.0.0"; VersionIsComparedExactly calls checkArt directly to try other
    // requested versions.
    ArtStatus check() const   { return checkArt (folder(), "1.0.0"); }

protected:
    // Deleted recursively when the fixture ends, so every case starts from a freshly built bundle.
    TemporaryFolder tree;
};

// Uses EXPECT rather than ASSERT, so a mismatch in one field still reports the other two.
void expectStatus (const ArtStatus& status, int kind, const char* version, int problems)
{
    EXPECT_EQ (status.kind, kind);
    EXPECT_EQ (status.version, juce::String (version));
    EXPECT_EQ (status.problems, problems);
}

/** A text with every byte of the literal, zeros included. */
template <size_t n>
std::string bytes (const char (&literal)[n])   { return { literal, n - 1 }; }

//==============================================================================
struct Damage
{
    const char* name;
    std::function<void (ArtCheck&)> apply;
    // The expected verdict kind, compared with ArtStatus::kind.
    int kind;
    // The version the status should report, which is empty when no version could be read.
    const char* version;
    // The expected number of problems; the non-zero counts in these cases appear only with kind 3.
    int problems;
};

// Lets gtest print a case by its name rather than as raw bytes when a case fails.
std::ostream& operator<< (std::ostream& out, const Damage& damage)   { return out << damage.name; }

class ArtCheckCases : public ArtCheck, public ::testing::WithParamInterface<Damage> {};

TEST_P (ArtCheckCases, GivesTheVerdict)
{
    const auto& damage = GetParam();
    // Damages the bundle SetUp built, then checks it; the fixture is recreated for each case.
    damage.apply (*this);
    expectStatus (check(), damage.kind, damage.version, damage.problems);
}

// Captures the text by value, so the lambda remains valid after the argument is gone.
auto setPlist (std::string text)       { return [text] (ArtCheck& c) { writeFile (c.plistFile(), text); }; }
auto setManifest (std::string text)    { return [text] (ArtCheck& c) { writeFile (c.manifest(), text); }; }
// Writes a plist whose dict holds only the version key. Any blanks given here are kept, which is
// how BlanksAroundVersionMatch shows they are trimmed when read.
auto versionIs (std::string version)
{
    return setPlist (plist ("<key>CFBundleShortVersionString</key><string>" + version + "</string>"));
}
// Deletes just that one font, leaving the other fonts and the images in place.
auto removeFont (const char* name)
{
    return [name] (ArtCheck& c) { c.font (name).deleteFile(); };
}
auto nothing()   { return [] (ArtCheck&) {}; }

// CaseName names each instantiated test after its Damage::name, for example
// Bundles/ArtCheckCases.GivesTheVerdict/MissingImage.
INSTANTIATE_TEST_SUITE_P (
    Bundles, ArtCheckCases,
    ::testing::Values (
        Damage { "CompleteBundleIsUsable", nothing(), 0, "1.0.0", 0 },

        // The version.
        Damage { "BlanksAroundVersionMatch", versionIs (" \n 1.0.0\t "), 0, "1.0.0", 0 },
        Damage { "ShorterVersionIsAnother", versionIs ("1.0"), 2, "1.0", 0 },
        Damage { "LongerVersionIsAnother", versionIs ("1.0.0.1"), 2, "1.0.0.1", 0 },
        Damage { "NoPropertyListIsAnotherVersion", [] (ArtCheck& c) { c.plistFile().deleteFile(); }, 2, "", 0 },
        Damage { "UnparsablePropertyList", setPlist ("<plist><dict><key>CFBundleShort"), 2, "", 0 },
        Damage { "KeyTagInCapitalsCounts",
                 setPlist (plist ("<KEY>CFBundleShortVersionString</KEY><String>1.0.0</String>")), 0, "1.0.0", 0 },
        Damage { "KeyTextInLowerCaseDoesNot",
                 setPlist (plist ("<key>cfbundleshortversionstring</key><string>1.0.0</string>")), 2, "", 0 },
        Damage { "KeyTextIsNotTrimmed",
                 setPlist (plist ("<key> CFBundleShortVersionString</key><string>1.0.0</string>")), 2, "", 0 },
        Damage { "LaterKeyReplacesEarlier",
                 setPlist (plist ("<key>CFBundleShortVersionString</key><string>0.9</string>"
                                  "<key>CFBundleShortVersionString</key><string>1.0.0</string>")), 0, "1.0.0", 0 },
        Damage { "KeyWithoutValueEndsTheSearch",
                 setPlist (plist ("<key>CFBundleShortVersionString</key><string>1.0.0</string>"
                                  "<key>CFBundleShortVersionString</key>")), 0, "1.0.0", 0 },
        Damage { "FirstDictOfTheRootIsRead",
                 setPlist ("<plist><array/><Dict><key>CFBundleShortVersionString</key><string>1.0.0</string></Dict>"
                           "<dict><key>CFBundleShortVersionString</key><string>2.0.0</string></dict></plist>"), 0, "1.0.0", 0 },
        Damage { "NoDict", setPlist ("<plist><array><string>1.0.0</string></array></plist>"), 2, "", 0 },
        Damage { "OversizedPropertyList",
                 setPlist (plist ("<key>CFBundleShortVersionString</key><string>1.0.0</string>"
                                  "<key>Padding</key><string>" + std::string (100000, 'p') + "</string>")), 2, "", 0 },
        Damage { "AnotherVersionIsNeverIncomplete",
                 [] (ArtCheck& c) { versionIs ("2.0.0") (c); c.manifest().deleteFile(); removeFont ("Inter-Bold.ttf") (c); },
                 2, "2.0.0", 0 },

        // The images.
        Damage { "ImageOfWrongSize", [] (ArtCheck& c) { writeFile (c.art ("tall100_1x/still.png"), "short"); }, 3, "1.0.0", 1 },
        Damage { "MissingImage", [] (ArtCheck& c) { c.art ("tall100_1x/knob_TONE/007.png").deleteFile(); }, 3, "1.0.0", 1 },
        Damage { "FolderWhereAnImageShouldBe",
                 [] (ArtCheck& c) { const auto f = c.art ("wide100_2x/lamp.png"); f.deleteFile(); makeFolder (f); }, 3, "1.0.0", 1 },
        Damage { "SeventhFieldMakesNoImageLine",
                 setManifest (goodManifest() + "tall100_1x/gone.png|a|b|c|5|d|e\n"), 0, "1.0.0", 0 },
        Damage { "ExtensionComparedWithCase", setManifest (goodManifest() + "tall100_1x/gone.PNG|a|b|c|5|d\n"), 0, "1.0.0", 0 },
        Damage { "OtherLinesIgnored", setManifest ("# images\n\n" + goodManifest() + "fonts|a|b\n"), 0, "1.0.0", 0 },
        Damage { "BlanksAroundPathAndSize",
                 setManifest (goodManifest() + " \ttall100_1x/still.png  |a|b|c|  123 \t|d\n"), 0, "1.0.0", 0 },
        Damage { "CarriageReturnLineEnds", setManifest (goodManifest ("\r")), 0, "1.0.0", 0 },
        Damage { "CarriageReturnLineFeedLineEnds", setManifest (goodManifest ("\r\n")), 0, "1.0.0", 0 },
        Damage { "SizeWithSignAndTrailingText", setManifest (goodManifest() + "tall100_1x/still.png||||+123kB|\n"), 0, "1.0.0", 0 },
        Damage { "SizeWithoutDigitsReadsAsZero", setManifest (goodManifest() + "wide100_2x/lamp.png||||kB|\n"
                                                                              "tall100_1x/still.png|||||\n"), 3, "1.0.0", 1 },
        Damage { "SizeBeyondAnyInteger",
                 setManifest (goodManifest() + "tall100_1x/still.png||||99999999999999999999999999|\n"), 3, "1.0.0", 1 },
        Damage { "NegativeSize", setManifest (goodManifest() + "wide100_2x/lamp.png||||-0|\n"
                                                              "tall100_1x/still.png||||-123|\n"), 3, "1.0.0", 1 },
        // A manifest cut short passes as far as it goes: its last line lacks fields (only a cut in
        // the last field leaves six). The build checks that the manifest is whole.
        Damage { "ManifestCutInsideALine",
                 setManifest (goodManifest() + "tall100_1x/knob_TONE/008.png|asset|se"), 0, "1.0.0", 0 },
        Damage { "ManifestCutInsideTheSize", setManifest (goodManifest() + "tall100_1x/still.png|asset|set|0|12"), 0, "1.0.0", 0 },
        Damage { "ManifestCutInsideTheLastField", setManifest (goodManifest() + "tall100_1x/still.png|asset|set|0|123|sh"), 0, "1.0.0", 0 },
        Damage { "PathOutsideTheFolder", setManifest (goodManifest() + "../../../Info.plist.png||||1|\n"), 3, "1.0.0", 1 },
        Damage { "BrokenUtf8AndZerosInManifest",
                 setManifest (goodManifest() + bytes ("tall\xc3\x28/\xff.png||||1|\n x\0y.png||||1|\n")), 3, "1.0.0", 2 },

        // The manifest itself.
        Damage { "MissingManifest", [] (ArtCheck& c) { c.manifest().deleteFile(); }, 3, "1.0.0", 1 },
        Damage { "ManifestWithoutImageLines", setManifest ("no images here\n"), 3, "1.0.0", 1 },
        Damage { "EmptyManifest", setManifest (""), 3, "1.0.0", 1 },
        Damage { "ManifestOfImpossibleLength",
                 setManifest (goodManifest() + std::string (3 * 1024 * 1024, '\n')), 3, "1.0.0", 1 },

        // The fonts.
        Damage { "MissingBoldFont", removeFont ("Inter-Bold.ttf"), 3, "1.0.0", 1 },
        Damage { "FolderWhereAFontShouldBe",
                 [] (ArtCheck& c) { removeFont ("Inter-Regular.ttf") (c);
                                    // Deletes the font file and puts a folder of the same name in
                                    // its place; this counts as one problem.
                                    makeFolder (c.font ("Inter-Regular.ttf")); }, 3, "1.0.0", 1 },
        Damage { "ProblemsAddUp",
                 [] (ArtCheck& c) { removeFont ("Inter-Medium.ttf") (c); removeFont ("Inter-SemiBold.ttf") (c);
                                    // Removes two fonts and one image, for three missing files and
                                    // three problems, which shows that each missing file counts
                                    // once.
                                    c.art ("tall100_1x/still.png").deleteFile(); }, 3, "1.0.0", 3 }),
    KorvaneOD::test::CaseName());

//==============================================================================
TEST_F (ArtCheck, NoFolderIsNotInstalled)
{
    // An empty File, a path that does not exist and a plain file all give kind 1, an empty version
    // and no problems.
    expectStatus (checkArt (juce::File(), "1.0.0"), 1, "", 0);
    expectStatus (checkArt (tree.folder().getChildFile ("absent"), "1.0.0"), 1, "", 0);

    writeFile (tree.folder().getChildFile ("plain"), "file");
    expectStatus (checkArt (tree.folder().getChildFile ("plain"), "1.0.0"), 1, "", 0);
}

TEST_F (ArtCheck, VersionIsComparedExactly)
{
    // The requested version is not trimmed: "1.0.0 " against the plist's "1.0.0" gives kind 2.
    // Blanks inside the plist value, by contrast, are trimmed.
    expectStatus (checkArt (folder(), "1.0.0 "), 2, "1.0.0", 0);
    expectStatus (checkArt (folder(), "1.0.0"), 0, "1.0.0", 0);
}

TEST_F (ArtCheck, ManifestLinesBeyondAnyBundleCountAsOneProblem)
{
    std::string text;

    for (int i = 0; i < 20000; ++i)
        text += manifestLine (kImages[0]) + "\n";

    writeFile (manifest(), text);
    expectStatus (check(), 3, "1.0.0", 1);
}

//==============================================================================
// Reading and parsing the folder's files, which come from outside.

juce::MemoryBlock bytesOf (const std::string& text)   { return { text.data(), text.size() }; }

// Opens depth elements and then closes them all, so nested (2) is "<g><g></g></g>". The depth of
// the result equals the argument.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<g>";

    for (int i = 0; i < depth; ++i)
        text += "</g>";

    return text;
}

TEST (ResourceXml, RefusesWhatTheParserCannotSurvive)
{
    // With a limit of 16, exactly 16 levels parse, 17 are refused, and 200000 are refused as well.
    EXPECT_NE (parseResourceXml (bytesOf (nested (16)), 16), nullptr);
    EXPECT_EQ (parseResourceXml (bytesOf (nested (17)), 16), nullptr);
    EXPECT_EQ (parseResourceXml (bytesOf (nested (200000)), 16), nullptr);

    // Siblings, self-closing elements, comments, declarations and quoted '>' open no level.
    std::string flat = "<?xml version=\"1.0\"?><!DOCTYPE a><a>";

    // Each repetition adds only children of the root element a, so with the limit set to 2 the
    // whole text stays within two levels.
    for (int i = 0; i < 1000; ++i)
        flat += "<b x=\"a>b\" y='>'/><!-- <d> --><![CDATA[<e>]]><f></f>";

    EXPECT_NE (parseResourceXml (bytesOf (flat + "</a>"), 2), nullptr);

    // Declares entities that expand into others, including one that refers to itself. The parser
    // refuses the text rather than expanding it.
    const auto laughs = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;&a;&a;\">"
                        "<!ENTITY c \"&c;\">]><x>&b;&c;</x>";
    EXPECT_EQ (parseResourceXml (bytesOf (laughs), 16), nullptr);

    EXPECT_NE (parseResourceXml (bytesOf (bytes ("\xff\xfe<\0a\0/\0>\0")), 16), nullptr);
    // Empty input gives no element at all.
    EXPECT_EQ (parseResourceXml (bytesOf (""), 16), nullptr);

    // Found by fuzzing: this froze the window as it read Info.plist.
    EXPECT_NE (parseResourceXml (bytesOf ("<plist><?x?>t</plist>"), 16), nullptr);
}

TEST (ResourceFile, ReadsOnlyWholeFilesWithinTheBound)
{
    TemporaryFolder tree;
    const auto file = tree.folder().getChildFile ("f");
    juce::MemoryBlock content;

    // The file does not exist yet, so the read fails.
    EXPECT_FALSE (readResourceFile (file, 100, content));

    writeFile (file, std::string (100, 'a'));
    // A 100-byte file with a bound of 100 is read whole, which shows that a file exactly at the
    // bound is accepted.
    EXPECT_TRUE (readResourceFile (file, 100, content));
    EXPECT_EQ (content.getSize(), 100u);
    // Lowering the bound to 99 makes the read fail, and the content is left empty rather than
    // keeping the previous 100 bytes.
    EXPECT_FALSE (readResourceFile (file, 99, content));
    EXPECT_EQ (content.getSize(), 0u);

    writeFile (file, "");
    // An empty file is read successfully and gives zero bytes.
    EXPECT_TRUE (readResourceFile (file, 100, content));
    EXPECT_EQ (content.getSize(), 0u);

    // A folder is not read as a file, so this fails.
    EXPECT_FALSE (readResourceFile (tree.folder(), 100, content));
}

} // namespace
