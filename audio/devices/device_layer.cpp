// The device manager and the device types that every audio-device wrapper shares.
#include "devices/device_layer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "kiv/audiodevices_juce.h"

namespace kiv::audio {
namespace {

struct Layer {
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
};

Layer* s_layer = nullptr;
unsigned long s_layer_number = 0;
unsigned long s_layers_made = 0;
symbol** s_names = nullptr;
long s_name_count = 0;

DeviceTypeAdder& extra_types()
{
    static DeviceTypeAdder adder;
    return adder;
}

// ALSA writes its failures to standard error; they go to the log.
void log_alsa_error(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    kivlogger_log(nullptr, 1, "ALSA %s:%d (%s): %s%s%s", file ? file : "", line, function ? function : "", text,
                  err ? ": " : "", err ? snd_strerror(err) : "");
}

}  // namespace

void set_extra_device_types(DeviceTypeAdder adder)
{
    extra_types() = std::move(adder);
}

juce::OwnedArray<juce::AudioIODeviceType>* device_types()
{
    return s_layer ? &s_layer->types : nullptr;
}

symbol** device_type_names()
{
    return s_names;
}

long device_type_count()
{
    return s_layer ? s_layer->types.size() : 0;
}

unsigned long current_layer()
{
    return s_layer_number;
}

juce::AudioIODeviceType* live_type(const t_jaudiowrapper* x)
{
    return x->layer && x->layer == s_layer_number ? x->devicetype : nullptr;
}

void scan(juce::AudioIODeviceType& type)
{
    snd_lib_error_set_handler(&log_alsa_error);
    type.scanForDevices();
    // The ALSA type puts back ALSA's own handler when its scan ends.
    snd_lib_error_set_handler(&log_alsa_error);
}

void jaudiowrapper_setup()
{
    if (s_layer)
        return;
    snd_lib_error_set_handler(&log_alsa_error);
    s_layer = new Layer;
    s_layer_number = ++s_layers_made;
    s_layer->manager.createAudioDeviceTypes(s_layer->types);
    if (extra_types())
        extra_types()(s_layer->types);
    // The names are made once; a later layer (a test's) with more types grows the array.
    const long count = s_layer->types.size();
    if (count > s_name_count) {
        auto* grown = reinterpret_cast<symbol**>(sysmem_newptrclear(sizeof(symbol*) * t_ptr_uint(count)));
        if (!grown)
            return;
        for (long i = 0; i < s_name_count; ++i)
            grown[i] = s_names[i];
        sysmem_freeptr(s_names);
        s_names = grown;
        s_name_count = count;
    }
    for (long i = 0; i < count; ++i)
        s_names[i] = gensym(s_layer->types[int(i)]->getTypeName().toRawUTF8());
}

void jaudiowrapper_shutdown()
{
    if (!s_layer)
        return;
    for (int i = s_layer->types.size(); --i >= 0;)
        s_layer->types.remove(i);
    s_layer->types.clear();
    delete s_layer;
    s_layer = nullptr;
    s_layer_number = 0;
}

}  // namespace kiv::audio
