// The built LV2 bundle as a generic LV2 host reads it through lilv: the parameters it may set,
// the values its scale points stand for, how bypass is switched, the plug-in's class and units,
// and the maker's links.

#include "plugin/ParameterIds.h"
#include "ui/PanelParams.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef KORVANE_LV2_BUNDLE
 #error "KORVANE_LV2_BUNDLE is defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

struct NodeDeleter  { void operator() (LilvNode* node) const noexcept { lilv_node_free (node); } };
struct NodesDeleter { void operator() (LilvNodes* nodes) const noexcept { lilv_nodes_free (nodes); } };
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

std::string text (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "";
}

class Lv2Bundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        ASSERT_NE (world, nullptr);

        std::string path = KORVANE_LV2_BUNDLE;
        if (path.back() != '/')
            path += '/';

        const Node bundle { lilv_new_file_uri (world, nullptr, path.c_str()) };
        lilv_world_load_bundle (world, bundle.get());

        const Node pluginUri = uri (KorvaneOD::ids::kPluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
        ASSERT_NE (plugin, nullptr) << "no plug-in " << KorvaneOD::ids::kPluginUri << " in " << path;

        // Also reads the plug-in's data files, which lilv otherwise leaves for later.
        ASSERT_TRUE (lilv_plugin_verify (plugin)) << "lilv finds the plug-in's description incomplete";
    }

    void TearDown() override
    {
        if (world != nullptr)
            lilv_world_free (world);
    }

    Node uri (const std::string& value) const { return Node { lilv_new_uri (world, value.c_str()) }; }

    Node parameterUri (const char* id) const { return uri (std::string (KorvaneOD::ids::kPluginUri) + ":" + id); }

    /** The parameters the plug-in lists under patch:writable or patch:readable. */
    std::vector<std::string> listed (const char* predicate) const
    {
        const Node property = uri (predicate);
        const Nodes nodes { lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), property.get(), nullptr) };
        std::vector<std::string> result;

        LILV_FOREACH (nodes, it, nodes.get())
            result.push_back (text (lilv_nodes_get (nodes.get(), it)));

        return result;
    }

    float number (const LilvNode* subject, const char* predicate) const
    {
        const Node property = uri (predicate);
        const Node value { lilv_world_get (world, subject, property.get(), nullptr) };
        EXPECT_TRUE (value != nullptr && (lilv_node_is_float (value.get()) || lilv_node_is_int (value.get())))
            << text (subject) << " has no number for " << predicate;
        return value != nullptr ? lilv_node_as_float (value.get()) : 0.0f;
    }

    /** A parameter's scale points as (value, label), in the order of their values. */
    std::vector<std::pair<float, std::string>> scalePoints (const LilvNode* parameter) const
    {
        const Node scalePoint = uri (LV2_CORE__scalePoint);
        const Node label = uri (kRdfsLabel);
        const Node value = uri (kRdfValue);
        const Nodes points { lilv_world_find_nodes (world, parameter, scalePoint.get(), nullptr) };
        std::vector<std::pair<float, std::string>> result;

        LILV_FOREACH (nodes, it, points.get())
        {
            const LilvNode* point = lilv_nodes_get (points.get(), it);
            const Node pointLabel { lilv_world_get (world, point, label.get(), nullptr) };
            const Node pointValue { lilv_world_get (world, point, value.get(), nullptr) };
            EXPECT_NE (pointValue, nullptr) << "a scale point of " << text (parameter) << " has no value";
            result.emplace_back (pointValue != nullptr ? lilv_node_as_float (pointValue.get()) : -1.0f, text (pointLabel.get()));
        }

        std::sort (result.begin(), result.end());
        return result;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// A host sends patch:value in the parameter's plain range and offers the scale points as the
// values to send, so each point's value must be the plain value that selects it: "8x" is 2.
TEST_F (Lv2Bundle, ScalePointsHoldThePlainValuesThatSelectThem)
{
    int withPoints = 0;

    for (const auto& id : listed (LV2_PATCH__writable))
    {
        const Node parameter = uri (id);
        const auto points = scalePoints (parameter.get());
        if (points.empty())
            continue;

        ++withPoints;
        const auto minimum = number (parameter.get(), LV2_CORE__minimum);
        const auto maximum = number (parameter.get(), LV2_CORE__maximum);
        ASSERT_EQ (maximum - minimum + 1.0f, (float) points.size()) << id << ": one point per step of its range";

        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ (points[i].first, minimum + (float) i) << id << " point \"" << points[i].second << "\"";
    }

    EXPECT_GT (withPoints, 0) << "no writable parameter has scale points";

    const Node oversampling = parameterUri (KorvaneOD::ids::kOversampling);
    const auto points = scalePoints (oversampling.get());
    ASSERT_EQ (points.size(), KorvaneOD::ui::kOversamplingLabels.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ (points[i].first, (float) i);
        EXPECT_EQ (points[i].second, KorvaneOD::ui::kOversamplingLabels[i]);
    }

    EXPECT_EQ (number (oversampling.get(), LV2_CORE__default), 1.0f) << "the default is the \"4x\" point";
}

// Every parameter, Bypass included, may be set by a host (patch:writable) and is reported back
// (patch:readable); the host's own bypass switch is the lv2:enabled port beside it.
TEST_F (Lv2Bundle, EveryParameterIsWritableAndTheEnabledPortSwitchesBypass)
{
    const auto writable = listed (LV2_PATCH__writable);
    const auto readable = listed (LV2_PATCH__readable);

    for (const char* id : { KorvaneOD::ids::kGain, KorvaneOD::ids::kFat, KorvaneOD::ids::kHot, KorvaneOD::ids::kTone,
                            KorvaneOD::ids::kVolume, KorvaneOD::ids::kOversampling, KorvaneOD::ids::kInput,
                            KorvaneOD::ids::kOutput, KorvaneOD::ids::kBypass })
    {
        const auto parameter = parameterUri (id);
        EXPECT_EQ (std::count (writable.begin(), writable.end(), text (parameter.get())), 1) << id << " is not writable";
        EXPECT_EQ (std::count (readable.begin(), readable.end(), text (parameter.get())), 1) << id << " is not readable";
    }

    const Node enabled = uri (LV2_CORE__enabled);
    const LilvPort* port = lilv_plugin_get_port_by_designation (plugin, nullptr, enabled.get());
    ASSERT_NE (port, nullptr) << "no port designated lv2:enabled";

    const Node input = uri (LV2_CORE__InputPort);
    const Node control = uri (LV2_CORE__ControlPort);
    const Node toggled = uri (LV2_CORE__toggled);
    EXPECT_TRUE (lilv_port_is_a (plugin, port, input.get()));
    EXPECT_TRUE (lilv_port_is_a (plugin, port, control.get()));
    EXPECT_TRUE (lilv_port_has_property (plugin, port, toggled.get()));

    LilvNode* defaultValue = nullptr;
    lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
    const Node ownedDefault { defaultValue };
    ASSERT_NE (defaultValue, nullptr);
    EXPECT_EQ (lilv_node_as_float (defaultValue), 1.0f) << "the plug-in starts enabled";
}

// What a generic host files and labels: the plug-in under Distortion (as the VST3's category), the
// trims in decibels.
TEST_F (Lv2Bundle, ClassIsDistortionAndTheTrimsAreInDecibels)
{
    const Node rdfType = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    const Node distortion = uri (LV2_CORE__DistortionPlugin);
    EXPECT_TRUE (lilv_world_ask (world, lilv_plugin_get_uri (plugin), rdfType.get(), distortion.get()))
        << "the plug-in is not an lv2:DistortionPlugin";

    // The class as a host names it, from the LV2 core's own class tree (installed with the LV2
    // headers the build uses).
    for (const char* core : { "/usr/lib/lv2/core.lv2/", "/usr/local/lib/lv2/core.lv2/" })
    {
        if (! std::filesystem::is_directory (core))
            continue;

        const Node coreBundle { lilv_new_file_uri (world, nullptr, core) };
        lilv_world_load_bundle (world, coreBundle.get());
        lilv_world_load_specifications (world);
        lilv_world_load_plugin_classes (world);
        const LilvPluginClass* pluginClass = lilv_plugin_get_class (plugin);
        ASSERT_NE (pluginClass, nullptr);
        EXPECT_EQ (text (lilv_plugin_class_get_uri (pluginClass)), LV2_CORE__DistortionPlugin)
            << "lilv files the plug-in under \"" << text (lilv_plugin_class_get_label (pluginClass)) << "\"";
        break;
    }

    const Node unit = uri (LV2_UNITS__unit);
    const Node decibels = uri (LV2_UNITS__db);

    for (const char* id : { KorvaneOD::ids::kInput, KorvaneOD::ids::kOutput })
    {
        const Node parameter = parameterUri (id);
        const Node value { lilv_world_get (world, parameter.get(), unit.get(), nullptr) };
        EXPECT_EQ (text (value.get()), text (decibels.get())) << id << " has no units:unit units:db";
    }

    for (const char* id : { KorvaneOD::ids::kGain, KorvaneOD::ids::kVolume, KorvaneOD::ids::kBypass })
    {
        const Node parameter = parameterUri (id);
        const Node value { lilv_world_get (world, parameter.get(), unit.get(), nullptr) };
        EXPECT_EQ (value, nullptr) << id << " has the unit " << text (value.get());
    }
}

// An empty web site or e-mail in the generated data is the relative URI <>, which a host resolves
// to the description file itself.
TEST_F (Lv2Bundle, MaintainerLinksAreWebAndMailAddresses)
{
    const Node homepage { lilv_plugin_get_author_homepage (plugin) };
    const Node email { lilv_plugin_get_author_email (plugin) };

    // The maker's web site is always given; an e-mail address only where one is configured.
    ASSERT_NE (homepage, nullptr) << "the plug-in names no maintainer's homepage";
    const auto value = text (homepage.get());
    EXPECT_TRUE (value.rfind ("https://", 0) == 0 || value.rfind ("http://", 0) == 0) << "homepage <" << value << ">";

    if (email != nullptr)
    {
        EXPECT_EQ (text (email.get()).rfind ("mailto:", 0), 0u) << "e-mail <" << text (email.get()) << ">";
    }
}

} // namespace
