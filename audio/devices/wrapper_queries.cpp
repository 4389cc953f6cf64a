// The wrapper's queries: sample rates, buffer sizes, device and channel names, and defaults,
// and the naming rule of its name lists.
#include "classes/method_call.h"
#include "devices/device_layer.h"
#include "kiv/audiodevices_juce.h"

namespace {

// A new block holding the values, or null for none.
template <class T, class From>
T* new_array(const From& values, long* count)
{
    *count = long(values.size());
    // The count is already 0 here, so an empty list and a failed allocation look the same to the
    // caller: null and 0.
    if (values.isEmpty())
        return nullptr;
    // Nothing in this file frees the block; it passes to the caller, who has to release it with
    // the matching sysmem call.
    auto* out = reinterpret_cast<T*>(sysmem_newptr(sizeof(T) * t_ptr_uint(values.size())));
    if (!out) {
        *count = 0;
        return nullptr;
    }
    // Converts each value, as with buffer sizes, which JUCE gives as int and the engine takes as
    // long.
    for (int i = 0; i < values.size(); ++i)
        out[i] = T(values[i]);
    return out;
}

// The type's device names of one direction, "None" first, as the engine lists them.
juce::StringArray listed_names(juce::AudioIODeviceType& type, bool output)
{
    // The extra first entry moves each device up by one: JUCE's device 0 is entry 1 here. The
    // index queries below depend on this shift.
    juce::StringArray names("None");
    // JUCE's flag asks for inputs, hence the negation.
    names.addArray(type.getDeviceNames(!output));
    return names;
}

// Both out pointers are written without a check and must not be null. Without a device the result
// is null and 0.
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

// Scans on each call, so newly connected devices show up. After the layer's shutdown the list
// holds just "None".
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

// Without a device only the count is written and names keeps its old value, so the caller has to
// look at the count first.
void channel_names(const juce::AudioIODevice* device, bool output, const char* prefix, symbol*** names, long* count)
{
    if (!device) {
        *count = 0;
        return;
    }
    // JUCE's channel name getters are not const members.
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

// Gives a position in the list of "getdevicenames". JUCE's default 0 becomes 1, its -1 for no
// default becomes 0, and a type without devices gives 0 as well, the "None" entry.
void jaudiowrapper_getdefaultdeviceindex(t_jaudiowrapper* x, long output, long* index)
{
    juce::AudioIODeviceType* type = kiv::audio::live_type(x);
    if (!type || type->getDeviceNames(output == 0).isEmpty()) {
        *index = 0;
        return;
    }
    *index = type->getDefaultDeviceIndex(output == 0) + 1;
}

// Finds the name given to "createdevice" in the same order as "getdevicenames", but without a new
// scan, so the answer rests on the last one. The second real device gives 2; a missing device or
// an unknown name gives 0, the "None" entry.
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

// 512 stands in while there is no device to ask.
void jaudiowrapper_getdefaultvectorsize(t_jaudiowrapper* x, long* size)
{
    *size = x->device ? x->device->getDefaultBufferSize() : 512;
}

void jaudiowrapper_getdefaultsamplerate(t_jaudiowrapper* x, double* rate)
{
    *rate = 44100.0;
    // 44100 stays the answer without a device, with an empty rate list, or when the device offers
    // it. A device with only 48000 and 96000 gives 48000.
    if (!x->device)
        return;
    const juce::Array<double> rates = x->device->getAvailableSampleRates();
    if (!rates.isEmpty() && !rates.contains(44100.0))
        *rate = rates.getFirst();
}

}  // namespace

// Names that are merely their own position, counted from 1, get the prefix: with "Input", a first
// channel "1" becomes "Input 1", while "3" in first place stays "3". The array passes to the
// caller; the symbols in it are interned and are not the caller's to free.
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
        // getIntValue reads just the leading number, so "2 Left" in second place also becomes
        // "Input 2". A name without a leading number reads as 0 and never matches, since positions
        // start at 1.
        if (names[i].getIntValue() == i + 1) {
            // A prefix too long for the buffer is cut off, not written past its end.
            std::snprintf(text, sizeof text, "%s %ld", prefix ? prefix : "", long(i + 1));
            out[i] = gensym(text);
        } else {
            out[i] = gensym(names[i].toRawUTF8());
        }
    }
    return out;
}

// Runs from jaudiowrapper_initclass before the class is registered. These functions share the
// wrapper's message rules: the sender's arguments must match the signatures exactly.
void kiv::audio::add_query_methods(kivclass* c)
{
    using kiv::objects::as_method;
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
    };
    for (const auto& m : messages)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
}
