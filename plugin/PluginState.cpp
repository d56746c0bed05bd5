#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

// The plug-in state is the parameter tree and nothing else: "VC2!", a little-endian length,
// the tree as single-line XML and a terminating zero byte (the framework's binary XML wrapper).
// The loaded preset and the window's size are deliberately not part of it.

namespace
{

/** Builds a value tree from an XML element: the tag becomes the type, every attribute a string
    property of the same name, every child element a child tree. Text content has no place in a
    value tree and is skipped. */
juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    juce::ValueTree tree (xml.getTagName());

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

    for (auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (treeFromXml (*child), nullptr);

    return tree;
}

/** "nan" parses as a number but is not one; handed to a parameter it would survive every range
    limit and reach the render thread. Such a value reads as 0, like any other text that is not
    a number. */
void replaceNonNumbers (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : restored)
    {
        if (parameters.getParameter (child.getProperty (idKey).toString()) == nullptr)
            continue;

        if (const auto* value = child.getPropertyPointer (valueKey))
            if (std::isnan ((double) *value))
                child.setProperty (valueKey, 0.0, nullptr);
    }
}

/** Gives every parameter that no child of the restored tree names a child of its own, holding
    its identifier and its current value, appended in identifier order.

    The parameter tree appends such children itself when it takes over a new state, but it then
    reads the missing value as the parameter's default and resets the parameter. A state that
    names only some parameters must leave the others where they are, and since each child here
    already holds the value the parameter has, taking over the state changes nothing for them
    and the host hears nothing. */
void appendChildrenForUnnamedParameters (juce::ValueTree& restored, juce::AudioProcessor& processor,
                                         const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    juce::StringArray unnamed;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            unnamed.add (ranged->paramID);

    for (const auto& child : restored)
        unnamed.removeString (child.getProperty (idKey).toString());

    // Identifier order is the byte order of the identifiers, case-sensitive.
    std::sort (unnamed.begin(), unnamed.end());

    for (const auto& id : unnamed)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idKey, id, nullptr);
        child.setProperty (valueKey, (double) parameters.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}

} // namespace

void KorvaneODProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState writes pending parameter values into the tree and copies it under the tree's
    // own lock, so the timer and a concurrent restore never see half of it.
    const auto copy = valueTreeState.copyState();

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvaneODProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Rejects short blobs, a wrong magic number and a length field <= 0, and reads no more
    // text than the blob holds.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The root's tag is compared without regard to letter case, so a state whose root was
    // written as "parameters" still restores (and keeps that spelling).
    if (! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return;

    auto restored = treeFromXml (*xml);
    replaceNonNumbers (restored, valueTreeState);
    appendChildrenForUnnamedParameters (restored, *this, valueTreeState);

    // Replacing the state re-binds every parameter to its child and sets it, all under the
    // tree's lock.
    valueTreeState.replaceState (restored);
}
