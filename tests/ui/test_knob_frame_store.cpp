// The process-wide store of knob frames: most recently used first, at most 40 entries.

#include "ResourceTree.h"

#include "ui/skin/KnobFrameStore.h"

#include <gtest/gtest.h>

namespace
{
using KorvaneOD::ui::KnobFrameStore;

class KnobFrameStoreTest : public ::testing::Test
{
protected:
    juce::File frame (int n) const
    {
        return dir.folder().getChildFile (juce::String (n).paddedLeft ('0', 3) + ".png");
    }

    // A frame whose one pixel is a colour of its own, so tests can tell images apart.
    static void writeFrame (const juce::File& file, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 2, 2, true);
        image.clear (image.getBounds(), colour);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    static juce::Colour colourOf (const juce::Image& image)
    {
        return image.isValid() ? image.getPixelAt (0, 0) : juce::Colour();
    }

    KorvaneOD::test::TemporaryFolder dir;
    KnobFrameStore store;
};

TEST_F (KnobFrameStoreTest, KeepsTheMostRecentlyUsedFirst)
{
    for (int n = 0; n < 3; ++n)
        writeFrame (frame (n), juce::Colour ((juce::uint8) n, 0, 0));

    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (colourOf (store.fetch (frame (n))).getRed(), n);

    store.fetch (frame (0));

    ASSERT_EQ (store.entries().size(), 3u);
    EXPECT_EQ (store.entries()[0].path, frame (0).getFullPathName());
    EXPECT_EQ (store.entries()[1].path, frame (2).getFullPathName());
    EXPECT_EQ (store.entries()[2].path, frame (1).getFullPathName());
}

TEST_F (KnobFrameStoreTest, ForgetsTheLeastRecentlyUsedOfFortyOne)
{
    const auto first = juce::Colours::red, second = juce::Colours::blue;

    for (int n = 0; n < 41; ++n)
        writeFrame (frame (n), first);

    for (int n = 0; n < 40; ++n)
        store.fetch (frame (n));

    // Frame 0 is still held: a changed file is not read again.
    writeFrame (frame (0), second);
    EXPECT_EQ (colourOf (store.fetch (frame (0))), first);

    // Using 2 to 39 again and then a 41st frame forgets the least recently used one, frame 1,
    // and keeps frame 0, which was used after it.
    writeFrame (frame (1), second);
    for (int n = 2; n < 41; ++n)
        store.fetch (frame (n));
    EXPECT_EQ (store.entries().size(), KnobFrameStore::kCapacity);
    EXPECT_EQ (colourOf (store.fetch (frame (0))), first);
    EXPECT_EQ (colourOf (store.fetch (frame (1))), second); // read again from its file

    EXPECT_EQ (store.entries().size(), KnobFrameStore::kCapacity);
}

TEST_F (KnobFrameStoreTest, RemembersAMissingFrameAsEmpty)
{
    EXPECT_FALSE (store.fetch (frame (7)).isValid());

    // It is not looked for again while its entry stays in the store.
    writeFrame (frame (7), juce::Colours::green);
    EXPECT_FALSE (store.fetch (frame (7)).isValid());
    ASSERT_EQ (store.entries().size(), 1u);

    // A path that differs only in case is another file.
    const auto upper = dir.folder().getChildFile ("007.PNG");
    store.fetch (upper);
    EXPECT_EQ (store.entries().size(), 2u);
}

} // namespace
