// The audio-device layer's C++ side: the device types it offers and the naming rule of its name
// lists.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

#include "kiv/types.h"

namespace kiv::audio {

// Appends device types after the platform's each time the shared layer is set up (tests).
// An empty function removes the seam.
using DeviceTypeAdder = std::function<void(juce::OwnedArray<juce::AudioIODeviceType>&)>;
void set_extra_device_types(DeviceTypeAdder adder);

// The shared device layer: made once (nothing when it exists); removed by the quit task, which
// deletes the device types while wrappers may still exist (they no longer touch them).
void jaudiowrapper_setup();
void jaudiowrapper_shutdown();

}  // namespace kiv::audio

// Each name at position i becomes a symbol: "prefix i+1" when the name's integer value is i + 1,
// else the name itself. A new block of count symbols (null for none), freed with sysmem_freeptr.
symbol** jaudiowrapper_stringarraytosymbols(const juce::StringArray& names, const char* prefix, long* count);
