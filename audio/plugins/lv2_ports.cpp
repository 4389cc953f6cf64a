// The ports of an installed LV2 plug-in, through the LV2 library that JUCE compiles in, in a world
// of its own (JUCE's is private to its format).
#include "plugins/lv2_ports.h"

#include <cstdint>
#include <memory>
#include <mutex>

#include "lilv/lilv.h"

namespace kiv::audio {
namespace {

struct Lv2WorldFree {
    void operator()(LilvWorld* w) const { lilv_world_free(w); }
};
struct Lv2NodeFree {
    void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Lv2Node = std::unique_ptr<LilvNode, Lv2NodeFree>;

// Guards the world: wrappers may be created on several threads, and a query may load a bundle.
std::mutex s_lv2_world_lock;
std::unique_ptr<LilvWorld, Lv2WorldFree> s_lv2_world;

LilvWorld* loaded_world(juce::AudioPluginFormat& format)
{
    if (s_lv2_world)
        return s_lv2_world.get();
    std::unique_ptr<LilvWorld, Lv2WorldFree> world(lilv_world_new());
    if (!world)
        return nullptr;
    const juce::String paths = format.getDefaultLocationsToSearch().toStringWithSeparator(":");
    const Lv2Node path(lilv_new_string(world.get(), paths.toRawUTF8()));
    lilv_world_set_option(world.get(), LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all(world.get());
    s_lv2_world = std::move(world);
    return s_lv2_world.get();
}

}  // namespace

int lv2_required_cv_ports(juce::AudioPluginFormat& format, const juce::String& uri)
{
    const std::lock_guard<std::mutex> hold(s_lv2_world_lock);
    LilvWorld* world = loaded_world(format);
    if (!world)
        return 0;
    const Lv2Node id(lilv_new_uri(world, uri.toRawUTF8()));
    const Lv2Node cv(lilv_new_uri(world, LV2_CORE__CVPort));
    const Lv2Node optional(lilv_new_uri(world, LV2_CORE__connectionOptional));
    if (!id || !cv || !optional)
        return 0;
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), id.get());
    if (!plugin)
        return 0;
    int count = 0;
    for (uint32_t i = 0, n = lilv_plugin_get_num_ports(plugin); i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (port && lilv_port_is_a(plugin, port, cv.get()) && !lilv_port_has_property(plugin, port, optional.get()))
            ++count;
    }
    return count;
}

void lv2_ports_forget()
{
    const std::lock_guard<std::mutex> hold(s_lv2_world_lock);
    s_lv2_world.reset();
}

}  // namespace kiv::audio
