// What the device calls: the start check, the IO, the stop and the device-list change.
#include <cmath>

#include "devices/device_layer.h"

namespace kiv::audio {
namespace {

object* dsp_object()
{
    return static_cast<object*>(gensym("dsp")->binding);
}

void send_long(const char* selector, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    object_method_typed(dsp_object(), gensym(selector), 1, &a, nullptr);
}

}  // namespace

void WrapperCallback::audioDeviceIOCallbackWithContext(const float* const* in, int nin, float* const* out, int nout,
                                                       int n, const juce::AudioIODeviceCallbackContext&)
{
    if (enabled && wrapper->iocallback)
        wrapper->iocallback(wrapper->owner, in, nin, out, nout, n);
}

void WrapperCallback::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const double rate = device->getCurrentSampleRate();
    const long size = device->getCurrentBufferSizeSamples();
    // A difference that is not a number counts as a mismatch.
    const bool rate_matches = std::fabs(rate - wrapper->samplerate) < 2.0;
    const bool size_matches = size == wrapper->vectorsize;
    enabled = rate_matches && size_matches;
    if (enabled)
        return;
    // A rate that is no number, or beyond a long, is reported as 0.
    if (!rate_matches)
        send_long("sr", std::isfinite(rate) && std::fabs(rate) < 9.2e18 ? t_atom_long(rate) : 0);
    if (!size_matches)
        send_long("iovs", size);
}

void WrapperCallback::audioDeviceStopped()
{
    object_method(dsp_object(), gensym("notifystopped"));
}

void WrapperCallback::audioDeviceListChanged()
{
    if (wrapper->hardwarecallback)
        wrapper->hardwarecallback(wrapper->owner);
}

}  // namespace kiv::audio
