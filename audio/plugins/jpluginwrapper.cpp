// The class "jpluginwrapper": one hosted plug-in instance, created by the outside audio engine
// by name and driven by message name. Creation is in plugin_create.cpp, processing in
// plugin_process.cpp, parameters in plugin_parameters.cpp, bus attributes in plugin_buses.cpp,
// presets in plugin_presets.cpp and the editor in plugin_editor.cpp.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/wrapper_interface.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {
namespace {

// Sets up the class behind hosted plug-in instances and takes single instances apart. The init
// function creates the class, adds its messages, stored fields and bus attributes, registers it
// and installs the task that deletes the shared format manager at quit. The class pointer is kept
// here and handed out through jpluginwrapper_class. When an instance is freed, its editor goes
// first, then the plug-in, then the interface object that listened to it.
kivclass* s_pluginwrapper_class = nullptr;

constexpr long kStoredNotUserSettable = 514;

void jpluginwrapper_close(t_jpluginwrapper* x, symbol*, long, atom*)
{
    jpluginwrapper_closeeditor(x);
}

void jpluginwrapper_free(t_jpluginwrapper* x)
{
    juce::AudioPluginInstance* instance = x->processor;
    jpluginwrapper_closeeditor(x);
    // The application keeps no pointer to the freed wrapper (the window may have been closed by
    // the user, which leaves both in place).
    if (auto* app = static_cast<object*>(gensym("kiv")->binding))
        for (const char* name : {"activewindow", "activenonfloatingwindow"})
            if (static_cast<object*>(object_attr_getobj(app, gensym(name))) == &x->ob)
                object_attr_setobj(app, gensym(name), nullptr);
    // Runs while x->processor is still set; the field is cleared only afterwards, and the local
    // copy keeps the instance reachable for deletion.
    jpluginwrapper_release(x);
    x->processor = nullptr;
    if (instance) {
        // Both links are cut before the delete, so the instance's destructor has no listener or
        // play head of the wrapper's left to call. The interface must outlive this step, since it
        // is the registered listener.
        instance->removeListener(x->interface);
        instance->setPlayHead(nullptr);
    }
    delete instance;
    delete x->interface;
    x->interface = nullptr;
    if (x->idtab)
        hashtab_chuck(x->idtab);
    x->idtab = nullptr;
}

// If JUCE's own shut-down has already deleted the manager, its holder has nulled the shared
// pointer and this call deletes nothing.
void pluginwrapper_shutdown_task(void*)
{
    jpluginwrapper_shutdown();
}

}  // namespace

// Null until jpluginwrapper_initclass has run.
kivclass* jpluginwrapper_class()
{
    return s_pluginwrapper_class;
}

// Suits only functions to be registered as atomtype_cant; "close" takes a symbol, a count and
// atoms, so it is added separately as atomtype_gimme.
void add_plugin_messages(kivclass* c, std::initializer_list<PluginMessage> messages)
{
    for (const auto& m : messages)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
}

}  // namespace kiv::audio

extern "C" void jpluginwrapper_initclass(void)
{
    using kiv::objects::as_method;
    using namespace kiv::audio;
    kivclass* c = class_new("jpluginwrapper", as_method(&jpluginwrapper_new), as_method(&jpluginwrapper_free),
                            sizeof(t_jpluginwrapper), nullptr, atomtype_cant, 0);
    s_pluginwrapper_class = c;
    add_plugin_messages(c, {
        {as_method(&jpluginwrapper_setsamplerateandvectorsize), "setsamplerateandvectorsize"},
        {as_method(&jpluginwrapper_prepare), "prepare"},
        {as_method(&jpluginwrapper_perform), "perform"},
        {as_method(&jpluginwrapper_perform64), "perform64"},
        {as_method(&jpluginwrapper_canperform64), "canperform64"},
        {as_method(&jpluginwrapper_usingperform64), "usingperform64"},
    });
    class_addmethod(c, as_method(&jpluginwrapper_close), "close", atomtype_gimme, 0);
    add_parameter_methods(c);
    add_preset_methods(c);
    add_editor_methods(c);

    // Attributes that map straight onto fields of t_jpluginwrapper by byte offset. The type name
    // must agree with the field's C type, as "int32" does for the int32_t parametercount, so a
    // change to the struct needs the same change here.
    const struct {
        const char* name;
        const char* type;
        long flags;
        std::size_t offset;
    } stored[] = {
        {"title", "symbol", 0, offsetof(t_jpluginwrapper, title)},
        {"dirty", "char", 0, offsetof(t_jpluginwrapper, dirty)},
        {"listwindow", "char", 0, offsetof(t_jpluginwrapper, listwindow)},
        {"producesmidi", "char", kStoredNotUserSettable, offsetof(t_jpluginwrapper, producesmidi)},
        {"parametercount", "int32", kStoredNotUserSettable, offsetof(t_jpluginwrapper, parametercount)},
        {"programcount", "int32", kStoredNotUserSettable, offsetof(t_jpluginwrapper, programcount)},
        {"haseditor", "char", kStoredNotUserSettable, offsetof(t_jpluginwrapper, haseditor)},
        {"issynth", "char", kStoredNotUserSettable, offsetof(t_jpluginwrapper, issynth)},
        {"uniqueid", "long", kStoredNotUserSettable, offsetof(t_jpluginwrapper, uniqueid)},
        {"savesuserpresets", "char", kStoredNotUserSettable, offsetof(t_jpluginwrapper, savesuserpresets)},
    };
    for (const auto& a : stored)
        class_addattr(c, attr_offset_new(a.name, gensym(a.type), a.flags, nullptr, nullptr, t_atom_long(a.offset)));
    add_bus_attributes(c);
    // Comes after the methods and attributes have been added, so the class is complete when it
    // becomes available by name.
    class_register(gensym("nobox"), c);
    jpluginwrapper_editorview_initclass();
    quittask_install(&pluginwrapper_shutdown_task, nullptr);
}
