#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace KorvaneOD
{

/** Gives an element that has no children yet these children, in their order, and empties the
    list. The framework appends a child by walking every sibling before it, so a list built by
    appending costs the square of its length: minutes for the million presets a presets file can
    hold, or for the elements of a document read from outside. Each child is put in front
    instead, last first, which costs the same for every child. */
inline void adoptChildrenInOrder (juce::XmlElement& childless, std::vector<std::unique_ptr<juce::XmlElement>>& children)
{
    jassert (childless.getFirstChildElement() == nullptr);

    for (auto child = children.rbegin(); child != children.rend(); ++child)
        childless.prependChildElement (child->release());

    children.clear();
}

} // namespace KorvaneOD
