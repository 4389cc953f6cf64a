// The texts of plug-in presets: preset file names and the state's base64 text.
#pragma once

#include <string>

namespace kiv::audio {

// The preset file's name: the name (at most 2048 characters), kept when the first "." and
// extension in it ends it; else without its trailing dots and with "." and the extension.
std::string preset_file_name(const char* name, const char* extension);
// True for JUCE's base64 form of a state: the byte count in decimal, a dot, and exactly the
// characters of JUCE's alphabet that many bytes encode to.
bool preset_text_is_wellformed(const char* text);

}  // namespace kiv::audio
