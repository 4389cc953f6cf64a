// "jsoundfile"'s playback: a reader source, a transport and a resampler over the open file,
// rendered one block at a time on the caller's audio thread, and the end-of-playback callback.
#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "sndfile/jsoundfile.h"

using kiv::audio::t_jsoundfile;

namespace kiv::audio {

namespace {

// The resampler (and through it the transport) sized for a whole playback buffer, the largest
// piece a block is rendered in, so that rendering never grows their buffers.
void prepare_chain(t_jsoundfile* x)
{
    const int block = std::max(x->playbuffer->getNumSamples(), static_cast<int>(x->vectorsize));
    const double rate = x->samplerate > 0 ? static_cast<double>(x->samplerate) : x->reader->sampleRate;
    x->resampler->prepareToPlay(block, rate > 0 ? rate : 44100.0);
}

void jsoundfile_start(t_jsoundfile* x)
{
    if (!x->transport)
        return;
    x->transport->setNextReadPosition(0);
    x->resampler->flushBuffers();
    x->transport->start();
    x->started = 1;
}

void jsoundfile_stop(t_jsoundfile* x)
{
    if (x->transport)
        x->transport->stop();
}

void jsoundfile_resume(t_jsoundfile* x)
{
    if (x->transport)
        x->transport->start();
}

// A file without frames does not loop: JUCE's looping reader source takes positions modulo the length.
void jsoundfile_loop(t_jsoundfile* x, int flag)
{
    if (!x->transport)
        return;
    const bool looping = flag != 0 && x->reader->lengthInSamples > 0;
    x->transport->setLooping(looping);
    x->readersource->setLooping(looping);
}

// An infinite ratio is not taken: the resampler would never finish a block.
void jsoundfile_speed(t_jsoundfile* x, const double* ratio)
{
    if (x->resampler && ratio && std::isfinite(*ratio) && *ratio >= 0)
        x->resampler->setResamplingRatio(*ratio);
}

// The position as a fraction of the file's length; 0 without a chain or a length.
void jsoundfile_getposition(t_jsoundfile* x, double* position)
{
    if (!position)
        return;
    *position = 0;
    if (!x->transport)
        return;
    const double length = x->transport->getLengthInSeconds();
    if (length > 0)
        *position = x->transport->getCurrentPosition() / length;
}

void jsoundfile_preparetoplay(t_jsoundfile* x, unsigned vectorsize, const double* rate)
{
    x->vectorsize = vectorsize;
    if (rate)
        x->samplerate = static_cast<long>(*rate);
    if (x->resampler)
        prepare_chain(x);
}

// n samples of k outputs: the buffer's channels (as many as there are outputs), rendered in
// pieces that stay inside the playback buffer; outputs past its channels are zeros.
void jsoundfile_playsamples(t_jsoundfile* x, unsigned k, unsigned n, double** out)
{
    if (!out)
        return;
    unsigned used = 0;
    if (x->resampler) {
        juce::AudioBuffer<float>& buffer = *x->playbuffer;
        juce::AudioSourceChannelInfo& info = *x->channelinfo;
        const int size = buffer.getNumSamples();
        used = std::min(k, static_cast<unsigned>(buffer.getNumChannels()));
        for (unsigned done = 0; done < n;) {
            const int start = info.startSample;
            const int piece = static_cast<int>(std::min<unsigned>(n - done, static_cast<unsigned>(size - start)));
            info.numSamples = piece;
            x->resampler->getNextAudioBlock(info);
            for (unsigned c = 0; c < used; ++c)
                if (double* o = out[c]) {
                    const float* from = buffer.getReadPointer(static_cast<int>(c), start);
                    std::copy(from, from + piece, o + done);
                }
            info.startSample = start + piece >= size ? start + piece - size : start + piece;
            done += static_cast<unsigned>(piece);
        }
    }
    for (unsigned c = used; c < k; ++c)
        if (out[c])
            std::fill(out[c], out[c] + n, 0.0);
    if (x->transport && x->started && x->ready && !x->transport->isPlaying()) {
        x->started = 0;
        if (x->callback)
            x->callback(x->callbackowner);
    }
}

void jsoundfile_setcallback(t_jsoundfile* x, object* owner, void (*callback)(object*))
{
    x->callbackowner = owner;
    x->callback = callback;
}

}  // namespace

void jsoundfile_buildchain(t_jsoundfile* x, int channels, int buffersize)
{
    if (!x->reader || buffersize <= 0)
        return;
    jsoundfile_releasechain(x);
    x->readersource = new juce::AudioFormatReaderSource(x->reader, false);
    x->transport = new juce::AudioTransportSource;
    // No read-ahead: without a read-ahead thread JUCE's transport cannot buffer.
    x->transport->setSource(x->readersource, 0, nullptr, 0, 2);
    x->resampler = new juce::ResamplingAudioSource(x->transport, false, 2);
    x->playbuffer = new juce::AudioBuffer<float>(channels < 0 ? static_cast<int>(x->reader->numChannels) : channels, buffersize);
    x->playbuffer->clear();
    x->channelinfo = new juce::AudioSourceChannelInfo(x->playbuffer, 0, 0);
    x->transport->setNextReadPosition(0);
    prepare_chain(x);
}

void jsoundfile_releasechain(t_jsoundfile* x)
{
    delete x->resampler;
    x->resampler = nullptr;
    delete x->transport;
    x->transport = nullptr;
    delete x->readersource;
    x->readersource = nullptr;
    delete x->channelinfo;
    x->channelinfo = nullptr;
    delete x->playbuffer;
    x->playbuffer = nullptr;
}

void jsoundfile_addplaymethods(kivclass* c)
{
    using kiv::objects::as_method;
    const JsoundfileMessage messages[] = {
        {as_method(&jsoundfile_start), "start"},
        {as_method(&jsoundfile_stop), "stop"},
        {as_method(&jsoundfile_stop), "pause"},
        {as_method(&jsoundfile_resume), "resume"},
        {as_method(&jsoundfile_loop), "loop"},
        {as_method(&jsoundfile_speed), "speed"},
        {as_method(&jsoundfile_getposition), "getposition"},
        {as_method(&jsoundfile_preparetoplay), "preparetoplay"},
        {as_method(&jsoundfile_playsamples), "playsamples"},
        {as_method(&jsoundfile_setcallback), "setcallback"},
    };
    jsoundfile_addmessages(c, messages);
}

}  // namespace kiv::audio
