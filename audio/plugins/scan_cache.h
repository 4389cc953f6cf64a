// The scan cache's file-level steps, apart from where the file lies.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kiv::audio {

// Fills the list from the cache file; a missing or malformed file adds nothing.
void read_cache_file(const juce::File& file, juce::KnownPluginList& list);
// Adds the description to the list (replacing an entry of the same plug-in) and writes the list
// over the file.
void write_cache_file(const juce::File& file, juce::KnownPluginList& list, const juce::PluginDescription& desc);
// The lookup of a file or identifier F (or of the file name N) and id in a cache's list.
std::unique_ptr<juce::PluginDescription> description_in_list(juce::KnownPluginList& list,
                                                              juce::AudioPluginFormat& format,
                                                              const juce::String& file, const juce::String& name,
                                                              long id);

}  // namespace kiv::audio
