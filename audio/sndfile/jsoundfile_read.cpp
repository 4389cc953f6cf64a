// "jsoundfile"'s reading messages: frames as interleaved floats, asynchronous reads, the
// reader's properties, the AIFF instrument values and markers, the "clm " text and the list of
// writable formats.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "sndfile/jsoundfile.h"

using kiv::audio::t_jsoundfile;

namespace kiv::audio {

namespace {

// This caps the formats listed, not those examined: skipped formats don't count towards it.
constexpr int kWriteableTypesMax = 100;

// Reads n frames from s into o as k interleaved channels (k 1 mixes a multichannel file down).
bool read_interleaved(t_jsoundfile* x, float* o, juce::int64 s, juce::uint64 n, int k)
{
    // Nothing to deliver counts as success, even without an open file, so such a call posts no
    // failure.
    if (k < 1 || n == 0)
        return true;
    // Frame counts are int from here on, so a larger n is refused before the cast below could
    // change its value.
    if (!x->reader || !o || n > static_cast<juce::uint64>(INT_MAX))
        return false;
    const int frames = static_cast<int>(n);
    const int fileChannels = static_cast<int>(x->reader->numChannels);
    // Only a request for one channel from a file with two or more is mixed. The read then needs an
    // array for each file channel rather than k.
    const bool mix = k == 1 && fileChannels >= 2;
    const int channels = mix ? fileChannels : k;
    // Zeroed: frames a format does not deliver are silence, not what the memory held.
    std::vector<std::vector<float>> temp(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float*> dest;
    for (auto& c : temp)
        dest.push_back(c.data());
    juce::int64 read = 0;
    // o is filled only after the read succeeds, so on failure the caller's buffer keeps what it
    // held.
    if (!x->reader->readSomeIfNotAll(dest.data(), channels, s, frames, &read, true))
        return false;
    // The mix is the plain average of the file's channels: 0.5 and -0.25 in a stereo frame give
    // 0.125. Dividing by the channel count keeps samples within [-1, 1] inside that range.
    if (mix) {
        for (int i = 0; i < frames; ++i) {
            double sum = 0;
            for (const auto& c : temp)
                sum += c[static_cast<size_t>(i)];
            o[i] = static_cast<float>(sum / channels);
        }
        return true;
    }
    // Sample c of frame i goes to i * k + c, so with k = 2 the second channel of frame 2 lands at
    // index 5. The index is computed in size_t because frames times channels can exceed an int.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < k; ++c)
            o[static_cast<size_t>(i) * static_cast<size_t>(k) + static_cast<size_t>(c)] = temp[static_cast<size_t>(c)][static_cast<size_t>(i)];
    return true;
}

// s and n count frames, not single samples, so o needs room for n * k floats. The caller gets no
// status; a failure is only posted.
void jsoundfile_readfloats(t_jsoundfile* x, float* o, juce::uint64 s, juce::uint64 n, int k)
{
    if (!read_interleaved(x, o, static_cast<juce::int64>(s), n, k))
        cpost("jsoundfile fail\n");
}

// The request's first word is the channel count. Here count means frames, whereas
// jsoundfile_writecallback hands the same field to its writer as single values over all channels.
t_atom_long jsoundfile_readcallback(t_jsoundfile* x, t_asyncfile_params* p)
{
    if (!p)
        return 0;
    jsoundfile_readfloats(x, static_cast<float*>(p->buffer), static_cast<juce::uint64>(p->position),
                          static_cast<juce::uint64>(p->count), request_word(p, 0));
    p->actual = p->count;
    p->result = 0;
    return 0;
}

// No audio is resampled: this only relabels the open reader and stores the rate that
// preparetowrite and writefloats give to new writers. The stored rate loses its fraction, so
// 44100.5 is kept and returned as 44100, while the reader keeps the full value.
t_atom_long jsoundfile_sr(t_jsoundfile* x, double rate)
{
    if (x->reader)
        x->reader->sampleRate = rate;
    x->samplerate = static_cast<long>(rate);
    return x->samplerate;
}

// An open reader's rate takes precedence over the stored one, which answers only while no file is
// open.
t_atom_long jsoundfile_getsr(t_jsoundfile* x)
{
    return x->reader ? static_cast<t_atom_long>(x->reader->sampleRate) : x->samplerate;
}

// The type is used when a writer is next made; one that is already open keeps its format.
t_atom_long jsoundfile_format(t_jsoundfile* x, t_fourcc type)
{
    x->filetype = type;
    return type;
}

t_atom_long jsoundfile_getformat(t_jsoundfile* x)
{
    return x->filetype;
}

t_atom_long jsoundfile_channelcount(t_jsoundfile* x, long channels)
{
    if (x->reader)
        x->reader->numChannels = static_cast<unsigned>(channels);
    return 0;
}

t_atom_long jsoundfile_getchannelcount(t_jsoundfile* x)
{
    return x->reader ? x->reader->numChannels : 0;
}

t_atom_long jsoundfile_getlength(t_jsoundfile* x)
{
    return x->reader ? x->reader->lengthInSamples : 0;
}

void jsoundfile_getlength64(t_jsoundfile* x, juce::uint64* length)
{
    if (length)
        *length = x->reader ? static_cast<juce::uint64>(x->reader->lengthInSamples) : 0;
}

t_atom_long jsoundfile_bitspersample(t_jsoundfile* x, long bits)
{
    if (!x->reader)
        return 0;
    x->reader->bitsPerSample = static_cast<unsigned>(bits);
    return bits;
}

t_atom_long jsoundfile_getbitspersample(t_jsoundfile* x)
{
    return x->reader ? x->reader->bitsPerSample : 0;
}

t_atom_long jsoundfile_isfloatdata(t_jsoundfile* x, unsigned char flag)
{
    if (!x->reader)
        return 0;
    x->reader->usesFloatingPointData = flag != 0;
    return flag != 0;
}

t_atom_long jsoundfile_getisfloatdata(t_jsoundfile* x)
{
    return x->reader ? x->reader->usesFloatingPointData : 0;
}

// Each index gets its own function because a message is bound to a function address and passes no
// index. The order of the instrument array must therefore match the names in the table in
// jsoundfile_addreadmethods.
template <int I>
t_atom_long instrument_value(t_jsoundfile* x)
{
    return x->instrument[I];
}

// The frame of the first marker with the identifier in the marker block, walked inside it.
t_atom_long jsoundfile_searchmarkers(t_jsoundfile* x, long id)
{
    // 0 is returned for a missing marker as well as for one at frame 0, so callers can't tell the
    // two apart.
    if (!x->markers || !x->reader)
        return 0;
    const auto* block = static_cast<const unsigned char*>(x->markers);
    const size_t size = x->reader->getMarkerDataSize();
    // The count sits at bytes 8 and 9 and the records start at byte 10, so a shorter block can't
    // hold even the count.
    if (size < 10)
        return 0;
    uint16_t count;
    // Fields are copied out because records needn't be aligned, and they are used without byte
    // swapping, so the block has to be in host byte order already.
    std::memcpy(&count, block + 8, 2);
    size_t at = 10;
    // A record needs 7 bytes before its name: id, position and the name's length byte. Checking
    // this each time stops the walk at the block's end even when count promises more.
    for (uint16_t m = 0; m < count && at + 7 <= size; ++m) {
        int16_t mid;
        uint32_t pos;
        std::memcpy(&mid, block + at, 2);
        std::memcpy(&pos, block + at + 2, 4);
        if (mid == id)
            return pos;
        // The length byte and the name together are padded to an even size. A 3-letter name takes
        // 4 bytes, so the step is 10; a 4-letter name takes 5, padded to 6, so the step is 12.
        at += 6 + ((static_cast<size_t>(block[at + 6]) + 2) & ~static_cast<size_t>(1));
    }
    return 0;
}

t_atom_long jsoundfile_getclmstring(t_jsoundfile* x, char** text)
{
    // Cleared first, so that every failing return leaves the caller a null pointer.
    if (text)
        *text = nullptr;
    if (!x->reader || !text)
        return -1;
    const juce::String clm = x->reader->metadataValues.getValue("clm ", "");
    if (clm.isEmpty())
        return -1;
    // This points into clm's own storage, so clm must live until the copy below is done. The extra
    // byte counted next is the terminator.
    const char* utf8 = clm.toRawUTF8();
    const size_t bytes = std::strlen(utf8) + 1;
    *text = static_cast<char*>(sysmem_newptr(bytes));
    if (!*text)
        return -1;
    std::memcpy(*text, utf8, bytes);
    return 0;
}

// Types and extensions are parallel arrays: entry i of both describes the same format. Each goes
// into its own sysmem block handed to the caller, and any output pointer may be null.
void jsoundfile_getwriteabletypes(t_jsoundfile*, t_fourcc** types, symbol*** extensions, long* count, char* flag)
{
    std::vector<t_fourcc> t;
    std::vector<symbol*> e;
    juce::AudioFormatManager& formats = sound_formats();
    for (int i = 0; i < formats.getNumKnownFormats() && static_cast<int>(t.size()) < kWriteableTypesMax; ++i) {
        const juce::AudioFormat* f = formats.getKnownFormat(i);
        const juce::String name = f->getFormatName();
        // Formats are left out by name, ignoring case, before either list grows, which keeps the
        // two in step.
        if (name.containsIgnoreCase("MP3") || name.containsIgnoreCase("Core"))
            continue;
        t.push_back(sound_format_type(name));
        const juce::StringArray ext = f->getFileExtensions();
        // Only the first extension is listed; a format with none still gets an entry, the empty
        // symbol, so the indexes stay matched.
        e.push_back(gensym(ext.isEmpty() ? "" : ext[0].toRawUTF8()));
    }
    if (flag)
        *flag = 1;
    if (count)
        *count = static_cast<long>(t.size());
    // At least one element is requested, so an empty list doesn't ask for a block of zero bytes.
    if (types) {
        *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(std::max<size_t>(1, t.size()) * sizeof(t_fourcc)));
        if (*types)
            std::copy(t.begin(), t.end(), *types);
    }
    if (extensions) {
        *extensions = reinterpret_cast<symbol**>(sysmem_newptr(std::max<size_t>(1, e.size()) * sizeof(symbol*)));
        if (*extensions)
            std::copy(e.begin(), e.end(), *extensions);
    }
}

}  // namespace

void jsoundfile_addreadmethods(kivclass* c)
{
    using kiv::objects::as_method;
    const JsoundfileMessage messages[] = {
        {as_method(&jsoundfile_readfloats), "readfloats"},
        {as_method(&jsoundfile_readcallback), "readcallback"},
        {as_method(&jsoundfile_sr), "sr"},
        {as_method(&jsoundfile_getsr), "getsr"},
        {as_method(&jsoundfile_format), "format"},
        {as_method(&jsoundfile_getformat), "getformat"},
        {as_method(&jsoundfile_channelcount), "channelcount"},
        {as_method(&jsoundfile_getchannelcount), "getchannelcount"},
        {as_method(&jsoundfile_getlength), "getlength"},
        {as_method(&jsoundfile_getlength64), "getlength64"},
        {as_method(&jsoundfile_bitspersample), "bitspersample"},
        {as_method(&jsoundfile_getbitspersample), "getbitspersample"},
        {as_method(&jsoundfile_isfloatdata), "isfloatdata"},
        {as_method(&jsoundfile_getisfloatdata), "getisfloatdata"},
        {as_method(&instrument_value<0>), "getsustainloopmode"},
        {as_method(&instrument_value<1>), "getsustainloopstart"},
        {as_method(&instrument_value<2>), "getsustainloopend"},
        {as_method(&instrument_value<3>), "getreleaseloopmode"},
        {as_method(&instrument_value<4>), "getreleaseloopstart"},
        {as_method(&instrument_value<5>), "getreleaseloopend"},
        {as_method(&instrument_value<6>), "getbasepitch"},
        {as_method(&instrument_value<7>), "getdetune"},
        {as_method(&instrument_value<8>), "getlowpitch"},
        {as_method(&instrument_value<9>), "gethighpitch"},
        {as_method(&instrument_value<10>), "getlowvelocity"},
        {as_method(&instrument_value<11>), "gethighvelocity"},
        {as_method(&instrument_value<12>), "getgain"},
        {as_method(&jsoundfile_searchmarkers), "searchmarkers"},
        {as_method(&jsoundfile_getclmstring), "getclmstring"},
        {as_method(&jsoundfile_getwriteabletypes), "getwriteabletypes"},
    };
    jsoundfile_addmessages(c, messages);
}

}  // namespace kiv::audio
