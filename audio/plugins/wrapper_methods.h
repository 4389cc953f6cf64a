// The wrapper's messages and attribute accessors, by the source file that defines them; the
// class set-up registers them.
#pragma once

#include <initializer_list>

#include "kiv/pluginwrapper_juce.h"

namespace kiv::audio {

// jpluginwrapper.cpp: the registered class.
kivclass* jpluginwrapper_class();
// A message registered with plain machine arguments (type code 9).
struct PluginMessage {
    method fn;
    const char* name;
};
void add_plugin_messages(kivclass* c, std::initializer_list<PluginMessage> messages);

// plugin_create.cpp
void* jpluginwrapper_new(symbol* formatname, const char* filename, short path, object* owner, const char* file,
                         long id);

// plugin_process.cpp
void jpluginwrapper_prepare(t_jpluginwrapper* x, long rate, long size, long doubleprecision);
void jpluginwrapper_setsamplerateandvectorsize(t_jpluginwrapper* x, long rate, long size);
void jpluginwrapper_perform(t_jpluginwrapper* x, float** channels, long nchannels, long nsamples,
                            t_lockfreequeue* in, t_lockfreequeue* out);
void jpluginwrapper_perform64(t_jpluginwrapper* x, double** channels, long nchannels, long nsamples,
                              t_lockfreequeue* in, t_lockfreequeue* out);
long jpluginwrapper_canperform64(t_jpluginwrapper* x);
long jpluginwrapper_usingperform64(t_jpluginwrapper* x);
// Releases a prepared instance and the buffers made for it.
void jpluginwrapper_release(t_jpluginwrapper* x);

// plugin_parameters.cpp
void add_parameter_methods(kivclass* c);

// plugin_presets.cpp
void add_preset_methods(kivclass* c);

// plugin_editor.cpp
void add_editor_methods(kivclass* c);
void jpluginwrapper_editorview_initclass();
// Closes the editor window, when there is one (also "close" and the wrapper's destruction).
void jpluginwrapper_closeeditor(t_jpluginwrapper* x);

// plugin_buses.cpp
void add_bus_attributes(kivclass* c);

}  // namespace kiv::audio
