#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace KorvaneOD::ui
{

/** The knob frames that all open windows share: the most recently used frame files, read one at
    a time as the knobs show them. Reached through a juce::SharedResourcePointer, so it lives
    while any skin does. Message thread only. */
class KnobFrameStore
{
public:
    static constexpr size_t kCapacity = 40;

    struct Entry
    {
        juce::String path;  // full path of the frame file
        juce::Image image;  // empty when the file could not be read
    };

    /** The image of the frame file, from the store or freshly read. A file that cannot be read
        gives (and keeps) an empty image until its entry leaves the store. */
    juce::Image fetch (const juce::File& file);

    /** The entries, most recently used first. */
    const std::vector<Entry>& entries() const noexcept { return store; }

private:
    std::vector<Entry> store;
};

} // namespace KorvaneOD::ui
