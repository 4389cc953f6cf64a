// The class "jsoundfile": binding a file on disk or a copy in memory, opening it with the shared
// formats (or as a headerless file the caller describes), and closing it.
#include "sndfile/jsoundfile.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "classes/method_call.h"
#include "formats/raw_format.h"
#include "formats/wrapped_reader.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

using kiv::audio::t_jsoundfile;

namespace kiv::audio {

namespace {

// Binds a sound file to an object, makes a reader for it and readies the object for reading. Both
// ways of opening run the same path: bind, which first closes what was open, then the reader, then
// the shared last steps that work out length, markers and readiness. The bound source is either a
// file on disk or a copy of the whole file in memory, and the code below tests the file first. The
// reader may depend on that source, so closing takes things down in a fixed order.
kivclass* s_jsoundfile_class = nullptr;

juce::InputStream* bound_stream(t_jsoundfile* x)
{
    if (x->file)
        return x->file->createInputStream().release();
    // The stream reads the block in place without copying it, so the memory must outlive any
    // reader made on it.
    if (x->memory)
        return new juce::MemoryInputStream(x->memory, static_cast<size_t>(x->memorysize), false);
    return nullptr;
}

ExtReader* make_reader(t_jsoundfile* x, bool raw)
{
    if (raw) {
        juce::InputStream* in = bound_stream(x);
        RawAudioFormat format;
        // Passing true makes the format delete the stream if it can't make a reader; otherwise the
        // reader owns it.
        return in ? static_cast<ExtReader*>(format.createReaderFor(in, true)) : nullptr;
    }
    juce::AudioFormatReader* r = nullptr;
    if (x->file)
        r = sound_formats().createReaderFor(*x->file);
    else if (x->memory)
        r = sound_formats().createReaderFor(std::unique_ptr<juce::InputStream>(bound_stream(x)));
    return extend_reader(r);
}

juce::int64 bound_size(const t_jsoundfile* x)
{
    return x->file ? x->file->getSize() : static_cast<juce::int64>(x->memorysize);
}

// Copies the bytes out because a field in the block need not be aligned for its type. The value is
// taken in the machine's own byte order.
template <class T>
T block_value(const void* block, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

// Slots 0 to 5 come from the 16-bit values at offsets 16 to 26, slots 6 to 11 from the single
// bytes at 8 to 13, and slot 12 from offset 14. Slot 7 is read as signed, so it can be negative.
void take_instrument(t_jsoundfile* x, const void* inst)
{
    // Sustain and release loops (mode, start, end), then pitches, velocities and gain.
    for (int i = 0; i < 6; ++i)
        x->instrument[i] = block_value<int16_t>(inst, 16 + 2 * static_cast<size_t>(i));
    x->instrument[6] = block_value<unsigned char>(inst, 8);
    x->instrument[7] = block_value<signed char>(inst, 9);
    x->instrument[8] = block_value<unsigned char>(inst, 10);
    x->instrument[9] = block_value<unsigned char>(inst, 11);
    x->instrument[10] = block_value<unsigned char>(inst, 12);
    x->instrument[11] = block_value<unsigned char>(inst, 13);
    x->instrument[12] = block_value<int16_t>(inst, 14);
}

// The open's last steps with the reader made; -1 (closed) for a raw layout without a frame size.
t_atom_long finish_open(t_jsoundfile* x, int channels, int buffersize)
{
    // The bound file or memory stays in place after this failure, until the next bind or close
    // releases it.
    if (!x->reader)
        return -1;
    if (buffersize != 0)
        jsoundfile_buildchain(x, channels, buffersize);
    x->filetype = sound_format_type(x->reader->getFormatName());
    if (x->filetype == kTypeRaw) {
        const juce::int64 frameBytes = static_cast<juce::int64>(x->reader->numChannels) * (x->reader->bitsPerSample / 8);
        if (frameBytes <= 0) {
            jsoundfile_close(x);
            return -1;
        }
        // Only whole frames count: 1046 bytes with a 44-byte header leave 1002, which at 4 bytes a
        // frame (two 16-bit channels) is 250 frames. A header offset past the end gives length 0,
        // and a frame limit of 0 means no limit.
        const juce::int64 data = bound_size(x) - x->reader->headerOffset;
        juce::int64 length = data > 0 ? data / frameBytes : 0;
        if (x->reader->frameLimit != 0)
            length = std::min(length, x->reader->frameLimit);
        x->reader->lengthInSamples = length;
    } else if (x->filetype == kTypeAiff) {
        if (const void* inst = x->reader->getInstrumentData())
            take_instrument(x, inst);
        x->markers = x->reader->getMarkerData();
    }
    x->ready = 1;
    asyncfile_create(nullptr, 0, 0, 0, &x->async, 0);
    return 0;
}

}  // namespace

t_atom_long jsoundfile_open(t_jsoundfile* x, short path, const char* name, int channels, int buffersize)
{
    if (jsoundfile_bind(x, path, name) != 0)
        return -1;
    x->reader = make_reader(x, false);
    return finish_open(x, channels, buffersize);
}

namespace {

t_atom_long jsoundfile_openraw(t_jsoundfile* x, short path, const char* name, const t_jsoundfile_rwraw_data* d)
{
    // A null description is refused before the bind, so whatever was open stays open.
    if (!d || jsoundfile_bind(x, path, name) != 0)
        return -1;
    x->reader = make_reader(x, true);
    if (!x->reader)
        return -1;
    unsigned bits = 32;
    bool isFloat = true;
    raw_sample_layout(d->sampletype, &bits, &isFloat);
    // With no header to read, the layout comes from the caller. It must be set before the last
    // steps, which compute the length from it.
    x->reader->sampleRate = d->samplerate;
    x->reader->numChannels = d->channelcount;
    x->reader->bitsPerSample = bits;
    x->reader->usesFloatingPointData = isFloat;
    x->reader->frameLimit = static_cast<juce::int64>(d->length);
    x->reader->headerOffset = d->headeroffset;
    x->reader->littleEndian = d->littleendian != 0;
    return finish_open(x, static_cast<int>(d->channelcount), 0);
}

void* jsoundfile_new()
{
    auto* x = static_cast<t_jsoundfile*>(object_alloc(s_jsoundfile_class));
    if (!x)
        return nullptr;
    // Called only for its side effect: the shared formats are set up when an object is made, not
    // during its first open.
    sound_formats();
    x->filetype = kTypeFlac;
    return x;
}

void jsoundfile_free(t_jsoundfile* x)
{
    jsoundfile_close(x);
}

}  // namespace

// The match is exact and case-sensitive: "int24" gives 24-bit integers, while a null type or an
// unknown name falls through to 32-bit float.
void raw_sample_layout(symbol* type, unsigned* bits, bool* isFloat)
{
    static const struct {
        const char* name;
        unsigned bits;
    } kinds[] = {{"int8", 8}, {"int16", 16}, {"int24", 24}, {"int32", 32}};
    for (const auto& k : kinds)
        if (type && std::strcmp(type->name, k.name) == 0) {
            *bits = k.bits;
            *isFloat = false;
            return;
        }
    *bits = 32;
    *isFloat = true;
}

t_kiv_err jsoundfile_bind(t_jsoundfile* x, short path, const char* name)
{
    // Cleared before anything can fail, so an open that fails midway leaves the object marked as
    // not ready.
    x->ready = 0;
    jsoundfile_close(x);
    if (!name)
        return -1;
    // A negative path is a disk folder, and the file is read from there. Any other path is read
    // whole into memory, and its handle is closed again at once.
    if (path < 0) {
        char full[MAX_PATH_CHARS] = "";
        if (path_toabsolutesystempath(path, name, full) != 0)
            return -1;
        x->file = new juce::File(kiv::utf8_string(full));
        return 0;
    }
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0 || !fh)
        return -1;
    t_ptr_uint size = 0;
    char* data = nullptr;
    const bool ok = sysfile_geteof(fh, &size) == 0 && sysfile_readtoptr(fh, &data) == 0 && data;
    sysfile_close(fh);
    if (!ok) {
        // The read may have handed over a block even though a step failed, and nothing else would
        // free it.
        if (data)
            sysmem_freeptr(data);
        return -1;
    }
    x->memory = data;
    x->memorysize = size;
    return 0;
}

// The order matters: the playback chain goes before the reader it draws from, the reader before
// the memory it may read in place, and the writer before the file object, since its finished file
// replaces the bound one. Pointers are cleared as they are released, so closing twice does no
// harm.
void jsoundfile_close(t_jsoundfile* x)
{
    if (x->async) {
        asyncfile_close(x->async);
        x->async = nullptr;
    }
    jsoundfile_releasechain(x);
    delete x->reader;
    x->reader = nullptr;
    jsoundfile_releasewriter(x);
    delete x->file;
    x->file = nullptr;
    x->markers = nullptr;
    if (x->memory) {
        sysmem_freeptr(x->memory);
        x->memory = nullptr;
        x->memorysize = 0;
    }
}

}  // namespace kiv::audio

extern "C" void jsoundfile_initclass(void)
{
    using kiv::objects::as_method;
    using namespace kiv::audio;
    kivclass* c = class_new("jsoundfile", as_method(&jsoundfile_new), as_method(&jsoundfile_free),
                            sizeof(t_jsoundfile), nullptr, 0);
    // Kept for the constructor, which allocates its objects from this class.
    s_jsoundfile_class = c;
    class_addmethod(c, as_method(&jsoundfile_open), "open", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsoundfile_openraw), "openraw", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsoundfile_close), "close", atomtype_cant, 0);
    jsoundfile_addreadmethods(c);
    jsoundfile_addwritemethods(c);
    jsoundfile_addplaymethods(c);
    // Attributes access the struct directly by offset, so each type name here must match the width
    // of its field.
    class_addattr(c, attr_offset_new("forcefloat", gensym("char"), 0, nullptr, nullptr, offsetof(t_jsoundfile, forcefloat)));
    class_addattr(c, attr_offset_new("dither", gensym("long"), 0, nullptr, nullptr, offsetof(t_jsoundfile, dither)));
    class_addattr(c, attr_offset_new("quantization", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_jsoundfile, quantization)));
    class_register(gensym("nobox"), c);
    // Drops any tables built earlier, so the first object made afterwards sets them up afresh.
    sound_formats_reset();
}
