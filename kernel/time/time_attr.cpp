// Declaring a time attribute on a class, with its companions "lookahead", "defer",
// "transport" and "eventlist", and their getters and setters.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/itmtime.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "classes/method_call.h"
#include "time/itm_internal.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

constexpr long kTimeAttrAtoms = 10;

symbol* attr_name(void* attr)
{
    // A null attribute gives a null name, which time_getnamed answers with null.
    return attr ? static_cast<t_attr*>(attr)->name : nullptr;
}

// The value a time attribute belongs to.
t_timevalue* value_of(void* owner, void* attr)
{
    return time_getnamed(owner, attr_name(attr));
}

// The value a companion attribute refers to, through its "timeobj".
t_timevalue* companion_value(void* owner, void* attr)
{
    // The companion stores the name of its time attribute in "timeobj", so one getter and setter
    // pair serves whichever attribute it was declared for.
    symbol* name = object_attr_attr_getsym(owner, attr_name(attr), gensym("timeobj"));
    return name ? time_getnamed(owner, name) : nullptr;
}

t_kiv_err one_atom(t_atom_long* ac, atom** av, const atom& a)
{
    // On failure the error is passed on and nothing is written through av.
    const t_kiv_err err = atom_alloc(ac, av, nullptr);
    if (err == 0)
        **av = a;
    return err;
}

t_kiv_err get_time(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    t_timevalue* v = value_of(owner, attr);
    if (!v)
        return -1;
    return itm_format(timebase_of(v), v->flags, v->unit, ac, av, v->ms, time_getticks(v));
}

t_kiv_err set_time(void* owner, void* attr, t_atom_long ac, atom* av)
{
    t_timevalue* v = value_of(owner, attr);
    if (!v)
        return -1;
    // Declared outside the branch because av may point at it until parse_into has run.
    atom samples[2];
    // With "sampledefault" set, a single bare number is read as samples: 441 is parsed as "441
    // samples". A number followed by a unit, or a lone symbol, goes through as given.
    if (ac == 1 && av && (atom_gettype(av) == atomtype_long || atom_gettype(av) == atomtype_float) &&
        object_attr_attr_getlong(owner, attr_name(attr), gensym("sampledefault"))) {
        samples[0] = *av;
        atom_setsym(samples + 1, gensym("samples"));
        av = samples;
        ac = 2;
    }
    // Refused atoms leave the value as it was, and the steps below then run with the old value.
    parse_into(v, static_cast<long>(ac), av);
    schedule_if_permanent(v);
    // The listening attribute of the owner is kept in milliseconds, whatever unit was typed.
    if (v->listened)
        object_attr_setfloat(v->owner, v->listened, time_getms(v));
    return 0;
}

t_kiv_err get_lookahead(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    t_timevalue* v = companion_value(owner, attr);
    atom a;
    // The field holds the negated number: an attribute value of 20 is stored as -20 and turned
    // back here. Without a value the getter reports 0.
    atom_setfloat(&a, v ? -v->lookahead : 0.0);
    return one_atom(ac, av, a);
}

t_kiv_err set_lookahead(void* owner, void* attr, t_atom_long ac, atom* av)
{
    t_timevalue* v = companion_value(owner, attr);
    // Empty input keeps the current lookahead and still counts as success.
    if (v && ac > 0 && av)
        v->lookahead = -atom_getfloat(av);
    return 0;
}

t_kiv_err get_defer(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    t_timevalue* v = companion_value(owner, attr);
    atom a;
    atom_setlong(&a, v ? v->defer : 0);
    return one_atom(ac, av, a);
}

// Besides being an attribute, this number reaches the task: call_task passes it as the second
// argument when it calls through the value.
t_kiv_err set_defer(void* owner, void* attr, t_atom_long ac, atom* av)
{
    t_timevalue* v = companion_value(owner, attr);
    if (v && ac > 0 && av)
        v->defer = static_cast<char>(atom_getlong(av));
    return 0;
}

t_kiv_err get_eventlist(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    t_timevalue* v = companion_value(owner, attr);
    atom a;
    // A missing value and an unset event list both read as the empty symbol.
    atom_setsym(&a, v && v->eventlist ? v->eventlist : gensym(""));
    return one_atom(ac, av, a);
}

t_kiv_err set_eventlist(void* owner, void* attr, t_atom_long ac, atom* av)
{
    t_timevalue* v = companion_value(owner, attr);
    if (v && ac > 0 && av)
        v->eventlist = atom_getsym(av);
    return 0;
}

t_kiv_err get_transport(void* owner, void*, t_atom_long* ac, atom** av)
{
    TimeInterface* i = interface_of(owner);
    symbol* name = i && i->timebase ? i->timebase->name : gensym("");
    // The internal name of the master clock is shown to users as "<default>". An owner without an
    // interface or timebase reads as the empty symbol.
    if (name == gensym("__masterclock__"))
        name = gensym("<default>");
    atom a;
    atom_setsym(&a, name);
    return one_atom(ac, av, a);
}

t_atom_long move_one(void* entry, void* arg)
{
    auto* ends = static_cast<t_itm**>(arg);
    timevalue_move(static_cast<t_timevalue*>(static_cast<t_hashtab_entry*>(entry)->value), ends[0], ends[1]);
    return 0;
}

// Switches the owner to another transport and takes all values in its table along.
t_kiv_err set_transport(void* owner, void*, t_atom_long ac, atom* av)
{
    symbol* name = ac > 0 && av ? atom_getsym(av) : gensym("");
    TimeInterface* i = interface_of(owner);
    // An owner with no interface yet gets one here. It takes its own reference to the named
    // timebase, and there are no values to move.
    if (!i) {
        void* made = itm_interface_new(owner, name);
        if (made && object_obex_store(owner, gensym("time"), made) != 0)
            freeobject(made);
        return made ? 0 : -1;
    }
    t_itm* to = itm_getfromarg(owner, name);
    t_itm* from = i->timebase;
    // A name that gives no timebase, or the one already in use, changes nothing and is not
    // reported as an error.
    if (!to || to == from)
        return 0;
    // The order matters. The new timebase is referenced and installed first, because timebase_of
    // reads it from the interface while values move; the old one is released last, since
    // timevalue_move still receives it.
    itm_reference(to);
    i->timebase = to;
    if (from) {
        t_itm* ends[2] = {from, to};
        hashtab_funall(i->table, &move_one, ends);
        itm_dereference(from);
    }
    return 0;
}

// A companion attribute of the time attribute, in the "Timing" category unless hidden.
void add_companion(kivclass* c, const char* name, const char* type, const char* label, method get, method set,
                   const char* timeobj)
{
    // Only accessors are given and no storage, as the data lives in the time value that "timeobj"
    // leads to. The attribute has to be on the class before others can be attached to it.
    class_addattr(c, attribute_new(name, gensym(type), 0, get, set));
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_addattr_format(c, name, "timeobj", gensym("symbol"), 0, "s", gensym(timeobj));
}

const char* units_for(t_atom_long flags)
{
    // Ticks-only is tested first, so it wins when both flags are set.
    if (flags & TIME_FLAGS_TICKSONLY)
        return "ticks bars.beats.units notevalues";
    if (flags & TIME_FLAGS_FIXEDONLY)
        return "ms hh:mm:ss hz samples";
    return "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
}

}  // namespace

}  // namespace kiv::time

using namespace kiv::time;

extern "C" KIV_EXPORT void class_time_addattr(kivclass* c, const char* attrname, const char* label,
                                              t_atom_long flags)
{
    using kiv::objects::as_method;
    if (!c || !attrname)
        return;
    // Both offsets are 0 because get_time and set_time find the value by the attribute's name
    // instead of at a place in the owner.
    void* attr = attr_offset_array_new(attrname, gensym("atom"), kTimeAttrAtoms, 0, as_method(&get_time),
                                       as_method(&set_time), 0, 0);
    // Stops before the companions are added, since their "timeobj" would name an attribute the
    // class does not have.
    if (!attr || class_addattr(c, attr) != 0)
        return;
    symbol* sym = gensym("symbol");
    class_attr_addattr_format(c, attrname, "style", sym, 0, "s", gensym("time"));
    if (label)
        class_attr_addattr_format(c, attrname, "label", sym, 0, "s", gensym_tr(label));
    class_attr_addattr_parse(c, attrname, "units", sym, 0, units_for(flags));
    class_attr_addattr_format(c, attrname, "category", sym, 0, "s", gensym_tr("Timing"));
    // The companions carry the same names whatever attrname is; each is added only when its flag
    // is set.
    if (flags & TIME_FLAGS_LOOKAHEAD) {
        add_companion(c, "lookahead", "float64", "Lookahead", as_method(&get_lookahead), as_method(&set_lookahead),
                      attrname);
        class_attr_addattr_parse(c, "lookahead", "invisible", gensym("long"), 0, "1");
    }
    if (flags & TIME_FLAGS_USEQUEUE) {
        add_companion(c, "defer", "float64", "Defer", as_method(&get_defer), as_method(&set_defer), attrname);
        class_attr_addattr_format(c, "defer", "style", sym, 0, "s", gensym("onoff"));
        // add_companion sets just the label and "timeobj", so a visible companion needs its
        // category set here.
        class_attr_addattr_format(c, "defer", "category", sym, 0, "s", gensym("Timing"));
    }
    if (flags & TIME_FLAGS_TRANSPORT) {
        add_companion(c, "transport", "symbol", "Transport", as_method(&get_transport), as_method(&set_transport),
                      attrname);
        class_attr_addattr_format(c, "transport", "category", sym, 0, "s", gensym("Timing"));
    }
    if (flags & TIME_FLAGS_EVENTLIST) {
        add_companion(c, "eventlist", "symbol", "Event List", as_method(&get_eventlist), as_method(&set_eventlist),
                      attrname);
        class_attr_addattr_format(c, "eventlist", "category", sym, 0, "s", gensym("Timing"));
    }
    // Read back by set_time when it receives a single bare number.
    if (flags & TIME_FLAGS_SAMPLEDEFAULT)
        class_attr_addattr_parse(c, attrname, "sampledefault", gensym("long"), 0, "1");
}
