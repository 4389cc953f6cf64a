// "jsoundfile"'s writing messages: writers for the bound file (written beside it and put in its
// place when finished), whole-file writes from interleaved floats, headerless writes,
// asynchronous block writes with the loop-recording rewind, and the writer's state.
#include <memory>

#include "classes/method_call.h"
#include "formats/formats.h"
#include "formats/raw_format.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "sndfile/jsoundfile.h"
#include "sndfile/type_writer.h"
#include "sndfile/sample_convert.h"

using kiv::audio::t_jsoundfile;

namespace kiv::audio {

namespace {

constexpr int kWriteOutputBufferBytes = 32768;

SampleConversion conversion_of(const t_jsoundfile* x)
{
    return SampleConversion{x->dither, x->quantization, 0};
}

// The writer of the record's layout (raw) or of the object's file type for the bound disk file,
// written to a temporary file beside it; the bound file is replaced only when the writer
// finishes, so a writer that cannot be made leaves it as it was. -1 (posted) or 0.
t_atom_long make_writer(t_jsoundfile* x, double rate, int channels, int bits, bool isFloat, bool raw)
{
    jsoundfile_releasewriter(x);
    if (!x->file)
        return -1;
    auto target = std::make_unique<juce::TemporaryFile>(*x->file);
    auto out = std::make_unique<juce::FileOutputStream>(target->getFile(), kWriteOutputBufferBytes);
    if (out->failedToOpen()) {
        object_error(nullptr, "jsoundfile_writefloats: could not create output stream. check permissions of output directory.");
        return -1;
    }
    if (bits == 0)
        bits = 24;
    WriterRequest request{x->filetype, rate, channels, bits, isFloat};
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool canLoop = false;
    if (raw)
        writer.reset(RawAudioFormat().createWriterForFloat(out.get(), rate, static_cast<unsigned>(channels), bits, {},
                                                           0, isFloat));
    else
        writer = make_type_writer(request, out.get(), &canLoop);
    if (!writer) {
        object_error(nullptr, "jsoundfile_writefloats: bogus format specified");
        return -1;
    }
    out.release();  // the writer's now
    x->writer = writer.release();
    x->writetarget = target.release();
    x->writerfloat = isFloat ? 1 : 0;
    x->writercanloop = canLoop ? 1 : 0;
    return 0;
}

// One block through the open writer; failures are posted with the file's name.
bool write_block(t_jsoundfile* x, const float* samples, uint64_t values, int channels)
{
    if (x->writer && samples && write_sample_block(*x->writer, samples, values, channels, conversion_of(x)))
        return true;
    object_error(nullptr, "%s: error writing file", x->file ? x->file->getFileName().toRawUTF8() : "");
    return false;
}

t_atom_long jsoundfile_preparetowrite(t_jsoundfile* x, int channels, int bits, unsigned char isFloat)
{
    return make_writer(x, static_cast<double>(x->samplerate), channels, bits, isFloat != 0, false);
}

t_atom_long jsoundfile_finishwriting(t_jsoundfile* x)
{
    jsoundfile_releasewriter(x);
    return 0;
}

// -1 when no writer could be made or a block failed (both posted), else 0.
t_atom_long jsoundfile_writefloats(t_jsoundfile* x, const float* samples, juce::uint64 frames, int channels, int bits,
                                   unsigned char isFloat)
{
    if (make_writer(x, static_cast<double>(x->samplerate), channels, bits, isFloat != 0, false) != 0)
        return -1;
    bool ok = samples || frames == 0;
    ok = ok && write_sample_blocks(*x->writer, samples, frames, channels, conversion_of(x));
    if (!ok)
        object_error(nullptr, "%s: error writing file", x->file->getFileName().toRawUTF8());
    jsoundfile_releasewriter(x);
    return ok ? 0 : -1;
}

void raw_bits(symbol* type, int* bits, bool* isFloat)
{
    unsigned b = 32;
    raw_sample_layout(type, &b, isFloat);
    *bits = static_cast<int>(b);
}

// -1 when the file cannot be bound, no writer could be made or the block failed, else 0.
t_atom_long jsoundfile_writeraw(t_jsoundfile* x, short path, const char* name, const t_jsoundfile_rwraw_data* d)
{
    if (!d || jsoundfile_bind(x, path, name) != 0)
        return -1;
    int bits = 32;
    bool isFloat = true;
    raw_bits(d->sampletype, &bits, &isFloat);
    const int channels = static_cast<int>(d->channelcount);
    bool ok = make_writer(x, d->samplerate, channels, bits, isFloat, true) == 0;
    if (ok) {
        static_cast<ExtWriter*>(x->writer)->littleEndian = d->littleendian != 0;
        ok = write_block(x, d->samples, d->length, channels);
    }
    jsoundfile_close(x);
    return ok ? 0 : -1;
}

void jsoundfile_resetwriteposition(t_jsoundfile* x)
{
    if (!x->writer || !reset_write_position(x->writer))
        object_error(nullptr, "jsoundfile: could not reset write position");
}

t_atom_long jsoundfile_writecallback(t_jsoundfile* x, t_asyncfile_params* p)
{
    if (!p)
        return 0;
    if (request_word(p, 1) != 0 && x->writercanloop)
        jsoundfile_resetwriteposition(x);
    const bool ok = write_block(x, static_cast<const float*>(p->buffer), static_cast<uint64_t>(std::max<t_ptr_int>(p->count, 0)),
                                request_word(p, 0));
    p->actual = p->count;
    p->result = ok ? 0 : -1;
    return 0;
}

t_atom_long jsoundfile_writestatus(t_jsoundfile* x)
{
    return x->writer ? 1 : 0;
}

t_atom_long jsoundfile_writeformatcanloop(t_jsoundfile* x)
{
    return x->writercanloop;
}

}  // namespace

void jsoundfile_releasewriter(t_jsoundfile* x)
{
    if (!x->writer)
        return;
    delete x->writer;  // finishes the file and closes its stream
    x->writer = nullptr;
    if (x->writetarget) {
        if (!x->writetarget->overwriteTargetFileWithTemporary())
            object_error(nullptr, "%s: error writing file", x->writetarget->getTargetFile().getFileName().toRawUTF8());
        delete x->writetarget;
        x->writetarget = nullptr;
    }
}

void jsoundfile_addwritemethods(kivclass* c)
{
    using kiv::objects::as_method;
    const JsoundfileMessage messages[] = {
        {as_method(&jsoundfile_preparetowrite), "preparetowrite"},
        {as_method(&jsoundfile_finishwriting), "finishwriting"},
        {as_method(&jsoundfile_writefloats), "writefloats"},
        {as_method(&jsoundfile_writeraw), "writeraw"},
        {as_method(&jsoundfile_resetwriteposition), "resetwriteposition"},
        {as_method(&jsoundfile_writecallback), "writecallback"},
        {as_method(&jsoundfile_writestatus), "writestatus"},
        {as_method(&jsoundfile_writeformatcanloop), "writeformatcanloop"},
        {as_method(&jsoundfile_rewriteloop), "rewriteloop"},
    };
    jsoundfile_addmessages(c, messages);
}

}  // namespace kiv::audio
