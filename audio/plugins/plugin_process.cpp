// Preparing the instance and processing the engine's blocks, with MIDI in and out through the
// engine's lock-free queues. Nothing here allocates once the instance is prepared.
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {
namespace {

// Room for the events of a block without growing on the audio thread.
constexpr size_t kMidiBufferBytes = 16384;

int instance_channels(const juce::AudioProcessor& p)
{
    return std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

int event_length(unsigned char status)
{
    if (status >= 0xF8 && status <= 0xFC)
        return 1;
    if (status >= 0xC0 && status <= 0xDF)
        return 2;
    return 3;
}

// The engine's offsets are taken into the block of n samples: an instance may write its output at
// an event's offset. A block of no samples has none: its events wait in the queue for the next.
void take_input(juce::MidiBuffer& midi, t_lockfreequeue* in, long n)
{
    if (!in || n <= 0)
        return;
    const int32_t last = int32_t(std::min(n - 1, long(INT32_MAX)));
    t_pluginmidiitem item;
    while (lockfreequeue_pop(in, &item) == LOCKFREEQUEUE_OK) {
        if (item.bytes[0] < 0x80)
            continue;  // not a status byte
        midi.addEvent(item.bytes, event_length(item.bytes[0]), int(std::clamp(item.offset, int32_t(0), last)));
    }
}

void give_output(const juce::MidiBuffer& midi, t_lockfreequeue* out)
{
    if (!out)
        return;
    for (const auto meta : midi) {
        t_pluginmidiitem item = {{0, 0, 0}, 0, int32_t(meta.samplePosition)};
        std::copy_n(meta.data, std::min(meta.numBytes, 3), item.bytes);
        (void)lockfreequeue_push(out, &item);  // a full queue drops the item
    }
}

template <class T>
juce::AudioBuffer<T>* scratch_of(t_jpluginwrapper* x);
template <>
juce::AudioBuffer<float>* scratch_of<float>(t_jpluginwrapper* x)
{
    return x->scratch;
}
template <>
juce::AudioBuffer<double>* scratch_of<double>(t_jpluginwrapper* x)
{
    return x->scratch64;
}

template <class T>
void process(t_jpluginwrapper* x, T** channels, long c, long n, t_lockfreequeue* in, t_lockfreequeue* out)
{
    juce::AudioProcessor& p = *x->processor;
    juce::MidiBuffer& midi = *x->midi;
    midi.clear();
    take_input(midi, in, n);
    const int needed = instance_channels(p);
    if (!channels)
        c = 0;
    if (c > 0 && c >= needed) {
        juce::AudioBuffer<T> buffer(channels, int(c), int(n));
        p.processBlock(buffer, midi);
    } else if (needed == 0) {
        juce::AudioBuffer<T> none;
        p.processBlock(none, midi);
    } else {
        // Fewer engine channels than the instance has: run it on a buffer of all its channels.
        juce::AudioBuffer<T>& s = *scratch_of<T>(x);
        s.setSize(needed, int(n), false, false, true);
        for (int ch = 0; ch < needed; ++ch)
            if (ch < c)
                s.copyFrom(ch, 0, channels[ch], int(n));
            else
                s.clear(ch, 0, int(n));
        p.processBlock(s, midi);
        for (long ch = 0; ch < c; ++ch)
            std::copy_n(s.getReadPointer(int(ch)), n, channels[ch]);
    }
    give_output(midi, out);
    midi.clear();
}

bool can_process(const t_jpluginwrapper* x)
{
    return x->processor && x->prepared && x->midi;
}

void prepare_with(t_jpluginwrapper* x, long rate, long size, juce::AudioProcessor::ProcessingPrecision precision)
{
    juce::AudioPluginInstance& p = *x->processor;
    if (precision == juce::AudioProcessor::doublePrecision && !p.supportsDoublePrecisionProcessing())
        precision = juce::AudioProcessor::singlePrecision;
    p.setProcessingPrecision(precision);
    // JUCE's LV2 hosting makes the plug-in anew in its preparation and restores it from the
    // plug-in's ports, losing values set since the last block: they are given again.
    const auto& parameters = p.getParameters();
    std::vector<float> values;
    values.reserve(size_t(parameters.size()));
    for (auto* parameter : parameters)
        values.push_back(parameter->getValue());
    p.prepareToPlay(double(rate), int(size));
    for (int i = 0; i < parameters.size() && size_t(i) < values.size(); ++i)
        if (parameters[i]->getValue() != values[size_t(i)])
            parameters[i]->setValue(values[size_t(i)]);
    x->parametercount = int32_t(p.getParameters().size());
    x->programcount = int32_t(p.getNumPrograms());
    if (!x->midi)
        x->midi = new juce::MidiBuffer;
    x->midi->ensureSize(kMidiBufferBytes);
    if (!x->scratch)
        x->scratch = new juce::AudioBuffer<float>;
    if (!x->scratch64)
        x->scratch64 = new juce::AudioBuffer<double>;
    const int channels = instance_channels(p);
    const int samples = int(std::max(size, 1L));
    if (precision == juce::AudioProcessor::doublePrecision)
        x->scratch64->setSize(channels, samples);
    else
        x->scratch->setSize(channels, samples);
    x->prepared = 1;
}

}  // namespace

void jpluginwrapper_prepare(t_jpluginwrapper* x, long rate, long size, long doubleprecision)
{
    if (!x->processor)
        return;
    prepare_with(x, rate, size,
                 doubleprecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
}

void jpluginwrapper_setsamplerateandvectorsize(t_jpluginwrapper* x, long rate, long size)
{
    if (!x->processor)
        return;
    prepare_with(x, rate, size, x->processor->getProcessingPrecision());
}

void jpluginwrapper_perform(t_jpluginwrapper* x, float** channels, long nchannels, long nsamples,
                            t_lockfreequeue* in, t_lockfreequeue* out)
{
    if (can_process(x))
        process(x, channels, nchannels, nsamples, in, out);
}

void jpluginwrapper_perform64(t_jpluginwrapper* x, double** channels, long nchannels, long nsamples,
                              t_lockfreequeue* in, t_lockfreequeue* out)
{
    if (can_process(x) && x->processor->supportsDoublePrecisionProcessing())
        process(x, channels, nchannels, nsamples, in, out);
}

long jpluginwrapper_canperform64(t_jpluginwrapper* x)
{
    return x->processor && x->processor->supportsDoublePrecisionProcessing() ? 1 : 0;
}

long jpluginwrapper_usingperform64(t_jpluginwrapper* x)
{
    return x->processor && x->processor->isUsingDoublePrecision() ? 1 : 0;
}

void jpluginwrapper_release(t_jpluginwrapper* x)
{
    if (x->processor && x->prepared)
        x->processor->releaseResources();
    x->prepared = 0;
    delete x->midi;
    x->midi = nullptr;
    delete x->scratch;
    x->scratch = nullptr;
    delete x->scratch64;
    x->scratch64 = nullptr;
}

}  // namespace kiv::audio
