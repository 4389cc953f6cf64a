// What JUCE's description of an LV2 plug-in leaves out: its ports, read from the installed bundles.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kiv::audio {

// The count of CV ports that must be connected (all but those marked optional) of the LV2 plug-in
// with the identifier uri, among the plug-ins on the format's default search path (the one JUCE's
// LV2 format loads); 0 when it is not found there. The bundles are read at the first call after
// start or after lv2_ports_forget.
int lv2_required_cv_ports(juce::AudioPluginFormat& format, const juce::String& uri);
// Lets go of the bundles read, as the format manager, and JUCE's LV2 format with it, goes.
void lv2_ports_forget();

}  // namespace kiv::audio
