// The timebase classes, their attributes and the process-wide set-up.
#include <mutex>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/quickmap.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// Builds the timebase, clock source, clock and time value classes once per process, then creates
// the built-in source and the global timebase. Attribute getters read through the timebase's
// current source, and setters hand over to set_tempo and clocksource_assign, so the attributes
// hold no second copy of that state. The shared state sits in the record returned by globals(),
// whose pointers are null until itm_initclass has run.
std::once_flag s_init_once;

constexpr t_atom_long kTableSlots = 59;

// Shared body of the float getters: the atom is written only once atom_alloc has succeeded, and
// its error code goes back to the caller unchanged.
t_kiv_err one_float(t_atom_long* ac, atom** av, double value)
{
    const t_kiv_err err = atom_alloc(ac, av, nullptr);
    if (err == 0)
        atom_setfloat(*av, value);
    return err;
}

t_kiv_err get_sr(t_itm* x, void*, t_atom_long* ac, atom** av)
{
    return one_float(ac, av, source_sr(x));
}

t_kiv_err set_sr(t_itm*, void*, t_atom_long, atom*)
{
    // The rate belongs to the source, so every write to "sr" is refused with an error.
    return -1;
}

t_kiv_err get_tempo(t_itm* x, void*, t_atom_long* ac, atom** av)
{
    return one_float(ac, av, source_tempo(x));
}

t_kiv_err set_tempo_attr(t_itm* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    set_tempo(x, atom_getfloat(av));
    return 0;
}

t_kiv_err get_clocksource(t_itm* x, void*, t_atom_long* ac, atom** av)
{
    const t_kiv_err err = atom_alloc(ac, av, nullptr);
    if (err == 0)
        atom_setsym(*av, x->source_name);
    return err;
}

t_kiv_err set_clocksource(t_itm* x, void*, t_atom_long ac, atom* av)
{
    // The count and the pointer are tested together, so a call without arguments still reaches
    // clocksource_assign instead of reading a missing atom.
    clocksource_assign(x, ac > 0 && av ? atom_getsym(av) : gensym(""));
    return 0;
}

t_kiv_err get_externalsync(t_itm* x, void*, t_atom_long* ac, atom** av)
{
    const t_kiv_err err = atom_alloc(ac, av, nullptr);
    // Worked out by comparing pointers on each read: 1 for any source other than the built-in one.
    if (err == 0)
        atom_setlong(*av, x->source != globals().internal ? 1 : 0);
    return err;
}

void add_attr(kivclass* c, void* attr)
{
    if (attr)
        class_addattr(c, attr);
}

// "to_plugsync_info": fills the caller's record and updates it.
void to_plugsync_info(t_itm* x, t_plugsync* record)
{
    if (!record)
        return;
    // The update function is read from the record itself, so plugsync_init has to fill the record
    // before the next line can call it.
    plugsync_init(record, x);
    record->update(record);
}

void* itm_new_named(symbol* name)
{
    return itm_new(name, nullptr, nullptr);
}

void make_classes(ItmGlobals& g)
{
    using kiv::objects::as_method;
    // clocksource_make returns null while this class is missing, so it must exist before the
    // built-in source is made.
    g.source_class = class_new("itm_clocksource", nullptr, as_method(&clocksource_free), sizeof(t_itm_clocksource),
                               nullptr, 0);
    kivclass* c = class_new("itm", as_method(&itm_new_named), as_method(&itm_free), sizeof(t_itm),
                            nullptr, atomtype_symbol, 0);
    if (!c)
        return;
    symbol* f64 = gensym("float64");
    add_attr(c, attribute_new("sr", f64, 0, as_method(&get_sr), as_method(&set_sr)));
    add_attr(c, attribute_new("tempo", f64, 0, as_method(&get_tempo), as_method(&set_tempo_attr)));
    add_attr(c, attribute_new("clocksource", gensym("symbol"), 0, as_method(&get_clocksource),
                              as_method(&set_clocksource)));
    add_attr(c, attr_offset_new("resetbarcount", gensym("char"), 0, nullptr, nullptr,
                                offsetof(t_itm, resetbarcount)));
    // Has no setter and is flagged as not settable, because the value follows from the chosen
    // source.
    add_attr(c, attribute_new("externalsync", gensym("char"), attrflag_noset, as_method(&get_externalsync),
                              nullptr));
    class_addmethod(c, as_method(&itm_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&to_plugsync_info), "to_plugsync_info", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Published only after the attributes and methods are in place.
    g.itm_class = c;
    clock_class_init();
    timevalue_class_init();
}

}  // namespace

ItmGlobals& globals()
{
    // Constructed on the first call, exactly once even when several threads arrive together.
    static ItmGlobals g;
    return g;
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT void itm_initclass(void)
{
    // The order matters: clocksource_make needs both the source table and the source class, and
    // the global timebase is made under the built-in source's name. Nothing run in here may call
    // itm_initclass again, since re-entering the same once_flag deadlocks.
    std::call_once(s_init_once, [] {
        ItmGlobals& g = globals();
        quickmap_initclass();
        g.timebases = hashtab_new(kTableSlots);
        g.sources = hashtab_new(kTableSlots);
        hashtab_flags(g.timebases, HASHTAB_FLAG_REFERENCE);
        hashtab_flags(g.sources, HASHTAB_FLAG_REFERENCE);
        make_classes(g);
        g.internal_name = gensym("internal");
        g.internal = clocksource_make(g.internal_name, true);
        g.global = itm_new(g.internal_name, scheduler_getglobal(), nullptr);
        if (g.global) {
            g.global->references += 2;
            gensym("##plugsync_host##")->binding = g.global->plugsync;
        }
    });
}

KIV_EXPORT t_itm* itm_getglobal(void)
{
    return globals().global;
}

}  // extern "C"
