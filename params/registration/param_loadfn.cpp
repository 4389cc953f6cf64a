// Registration of a parameter object with the hub of its device: a unique long name, the
// state and cached values it takes over, its initial value and announced renames.
#include <cstdio>
#include <string>

#include "hub/param_hub.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jfiles.h"
#include "kiv/jloadbang.h"
#include "kiv/jnames.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/sysmem.h"
#include "param/param_setters.h"
#include "registration/name_search.h"
#include "registration/param_registration.h"
#include "tick/param_tick.h"
#include "owner/param_owner.h"
#include "values/param_values.h"

namespace kiv::params {

namespace {

constexpr t_atom_long kRestoreCode = 2304;

struct LoadSyms {
    symbol* old_longname = gensym("old_longname");
    symbol* parameter_longname = gensym("parameter_longname");
    symbol* parameter_shortname = gensym("parameter_shortname");
    symbol* parameter_order = gensym("parameter_order");
    symbol* getscheduler = gensym("getscheduler");
    symbol* getcachedvals = gensym("getcachedvalsforboxpath");
    symbol* has_gathered = gensym("has_gathered");
    symbol* substitute_curdata = gensym("substitute_curdata");
    symbol* isreplaying = gensym("isreplaying");
    symbol* rename = gensym("rename");
    symbol* getparameterstate = gensym("getparameterstate");
    symbol* filepath = gensym("filepath");
    symbol* plugdevice = gensym("##plugdevice##");
    symbol* kivtilde_plugdevice = gensym("kivtilde_plugdevice");
};

const LoadSyms& load_syms()
{
    static const LoadSyms s;
    return s;
}

// What the hub kept for the owner's box.
struct Cached {
    symbol* longname = nullptr;
    symbol* shortname = nullptr;
    // Below zero means no cached order; param_object_loadfn then keeps the parameter's own.
    t_atom_long order = -1;
    // Owned by the registration: finish_registration frees it, or param_object_loadfn when it
    // returns early.
    t_atomarray* value = nullptr;
    // Also owned; a completed registration hands it to the parameter as abstraction_overrides.
    t_dictionary* overrides = nullptr;
};

// The names and the parameter that the registration works with.
struct Registration {
    t_param_object* x;
    object* holder;
    object* hub;
    t_hashtab* table;
    t_hashtab* reverse;
    // A bogus parameter whose name is taken over. It must outlive the substitution in the hub and
    // is freed as the last step of param_object_loadfn.
    t_param_object* predecessor = nullptr;
    int32_t predecessor_state = kActive;
    bool longname_changed = false;
    bool shortname_changed = false;
};

t_param_object* holder_of_name(const Registration& r, symbol* name)
{
    void* found = nullptr;
    // Without a table every name counts as free, so registration goes on under the candidate
    // itself.
    if (!r.table || hashtab_lookup(r.table, name, &found) != 0)
        return nullptr;
    return static_cast<t_param_object*>(found);
}

// Does not check that the name belongs to the holder, so callers look it up first; a wrong pair
// would leave tables that disagree.
void forget_name(const Registration& r, symbol* name, t_param_object* holder)
{
    if (r.table)
        hashtab_chuckkey(r.table, name);
    if (r.reverse)
        hashtab_chuckkey(r.reverse, reverse_key(holder));
}

// Removes the parameter's own former entry from both tables.
void forget_own_entry(const Registration& r)
{
    symbol* own = nullptr;
    if (!r.reverse || hashtab_lookupsym(r.reverse, reverse_key(r.x), &own) != 0 || !own)
        return;
    // The name may have passed to another parameter meanwhile; that entry must stay.
    if (holder_of_name(r, own) == r.x && r.table)
        hashtab_chuckkey(r.table, own);
    hashtab_chuckkey(r.reverse, reverse_key(r.x));
}

// The emptied registration key makes param_object_leave_tables return at once for e, so a later
// call cannot touch entries that belong to the successor. The state is noted here for
// finish_registration.
void retire_predecessor(Registration& r, t_param_object* e, symbol* name)
{
    forget_name(r, name, e);
    e->registration_key = param_syms().empty;
    r.predecessor = e;
    r.predecessor_state = e->parameter_bogus;
}

// The hub's answer is read by position: long name, short name, order, value. A shorter one leaves
// the rest at their defaults, as does a missing hub or one without the method.
Cached cached_values(const Registration& r)
{
    Cached c;
    if (!r.hub || !zgetfn(r.hub, load_syms().getcachedvals))
        return c;
    t_jbox* box = box_of(r.x->owner);
    symbol* path = box ? jbox_get_boxpath(box) : param_syms().empty;
    auto* answer = static_cast<t_atomarray*>(object_method(r.hub, load_syms().getcachedvals, path, &c.overrides));
    if (!answer)
        return c;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(answer, &ac, &av);
    // A trailing dictionary is read as overrides when the call did not supply them. It is cloned
    // because the answer is freed below, and the count drops by one so that, as the last of four
    // atoms, it is not mistaken for the value.
    if (!c.overrides && ac > 0 && atom_gettype(av + ac - 1) == atomtype_object) {
        if (auto* d = static_cast<t_dictionary*>(atom_getobj(av + ac - 1)); d && object_classname(d) == gensym("dictionary")) {
            c.overrides = dictionary_clone(d);
            --ac;
        }
    }
    if (ac >= 1)
        c.longname = atom_getsym(av);
    if (ac >= 2)
        c.shortname = atom_getsym(av + 1);
    if (ac >= 3)
        c.order = atom_getlong(av + 2);
    if (ac >= 4 && atom_gettype(av + 3) == atomtype_object)
        c.value = static_cast<t_atomarray*>(atom_getobj(av + 3));  // the answer does not own it
    object_free(answer);
    return c;
}

// A name for a parameter without one: its box's scripting name, else one unique among the
// holder's boxes made from the owner's class name.
symbol* default_longname(const Registration& r)
{
    if (t_jbox* box = box_of(r.x->owner)) {
        symbol* varname = jbox_get_varname(reinterpret_cast<object*>(box));
        if (varname && varname != param_syms().empty)
            return varname;
    }
    return jpatcher_uniqueboxname(reinterpret_cast<t_jpatcher*>(r.holder), object_classname(r.x->owner));
}

bool undoing(object* holder)
{
    object* controller = jpatcher_get_controller(holder);
    return controller && zgetfn(controller, load_syms().isreplaying) && object_method(controller, load_syms().isreplaying);
}

// The name the parameter registers under; the predecessor it takes over, if any. Null when it
// is registered under the candidate already.
symbol* choose_name(Registration& r, symbol* candidate)
{
    t_param_object* e = holder_of_name(r, candidate);
    if (e == r.x)
        return nullptr;
    if (e && is_bogus(e)) {
        forget_own_entry(r);
        // State passes over only when the owner had been freed and an undo is replaying. For a
        // predecessor in another state finish_registration may use the cached value instead.
        if (e->parameter_bogus == kOwnerFreed && undoing(r.holder))
            param_object_take_state(r.x, e);
        r.x->parameter_bogus = kActive;
        retire_predecessor(r, e, candidate);
        object_obex_storeflags(r.x->owner, param_syms().parameter, r.x, 2);
        return candidate;
    }
    if (!e) {
        forget_own_entry(r);
        return candidate;
    }
    std::string base = candidate->name;
    // Cuts at the first bracket, so "gain[3]" gives "gain" and a new index replaces the old one.
    // Without a bracket find returns npos, and the minimum keeps at most 255 characters; with the
    // brackets and the digits of a long that fits text[300].
    base = base.substr(0, std::min<size_t>(base.find('['), 255));
    const auto name_of = [&base](t_atom_long n) {
        char text[300];
        std::snprintf(text, sizeof text, "%s[%ld]", base.c_str(), static_cast<long>(n));
        return gensym(text);
    };
    const NameChoice choice = search_indexed_name(r.table ? hashtab_getsize(r.table) : 0, [&](t_atom_long n) {
        t_param_object* holder = holder_of_name(r, name_of(n));
        if (!holder)
            return NameHolder::Free;
        if (holder == r.x)
            return NameHolder::Self;
        return is_bogus(holder) ? NameHolder::Bogus : NameHolder::Other;
    });
    symbol* chosen = name_of(choice.index);
    // The parameter already holds this indexed name; returning before forget_own_entry keeps its
    // entries.
    if (choice.holder == NameHolder::Self)
        return nullptr;
    if (choice.holder == NameHolder::Bogus)
        retire_predecessor(r, holder_of_name(r, chosen), chosen);
    // The former entry goes after the search, so that a probe can recognise the parameter's own
    // name as Self.
    forget_own_entry(r);
    return chosen;
}

void adopt_name(Registration& r, symbol* chosen)
{
    t_param_object* x = r.x;
    if (chosen == x->parameter_longname)
        return;
    void* old = nullptr;
    // The first name replaced is kept under old_longname until finish_registration announces the
    // rename. If one is stored already it stays, and just its table entry goes, provided that it
    // still leads to x.
    if (object_obex_lookup(x, load_syms().old_longname, &old) != 0) {
        object_obex_storesym(x, load_syms().old_longname, x->parameter_longname);
    } else if (auto* name = static_cast<symbol*>(old); name && holder_of_name(r, name) == x) {
        forget_name(r, name, x);
    }
    x->parameter_longname = chosen;
    r.longname_changed = true;
}

bool in_file_based_patcher(object* patcher, object* holder)
{
    // Climbs from the patcher to the holder without looking at the holder itself, so a file path
    // on the holder does not count.
    for (auto* p = reinterpret_cast<t_jpatcher*>(patcher); p && reinterpret_cast<object*>(p) != holder;
         p = jpatcher_getparentpatcher(p)) {
        symbol* path = object_attr_getsym(p, load_syms().filepath);
        if (path && path != param_syms().empty)
            return true;
    }
    return false;
}

void set_value(t_param_object* x, t_atomarray* value)
{
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(value, &ac, &av);
    in_parameter_context(kRestoreCode | kWriteThrough, x,
                         [&] { object_attr_setvalueof(x, param_syms().parameter_kivval, ac, av); });
}

// During a top-level load, or inside a kivtilde device, initial values wait until the hub has
// gathered; with no hub the answer is then false. Elsewhere they may be applied at once.
bool may_apply_initial(const Registration& r)
{
    auto* holder = reinterpret_cast<t_jpatcher*>(r.holder);
    void* device = nullptr;
    const bool in_kivtilde = object_obex_lookup(r.holder, load_syms().plugdevice, &device) == 0 && device &&
                             object_classname(device) == load_syms().kivtilde_plugdevice;
    if (!jpatcher_in_toplevel_load(holder) && !in_kivtilde)
        return true;
    return r.hub && object_method(r.hub, load_syms().has_gathered);
}

void finish_registration(Registration& r, Cached& c)
{
    t_param_object* x = r.x;
    // The cached value goes to a parameter that replaced a predecessor whose owner was not freed;
    // without a predecessor it is not applied.
    const bool value_from_cache = c.value && r.predecessor && r.predecessor_state != kOwnerFreed;
    if (value_from_cache)
        set_value(x, c.value);
    if (c.value)
        object_free(c.value);
    if (!value_from_cache && x->parameter_initial_enable && x->initial_value && may_apply_initial(r)) {
        set_value(x, x->initial_value);
        x->parameter_automation_value = x->parameter_arvoval;
    }
    if (x->owner && x->parameter_index >= 0) {
        if (object* device = param_object_get_plugdevice(x)) {
            atom arg;
            atom answer;
            atom_setlong(&arg, x->parameter_index);
            // The preset 0 stands when the device writes no answer, and an answer that is not a
            // long also gives state 0.
            atom_setlong(&answer, 0);
            object_method_typed(device, load_syms().getparameterstate, 1, &arg, &answer);
            x->parameter_automation_state =
                atom_gettype(&answer) == atomtype_long ? static_cast<int32_t>(atom_getlong(&answer)) : 0;
        }
    }
    if (r.longname_changed) {
        object_attr_touch(x, load_syms().parameter_longname);
        symbol* old = nullptr;
        if (object_obex_lookupsym(x, load_syms().old_longname, &old) == 0 && old && old != param_syms().empty) {
            // The entry is removed before the notice goes out, so a rename made in response starts
            // with a fresh old name; the symbol itself stays in old.
            object_obex_chuck(x, load_syms().old_longname);
            object_notify(x, load_syms().rename, old);
        }
    }
    if (r.shortname_changed)
        object_attr_touch(x, load_syms().parameter_shortname);
}

}  // namespace

void param_object_leave_tables(t_param_object* x)
{
    if (!x->registration_key || x->registration_key == param_syms().empty)
        return;
    static symbol* const s_namespace = gensym("\"parameter\"");
    auto* table = static_cast<t_hashtab*>(object_findregistered(s_namespace, x->registration_key));
    void* held = nullptr;
    // Another parameter may hold the name by now, so the entry goes only when it leads to x.
    if (table && hashtab_lookup(table, x->parameter_longname, &held) == 0 && held == x)
        hashtab_chuckkey(table, x->parameter_longname);
    if (auto* reverse = static_cast<t_hashtab*>(x->registration_key->binding))
        hashtab_chuckkey(reverse, reverse_key(x));
    x->registration_key = param_syms().empty;
}

// Registration runs in a fixed order: holder and clock, cached values, name, tables, overrides,
// then values and notices. The tables must have the final name before the hub and the setters are
// called, and initialized is set before a cached or initial value is applied.
void param_object_loadfn(t_param_object* x)
{
    if (!x->owner)
        return;
    object* patcher = patcher_of(x->owner);
    auto* holder_patcher = patcher ? jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(patcher)) : nullptr;
    auto* holder = reinterpret_cast<object*>(holder_patcher);
    if (!holder)
        return;
    if (is_bogus(x) && !x->initialized)
        return;
    // The same holder with initialized set ends here. A new holder means that the parameter moved:
    // it detaches from the old one and registers anew, even if it was initialized.
    if (holder == x->holder_patcher) {
        if (x->initialized)
            return;
    } else {
        if (x->holder_patcher)
            object_detach_byptr(x, x->holder_patcher);
        object_attach_byptr_register(x, holder, param_syms().nobox);
        x->holder_patcher = holder;
    }
    object* hub = parameter_get_hub_for_patcher(holder, 1);
    // Registration goes on without a hub or tables; the later steps test for each.
    if (!hub)
        post("missing phub in loadfn\n");
    // The clock is made with one scheduler, so it is replaced by one for the hub found now.
    if (x->timing_clock)
        object_free(x->timing_clock);
    auto* sched = hub ? static_cast<t_scheduler*>(object_method(hub, load_syms().getscheduler)) : nullptr;
    x->timing_clock = dataclock_new(x, &param_object_speedlim_cfn, sched);
    x->registration_key = param_object_patcher_to_hashtab_name(holder);
    Registration r{x, holder, hub, hub_name_table(holder), hub_reverse_table(holder)};
    if (!r.table)
        post("missing htab in loadfn\n");
    if (!r.reverse)
        post("missing rtab in loadfn\n");

    Cached c = cached_values(r);
    symbol* candidate = c.longname ? c.longname : x->parameter_longname;
    // A cached name counts as the parameter's own: a replaced box's successor keeps it.
    if (candidate == param_syms().empty) {
        // The default is stored at once, so adopt_name sees no change if it is chosen; the flag
        // has to be set here.
        candidate = default_longname(r);
        x->parameter_longname = candidate;
        r.longname_changed = true;
    }
    symbol* chosen = choose_name(r, candidate);
    if (!chosen) {
        // Registered under that name already.
        x->initialized = 1;
        if (c.value)
            object_free(c.value);
        if (c.overrides)
            object_free(c.overrides);
        return;
    }
    adopt_name(r, chosen);
    // Comes after adopt_name so that a parameter without a short name gets the final long name,
    // index included.
    if (c.shortname && c.shortname != param_syms().empty) {
        r.shortname_changed = c.shortname != x->parameter_shortname;
        x->parameter_shortname = c.shortname;
    } else if (x->parameter_shortname == param_syms().empty) {
        x->parameter_shortname = x->parameter_longname;
        r.shortname_changed = true;
    }
    if (c.order >= 0)
        x->parameter_order = c.order;
    x->in_abstraction = in_file_based_patcher(patcher, holder) ? 1 : 0;
    // The two tables must mirror each other: forget_own_entry finds the name to remove through the
    // reverse table.
    if (r.reverse)
        hashtab_storesym(r.reverse, reverse_key(x), x->parameter_longname);
    if (r.table)
        hashtab_storeflags(r.table, x->parameter_longname, x, 0);
    if (r.predecessor && hub)
        object_method(hub, load_syms().substitute_curdata, r.predecessor, x);
    if (c.overrides) {
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys(c.overrides, &n, &keys);
        for (long i = 0; i < n; ++i) {
            // The long name is registered by now and may differ from the one in the overrides, and
            // the order was taken from the cached values; neither may be overwritten here.
            if (keys[i] == load_syms().parameter_longname || keys[i] == load_syms().parameter_order)
                continue;
            long ac = 0;
            atom* av = nullptr;
            if (dictionary_getatoms(c.overrides, keys[i], &ac, &av) == 0)
                object_attr_setvalueof(x, keys[i], ac, av);
        }
        sysmem_freeptr(keys);
        if (x->abstraction_overrides)
            object_free(x->abstraction_overrides);
        x->abstraction_overrides = c.overrides;
    }
    x->initialized = 1;
    // Fits the value once the overrides have settled type and range. An Int or Enum is also
    // rounded, halves away from zero, so 2.5 becomes 3.
    if (x->parameter_type <= kParamEnum) {
        double v = param_object_clip_and_step(x, x->parameter_arvoval);
        x->parameter_arvoval = x->parameter_type == kParamFloat ? v : round_half_away(v);
    }
    finish_registration(r, c);
    // The bogus entry left the table above, which no longer frees it.
    if (r.predecessor)
        object_free(r.predecessor);
}

}  // namespace kiv::params
