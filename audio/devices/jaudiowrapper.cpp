// The classes "jaw_typelist" and "jaudiowrapper": the device types, and one device of a type,
// driven by the outside audio engine by message name.
#include <cmath>
#include <cstdlib>

#include "classes/method_call.h"
#include "devices/device_layer.h"
#include "kiv/audiodevices.h"
#include "kiv/audiodevices_juce.h"

using kiv::audio::WrapperCallback;

namespace {

kivclass* s_typelist_class = nullptr;
kivclass* s_wrapper_class = nullptr;

symbol* name_or_empty(symbol* s)
{
    return s ? s : gensym("");
}

void typelist_gettypes(object*, symbol*** types, long* count)
{
    if (types)
        *types = kiv::audio::device_type_names();
    if (count)
        *count = kiv::audio::device_type_count();
}

void* typelist_new()
{
    return object_alloc(s_typelist_class);
}

// A new block holding the values, or null for none.
template <class T, class From>
T* new_array(const From& values, long* count)
{
    *count = long(values.size());
    if (values.isEmpty())
        return nullptr;
    auto* out = reinterpret_cast<T*>(sysmem_newptr(sizeof(T) * t_ptr_uint(values.size())));
    if (!out) {
        *count = 0;
        return nullptr;
    }
    for (int i = 0; i < values.size(); ++i)
        out[i] = T(values[i]);
    return out;
}

juce::String name_at(const juce::StringArray& names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

// The type's device names of one direction, "None" first, as the engine lists them.
juce::StringArray listed_names(juce::AudioIODeviceType& type, bool output)
{
    juce::StringArray names("None");
    names.addArray(type.getDeviceNames(!output));
    return names;
}

bool is_open(const t_jaudiowrapper* x)
{
    return x->device && x->device->isOpen();
}

void jaudiowrapper_open(t_jaudiowrapper* x)
{
    if (!x->device || x->device->isOpen())
        return;
    const int nin = x->device->getInputChannelNames().size();
    if (nin > 0 && !avauthchecker_hasaudioauthorization()) {
        if (avauthchecker_hasrequestedaudioauthorization())
            avauthchecker_warnaudiocapturedenied();
        else
            avauthchecker_requestaudioauthorization(x);
    }
    juce::BigInteger inputs;
    juce::BigInteger outputs;
    if (nin > 0)
        inputs.setRange(0, nin, true);
    const int nout = x->device->getOutputChannelNames().size();
    if (nout > 0)
        outputs.setRange(0, nout, true);
    // The error text is not the engine's concern: it learns the state from "start".
    (void)x->device->open(inputs, outputs, x->samplerate, int(x->vectorsize));
}

// Reopens an open device for a new rate or size, restarting it when it played.
void reopen(t_jaudiowrapper* x)
{
    if (!is_open(x))
        return;
    const bool playing = x->device->isPlaying();
    if (playing)
        x->device->stop();
    x->device->close();
    jaudiowrapper_open(x);
    if (playing && is_open(x))
        x->device->start(x->callback);
}

void* jaudiowrapper_new(object* owner, symbol* typename_)
{
    auto* types = kiv::audio::device_types();
    symbol** names = kiv::audio::device_type_names();
    juce::AudioIODeviceType* type = nullptr;
    if (types && !types->isEmpty()) {
        if (!typename_ || typename_ == gensym(""))
            type = types->getFirst();
        else
            for (long i = 0; i < kiv::audio::device_type_count(); ++i)
                if (names[i] == typename_)
                    type = (*types)[int(i)];
    }
    if (!type) {
        object_error(nullptr, "unknown audio device type %s", name_or_empty(typename_)->name);
        return nullptr;
    }
    auto* x = static_cast<t_jaudiowrapper*>(object_alloc(s_wrapper_class));
    if (!x)
        return nullptr;
    x->owner = owner;
    kiv::audio::scan(*type);
    x->devicetype = type;
    x->layer = kiv::audio::current_layer();
    const juce::String in = name_at(type->getDeviceNames(true), type->getDefaultDeviceIndex(true));
    const juce::String out = name_at(type->getDeviceNames(false), type->getDefaultDeviceIndex(false));
    x->device = type->createDevice(out, in);
    x->callback = new WrapperCallback(x);
    type->addListener(x->callback);
    return x;
}

void jaudiowrapper_free(t_jaudiowrapper* x)
{
    delete x->device;
    x->device = nullptr;
    // After the layer's shutdown the type is gone, and so is its list of listeners.
    if (juce::AudioIODeviceType* type = kiv::audio::live_type(x))
        type->removeListener(x->callback);
    delete x->callback;
    x->callback = nullptr;
}

void jaudiowrapper_getsamplerates(t_jaudiowrapper* x, double** rates, long* count)
{
    if (!x->device) {
        *count = 0;
        *rates = nullptr;
        return;
    }
    *rates = new_array<double>(x->device->getAvailableSampleRates(), count);
}

void jaudiowrapper_getvectorsizes(t_jaudiowrapper* x, long** sizes, long* count)
{
    if (!x->device) {
        *count = 0;
        *sizes = nullptr;
        return;
    }
    *sizes = new_array<long>(x->device->getAvailableBufferSizes(), count);
}

void jaudiowrapper_getdevicenames(t_jaudiowrapper* x, long output, symbol*** names, long* count)
{
    juce::AudioIODeviceType* type = kiv::audio::live_type(x);
    juce::StringArray listed("None");
    if (type) {
        kiv::audio::scan(*type);
        listed = listed_names(*type, output != 0);
    }
    *names = jaudiowrapper_stringarraytosymbols(listed, "", count);
}

void channel_names(const juce::AudioIODevice* device, bool output, const char* prefix, symbol*** names, long* count)
{
    if (!device) {
        *count = 0;
        return;
    }
    auto* d = const_cast<juce::AudioIODevice*>(device);
    *names = jaudiowrapper_stringarraytosymbols(output ? d->getOutputChannelNames() : d->getInputChannelNames(), prefix,
                                                count);
}

void jaudiowrapper_getnuminputchannels(t_jaudiowrapper* x, long* count)
{
    *count = x->device ? x->device->getInputChannelNames().size() : 0;
}

void jaudiowrapper_getnumoutputchannels(t_jaudiowrapper* x, long* count)
{
    *count = x->device ? x->device->getOutputChannelNames().size() : 0;
}

void jaudiowrapper_getinputchannelnames(t_jaudiowrapper* x, symbol*** names, long* count)
{
    channel_names(x->device, false, "Input", names, count);
}

void jaudiowrapper_getoutputchannelnames(t_jaudiowrapper* x, symbol*** names, long* count)
{
    channel_names(x->device, true, "Output", names, count);
}

void jaudiowrapper_getdefaultdeviceindex(t_jaudiowrapper* x, long output, long* index)
{
    juce::AudioIODeviceType* type = kiv::audio::live_type(x);
    if (!type || type->getDeviceNames(output == 0).isEmpty()) {
        *index = 0;
        return;
    }
    *index = type->getDefaultDeviceIndex(output == 0) + 1;
}

long current_index(t_jaudiowrapper* x, symbol* name, bool output)
{
    juce::AudioIODeviceType* type = kiv::audio::live_type(x);
    if (!type || !name || !x->device)
        return 0;
    const juce::StringArray listed = listed_names(*type, output);
    for (int i = 0; i < listed.size(); ++i)
        if (gensym(listed[i].toRawUTF8()) == name)
            return i;
    return 0;
}

void jaudiowrapper_getcurrentinputdeviceindex(t_jaudiowrapper* x, long* index)
{
    *index = current_index(x, x->inputdevice, false);
}

void jaudiowrapper_getcurrentoutputdeviceindex(t_jaudiowrapper* x, long* index)
{
    *index = current_index(x, x->outputdevice, true);
}

void jaudiowrapper_getdefaultvectorsize(t_jaudiowrapper* x, long* size)
{
    *size = x->device ? x->device->getDefaultBufferSize() : 512;
}

void jaudiowrapper_getdefaultsamplerate(t_jaudiowrapper* x, double* rate)
{
    *rate = 44100.0;
    if (!x->device)
        return;
    const juce::Array<double> rates = x->device->getAvailableSampleRates();
    if (!rates.isEmpty() && !rates.contains(44100.0))
        *rate = rates.getFirst();
}

void jaudiowrapper_setsamplerate(t_jaudiowrapper* x, long rate)
{
    if (double(rate) == x->samplerate)
        return;
    x->samplerate = double(rate);
    reopen(x);
}

void jaudiowrapper_setvectorsize(t_jaudiowrapper* x, long size)
{
    if (size == x->vectorsize)
        return;
    x->vectorsize = size;
    reopen(x);
}

void jaudiowrapper_createdevice(t_jaudiowrapper* x, symbol* input, symbol* output)
{
    delete x->device;
    x->device = nullptr;
    x->inputdevice = input;
    x->outputdevice = output;
    if (juce::AudioIODeviceType* type = kiv::audio::live_type(x))
        x->device = type->createDevice(juce::String::fromUTF8(name_or_empty(output)->name),
                                       juce::String::fromUTF8(name_or_empty(input)->name));
}

void jaudiowrapper_setiocallback(t_jaudiowrapper* x, kiv::audio::IoFunction fn)
{
    x->iocallback = fn;
}

void jaudiowrapper_sethardwarecallback(t_jaudiowrapper* x, kiv::audio::HardwareFunction fn)
{
    x->hardwarecallback = fn;
}

void jaudiowrapper_start(t_jaudiowrapper* x)
{
    jaudiowrapper_open(x);
    if (is_open(x))
        x->device->start(x->callback);
}

void jaudiowrapper_stop(t_jaudiowrapper* x)
{
    if (!is_open(x))
        return;
    x->device->stop();
    x->device->close();
}

void jaudiowrapper_audiocaptureauth(t_jaudiowrapper*, long granted)
{
    if (!granted)
        avauthchecker_warnaudiocapturedenied();
}

void shutdown_task(void*)
{
    kiv::audio::jaudiowrapper_shutdown();
}

}  // namespace

symbol** jaudiowrapper_stringarraytosymbols(const juce::StringArray& names, const char* prefix, long* count)
{
    *count = names.size();
    if (names.isEmpty())
        return nullptr;
    auto* out = reinterpret_cast<symbol**>(sysmem_newptr(sizeof(symbol*) * t_ptr_uint(names.size())));
    if (!out) {
        *count = 0;
        return nullptr;
    }
    char text[512];
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].getIntValue() == i + 1) {
            std::snprintf(text, sizeof text, "%s %ld", prefix ? prefix : "", long(i + 1));
            out[i] = gensym(text);
        } else {
            out[i] = gensym(names[i].toRawUTF8());
        }
    }
    return out;
}

extern "C" void jaudiowrapper_initclass(void)
{
    using kiv::objects::as_method;
    s_typelist_class = class_new("jaw_typelist", as_method(&typelist_new), nullptr, sizeof(object), nullptr, 0);
    class_addmethod(s_typelist_class, as_method(&typelist_gettypes), "gettypes", atomtype_cant, 0);
    class_register(gensym("nobox"), s_typelist_class);

    kivclass* c = class_new("jaudiowrapper", as_method(&jaudiowrapper_new), as_method(&jaudiowrapper_free),
                            sizeof(t_jaudiowrapper), nullptr, atomtype_cant, 0);
    s_wrapper_class = c;
    const struct {
        method fn;
        const char* name;
    } messages[] = {
        {as_method(&jaudiowrapper_getsamplerates), "getsamplerates"},
        {as_method(&jaudiowrapper_getvectorsizes), "getvectorsizes"},
        {as_method(&jaudiowrapper_getdevicenames), "getdevicenames"},
        {as_method(&jaudiowrapper_getnuminputchannels), "getnuminputchannels"},
        {as_method(&jaudiowrapper_getnumoutputchannels), "getnumoutputchannels"},
        {as_method(&jaudiowrapper_getinputchannelnames), "getinputchannelnames"},
        {as_method(&jaudiowrapper_getoutputchannelnames), "getoutputchannelnames"},
        {as_method(&jaudiowrapper_getdefaultdeviceindex), "getdefaultdeviceindex"},
        {as_method(&jaudiowrapper_getcurrentinputdeviceindex), "getcurrentinputdeviceindex"},
        {as_method(&jaudiowrapper_getcurrentoutputdeviceindex), "getcurrentoutputdeviceindex"},
        {as_method(&jaudiowrapper_getdefaultvectorsize), "getdefaultvectorsize"},
        {as_method(&jaudiowrapper_getdefaultsamplerate), "getdefaultsamplerate"},
        {as_method(&jaudiowrapper_setsamplerate), "setsamplerate"},
        {as_method(&jaudiowrapper_setvectorsize), "setvectorsize"},
        {as_method(&jaudiowrapper_createdevice), "createdevice"},
        {as_method(&jaudiowrapper_setiocallback), "setiocallback"},
        {as_method(&jaudiowrapper_sethardwarecallback), "sethardwarecallback"},
        {as_method(&jaudiowrapper_start), "start"},
        {as_method(&jaudiowrapper_stop), "stop"},
        {as_method(&jaudiowrapper_audiocaptureauth), "audiocaptureauth"},
        {as_method(&kiv::audio::jaudiowrapper_audiothreadcount), "audiothreadcount"},
        {as_method(&kiv::audio::jaudiowrapper_audiothreadjoin), "audiothreadjoin"},
        {as_method(&kiv::audio::jaudiowrapper_audiothreadleave), "audiothreadleave"},
    };
    for (const auto& m : messages)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    kiv::audio::jaudiowrapper_setup();
    quittask_install(&shutdown_task, nullptr);
}
