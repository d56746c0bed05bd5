/*
 * Reads an LV2 plug-in's description through lilv into the port and parameter lists a render host
 * needs, and turns typed values into plain parameter values. Host::load builds a fresh Impl and
 * lilv world and loads either one bundle or the whole search path. It finds the plug-in by URI and
 * refuses it if it requires a feature missing from PluginInstance::kProvidedFeatures. It then runs
 * readPorts before readParameters, because the latter uses hasEnabledPort set by the former. The
 * accessors return references into Impl, which load replaces, so they stay valid only until the
 * next load or the Host's destruction.
 */
#include "RenderHost.h"
#include "PluginInstance.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace KorvaneOD::render
{

namespace
{

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

// Node and Nodes free lilv-owned results on every return path, including the early returns in
// readPorts and load.
struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct NodesDeleter
{
    void operator() (LilvNodes* nodes) const noexcept { lilv_nodes_free (nodes); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

std::string asString (const LilvNode* node)
{
    // A null node gives an empty string, so callers can pass lookups that found nothing.
    return node != nullptr ? std::string (lilv_node_as_string (node)) : std::string();
}

// Typed float and int literals are read directly. A plain string literal counts only if strtod
// consumes all of it: "0.5" gives 0.5, "0.5dB" fails. On failure value is left untouched, so the
// caller's preset default survives.
bool asNumber (const LilvNode* node, float& value)
{
    if (node == nullptr)
        return false;

    if (lilv_node_is_float (node) || lilv_node_is_int (node))
    {
        value = lilv_node_as_float (node);
        return true;
    }

    if (lilv_node_is_literal (node))
    {
        const char* text = lilv_node_as_string (node);
        char* end = nullptr;
        const double parsed = std::strtod (text, &end);

        if (end != text && *end == '\0')
        {
            value = (float) parsed;
            return true;
        }
    }

    return false;
}

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

std::string trimmed (const std::string& text)
{
    // Only spaces and tabs at the two ends are removed: "  on\t" becomes "on". All-blank text
    // becomes empty, which resolveSetting reports as "no value given".
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    return text.substr (first, last - first + 1);
}

/** Whole-string number parse; refuses empty text, trailing characters, NaN and infinities. */
bool parseNumber (const std::string& text, double& value)
{
    if (text.empty())
        return false;

    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value);
}

std::string formatNumber (float value)
{
    // Uses the stream's default formatting, six significant digits, so 0.5 prints as "0.5" and
    // 20000 as "20000".
    std::ostringstream out;
    out << value;
    return out.str();
}

/** Choices are spread evenly over the declared plain range, one step per label. */
float choiceValue (const Parameter& parameter, size_t index)
{
    const auto count = parameter.choiceLabels.size();
    // Choices are spaced evenly across the range. With range 0..2 and three labels, indexes 0, 1,
    // 2 give 0, 1, 2. With range 0..1 and three labels they give 0, 0.5, 1. With fewer than two
    // labels every index gives the minimum.
    if (count < 2)
        return parameter.minimum;
    return parameter.minimum + (parameter.maximum - parameter.minimum) * (float) index / (float) (count - 1);
}

} // namespace

// Everything load() learns. plugin points into data owned by world, so it becomes dangling once
// the destructor frees the world.
struct Host::Impl
{
    ~Impl()
    {
        if (world != nullptr)
            lilv_world_free (world);
    }

    // The caller owns the returned node; every use here wraps it in a Node.
    LilvNode* uri (const char* text) { return lilv_new_uri (world, text); }

    bool readPorts (std::string& error);
    void readParameters();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string name;
    std::string pluginUri;
    std::string library;
    std::vector<Port> ports;
    std::vector<Parameter> parameters;
    int numAudioInputs = 0;
    int numAudioOutputs = 0;
    bool hasLatencyPort = false;
    bool hasEnabledPort = false;
};

// Classifies each port in index order. Audio ports are counted, atom ports take a positive
// resize-port:minimumSize, and control inputs read their default. Ports of other kinds that are
// connectionOptional are left out of ports entirely. Any other kind fails the whole load. The
// latency and enabled designations set the two flags used elsewhere.
bool Host::Impl::readPorts (std::string& error)
{
    const Node inputClass { uri (LV2_CORE__InputPort) };
    const Node outputClass { uri (LV2_CORE__OutputPort) };
    const Node audioClass { uri (LV2_CORE__AudioPort) };
    const Node controlClass { uri (LV2_CORE__ControlPort) };
    const Node atomClass { uri (LV2_ATOM__AtomPort) };
    const Node designationPredicate { uri (LV2_CORE__designation) };
    const Node minimumSizePredicate { uri (LV2_RESIZE_PORT__minimumSize) };
    const Node optionalProperty { uri (LV2_CORE__connectionOptional) };

    const auto numPorts = lilv_plugin_get_num_ports (plugin);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        Port info;
        info.index = index;
        info.symbol = asString (lilv_port_get_symbol (plugin, port));

        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());
        const bool isOutput = lilv_port_is_a (plugin, port, outputClass.get());

        // A port marked as both input and output is refused just like one marked as neither.
        if (isInput == isOutput)
        {
            error = "port '" + info.symbol + "' is neither an input nor an output";
            return false;
        }

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            info.kind = isInput ? PortKind::audioInput : PortKind::audioOutput;
            ++(isInput ? numAudioInputs : numAudioOutputs);
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            info.kind = isInput ? PortKind::controlInput : PortKind::controlOutput;
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            info.kind = isInput ? PortKind::atomInput : PortKind::atomOutput;

            const Node minimumSize { lilv_port_get (plugin, port, minimumSizePredicate.get()) };
            float size = 0.0f;
            // The cast truncates a fractional size: 8192.7 becomes 8192.
            if (asNumber (minimumSize.get(), size) && size > 0.0f)
                info.minimumSize = (size_t) size;
        }
        else if (lilv_port_has_property (plugin, port, optionalProperty.get()))
        {
            // Skipped ports are absent from ports, so the stored indexes can have gaps.
            continue;  // a kind of port we do not serve, but the plug-in copes without it
        }
        else
        {
            error = "port '" + info.symbol + "' is of a kind this host cannot connect";
            return false;
        }

        const Node designation { lilv_port_get (plugin, port, designationPredicate.get()) };
        info.designation = asString (designation.get());

        if (info.kind == PortKind::controlInput)
        {
            LilvNode* defaultNode = nullptr;
            // Only the default is requested. The returned node belongs to the caller and is freed
            // right after. With no stated default it stays null, asNumber fails, and defaultValue
            // keeps 0.
            lilv_port_get_range (plugin, port, &defaultNode, nullptr, nullptr);
            asNumber (defaultNode, info.defaultValue);
            lilv_node_free (defaultNode);
        }

        if (info.kind == PortKind::controlOutput && info.designation == LV2_CORE__latency)
            hasLatencyPort = true;

        if (info.kind == PortKind::controlInput && info.designation == LV2_CORE__enabled)
            hasEnabledPort = true;

        ports.push_back (info);
    }

    return true;
}

// Collects the patch:writable parameters, plus bypass when it is only readable but an enabled port
// exists. For each it reads the label, range, default, enumeration/toggled properties and
// scale-point labels, then sorts all of them by id. It must run after readPorts because it depends
// on hasEnabledPort.
void Host::Impl::readParameters()
{
    const Node writablePredicate { uri (LV2_PATCH__writable) };
    const Node labelPredicate { uri (kRdfsLabel) };
    const Node valuePredicate { uri (kRdfValue) };
    const Node minimumPredicate { uri (LV2_CORE__minimum) };
    const Node maximumPredicate { uri (LV2_CORE__maximum) };
    const Node defaultPredicate { uri (LV2_CORE__default) };
    const Node propertyPredicate { uri (LV2_CORE__portProperty) };
    const Node scalePointPredicate { uri (LV2_CORE__scalePoint) };
    const Node enumerationProperty { uri (LV2_CORE__enumeration) };
    const Node toggledProperty { uri (LV2_CORE__toggled) };

    const Nodes writable { lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writablePredicate.get(), nullptr) };
    // Ids are URIs with this prefix removed. With plug-in URI "urn:x", the parameter "urn:x:gain"
    // gets id "gain". A URI without the prefix keeps its whole text as the id.
    const std::string prefix = pluginUri + ":";

    // settable holds borrowed pointers: most point into writable, one into bypassUri. Both live
    // only until this function returns, so the loop must stay in this scope.
    std::vector<const LilvNode*> settable;
    LILV_FOREACH (nodes, it, writable.get())
        settable.push_back (lilv_nodes_get (writable.get(), it));

    // Earlier builds of the plug-in listed the bypass parameter as readable only (JUCE's wrapper
    // overwrote it from the enabled port); it is set through that port all the same.
    const Node readablePredicate { uri (LV2_PATCH__readable) };
    const Node bypassUri { uri ((prefix + kBypassParameterId).c_str()) };
    // The contains check keeps bypass from being added twice when it is already writable.
    if (hasEnabledPort && ! lilv_nodes_contains (writable.get(), bypassUri.get())
        && lilv_world_ask (world, lilv_plugin_get_uri (plugin), readablePredicate.get(), bypassUri.get()))
        settable.push_back (bypassUri.get());

    for (const LilvNode* node : settable)
    {
        Parameter parameter;
        parameter.uri = asString (node);
        parameter.id = parameter.uri.rfind (prefix, 0) == 0 ? parameter.uri.substr (prefix.size()) : parameter.uri;

        const Node label { lilv_world_get (world, node, labelPredicate.get(), nullptr) };
        parameter.name = label != nullptr ? asString (label.get()) : parameter.id;

        const Node minimum { lilv_world_get (world, node, minimumPredicate.get(), nullptr) };
        const Node maximum { lilv_world_get (world, node, maximumPredicate.get(), nullptr) };
        const Node defaultValue { lilv_world_get (world, node, defaultPredicate.get(), nullptr) };
        asNumber (minimum.get(), parameter.minimum);
        asNumber (maximum.get(), parameter.maximum);
        // A missing default falls back to the minimum. A missing minimum or maximum keeps
        // Parameter's 0 and 1.
        if (! asNumber (defaultValue.get(), parameter.defaultValue))
            parameter.defaultValue = parameter.minimum;

        const Nodes properties { lilv_world_find_nodes (world, node, propertyPredicate.get(), nullptr) };
        if (properties != nullptr)
        {
            parameter.enumeration = lilv_nodes_contains (properties.get(), enumerationProperty.get());
            parameter.toggled = lilv_nodes_contains (properties.get(), toggledProperty.get());
        }

        const Nodes scalePoints { lilv_world_find_nodes (world, node, scalePointPredicate.get(), nullptr) };
        std::vector<std::pair<float, std::string>> points;

        LILV_FOREACH (nodes, sp, scalePoints.get())
        {
            const LilvNode* point = lilv_nodes_get (scalePoints.get(), sp);
            const Node pointLabel { lilv_world_get (world, point, labelPredicate.get(), nullptr) };
            const Node pointValue { lilv_world_get (world, point, valuePredicate.get(), nullptr) };
            float value = 0.0f;

            // Scale points without a label or a numeric value are dropped.
            if (pointLabel != nullptr && asNumber (pointValue.get(), value))
                points.emplace_back (value, asString (pointLabel.get()));
        }

        // Pairs sort by value first, so choiceLabels follow ascending stated values, matching the
        // index order choiceValue assumes. (1,"Hi"),(0,"Lo") becomes "Lo","Hi".
        std::sort (points.begin(), points.end());
        for (auto& point : points)
            parameter.choiceLabels.push_back (point.second);

        parameter.drivesEnabledPort = hasEnabledPort && parameter.id == kBypassParameterId;
        parameters.push_back (std::move (parameter));
    }

    // The final order is by id in string byte order, not declaration order. resolveSetting's
    // unknown-id message lists ids in this order.
    std::sort (parameters.begin(), parameters.end(),
               [] (const Parameter& a, const Parameter& b) { return a.id < b.id; });
}

// impl exists from construction, so accessors called before load see empty values instead of
// dereferencing null.
Host::Host() : impl (std::make_unique<Impl>()) {}
Host::~Host() = default;

const std::string& Host::pluginName() const noexcept               { return impl->name; }
const std::string& Host::pluginUri() const noexcept                { return impl->pluginUri; }
const std::string& Host::libraryPath() const noexcept              { return impl->library; }
int Host::numAudioInputs() const noexcept                          { return impl->numAudioInputs; }
int Host::numAudioOutputs() const noexcept                         { return impl->numAudioOutputs; }
bool Host::hasLatencyPort() const noexcept                         { return impl->hasLatencyPort; }
const std::vector<Parameter>& Host::parameters() const noexcept    { return impl->parameters; }
const LilvPlugin* Host::plugin() const noexcept                    { return impl->plugin; }
const std::vector<Port>& Host::ports() const noexcept              { return impl->ports; }
LilvWorld* Host::world() const noexcept                             { return impl->world; }

// Linear search where the first match wins. The pointer refers into impl->parameters and does not
// survive the next load.
const Parameter* Host::findParameter (const std::string& id) const noexcept
{
    for (const auto& parameter : impl->parameters)
        if (parameter.id == id)
            return &parameter;

    return nullptr;
}

bool Host::load (const std::string& pluginUri, const std::string& bundleDir, std::string& error)
{
    // Replacing impl frees any earlier world, so after a failed load nothing of the previous
    // plug-in remains.
    impl = std::make_unique<Impl>();
    auto& d = *impl;
    d.world = lilv_world_new();

    if (d.world == nullptr)
    {
        error = "could not create the LV2 world";
        return false;
    }

    std::string where;

    if (! bundleDir.empty())
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        // The path is made absolute and normalised: "b/../x.lv2" becomes "<cwd>/x.lv2". An error
        // from here or from is_directory gives the same message.
        const fs::path dir = fs::absolute (fs::path (bundleDir), ec).lexically_normal();

        if (ec || ! fs::is_directory (dir, ec))
        {
            error = "no such bundle directory: " + bundleDir;
            return false;
        }

        if (! fs::is_regular_file (dir / "manifest.ttl", ec))
        {
            error = "not an LV2 bundle (no manifest.ttl): " + bundleDir;
            return false;
        }

        auto path = dir.string();
        // The file URI is built from the directory path, always ending in '/'.
        if (path.back() != '/')
            path += '/';

        const Node bundle { lilv_new_file_uri (d.world, nullptr, path.c_str()) };
        lilv_world_load_bundle (d.world, bundle.get());
        where = "in the bundle " + path;
    }
    else
    {
        lilv_world_load_all (d.world);
        const char* lv2Path = std::getenv ("LV2_PATH");
        where = lv2Path != nullptr ? "on LV2_PATH=" + std::string (lv2Path) : "on the default LV2 path";
    }

    const Node uriNode { d.uri (pluginUri.c_str()) };
    // If the URI text yields no node, plugin stays null and the error is the same "not found" one.
    d.plugin = uriNode != nullptr ? lilv_plugins_get_by_uri (lilv_world_get_all_plugins (d.world), uriNode.get()) : nullptr;

    if (d.plugin == nullptr)
    {
        error = "no LV2 plug-in <" + pluginUri + "> found " + where;
        return false;
    }

    d.pluginUri = pluginUri;

    const Node name { lilv_plugin_get_name (d.plugin) };
    // The URI stands in as the name when the plug-in states none.
    d.name = name != nullptr ? asString (name.get()) : pluginUri;

    // library stays empty when there is no library URI or it is not a file URI.
    if (const LilvNode* libraryUri = lilv_plugin_get_library_uri (d.plugin))
    {
        if (char* path = lilv_file_uri_parse (lilv_node_as_uri (libraryUri), nullptr))
        {
            d.library = path;
            lilv_free (path);
        }
    }

    // Refuse early, with the feature's name, rather than have instantiate() fail silently.
    const Nodes required { lilv_plugin_get_required_features (d.plugin) };
    LILV_FOREACH (nodes, it, required.get())
    {
        const std::string feature = asString (lilv_nodes_get (required.get(), it));

        // Each required feature's URI is compared as a string against the provided list. The first
        // one missing fails the load and is named in the error.
        if (std::none_of (std::begin (PluginInstance::kProvidedFeatures), std::end (PluginInstance::kProvidedFeatures),
                          [&] (const char* p) { return feature == p; }))
        {
            error = "the plug-in requires the LV2 feature <" + feature + ">, which this host does not provide";
            return false;
        }
    }

    // A port error stops load before parameters are read, leaving Impl partly filled.
    if (! d.readPorts (error))
        return false;

    d.readParameters();
    return true;
}

// Trims both inputs, then checks toggle rules first, enumeration second, plain range last.
// result.parameter is set as soon as the id is known, even if the value is then refused.
bool Host::resolveSetting (const std::string& rawId, const std::string& rawText, Setting& result, std::string& error) const
{
    const auto id = trimmed (rawId);
    const auto text = trimmed (rawText);
    const Parameter* parameter = findParameter (id);

    if (parameter == nullptr)
    {
        // Lists every id, giving for example "unknown parameter 'x'; the plug-in has: bypass
        // gain".
        error = "unknown parameter '" + id + "'; the plug-in has:";
        for (const auto& p : impl->parameters)
            error += " " + p.id;
        return false;
    }

    result.parameter = parameter;

    if (text.empty())
    {
        error = "no value given for " + id;
        return false;
    }

    const auto lowered = lowerCase (text);

    // Words are compared case-insensitively, so "ON" works. A number must equal the minimum or the
    // maximum exactly: with range 0..1, "1" and "1.0" pass but "0.5" fails.
    if (parameter->toggled)
    {
        if (lowered == "on" || lowered == "true" || lowered == "yes")
        {
            result.plainValue = parameter->maximum;
            return true;
        }

        if (lowered == "off" || lowered == "false" || lowered == "no")
        {
            result.plainValue = parameter->minimum;
            return true;
        }

        double value = 0.0;
        if (parseNumber (text, value) && (value == (double) parameter->minimum || value == (double) parameter->maximum))
        {
            result.plainValue = (float) value;
            return true;
        }

        error = id + "=" + text + " is not a switch value: " + id + " takes " + formatNumber (parameter->minimum)
              + " or " + formatNumber (parameter->maximum) + " (or off/on)";
        return false;
    }

    if (parameter->enumeration)
    {
        const auto& labels = parameter->choiceLabels;

        for (size_t i = 0; i < labels.size(); ++i)
        {
            // Labels are matched case-insensitively; if two labels differ only by case, the first
            // wins.
            if (lowerCase (labels[i]) == lowered)
            {
                result.plainValue = choiceValue (*parameter, i);
                return true;
            }
        }

        double value = 0.0;
        if (parseNumber (text, value) && value >= (double) parameter->minimum && value <= (double) parameter->maximum)
        {
            // With no labels, any whole number in range counts as a choice. With labels, the value
            // must equal one of the spaced values: three labels over 0..2 accept 0, 1, 2 and
            // refuse 1.5.
            bool isChoice = labels.empty() && value == std::floor (value);
            for (size_t i = 0; i < labels.size(); ++i)
                isChoice = isChoice || value == (double) choiceValue (*parameter, i);

            if (isChoice)
            {
                result.plainValue = (float) value;
                return true;
            }
        }

        error = id + "=" + text + " is not a valid choice: " + id + " takes an index from "
              + formatNumber (parameter->minimum) + " to " + formatNumber (parameter->maximum);

        // Appends each choice as value = label, for example "(0 = Lo, 1 = Mid, 2 = Hi)".
        if (! labels.empty())
        {
            error += " (";
            for (size_t i = 0; i < labels.size(); ++i)
                error += (i > 0 ? ", " : "") + formatNumber (choiceValue (*parameter, i)) + " = " + labels[i];
            error += ")";
        }

        return false;
    }

    double value = 0.0;

    if (! parseNumber (text, value))
    {
        error = id + "=" + text + " is not a number";
        return false;
    }

    // Both ends of the range are allowed.
    if (value < (double) parameter->minimum || value > (double) parameter->maximum)
    {
        error = id + "=" + text + " is out of range: " + id + " takes " + formatNumber (parameter->minimum)
              + " to " + formatNumber (parameter->maximum);
        return false;
    }

    result.plainValue = (float) value;
    return true;
}

} // namespace KorvaneOD::render
