// The seq box: records MIDI bytes with their times, plays them back at a variable speed on
// its own clock or on external ticks, and reads and writes sequence files.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "seq/seq.h"
#include "seq/seq_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::seq {

namespace {

// A NaN or infinite number becomes 0, and clamping to plus or minus 1e15 before the cast keeps it
// within what the integer type can hold. The fraction is dropped towards zero: 60.9 gives 60 and
// -0.5 gives 0.
t_atom_long truncated(double f)
{
    return std::isfinite(f) ? static_cast<t_atom_long>(std::clamp(f, -1e15, 1e15)) : 0;
}

void seq_int(t_seq* x, t_atom_long n)
{
    seq_record_byte(x, n);
}

void seq_float(t_seq* x, double f)
{
    seq_record_byte(x, truncated(f));
}

// Empties the store but leaves the play and record flags, the clock and the tempo as they are.
void seq_clear(t_seq* x)
{
    if (x->store)
        jmidifile_clear(x->store);
}

// A missing store counts as empty, so a caller that gets false may use x->store without checking
// it again.
bool empty(t_seq* x)
{
    return !x->store || jmidifile_getnumevents(x->store) == 0;
}

void seq_addeventdelay(t_seq* x, double ms)
{
    if (empty(x)) {
        object_warn(&x->ob, "empty");
        return;
    }
    // A delay of 0 changes nothing, so the store is not called for it.
    if (ms != 0 && jmidifile_delayevents(x->store, ms) != 0)
        object_warn(&x->ob, "first event delayed before time 0");
}

void seq_hook(t_seq* x, double factor)
{
    // A factor of 0 is accepted; negative, infinite and NaN factors are ignored without a message.
    if (!x->store || !std::isfinite(factor) || factor < 0)
        return;
    jmidifile_scaleevents(x->store, factor);
    // The play position is scaled along with the events, since seq_step compares the two: with a
    // factor of 2, a position of 500 waiting on an event at 500 becomes 1000 for both.
    x->position *= factor;
}

t_kiv_err seq_tempo_set(t_seq* x, void*, long argc, atom* argv)
{
    if (argc > 0 && argv) {
        const double a = atom_getfloat(argv);
        // Written as a negated comparison so that NaN is refused too; a refused value leaves the
        // old tempo in place.
        if (!(a >= 1) || !std::isfinite(a))
            return 0;
        // Speed changes by the ratio of new to old tempo, so it must be computed before tempo is
        // overwritten. From tempo 120 and speed 1024, a new tempo of 60 gives 512, and waits
        // become twice as long. The floor of 1 keeps the division in seq_recompute finite.
        x->speed = std::max(1.0, a / x->tempo * x->speed);
        x->tempo = a;
        seq_recompute(x);
        return 0;
    }
    seq_reset_tempo(x);
    return 0;
}

t_kiv_err seq_override_set(t_seq* x, void*, long argc, atom* argv)
{
    x->override_tempo = argc > 0 && argv && atom_getlong(argv) != 0 ? 1 : 0;
    if (x->override_tempo) {
        // Speed is the wanted tempo relative to the sequence's own: 90 over 120 gives 768.
        // Switching the override off leaves the speed alone until something else sets it, such as
        // a tempo event or a reset.
        x->speed = std::max(1.0, x->tempo / x->sequence_tempo * 1024.0);
        seq_recompute(x);
    }
    return 0;
}

void seq_assist(t_seq*, void*, long m, long a, char* s)
{
    const char* text = m == kiv::objects::kAssistInlet ? " MIDI Data In, Many Other Messages"
                       : a == 0                        ? " MIDI Data Out When Playing"
                       : a == 1                        ? " bang When Sequence Done"
                                                       : " MIDI Meta Messages When Playing";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

kivclass* make_seq_class();

void* seq_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_seq*>(object_alloc(kiv::objects::box_class<make_seq_class>()));
    if (!x)
        return nullptr;
    // The outlets are made in the reverse of the order in which seq_assist numbers them: bytes are
    // 0, the end bang 1 and meta messages 2.
    x->meta_outlet = outlet_new(x, nullptr);
    x->end_outlet = outlet_new(x, nullptr);
    x->byte_outlet = outlet_new(x, nullptr);
    // Must come before the file and the attributes are handled, as both rely on the store and the
    // tempo fields it sets. After a failure, seq_teardown copes with a half-built box because it
    // tests the clock and the store.
    if (!seq_setup(x, true)) {
        object_free(x);
        return nullptr;
    }
    const long plain = attr_args_offset(static_cast<short>(argc), argv);
    if (plain >= 1 && argv[0].a_type == atomtype_symbol) {
        // The name is kept even when the file is not found; the file dialogs later offer it as
        // their starting name.
        x->file = argv[0].a_w.w_sym;
        if (!seq_locate_and_read(x, x->file->name))
            object_error(&x->ob, "could not locate %s", x->file->name);
    }
    // Attributes come after the file, because reading may set the tempo and would otherwise
    // overwrite one typed in the box.
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

kivclass* make_seq_class()
{
    kivclass* c = class_new("seq", as_method(&seq_new), as_method(&seq_teardown), sizeof(t_seq), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    seq_add_shared_methods(c);
    add_method(c, &seq_int, "int", atomtype_long);
    add_method(c, &seq_float, "float", atomtype_float);
    add_method(c, &seq_tick, "tick");
    add_method(c, &seq_clear, "clear");
    add_method(c, &seq_addeventdelay, "addeventdelay", atomtype_float_or_zero);
    add_method(c, &seq_hook, "hook", atomtype_float_or_zero);
    add_method(c, &seq_assist, "assist", atomtype_cant);
    using kiv::objects::add_offset_attr;
    // The tempo has its own setter because storing the field alone would leave speed and factor,
    // which set the actual timing, unchanged.
    add_offset_attr(c, "tempo", "float64", 0, nullptr, as_method(&seq_tempo_set), offsetof(t_seq, tempo),
                    {{"label", "Playback Tempo"}, {"default", "120."}});
    add_offset_attr(c, "sequencetempo", "float64", 514, nullptr, nullptr, offsetof(t_seq, sequence_tempo),
                    {{"label", "Sequence Tempo"}, {"default", "120"}});
    add_offset_attr(c, "overridetempo", "char", 0, nullptr, as_method(&seq_override_set),
                    offsetof(t_seq, override_tempo),
                    {{"label", "Override Sequence Tempo"}, {"style", "onoff"}, {"default", "0"}});
    return c;
}

}  // namespace

void seq_initclass()
{
    kiv::objects::box_class<make_seq_class>();
}

}  // namespace kiv::seq
