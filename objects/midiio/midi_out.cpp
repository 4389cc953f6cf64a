// The channel output classes: noteout, ctlout, polyout, bendout, touchout and pgmout.
#include <algorithm>
#include <cstring>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiio/midiio_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Turns numbers into MIDI channel messages. out_int clamps the value and sends it with the status
// byte and, in three-byte messages, the stored byte; in1 and in2 change the stored byte or the
// channel, from which set_channel keeps the status ready. As long as no port was chosen, the block
// of 16 that holds the channel decides the port, and a channel change rebinds the object.
const char* const kNoteIn[] = {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel", nullptr};
const char* const kCtlIn[] = {" Controller Value", " Controller Number", " MIDI Channel", nullptr};
const char* const kPolyIn[] = {" Key Pressure", " Key Number", " MIDI Channel", nullptr};
const char* const kBendIn[] = {" Pitch Bend Amount", " MIDI Channel", nullptr};
const char* const kTouchIn[] = {" After Touch", " MIDI Channel", nullptr};
const char* const kPgmIn[] = {" Program Change", " MIDI Channel", nullptr};

// bendout has valuelast set but takes no stored byte, so stored stays 0 and goes out as the low
// byte: value 64 on channel 1 gives 224, 0, 64. Entries 1, 2 and 5 are tested by address, so the
// order matters.
const ClassInfo kOutClasses[] = {
    {"noteout", Kind::out_chan, nullptr, 144, 3, false, true, kNoteIn, nullptr},
    {"ctlout", Kind::out_chan, nullptr, 176, 3, true, true, kCtlIn, nullptr},
    {"polyout", Kind::out_chan, nullptr, 160, 3, true, true, kPolyIn, nullptr},
    {"bendout", Kind::out_chan, nullptr, 224, 3, true, false, kBendIn, nullptr},
    {"touchout", Kind::out_chan, nullptr, 208, 2, false, false, kTouchIn, nullptr},
    {"pgmout", Kind::out_chan, nullptr, 192, 2, false, false, kPgmIn, nullptr},
};
constexpr int kOutCount = 6;
kivclass* g_out_classes[kOutCount];

bool follows_channel(const t_midiobj* x)
{
    return !x->portkey && !x->device && !x->matchport && x->mode == -1;
}

void rebind_by_channel(t_midiobj* x)
{
    // Cleared first because bind_by_block keeps the old port when it finds none. Channel 18 then
    // asks for offset (17 / 16) * 16 = 16.
    x->port = nullptr;
    bind_by_block(x, 0, ((x->channel - 1) / 16) * 16);
}

void set_channel(t_midiobj* x, t_atom_long ch)
{
    ch = ch < 2 ? 1 : std::min<t_atom_long>(ch, sysmidi_outchans());
    x->channel = static_cast<short>(ch);
    // Channel 18 on noteout gives 144 + 1 = 145, the second channel of its port.
    x->status = static_cast<short>(x->info->statusbase + ((ch - 1) % 16));
    if (follows_channel(x))
        rebind_by_channel(x);
}

void out_int(t_midiobj* x, t_atom_long v)
{
    if (!x->enabled)
        return;
    // Tried again at each value while unbound, so a port that appears after creation is picked up;
    // an explicit "none" is left alone.
    if (!x->port) {
        if (x->device || x->matchport || x->mode != -1)
            return;
        rebind_by_channel(x);
        if (!x->port)
            return;
    }
    // Done before the clamp, so programs 1 to 128 become 0 to 127 and an input of 0 also ends at
    // 0.
    if (x->info == &kOutClasses[5] && !x->zerobased)
        --v;
    v = std::clamp<t_atom_long>(v, 0, 127);
    const long count = x->info->bytecount;
    if (x->info->valuelast)
        sysmidi_sendbytes(x->port, count, x->status, x->stored, static_cast<long>(v));
    else
        sysmidi_sendbytes(x->port, count, x->status, static_cast<long>(v), x->stored);
}

void out_float(t_midiobj* x, double f)
{
    out_int(x, static_cast<t_atom_long>(f));
}

// The same inlet has two meanings: the stored byte in the three-inlet classes, the channel in the
// others.
void in1(t_midiobj* x, t_atom_long v)
{
    if (x->info->storedbyte)
        x->stored = static_cast<short>(std::clamp<t_atom_long>(v, 0, 127));
    else
        set_channel(x, v);
}

void in2(t_midiobj* x, t_atom_long v)
{
    set_channel(x, v);
}

void* out_new(symbol* s, long ac, atom* av)
{
    MidiArgs a;
    t_midiobj* x = midiobj_alloc(s, kOutClasses, g_out_classes, kOutCount, 0, ac, av, &a);
    if (!x)
        return nullptr;
    const ClassInfo* info = x->info;
    // ctlout and polyout take the data byte first, then the channel.
    const bool byte_first = info == &kOutClasses[1] || info == &kOutClasses[2];
    t_atom_long channel = byte_first ? (a.count >= 2 ? a.n2 : 0) : a.n1;
    x->stored = byte_first ? static_cast<short>(std::clamp<t_atom_long>(a.count >= 1 ? a.n1 : 0, 0, 127)) : 0;
    if (info == &kOutClasses[1] && a.none)
        x->stored = 1;
    midicommon_setup(x, a, channel, 0);
    // Set-up may have left x->channel shifted by the port's offset or at 0, so channel and status
    // are worked out again from the argument.
    channel = channel < 2 ? 1 : std::min<t_atom_long>(channel, sysmidi_outchans());
    x->channel = static_cast<short>(channel);
    x->status = static_cast<short>(info->statusbase + ((channel - 1) % 16));
    if (!x->portkey && !x->device && !x->matchport && x->mode == -1)
        rebind_by_channel(x);
    const bool three = info->storedbyte;
    if (three) {
        intin(x, 2);
        intin(x, 1);
    } else {
        intin(x, 1);
    }
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

}  // namespace

void out_class_init(const char* name)
{
    for (int i = 0; i < kOutCount; ++i) {
        if (std::strcmp(kOutClasses[i].name, name) != 0)
            continue;
        kivclass* c = midiobj_class_new(kOutClasses[i], as_method(&out_new));
        add_method(c, &out_int, "int", atomtype_long);
        add_method(c, &out_float, "float", atomtype_float);
        add_method(c, &in1, "in1", atomtype_long);
        add_method(c, &in2, "in2", atomtype_long);
        if (i == 5)
            add_zerobased_attr(c);
        midiobj_class_register(c, true);
        g_out_classes[i] = c;
    }
}

}  // namespace kiv::midi
