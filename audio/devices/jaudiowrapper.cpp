// The classes "jaw_typelist" and "jaudiowrapper": the device types, and one device of a type,
// driven by the outside audio engine by message name: creation, the device's opening, starting
// and stopping, and its rate and size.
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

// Either out pointer may be null. The array is the device layer's own and shared, so the caller
// must not free it. After the layer's shutdown the array is still handed out but the count is 0,
// so the count decides what may be read.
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

// Lets callers read ->name without a null check of their own.
symbol* name_or_empty(symbol* s)
{
    return s ? s : gensym("");
}

// A type without devices can give -1 as its default index; that ends as an empty name.
juce::String name_at(const juce::StringArray& names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

bool is_open(const t_jaudiowrapper* x)
{
    return x->device && x->device->isOpen();
}

// Does nothing without a device or when it is already open, which lets "start" call it every time.
// A missing microphone permission leads to a warning or a request but does not hold back the
// opening.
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
    // Every channel the device names is asked for: two inputs set bits 0 and 1.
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
    // The close has to come first, because jaudiowrapper_open returns at once for an open device
    // and the new rate or size would not be applied.
    x->device->close();
    jaudiowrapper_open(x);
    // The reopening may fail with the new settings, so the state is asked again before starting.
    if (playing && is_open(x))
        x->device->start(x->callback);
}

void* jaudiowrapper_new(object* owner, symbol* typename_)
{
    auto* types = kiv::audio::device_types();
    symbol** names = kiv::audio::device_type_names();
    juce::AudioIODeviceType* type = nullptr;
    if (types && !types->isEmpty()) {
        // No name picks the first type in the list. Otherwise interned symbols are compared by
        // pointer, and since the loop runs to its end, the last of several types with one name
        // wins.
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
    // JUCE needs a scan before a type can be asked for its device names or default index.
    kiv::audio::scan(*type);
    x->devicetype = type;
    // Remembered so that live_type can tell later whether devicetype still exists; the pointer
    // itself does not show it.
    x->layer = kiv::audio::current_layer();
    const juce::String in = name_at(type->getDeviceNames(true), type->getDefaultDeviceIndex(true));
    const juce::String out = name_at(type->getDeviceNames(false), type->getDefaultDeviceIndex(false));
    // The output name comes first here, while the "createdevice" message takes the input first.
    x->device = type->createDevice(out, in);
    x->callback = new WrapperCallback(x);
    type->addListener(x->callback);
    return x;
}

// The device goes first, since it may still be calling the callback. The callback is then taken
// off the type's listeners before it is deleted, or a later device-list change would reach freed
// memory.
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

// An unchanged rate returns early and so does not interrupt playing. With a closed device the rate
// is only stored, and the next opening uses it.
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

// The old device is deleted before the new one is made, and the new one stays closed until
// "start". The names are kept even if no device results, and the current-index queries look them
// up. Once the layer is gone, device stays null.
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

// Starting makes the device call audioDeviceAboutToStart, which compares its real rate and size
// with the wrapper's and lets the engine's IO function run only if both match.
void jaudiowrapper_start(t_jaudiowrapper* x)
{
    jaudiowrapper_open(x);
    if (is_open(x))
        x->device->start(x->callback);
}

// Closes as well as stops, so the next "start" opens the device afresh with the rate and size
// stored by then.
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

extern "C" void jaudiowrapper_initclass(void)
{
    using kiv::objects::as_method;
    s_typelist_class = class_new("jaw_typelist", as_method(&typelist_new), nullptr, sizeof(object), nullptr, 0);
    class_addmethod(s_typelist_class, as_method(&typelist_gettypes), "gettypes", atomtype_cant, 0);
    class_register(gensym("nobox"), s_typelist_class);

    kivclass* c = class_new("jaudiowrapper", as_method(&jaudiowrapper_new), as_method(&jaudiowrapper_free),
                            sizeof(t_jaudiowrapper), nullptr, atomtype_cant, 0);
    s_wrapper_class = c;
    // as_method drops the signatures, so a sender has to pass exactly the arguments of the
    // function listed here. A changed parameter list will not be caught by the compiler at the
    // sender.
    const struct {
        method fn;
        const char* name;
    } messages[] = {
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
    kiv::audio::add_query_methods(c);
    class_register(gensym("nobox"), c);
    // Builds the shared layer, which every wrapper needs for its type lookup. Extra device types
    // have to be set before this point, as setup asks for them only while making a layer.
    kiv::audio::jaudiowrapper_setup();
    // Removes the layer at quitting. Wrappers freed after that find no live type and skip taking
    // off their listener.
    quittask_install(&shutdown_task, nullptr);
}
