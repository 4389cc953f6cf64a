// array.tobuffer writes an array of numbers, or of per-channel arrays, into a sample buffer of
// the audio engine; array.frombuffer reads a buffer's samples into an array.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "arrays/buffer_access.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// Moves samples between arrays and named buffers, with one struct and one constructor for both
// directions. A bang resolves the provider's functions, opens the buffer for this one transfer,
// takes the frame lock for the array and then locks the samples. Writing goes from shape_of, which
// works out the channels and frames the array needs, through an optional resize to write_samples.
// Reading clips the wanted range to the buffer and builds float arrays with read_channel. The
// result of a transfer is sent after these locks are released.
struct t_arraybuffer {
    object ob;
    char from;  // 1 for array.frombuffer
    symbol* buffername;
    // First frame of the transfer; the attribute's filter keeps it at 0 or above.
    t_atom_long frameoffset;
    // -1 means the length of the array when writing, and the rest of the buffer after frameoffset
    // when reading.
    t_atom_long framelength;
    t_atom_long channelstart;
    // -1 means every channel from channelstart on. Used for reading; a write takes its channel
    // count from the array.
    t_atom_long channelcount;
    // Used for reading: a single channel comes out as a plain array of floats instead of an array
    // holding one array.
    char flatsinglechannel;
    // Used for writing: fits the buffer to offset plus data before the samples are written.
    char resize;
    void* report;  // the integer outlet
};

kivclass* s_tobuffer = nullptr;
kivclass* s_frombuffer = nullptr;

void* buffer_new(symbol* s, long ac, atom* av)
{
    const bool from = s == gensym("array.frombuffer");
    auto x = static_cast<t_arraybuffer*>(object_alloc(from ? s_frombuffer : s_tobuffer));
    if (!x)
        return nullptr;
    x->from = from ? 1 : 0;
    // Outlets are made from right to left, so for array.frombuffer this one ends up to the right
    // of the array outlet that the next call adds.
    x->report = intout(x);
    arrayobj_setupobject_direct(x, from ? 0 : 1, from ? 1 : 0);
    x->buffername = gensym("");
    x->frameoffset = 0;
    x->framelength = -1;
    x->channelstart = 0;
    x->channelcount = -1;
    x->flatsinglechannel = 0;
    x->resize = 0;
    // A leading symbol names the buffer. The offset test keeps an attribute word from being taken
    // for a name: it is 1 for "drums @resize 1" but 0 for "@resize 1".
    if (ac > 0 && av[0].a_type == atomtype_symbol && attr_args_offset(static_cast<short>(ac), av) > 0)
        x->buffername = av[0].a_w.w_sym;
    // Comes after the defaults and the name argument, so a typed attribute overrides both.
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

// Asked again on each bang, so an object made before the provider has published its functions
// starts to work once they are there.
const BufferFunctions* resolved(t_arraybuffer* x)
{
    const BufferFunctions* f = buffer_functions();
    if (!f)
        object_error(&x->ob, "can't resolve Zuk methods");
    return f;
}

// An atom that is not a number gives 0, so its frame is still written and the values after it keep
// their places.
float sample_of(const atom& a)
{
    if (a.a_type == atomtype_long)
        return static_cast<float>(a.a_w.w_long);
    if (a.a_type == atomtype_float)
        return static_cast<float>(a.a_w.w_float);
    return 0.0f;
}

// What the array asks of the buffer: its channels of data K and frames N.
struct WriteShape {
    // False when the first element is an array and a later one is not.
    bool ok = true;
    bool nested = false;
    long channels = 1;
    long frames = 0;
};

// The first element decides how the input is read. If it is an array, each element is a channel
// and has to be an array too; otherwise the whole input is one channel, and an array further on
// counts as a value, which sample_of turns into 0. Arrays of 3 and 5 values ask for 2 channels and
// 5 frames.
WriteShape shape_of(const t_arraybuffer* x, long ac, const atom* av)
{
    WriteShape w;
    w.nested = ac > 0 && nested_array(av[0]);
    long longest = ac;
    if (w.nested) {
        longest = 0;
        for (long h = 0; h < ac; ++h) {
            t_atomarray* channel = nested_array(av[h]);
            if (!channel) {
                w.ok = false;
                return w;
            }
            longest = std::max(longest, static_cast<long>(atomarray_getsize(channel)));
        }
        w.channels = ac;
    }
    // A framelength of 0 or more replaces the measured length, whether the data is shorter or
    // longer.
    w.frames = x->framelength >= 0 ? static_cast<long>(x->framelength) : longest;
    return w;
}

// A start plus a count in the buffer, held at the largest long when the sum does not fit
// (no buffer is that large, so the write then reports a bad offset).
long buffer_extent(t_atom_long start, long count)
{
    long sum = 0;
    return __builtin_add_overflow(start, count, &sum) ? LONG_MAX : sum;
}

// Writes the array into the locked samples of a buffer of F frames and C channels; 1 written.
long write_samples(t_arraybuffer* x, float* samples, long F, long C, const WriteShape& w, long ac, const atom* av)
{
    if (F <= 0 || C <= 0)
        return 0;  // nothing of the buffer can hold a sample
    // An empty array with framelength -1, or a framelength of 0, counts as written before the
    // offsets are looked at.
    if (w.frames == 0)
        return 1;
    const bool bad_offset = x->frameoffset != 0 && x->frameoffset >= F;
    const bool bad_start = x->channelstart != 0 && x->channelstart >= C;
    if (bad_offset) {
        object_error(&x->ob, "bad offset, buffer is too short");
        if (bad_start)
            object_error(&x->ob, "bad channel start, buffer is too short");
        return 0;
    }
    if (bad_start) {
        object_error(&x->ob, "bad channel start, buffer is too short");
        return 0;
    }
    // The frames that fit after the offset. With 100 frames to write, F at 80 and frameoffset at
    // 50, the limit is 30 and the other 70 are left out without an error.
    const long limit = std::min(w.frames, F - static_cast<long>(x->frameoffset));
    const auto put = [&](long channel, long n, const atom* values) {
        // The samples are interleaved: frame f of channel c is at f * C + c. With C at 2,
        // frameoffset 10 and channel 1, writing starts at sample 21 and goes on in steps of 2.
        float* at = samples + x->frameoffset * C + channel;
        // n is the number of values present. When framelength or a longer channel asks for more,
        // the frames past n keep what the buffer held.
        for (long i = 0; i < std::min(n, limit); ++i)
            at[i * C] = sample_of(values[i]);
    };
    if (!w.nested) {
        put(static_cast<long>(x->channelstart), ac, av);
        return 1;
    }
    // Channels beyond the buffer's last are skipped and the write still counts: with channelstart
    // 1 and C at 2, three arrays lead to one written channel.
    for (long h = 0; h < ac && x->channelstart + h < C; ++h) {
        t_atomarray* channel = nested_array(av[h]);
        atomarray_rdlock(channel);
        // The count is read again under the channel's lock. If the array has grown since shape_of
        // measured it, limit still keeps the write inside the buffer.
        put(static_cast<long>(x->channelstart) + h, static_cast<long>(channel->count), channel->atoms);
        atomarray_rdunlock(channel);
    }
    return 1;
}

// Declared ahead because tobuffer_write defers to it and it calls tobuffer_write in turn.
void tobuffer_dobang(t_arraybuffer* x, symbol* name, short, atom*);

// The whole write; off the main thread a resize hands it to the main thread instead.
void tobuffer_write(t_arraybuffer* x, symbol* name)
{
    const BufferFunctions* f = resolved(x);
    if (!f)
        return;
    // Sent after the block below has closed, so that whatever hangs on the outlet can use the
    // array and the buffer again.
    long report = 0;
    {
        BufferUse use(*f, x, name);
        if (!use.buffer()) {
            // A name without a buffer reports 0 and posts no error.
            outlet_int(x->report, 0);
            return;
        }
        long F = use.frames();
        long C = use.channels();
        FrameLock lock(x, 1, 0);
        const long ac = lock.count(0);
        const atom* av = lock.atoms(0);
        const WriteShape w = shape_of(x, ac, av);
        if (!w.ok) {
            object_error(&x->ob, "bad format of input array, only values or arrays are permitted");
        } else {
            const long need_frames = buffer_extent(x->frameoffset, w.frames);
            const long need_channels = buffer_extent(x->channelstart, w.channels);
            // Any difference leads to a resize, so the buffer can shrink as well as grow:
            // frameoffset 10 with 50 frames asks for 60, whether the buffer held 20 or 500.
            if (x->resize && (need_frames != F || need_channels != C)) {
                use.resize(need_frames, need_channels);
                if (!systhread_ismainthread()) {
                    lock.unlock();
                    // The write starts over from the beginning in the deferred call, which then
                    // also sends the report. It carries the name used here, so a change of
                    // buffername in the meantime does not redirect it.
                    defer(x, as_method(tobuffer_dobang), name, 0, nullptr);
                    return;
                }
                // The buffer's own counts: a resize it could not make leaves the old size.
                F = use.frames();
                C = use.channels();
            }
            // Declared outside the inner block, which ends the sample lock before the buffer is
            // marked dirty.
            bool locked = false;
            {
                LockedSamples samples(*f, use.buffer());
                locked = samples.data() != nullptr;
                if (locked)
                    report = write_samples(x, samples.data(), F, C, w, ac, av);
            }
            if (!locked || report)
                use.dirty();
        }
    }
    outlet_int(x->report, report);
}

void tobuffer_dobang(t_arraybuffer* x, symbol* name, short, atom*)
{
    tobuffer_write(x, name);
}

void tobuffer_bang(t_arraybuffer* x)
{
    tobuffer_write(x, x->buffername);
}

// One channel's frames as float atoms.
std::vector<atom> read_channel(const float* samples, long C, long first, long frames, long channel)
{
    // frames must not be negative, as the cast would make it huge. frombuffer_bang ensures this by
    // checking the offset against F first.
    std::vector<atom> out(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)
        atom_setfloat(&out[static_cast<size_t>(i)], samples[(first + i) * C + channel]);
    return out;
}

void frombuffer_bang(t_arraybuffer* x)
{
    const BufferFunctions* f = resolved(x);
    if (!f)
        return;
    long channels = 0;
    {
        BufferUse use(*f, x, x->buffername);
        if (!use.buffer())
            return;
        const long F = use.frames();
        const long C = use.channels();
        FrameLock lock(x, 0, 1);
        // Offset 0 is let through even for an empty buffer, which then gives 0 frames. With a bad
        // offset or channel start nothing is sent, and the outlet's array keeps its earlier
        // content.
        if (x->frameoffset != 0 && x->frameoffset >= F) {
            object_error(&x->ob, "bad frame offset");
            return;
        }
        if (x->channelstart != 0 && x->channelstart >= C) {
            object_error(&x->ob, "bad channel start");
            return;
        }
        const long first = static_cast<long>(x->frameoffset);
        const long start = static_cast<long>(x->channelstart);
        // Clipped to what the buffer has left: with F at 100 and first at 90, a framelength of -1
        // or 20 gives 10 frames and 5 gives 5.
        const long frames = x->framelength < 0 ? F - first : std::min(static_cast<long>(x->framelength), F - first);
        channels = x->channelcount < 0 ? C - start : std::min(static_cast<long>(x->channelcount), C - start);
        t_atomarray* out = lock.out(0);
        // Emptied before the samples are locked, so a failed lock or a count of 0 channels sends
        // an empty array instead of the one from the last bang.
        atomarray_dispose_nolock(out);
        LockedSamples samples(*f, use.buffer());
        if (samples.data() && channels > 0) {
            if (channels == 1 && x->flatsinglechannel) {
                const std::vector<atom> flat = read_channel(samples.data(), C, first, frames, start);
                atomarray_setatoms_nolock(out, frames, flat.data());
            } else {
                std::vector<atom> nested(static_cast<size_t>(channels));
                for (long c = 0; c < channels; ++c) {
                    const std::vector<atom> one = read_channel(samples.data(), C, first, frames, start + c);
                    t_atomarray* channel = atomarray_new(frames, one.data());
                    atomarray_flags(channel, ATOMARRAY_FLAG_OWNS_OBJECTS);
                    atom_setobj(&nested[static_cast<size_t>(c)], channel);
                }
                // The new channel arrays are handed to the outlet's array.
                atomarray_setatoms_nolock(out, channels, nested.data());
            }
        }
    }
    // The right outlet goes first, so the patch knows the channel count when the array arrives.
    outlet_int(x->report, channels);
    arrayobj_outlets_send(x);
}

void tobuffer_assist(t_arraybuffer*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array, messages in"}, {"bang on successful buffer write"});
}

void frombuffer_assist(t_arraybuffer*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"messages in"}, {"array out", "channel count out"});
}

struct BufferAttr {
    const char* name;
    const char* type;
    std::ptrdiff_t offset;
    const char* defaults;
    const char* label;
    const char* order;
    bool clip;
    // Used when clip is set. It is -1 for the lengths and counts, so that their "as many as there
    // are" value can still be set.
    long minimum;
};

void add_buffer_attrs(kivclass* c, std::initializer_list<BufferAttr> attrs)
{
    for (const BufferAttr& a : attrs) {
        if (std::string(a.type) == "char")
            add_offset_attr(c, a.name, a.type, 0, nullptr, nullptr, static_cast<long>(a.offset),
                            {{"style", "onoff"}, {"label", a.label}, {"order", a.order}, {"default", a.defaults}});
        else
            add_offset_attr(c, a.name, a.type, 0, nullptr, nullptr, static_cast<long>(a.offset),
                            {{"label", a.label}, {"order", a.order}, {"default", a.defaults}});
        // The two flags at the end switch the lower bound on and the upper one off, so the 0 after
        // the minimum limits nothing.
        if (a.clip)
            attr_addfilter_clip(class_attr_get(c, gensym(a.name)), static_cast<double>(a.minimum), 0, 1, 0);
    }
}

// n and m are the numbers of array inlets and outlets. An m above 0 also marks the reading class
// and picks its labels and its last attributes.
kivclass* buffer_class(const char* name, long n, long m, method bang, method assist)
{
    kivclass* c = class_new(name, as_method(buffer_new), nullptr, sizeof(t_arraybuffer), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    // array.frombuffer keeps none of the frame's input methods but "inletinfo".
    const long own = n > 0 ? 0
                           : ARRAYOBJ_OWN_INT | ARRAYOBJ_OWN_FLOAT | ARRAYOBJ_OWN_LIST | ARRAYOBJ_OWN_ANYTHING |
                                 ARRAYOBJ_OWN_DICTIONARY | ARRAYOBJ_OWN_ARRAY | ARRAYOBJ_OWN_STRING;
    arrayobj_setupclass(c, n, m, own);
    class_addmethod(c, bang, "bang", 0);
    class_addmethod(c, assist, "assist", atomtype_cant, 0);
    const bool from = m > 0;
    add_buffer_attrs(
        c, {
               {"buffername", "symbol", offsetof(t_arraybuffer, buffername), "", "Buffer Name", "1", false, 0},
               {"frameoffset", "long", offsetof(t_arraybuffer, frameoffset), "0", "Frame Offset into Buffer", "2",
                true, 0},
               {"framelength", "long", offsetof(t_arraybuffer, framelength), "-1",
                from ? "Number of Frames to Read From Buffer" : "Number of Frames to Write To Buffer", "3", true, -1},
               {"channelstart", "long", offsetof(t_arraybuffer, channelstart), "0",
                from ? "First Channel To Read From Buffer" : "First Channel in Buffer To Write", "4", true, 0},
           });
    // The struct has the fields of both directions; each class offers those that its own bang
    // reads.
    if (from)
        add_buffer_attrs(c, {
                                {"channelcount", "long", offsetof(t_arraybuffer, channelcount), "-1",
                                 "Number of Channels to Read From Buffer", "5", true, -1},
                                {"flatsinglechannel", "char", offsetof(t_arraybuffer, flatsinglechannel), "0",
                                 "Flatten Single Channel Arrays", "6", false, 0},
                            });
    else
        add_buffer_attrs(c, {{"resize", "char", offsetof(t_arraybuffer, resize), "0", "Resize Buffer To Fit Data",
                              "5", false, 0}});
    return c;
}

}  // namespace

void buffer_init()
{
    s_tobuffer = buffer_class("array.tobuffer", 1, 0, as_method(tobuffer_bang), as_method(tobuffer_assist));
    op_register(s_tobuffer, {});
    s_frombuffer = buffer_class("array.frombuffer", 0, 1, as_method(frombuffer_bang), as_method(frombuffer_assist));
    op_register(s_frombuffer, {});
}

}  // namespace kiv::objects::arrays
