// The plug-in host wrapper's C++ side: the wrapper object, the shared format manager, the
// preset-format table and the scan cache of plug-in descriptions.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include "kiv/hashtab.h"
#include "kiv/pluginwrapper.h"
#include "kiv/types.h"

namespace kiv::audio {
class WrapperInterface;
class PluginWindow;
}  // namespace kiv::audio

// One row of the preset-format table: the preset file types of one plug-in format.
struct t_presetformatinfo {
    char hasbank;
    symbol* bankextension;
    symbol* programextension;
    t_fourcc banktype;
    t_fourcc programtype;
};

struct t_jpluginwrapper {
    object ob;
    symbol* formatname;
    object* owner;
    juce::AudioPluginFormat* format;        // owned by the format manager
    juce::AudioPluginInstance* processor;   // owned by the wrapper
    kiv::audio::WrapperInterface* interface;
    symbol* title;
    kiv::audio::PluginWindow* window;       // the editor window, or null
    juce::AudioProcessorEditor* editor;     // shown in that window, or null
    char dirty;
    char producesmidi;
    char listwindow;
    char haseditor;
    char issynth;
    int32_t parametercount;
    int32_t programcount;
    t_atom_long uniqueid;
    t_hashtab* idtab;                       // plug-in name to id for a file of several, or null
    t_presetformatinfo* presetformat;
    char savesuserpresets;
    char prepared;
    // Made at "prepare" so that processing allocates nothing: the MIDI buffer's room and a
    // buffer of all the instance's channels for an engine block of fewer channels.
    juce::MidiBuffer* midi;
    juce::AudioBuffer<float>* scratch;
    juce::AudioBuffer<double>* scratch64;
};

namespace kiv::audio {

// Adds formats after the default ones each time the format manager is made (tests). An empty
// function removes the seam.
using PluginFormatAdder = std::function<void(juce::AudioPluginFormatManager&)>;
void set_extra_plugin_formats(PluginFormatAdder adder);

// The shared format manager: made with the default formats when missing (and the preset-format
// table with it); deleted by the quit task or with JUCE's deleted-at-shutdown objects.
void jpluginwrapper_setup();
void jpluginwrapper_shutdown();
// The shared format manager, made on the first call (LV2's format loads the list of every
// installed plug-in, which a start that hosts none does not wait for).
juce::AudioPluginFormatManager* plugin_format_manager();

// The manager's first format named so, ignoring case, or null; the preset-format record is
// looked up under the name as given, with case (null when absent).
juce::AudioPluginFormat* jpluginwrapper_getnamedformat(symbol* name, t_presetformatinfo** presetformat);
// The preset-format table's row for the name as given, or null.
t_presetformatinfo* presetformat_lookup(symbol* name);

// Scan cache: one file "<format name>_Scanned_64.xml" per format in the preferences folder.
// True when the preferences folder resolves: file is the format's cache file, and list holds
// its entries when it exists.
bool jpluginwrapper_knownplugins_forformat(juce::AudioPluginFormat& format, juce::KnownPluginList& list,
                                           juce::File& file);
void jpluginwrapper_adddescriptiontoxmlfile(juce::AudioPluginFormat& format, const juce::PluginDescription& desc);
// The cached description of F (or of the file name N) and id, or null.
std::unique_ptr<juce::PluginDescription> jpluginwrapper_getdescriptionfromxmlfile(juce::AudioPluginFormat& format,
                                                                                  const juce::String& file,
                                                                                  const juce::String& name, long id);
// "-<hash of text>-<id>", both in hexadecimal: the ending of a description's identifier string.
juce::String jpluginwrapper_createidentifierstring(juce::AudioPluginFormat* format, const juce::String& text,
                                                   long id);

}  // namespace kiv::audio
