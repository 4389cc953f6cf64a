// The shared device layer of the audio-device wrappers and the wrapper object itself.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "kiv/kernel.h"

namespace kiv::audio {

struct WrapperCallback;

// The engine's IO function and device-list function.
using IoFunction = void (*)(object* owner, const float* const* in, long nin, float* const* out, long nout, long n);
using HardwareFunction = void (*)(object* owner);

}  // namespace kiv::audio

struct t_jaudiowrapper {
    object ob;
    object* owner;
    juce::AudioIODeviceType* devicetype;
    juce::AudioIODevice* device;
    kiv::audio::IoFunction iocallback;
    kiv::audio::HardwareFunction hardwarecallback;
    kiv::audio::WrapperCallback* callback;
    double samplerate;
    long vectorsize;
    symbol* inputdevice;
    symbol* outputdevice;
    // The shared layer the device type belongs to; the type is gone once that layer is.
    unsigned long layer;
};

namespace kiv::audio {

// The device types, in list order, and their interned names (filled once, never freed).
juce::OwnedArray<juce::AudioIODeviceType>* device_types();
symbol** device_type_names();
long device_type_count();
// The current layer's number; 0 while there is none.
unsigned long current_layer();
// The wrapper's device type, or null once the layer it came from is removed.
juce::AudioIODeviceType* live_type(const t_jaudiowrapper* x);
// Lets the type scan for devices; ALSA's complaints meanwhile go to the log.
void scan(juce::AudioIODeviceType& type);

// The device layer's callback into the wrapper.
struct WrapperCallback final : juce::AudioIODeviceCallback, juce::AudioIODeviceType::Listener {
    explicit WrapperCallback(t_jaudiowrapper* x) : wrapper(x) {}
    void audioDeviceIOCallbackWithContext(const float* const* in, int nin, float* const* out, int nout, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceListChanged() override;

    t_jaudiowrapper* wrapper;
    bool enabled = false;
};

// Adds the query messages to the wrapper class.
void add_query_methods(kivclass* c);

// The audio-thread messages.
t_atom_long jaudiowrapper_audiothreadcount(t_jaudiowrapper* x);
void* jaudiowrapper_audiothreadjoin(t_jaudiowrapper* x);
void jaudiowrapper_audiothreadleave(t_jaudiowrapper* x, void* handle);

}  // namespace kiv::audio
