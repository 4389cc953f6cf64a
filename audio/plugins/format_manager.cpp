// The one format manager of the program, with the default plug-in formats, and the
// preset-format table of the formats it has.
#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <utility>

#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/lv2_ports.h"

namespace kiv::audio {
namespace {

class PluginFormatManagerHolder;
// Guards the making and deleting of the manager: wrappers may be created on several threads.
std::mutex s_format_holder_lock;
PluginFormatManagerHolder* s_format_holder = nullptr;

class PluginFormatManagerHolder : public juce::DeletedAtShutdown {
public:
    // Deleted by JUCE's shut-down or by the quit task, whichever comes first. The next manager's
    // LV2 format reads the installed bundles anew: so do the port queries.
    ~PluginFormatManagerHolder() override
    {
        if (s_format_holder == this)
            s_format_holder = nullptr;
        lv2_ports_forget();
    }
    juce::AudioPluginFormatManager manager;
};
PluginFormatAdder s_extra_plugin_formats;
t_hashtab* s_presetformat_table = nullptr;

t_fourcc preset_fourcc(const char (&t)[5])
{
    return (t_fourcc(uint8_t(t[0])) << 24) | (t_fourcc(uint8_t(t[1])) << 16) | (t_fourcc(uint8_t(t[2])) << 8) |
           t_fourcc(uint8_t(t[3]));
}

bool manager_has_format(const juce::AudioPluginFormatManager& m, const char* name)
{
    for (auto* f : m.getFormats())
        if (f->getName().equalsIgnoreCase(name))
            return true;
    return false;
}

// Rows for the formats the manager has; made once and never freed.
void build_presetformat_table(const juce::AudioPluginFormatManager& m)
{
    if (s_presetformat_table)
        return;
    s_presetformat_table = hashtab_new(0);
    hashtab_flags(s_presetformat_table, HASHTAB_FLAG_DATA);  // the table does not own its values
    const struct {
        const char* format;
        char hasbank;
        const char* bankextension;
        const char* programextension;
        t_fourcc banktype;
        t_fourcc programtype;
    } rows[] = {
        {"VST", 1, "fxb", "fxp", preset_fourcc("AFxB"), preset_fourcc("AFxP")},
        {"AudioUnit", 0, "", "aupreset", 0, preset_fourcc("AUps")},
        {"VST3", 0, "", "vst3preset", 0, preset_fourcc("V3ps")},
    };
    for (const auto& r : rows) {
        if (!manager_has_format(m, r.format))
            continue;
        auto* info = reinterpret_cast<t_presetformatinfo*>(sysmem_newptrclear(sizeof(t_presetformatinfo)));
        if (!info)
            continue;
        *info = {r.hasbank, gensym(r.bankextension), gensym(r.programextension), r.banktype, r.programtype};
        hashtab_store(s_presetformat_table, gensym(r.format), info);
    }
}

}  // namespace

void set_extra_plugin_formats(PluginFormatAdder adder)
{
    s_extra_plugin_formats = std::move(adder);
}

void jpluginwrapper_setup()
{
    (void)plugin_format_manager();
}

void jpluginwrapper_shutdown()
{
    const std::lock_guard<std::mutex> hold(s_format_holder_lock);
    delete s_format_holder;
    s_format_holder = nullptr;
}

juce::AudioPluginFormatManager* plugin_format_manager()
{
    const std::lock_guard<std::mutex> hold(s_format_holder_lock);
    if (!s_format_holder) {
        s_format_holder = new PluginFormatManagerHolder;
        s_format_holder->manager.addDefaultFormats();
        if (s_extra_plugin_formats)
            s_extra_plugin_formats(s_format_holder->manager);
    }
    build_presetformat_table(s_format_holder->manager);
    return &s_format_holder->manager;
}

t_presetformatinfo* presetformat_lookup(symbol* name)
{
    void* info = nullptr;
    if (!s_presetformat_table || !name || hashtab_lookup(s_presetformat_table, name, &info) != 0)
        return nullptr;
    return static_cast<t_presetformatinfo*>(info);
}

juce::AudioPluginFormat* jpluginwrapper_getnamedformat(symbol* name, t_presetformatinfo** presetformat)
{
    if (presetformat)
        *presetformat = nullptr;
    if (!name)
        return nullptr;
    auto* m = plugin_format_manager();
    const juce::String wanted = juce::String::fromUTF8(name->name);
    for (auto* f : m->getFormats())
        if (f->getName().equalsIgnoreCase(wanted)) {
            if (presetformat)
                *presetformat = presetformat_lookup(name);
            return f;
        }
    return nullptr;
}

}  // namespace kiv::audio
