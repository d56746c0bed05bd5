/*
 * Keeps up to kCapacity frame images by full path, most recently used first. A hit moves its entry
 * to the front; a miss reads the file, stores even an empty image at the front and drops the
 * oldest entry.
 */
#include "ui/skin/KnobFrameStore.h"

#include <algorithm>

namespace KorvaneOD::ui
{

juce::Image KnobFrameStore::fetch (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto found = std::find_if (store.begin(), store.end(), [&] (const Entry& e) { return e.path == path; });

    if (found != store.end())
    {
        std::rotate (store.begin(), found, found + 1);
        return store.front().image;
    }

    auto image = juce::ImageFileFormat::loadFrom (file);
    store.insert (store.begin(), Entry { path, image });

    if (store.size() > kCapacity)
        store.pop_back();

    return image;
}

} // namespace KorvaneOD::ui
