// Clock sources: the built-in "internal" source, sources made by name for outside code to
// drive, the source table and the change of a timebase's source.
#include <cstring>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "time/itm_internal.h"

namespace kiv::time {

namespace {

// Tempo a source made by name reports until outside code installs its functions.
constexpr double kNeutralTempo = 127.0;

// First of four neutral functions that let a timebase follow a source nobody drives yet: it stays
// at position 0, is stopped and is in 4/4.
void neutral_getticks(t_itm_clocksource*, t_itm*, double* ticks)
{
    *ticks = 0;
}

t_atom_long neutral_getstate(t_itm_clocksource*, t_itm*)
{
    // Not above 0, so install_oneshot records a clock as installed while stopped.
    return 0;
}

void neutral_gettempo(t_itm_clocksource*, t_itm*, double* tempo)
{
    *tempo = kNeutralTempo;
}

void neutral_gettimesig(t_itm_clocksource*, t_itm*, t_atom_long* numerator, t_atom_long* denominator)
{
    *numerator = 4;
    *denominator = 4;
}

// The built-in functions ignore the source argument and read the timebase record, which is how a
// single built-in source serves many timebases with their own state and tempo.
t_atom_long internal_getstate(t_itm_clocksource*, t_itm* x)
{
    return x->running;
}

void internal_gettimesig(t_itm_clocksource*, t_itm* x, t_atom_long* numerator, t_atom_long* denominator)
{
    *numerator = x->numerator;
    *denominator = x->denominator;
}

}  // namespace

void internal_gettempo(t_itm_clocksource*, t_itm* x, double* tempo)
{
    *tempo = x->tempo;
}

void internal_getsr(t_itm_clocksource*, t_itm*, double* sr)
{
    // The audio engine, when present, is bound to "dsp" and writes its rate.
    static symbol* s_dsp = gensym("dsp");
    static symbol* s_getsr = gensym("getsr");
    // Read anew on each call, because the binding can change; only the symbols are cached. Without
    // a usable engine *sr is left untouched, so the caller must set it beforehand.
    void* engine = s_dsp->binding;
    if (engine && !object_isnogood(engine))
        object_method_imp(engine, s_getsr, sr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

t_itm_clocksource* clocksource_make(symbol* name, bool internal)
{
    ItmGlobals& g = globals();
    if (!g.source_class)
        return nullptr;
    auto cs = static_cast<t_itm_clocksource*>(object_alloc(g.source_class));
    if (!cs)
        return nullptr;
    cs->name = name;
    cs->reserved = nullptr;
    cs->getsr = &internal_getsr;
    // Both kinds share getsr. The other four functions either read the timebase or give the
    // neutral answers.
    if (internal) {
        cs->getticks = &internal_getticks;
        cs->getstate = &internal_getstate;
        cs->gettempo = &internal_gettempo;
        cs->gettimesig = &internal_gettimesig;
    } else {
        cs->getticks = &neutral_getticks;
        cs->getstate = &neutral_getstate;
        cs->gettempo = &neutral_gettempo;
        cs->gettimesig = &neutral_gettimesig;
    }
    hashtab_storeflags(g.sources, name, cs, HASHTAB_FLAG_REFERENCE);
    return cs;
}

void clocksource_free(t_itm_clocksource* cs)
{
    // Its timebases heard "willfree" and went back to the built-in source; the table must not
    // hand it out again.
    t_hashtab* table = globals().sources;
    void* entry = nullptr;
    // The entry must be this very source: if the name now leads to another one, that entry has to
    // stay.
    if (table && cs->name && hashtab_lookup(table, cs->name, &entry) == 0 && entry == cs)
        hashtab_chuckkey(table, cs->name);
}

// Switches a timebase to another source and carries its position across. The order is strict: read
// the old position, swap the attachments and the pointer, then take tempo, position and rates from
// the new source.
void clocksource_assign(t_itm* x, symbol* name)
{
    ItmGlobals& g = globals();
    t_itm_clocksource* cs = nullptr;
    symbol* chosen = name;
    if (!name || !name->name[0] || name == gensym("default")) {
        cs = g.internal;
        chosen = g.internal_name;
    } else {
        // Creates on demand, so a timebase can select a name before outside code has installed any
        // functions for it.
        cs = itm_clocksource_getnamed(name, 1);
    }
    // Choosing the current source again changes nothing and causes no seek.
    if (!cs || cs == x->source)
        return;
    // Must be read while the old source is still in place; itm_seek below needs it as the starting
    // point.
    const double old = itm_getticks(x);
    // Attachments are kept only for sources other than the built-in one, so detaching and
    // attaching skip it in the same way.
    if (x->source && x->source != g.internal)
        object_detach_byptr(x, x->source);
    if (cs != g.internal)
        object_attach_byptr(x, cs);
    x->source = cs;
    // Holds the built-in source's own name when "default" was asked for, so the "clocksource"
    // attribute reports the source in use.
    x->source_name = chosen;
    // Goes through the attribute, and so through its setter. A fresh named source gives 127 here.
    object_attr_setfloat(x, gensym("tempo"), source_tempo(x));
    itm_seek(x, old, itm_getticks(x));
    update_rates(x);
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT t_itm_clocksource* itm_clocksource_getnamed(symbol* name, t_atom_long create)
{
    ItmGlobals& g = globals();
    if (!name || !g.sources)
        return nullptr;
    void* found = nullptr;
    if (hashtab_lookup(g.sources, name, &found) == 0 && found)
        return static_cast<t_itm_clocksource*>(found);
    if (!create)
        return nullptr;
    // A named source starts with the neutral functions and is registered under a unique symbol;
    // its own name serves as the key in the source table.
    t_itm_clocksource* cs = clocksource_make(name, false);
    if (cs)
        object_register(gensym("nobox"), symbol_unique(), cs);
    return cs;
}

KIV_EXPORT void itm_getclocksources(long* count, symbol*** names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    // The caller receives the key array and has to free it, as release_clocks does with its own.
    if (globals().sources)
        hashtab_getkeys(globals().sources, count, names);
}

}  // extern "C"
