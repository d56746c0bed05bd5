#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "NumberText.h"
#include "XmlInput.h"

#include <algorithm>

// The plug-in state is the parameter tree and nothing else: "VC2!", a little-endian length,
// the tree as single-line XML and a terminating zero byte (the framework's binary XML wrapper).
// The loaded preset and the window's size are deliberately not part of it.
//
// The LV2, where the host's bypass switch sits beside the Bypass parameter (HostBypass), saves
// the bypass as it is heard and marks the tree's root with kBypassAsHeard = "1": restored, such a
// state sounds as it was saved whatever the host's switch is restored to, and that switch is
// not taken for a fresh switch. A state without the mark restores as before: a switch that the
// host restores off bypasses the pedal and the parameter follows it.

namespace
{

constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!" read as a little-endian integer

// The tree's names: a child per parameter, of type PARAM, with its identifier and value.
const juce::Identifier kParamType ("PARAM"), kIdKey ("id"), kValueKey ("value");

const juce::Identifier kBypassAsHeard ("bypassAsHeard");

/** The length of the text that a state blob's length field states. */
int statedTextLength (const void* blob) noexcept
{
    return (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob, 4));
}

/** The XML of a state blob: at least 9 bytes, the magic number, a length field above 0, and
    no more text than the blob holds, at most KorvaneODProcessor::kMaxStateBytes. Null for
    anything else. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != kStateMagic)
        return {};

    const auto length = statedTextLength (data);
    const auto textBytes = juce::jmin (length, sizeInBytes - 8);

    if (length <= 0 || textBytes > KorvaneODProcessor::kMaxStateBytes)
        return {};

    return KorvaneOD::parseXmlDocument (juce::addBytesToPointer (data, 8), (size_t) textBytes);
}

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

/** Makes every restored value of a parameter one that the parameter can take as it is. The
    parameter tree reads a value's text with the framework's number reader, which reads "nan" as
    a number that survives every range limit and overflows on an absurdly long exponent; such a
    text is replaced by the number it stands for (KorvaneOD::readNumber, the presets file's rule
    too). Any other text stays as it was written. */
void makeValuesReadable (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : restored)
    {
        if (parameters.getParameter (child.getProperty (kIdKey).toString()) == nullptr)
            continue;

        const auto* value = child.getPropertyPointer (kValueKey);

        if (value == nullptr)
            continue;

        const auto text = value->toString();

        if (! KorvaneOD::frameworkReadsNumber (text))
            child.setProperty (kValueKey, KorvaneOD::readNumber (text), nullptr);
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
    juce::StringArray unnamed;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            unnamed.add (ranged->paramID);

    for (const auto& child : restored)
        unnamed.removeString (child.getProperty (kIdKey).toString());

    // Identifier order is the byte order of the identifiers, case-sensitive.
    std::sort (unnamed.begin(), unnamed.end());

    for (const auto& id : unnamed)
    {
        juce::ValueTree child (kParamType);
        child.setProperty (kIdKey, id, nullptr);
        child.setProperty (kValueKey, (double) parameters.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}

/** Whether a restored tree bypasses the pedal, read as the parameter tree reads it when it takes
    the tree over: the last child naming the Bypass parameter is the one bound to it, and a child
    without a value gives the parameter its default. */
bool restoredBypass (const juce::ValueTree& restored, const juce::RangedAudioParameter& bypass)
{
    juce::ValueTree bound;

    for (const auto& child : restored)
        if (child.getProperty (kIdKey).toString() == bypass.paramID)
            bound = child;

    const auto plain = (float) bound.getProperty (kValueKey, bypass.convertFrom0to1 (bypass.getDefaultValue()));
    return KorvaneOD::meansBypassed (bypass.convertTo0to1 (plain));
}

} // namespace

void KorvaneODProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState writes pending parameter values into the tree and copies it under the tree's
    // own lock, so the timer and a concurrent restore never see half of it.
    auto copy = valueTreeState.copyState();

    const auto saveBypassAsHeard = [this] (juce::ValueTree& tree)
    {
        if (! bypassBesideHostSwitch)
            return;

        auto bypassChild = tree.getChildWithProperty (kIdKey, juce::String (KorvaneOD::ids::kBypass));

        if (bypassChild.isValid())
            bypassChild.setProperty (kValueKey, hostBypass.bypassedAsHeard() ? 1.0 : 0.0, nullptr);

        tree.setProperty (kBypassAsHeard, 1, nullptr);
    };

    const auto write = [&destData] (const juce::ValueTree& tree)
    {
        if (auto xml = tree.createXml())
            copyXmlToBinary (*xml, destData);
    };

    saveBypassAsHeard (copy);
    write (copy);

    // A restored state keeps what it holds beside the parameters, and the writer escapes that
    // anew ('>' as "&gt;", every character beyond ASCII as "&#20013;"), so text that was read
    // within the bound can be written beyond it, where the next restore would refuse the whole
    // state. Then the parameters alone are saved: what the plug-in saves always restores.
    if (destData.getSize() > 8 && statedTextLength (destData.getData()) > kMaxStateBytes)
    {
        // The root and a child per parameter with its value, in identifier order.
        juce::ValueTree parameters (copy.getType());
        appendChildrenForUnnamedParameters (parameters, *this, valueTreeState);
        saveBypassAsHeard (parameters);
        write (parameters);
    }
}

void KorvaneODProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateBlob (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The root's tag is compared without regard to letter case, so a state whose root was
    // written as "parameters" still restores (and keeps that spelling).
    if (! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return;

    auto restored = treeFromXml (*xml);
    const bool asHeard = (bool) restored.getProperty (kBypassAsHeard, false);
    restored.removeProperty (kBypassAsHeard, nullptr);
    makeValuesReadable (restored, valueTreeState);
    appendChildrenForUnnamedParameters (restored, *this, valueTreeState);

    // Read from the tree, not from the parameter afterwards: a hand-over of the host's switch
    // may set the parameter in between.
    const bool bypassed = restoredBypass (restored, *bypassParameter);

    // Replacing the state re-binds every parameter to its child and sets it, all under the
    // tree's lock.
    valueTreeState.replaceState (restored);

    if (bypassBesideHostSwitch && asHeard)
        hostBypass.restoredAsHeard (bypassed);
}
