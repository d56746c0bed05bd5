// The resource check's readers (the bundle's Info.plist and its image manifest), each handed the
// costliest files its own size limit lets through, read on a thread with as small a stack as some
// hosts give: a recursion overflows it and takes the test program down, a cost that grows with
// the square of the size stalls the test until ctest's timeout. bench/bench_input_limits.cpp
// times them.

#include "ResourceTree.h"
#include "SmallStack.h"
#include "WorstCases.h"

#include "ui/resources/InterFonts.h"
#include "ui/resources/UiResources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::ui;
namespace worst = KorvaneOD::test::worst;
using worst::Kind;
using KorvaneOD::test::innerFolder;
using KorvaneOD::test::runOnSmallStack;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;

constexpr const char* kVersion = "1.0.0";

/** The one image of the bundle and its size. */
constexpr const char* kImage = "tall100_1x/still.png";
constexpr int kImageBytes = 3;

/** A manifest line naming the image, padded to the given length with blanks in its last field. */
std::string manifestLine (std::size_t length = 0)
{
    auto line = std::string (kImage) + "|still|0|1x1|" + std::to_string (kImageBytes) + "|0123456789abcdef";

    if (line.size() < length)
        line.append (length - line.size(), ' ');

    return line;
}

/** A complete resources bundle of version kVersion, holding one image; each case then writes
    the file it tries. */
class ResourceLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile (plist(), "<plist><dict><key>CFBundleShortVersionString</key><string>" + std::string (kVersion)
                                + "</string></dict></plist>");
        writeFile (folder().getChildFile ("ui").getChildFile (kImage), std::string (kImageBytes, 'x'));
        writeFile (manifest(), manifestLine() + "\n");

        for (const auto* name : InterFonts::files)
            writeFile (folder().getChildFile ("fonts").getChildFile (name), "font");
    }

    juce::File folder() const     { return innerFolder (tree.folder()); }
    juce::File plist() const      { return folder().getSiblingFile ("Info.plist"); }
    juce::File manifest() const   { return folder().getChildFile (kManifestFile); }

    ArtStatus check() const
    {
        ArtStatus status;
        runOnSmallStack ([&] { status = checkArt (folder(), kVersion); });
        return status;
    }

    TemporaryFolder tree;
};

TEST_F (ResourceLimits, TheCompleteBundleIsUsable)
{
    const auto status = check();
    EXPECT_EQ (status.kind, 0);
    EXPECT_EQ (status.problems, 0);
}

//==============================================================================
/*  Info.plist at kMaxPlistBytes: the version is read from a document that is ours, and none from
    one that is refused. */
using worst::Outcome;
using PlistRow = worst::Row;

std::string plistRowName (const ::testing::TestParamInfo<PlistRow>& info)   { return worst::nameOf (info.param.kind); }

class PlistAtLimit : public ResourceLimits, public ::testing::WithParamInterface<PlistRow> {};

TEST_P (PlistAtLimit, IsReadOrRefusedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const worst::Frame frame { "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>"
                                   + std::string (kVersion) + "</string>",
                               "</dict></plist>" };
    const auto doc = worst::document (row.kind, frame, kMaxPlistBytes, { "string", "id", "", 'x' });
    ASSERT_LE (doc.size(), kMaxPlistBytes);
    writeFile (plist(), doc);

    const auto status = check();

    if (row.outcome == Outcome::refused)
    {
        EXPECT_EQ (status.version, "") << "read a property list that is not one";
        EXPECT_EQ (status.kind, 2);
    }
    else if (row.outcome == Outcome::read)
    {
        EXPECT_EQ (status.version, kVersion) << "refused a property list";
    }

    if (status.version.isNotEmpty())
    {
        EXPECT_EQ (status.version, kVersion);
        EXPECT_EQ (status.kind, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, PlistAtLimit, ::testing::ValuesIn (worst::rowsOf (Outcome::either, Outcome::either)), plistRowName);

//==============================================================================
/*  The image manifest at kMaxManifestBytes. */
struct ManifestRow
{
    const char* name;
    std::string (*text)();
    int problems;
};

std::ostream& operator<< (std::ostream& out, const ManifestRow& row)   { return out << row.name; }

std::string manifestRowName (const ::testing::TestParamInfo<ManifestRow>& info)   { return info.param.name; }

class ManifestAtLimit : public ResourceLimits, public ::testing::WithParamInterface<ManifestRow> {};

TEST_P (ManifestAtLimit, IsCheckedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const auto text = row.text();
    ASSERT_LE (text.size(), kMaxManifestBytes + 1);
    writeFile (manifest(), text);

    const auto status = check();
    EXPECT_EQ (status.version, kVersion);
    EXPECT_EQ (status.problems, row.problems);
    EXPECT_EQ (status.kind, row.problems > 0 ? 3 : 0);
}

/** Lines of the given length, as many as fit the limit. */
std::string linesUpToTheLimit (const std::string& line)
{
    std::string text;

    while (text.size() + line.size() + 1 <= kMaxManifestBytes)
        text += line + "\n";

    return text;
}

INSTANTIATE_TEST_SUITE_P (Rows, ManifestAtLimit, ::testing::Values (
    // Every image a manifest may list, each line long enough that together they fill the limit.
    ManifestRow { "MostImages", []
    {
        std::string text;
        const auto line = manifestLine (kMaxManifestBytes / kMaxManifestImages - 1);

        for (int i = 0; i < kMaxManifestImages; ++i)
            text += line + "\n";

        return text;
    }, 0 },
    // The shortest image lines, far more than a manifest may list: each counted up to the limit,
    // then one problem for the rest.
    ManifestRow { "TooManyImages", [] { return linesUpToTheLimit ("a.png|||||"); }, kMaxManifestImages + 1 },
    ManifestRow { "OneLongLine", [] { return std::string (kMaxManifestBytes, 'x'); }, 1 },
    ManifestRow { "OneLineOfFieldSeparators", [] { return std::string (kMaxManifestBytes, '|'); }, 1 },
    ManifestRow { "EmptyLines", []
    {
        std::string text;

        while (text.size() + 2 <= kMaxManifestBytes)
            text += "\r\n";

        return text;
    }, 1 },
    ManifestRow { "AByteAboveTheLimit", []
    {
        auto text = linesUpToTheLimit (manifestLine());
        text.append (kMaxManifestBytes + 1 - text.size(), '\n');
        return text;
    }, 1 }),
    manifestRowName);

} // namespace
