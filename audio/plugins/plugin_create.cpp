// Creating a wrapper: the format, the plug-in's description (from the scan cache or a scan),
// the instance, the id table of a file of several plug-ins, and what is read from the instance.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/lv2_ports.h"
#include "plugins/wrapper_interface.h"
#include "plugins/wrapper_methods.h"
#include "text/translate.h"

namespace kiv::audio {
namespace {

juce::String plugin_text_of(const char* s)
{
    return s ? juce::String::fromUTF8(s) : juce::String();
}

// Posts a creation error without a source, through the translation of its format (a translation
// whose conversions differ is not used). The line is measured first: a translation may widen its
// conversions.
template <class... Texts>
void post_creation_error(const char* format, const Texts*... texts)
{
    const int length = snprintf_tr(nullptr, 0, format, texts...);
    if (length < 0)
        return;
    std::vector<char> line(size_t(length) + 1);
    snprintf_tr(line.data(), line.size(), format, texts...);
    object_error(nullptr, "%s", line.data());
}

// Scans the plug-ins of the file or identifier F (or of N in the folder); false, with the
// failure posted, when none is found.
bool scan_candidates(juce::AudioPluginFormat& format, const juce::String& file, const juce::String& name,
                     short path, symbol* formatname, juce::OwnedArray<juce::PluginDescription>& out)
{
    juce::String pluginfile;
    if (file.startsWith("AudioUnit:"))
        format.findAllTypesForFile(out, file);
    else if (file.isNotEmpty() && juce::File::isAbsolutePath(file) && juce::File(file).exists())
        pluginfile = file;
    else if (file.isNotEmpty() && !juce::File::isAbsolutePath(file) && format.fileMightContainThisPluginType(file))
        format.findAllTypesForFile(out, file);  // an identifier of the format's own (an LV2 URI)
    if (out.isEmpty()) {
        if (pluginfile.isEmpty()) {
            char native[MAX_PATH_CHARS] = {0};
            if (path_toabsolutesystempath(path, name.toRawUTF8(), native) == 0)
                pluginfile = juce::String::fromUTF8(native);
            if (pluginfile.isEmpty() || !juce::File(pluginfile).exists()) {
                post_creation_error("%s: plugin file not found", name.toRawUTF8());
                return false;
            }
        }
        format.findAllTypesForFile(out, pluginfile);
    }
    if (out.isEmpty()) {
        post_creation_error("%s: no format %s exists", name.toRawUTF8(), formatname->name);
        return false;
    }
    return true;
}

t_hashtab* id_table_of(const juce::OwnedArray<juce::PluginDescription>& candidates)
{
    t_hashtab* t = hashtab_new(0);
    hashtab_flags(t, HASHTAB_FLAG_DATA);
    for (const auto* d : candidates)
        hashtab_storelong(t, gensym(d->name.toRawUTF8()), d->deprecatedUid);
    return t;
}

// The id table of a shell (several plug-ins behind one description): listed anew and cached.
t_hashtab* shell_table(juce::AudioPluginFormat& format, const juce::String& file, bool cached)
{
    t_hashtab* t = hashtab_new(0);
    hashtab_flags(t, HASHTAB_FLAG_DATA);
    if (cached)
        return t;  // which cached entries would fill it is not settled
    juce::OwnedArray<juce::PluginDescription> listed;
    format.findAllTypesForFile(listed, file);
    for (const auto* d : listed) {
        jpluginwrapper_adddescriptiontoxmlfile(format, *d);
        hashtab_storelong(t, gensym(d->name.toRawUTF8()), d->deprecatedUid);
    }
    return t;
}

// JUCE's LV2 host connects a plug-in's CV ports to nothing before each run, and the plug-in would
// read or write through those it does not mark optional: such a plug-in is refused, with the
// failure posted.
bool refuse_unconnectable_ports(juce::AudioPluginFormat& format, const juce::PluginDescription& chosen,
                                const juce::String& name, symbol* formatname)
{
    if (!dynamic_cast<juce::LV2PluginFormat*>(&format) || lv2_required_cv_ports(format, chosen.fileOrIdentifier) == 0)
        return false;
    const juce::String label = name.isNotEmpty() ? name : chosen.fileOrIdentifier;
    post_creation_error("%s (format %s): failed to instantiate, error: %s has CV ports that cannot be connected",
                        label.toRawUTF8(), formatname->name, chosen.name.toRawUTF8());
    return true;
}

}  // namespace

void* jpluginwrapper_new(symbol* formatname, const char* filename, short path, object* owner, const char* fileid,
                         long id)
{
    t_presetformatinfo* presetformat = nullptr;
    juce::AudioPluginFormat* format = jpluginwrapper_getnamedformat(formatname, &presetformat);
    if (!format) {
        object_error(owner, "%s: not a valid plug-in format", formatname ? formatname->name : "");
        return nullptr;
    }
    const juce::String file = plugin_text_of(fileid);
    const juce::String name = plugin_text_of(filename);

    std::unique_ptr<juce::PluginDescription> cached;
    if (file.isNotEmpty())
        cached = jpluginwrapper_getdescriptionfromxmlfile(*format, file, name, id);
    juce::OwnedArray<juce::PluginDescription> candidates;
    if (!cached && !scan_candidates(*format, file, name, path, formatname, candidates))
        return nullptr;

    juce::PluginDescription chosen;
    if (cached) {
        chosen = *cached;
    } else {
        chosen = *candidates[0];
        if (id != 0)
            for (const auto* d : candidates)
                if (d->deprecatedUid == int(id)) {
                    chosen = *d;
                    break;
                }
        jpluginwrapper_adddescriptiontoxmlfile(*format, chosen);
    }

    if (refuse_unconnectable_ports(*format, chosen, name, formatname))
        return nullptr;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance =
        plugin_format_manager()->createPluginInstance(chosen, 44100.0, 256, error);
    if (!instance) {
        post_creation_error("%s (format %s): failed to instantiate, error: %s", name.toRawUTF8(), formatname->name,
                            error.toRawUTF8());
        return nullptr;
    }

    auto* x = static_cast<t_jpluginwrapper*>(object_alloc(jpluginwrapper_class()));
    if (!x)
        return nullptr;
    x->formatname = formatname;
    x->owner = owner;
    x->format = format;
    x->presetformat = presetformat;
    x->title = gensym(file.isNotEmpty() ? file.toRawUTF8() : name.toRawUTF8());
    x->dirty = 0;
    x->listwindow = 1;
    x->prepared = 0;

    const juce::PluginDescription own = instance->getPluginDescription();
    if (candidates.size() >= 2)
        x->idtab = id_table_of(candidates);
    else if (chosen.hasSharedContainer || own.hasSharedContainer)
        x->idtab = shell_table(*format, chosen.fileOrIdentifier, cached != nullptr);

    x->interface = new WrapperInterface(owner);
    x->processor = instance.release();
    x->processor->addListener(x->interface);
    x->processor->setPlayHead(x->interface);

    x->producesmidi = x->processor->producesMidi() ? 1 : 0;
    x->parametercount = int32_t(x->processor->getParameters().size());
    x->programcount = int32_t(x->processor->getNumPrograms());
    x->haseditor = x->processor->hasEditor() ? 1 : 0;
    x->issynth = (cached ? chosen.isInstrument : candidates[0]->isInstrument) ? 1 : 0;
    x->uniqueid = own.deprecatedUid;
    x->processor->enableAllBuses();
    x->savesuserpresets = 0;
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

}  // namespace kiv::audio
