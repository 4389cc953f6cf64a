// Life of a parameter object: creation beside its owner, the notifications it hears, what it
// keeps when the owner goes, and its free; and the objects it finds on the way (the owner's
// valueof attribute, the hub, the plug device).
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jdevicefile.h"
#include "kiv/jelementtexts.h"
#include "kiv/jpatcher.h"
#include "kiv/jstacking.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/patcher.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "hub/param_hub.h"
#include "param/param_internal.h"
#include "tick/param_tick.h"
#include "param/param_setters.h"
#include "values/param_atom_fix.h"

namespace kiv::params {
namespace {

// Boxes restored from a file keep no modulation unless their saved attributes say so.
int32_t initial_modmode()
{
    // The "#D" binding is consulted only during a load or an interface command; at other times a
    // new parameter simply starts additive.
    if (!is_loading_patcher_or_in_ui_command())
        return kModAdditive;
    void* d = param_syms().dictionary_binding->binding;
    // The binding can be absent or stale, so it is checked before it is read as a dictionary. Only
    // a dictionary with saved attributes gives kModNone; each other case falls through to
    // kModAdditive.
    if (d && !object_isnogood(d) &&
        dictionary_hasentry(static_cast<t_dictionary*>(d), param_syms().saved_object_attributes))
        return kModNone;
    return kModAdditive;
}

// Callback of the gesture_qelem made in param_object_new. Without a plug device the gesture goes
// unreported.
void gesture_begin(t_param_object* x)
{
    static symbol* const s = gensym("begingesture");
    if (object* device = param_object_get_plugdevice(x))
        object_method(device, s);
}

// Sets only the defaults that are named here; the other fields keep what object_alloc left in
// them.
void set_defaults(t_param_object* x, object* owner)
{
    symbol* empty = param_syms().empty;
    x->owner = owner;
    x->parameter_type_enable = 1;
    x->parameter_index = -1;
    // Text fields start as the shared empty symbol and not as null, so they can be compared and
    // used as symbols straight away. registration_key below relies on this: param_object_bogusify
    // takes any other symbol to mean that the parameter is registered.
    x->parameter_longname = x->parameter_shortname = empty;
    x->parameter_mmax = x->parameter_lmax = x->parameter_modmax = 127;
    x->parameter_modmode = initial_modmode();
    x->parameter_unitstyle = kUnitNative;
    x->parameter_exponent = 1.0;
    x->parameter_speedlim = 1.0;
    x->parameter_units = x->parameter_info = x->parameter_annotation_name = empty;
    x->registration_key = empty;
    x->parameter_assignment_text_midi = x->parameter_assignment_text_key = empty;
    x->parameter_assignment_text_macro = empty;
    x->parameter_fileref_path = x->parameter_fileref_displaypath = x->parameter_fileref_displayname = empty;
    x->notify_flag = 1;
    x->hub_restored = 1;
}

}  // namespace

// Tries three sources in turn: the object itself, its "#P" entry, then the patcher of the box
// under "#B". The patcher test comes first, so a subpatcher answers itself and not the patcher
// around it.
object* patcher_of(object* o)
{
    if (!o)
        return nullptr;
    if (jpatcher_is_patcher(o))
        return o;
    void* p = nullptr;
    if (object_obex_lookup(o, param_syms().patcher_key, &p) == 0 && p)
        return static_cast<object*>(p);
    // A user-interface box is its own object: its patcher is the box's.
    void* box = nullptr;
    if (object_obex_lookup(o, param_syms().box_key, &box) == 0 && box)
        return jbox_get_patcher(static_cast<object*>(box));
    return nullptr;
}

// The box that holds the object (a user-interface box is its own); null when there is none.
t_jbox* box_of(object* o)
{
    void* b = nullptr;
    // A "#B" entry that is not a box ends the search with null. The object itself is tested only
    // when there is no entry.
    if (o && object_obex_lookup(o, param_syms().box_key, &b) == 0 && b)
        return jbox_isbox(b) ? static_cast<t_jbox*>(b) : nullptr;
    return jbox_isbox(o) ? reinterpret_cast<t_jbox*>(o) : nullptr;
}

namespace {

// Whether the controller of the patcher runs a transaction whose name holds the localised text
// of one of the keys.
bool transaction_named(object* patcher, std::initializer_list<const char*> keys)
{
    // Without a patcher, a controller, or a controller that answers gettransactionname, there is
    // no transaction to recognise and the answer is false.
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller || !zgetfn(controller, param_syms().gettransactionname))
        return false;
    auto name = static_cast<symbol*>(object_method(controller, param_syms().gettransactionname));
    if (!name || !name->name[0])
        return false;
    for (const char* key : keys) {
        // The key itself is the starting text for the lookup. The match is a case-sensitive
        // substring search, so the transaction name may contain more than the key; an empty text
        // is skipped because strstr would find it in every name.
        const char* text = key;
        localize_lookupstring(param_syms().transactions, gensym(key), &text);
        if (text && *text && std::strstr(name->name, text))
            return true;
    }
    return false;
}

// Chooses the parameter_bogus value for a parameter whose owner goes: kOwnerReplaced (3) when a
// running transaction suggests that the object is being swapped or moved, otherwise kOwnerFreed
// (2).
int32_t freed_state(object* patcher)
{
    if (transaction_named(patcher, {"replace", "Prototype", "Encapsulate"}))
        return kOwnerReplaced;
    // De-encapsulation is looked for one level up, on the controller of the parent patcher. At the
    // top level there is no parent and the test is false.
    auto* parent = patcher ? jpatcher_get_parentpatcher(reinterpret_cast<t_jpatcher*>(patcher)) : nullptr;
    if (transaction_named(reinterpret_cast<object*>(parent), {"De-encapsulate"}))
        return kOwnerReplaced;
    return kOwnerFreed;
}

void free_saved_value(t_param_object* x)
{
    // Objects in the list are freed with it, so the list may hold only objects of its own. That is
    // why param_object_bogusify stores copies here and not the owner's atoms.
    for (long i = 0; i < x->saved_count; ++i)
        if (atom_gettype(x->saved_value + i) == atomtype_object)
            object_free(atom_getobj(x->saved_value + i));
    sysmem_freeptr(x->saved_value);
    // Pointer and count are cleared together; param_object_bogusify may store nothing afterwards,
    // and param_object_free calls this function again.
    x->saved_value = nullptr;
    x->saved_count = 0;
}

}  // namespace

// Keeps what identifies the parameter when its owner goes: its value and its box path.
namespace {

// Host threads use a parameter's owner under its hub's lock (ticks write its value): the
// owner's last value is read and the owner leaves its parameter under that lock, before the
// owner's own teardown begins.
std::unique_lock<std::recursive_mutex> hub_guard(t_param_object* x, object* owner)
{
    object* holder = reinterpret_cast<object*>(jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(patcher_of(owner))));
    // An attached hub is used directly; otherwise the hub is looked up for this one call and is
    // not attached to the parameter.
    t_param_hub* hub = as_hub(x->hub_attached ? x->hub : parameter_get_hub_for_patcher(holder, 0));
    if (!hub || !hub->state)
        return {};
    return std::unique_lock<std::recursive_mutex>(hub->state->lock);
}

}  // namespace

// Runs on the owner's free message. It cuts the links in both directions, then stores box path and
// value while the owner can still be asked, and only then clears the owner. The order matters:
// box, patcher and value are all reached through the owner.
void param_object_bogusify(t_param_object* x, object* owner)
{
    // A registered parameter outlives its owner: its name table owns it from now on.
    void* held = nullptr;
    // The entry goes only if it still holds this very parameter; another one stored under the same
    // key is left alone.
    if (x->registration_key != param_syms().empty && object_obex_lookup(owner, param_syms().parameter, &held) == 0 &&
        held == x)
        object_obex_chuck(owner, param_syms().parameter);
    object_detach_byptr(x, owner);
    // The owner no longer hears from its parameter.
    object_detach_byptr(owner, x);
    // Without a holder patcher nothing is kept: no path, no value, no bogus state. This is the
    // case when the patcher was freed before the owner, and when the owner is itself a patcher,
    // for which param_object_new sets no holder.
    if (!x->holder_patcher) {
        std::unique_lock<std::recursive_mutex> guard = hub_guard(x, owner);
        x->owner = nullptr;
        return;
    }
    object_detach_byptr(x, x->holder_patcher);
    x->holder_patcher = nullptr;
    t_jbox* box = box_of(owner);
    symbol* path = box ? jbox_get_boxpath(box) : param_syms().empty;
    const int32_t state = freed_state(patcher_of(owner));
    // Drops any list from an earlier round first, so that a failure below leaves the parameter
    // with no saved value and not with an old one.
    free_saved_value(x);
    std::unique_lock<std::recursive_mutex> guard = hub_guard(x, owner);
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(owner, param_syms().valueof, &ac, &av) == 0 && ac > 0 && av) {
        // Copies by the owner class's rule: what the owner holds goes with it.
        auto* own = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(ac * sizeof(atom))));
        // The copy is accepted only as a whole. If memory or the copying of an object fails, the
        // new array is released and saved_count stays 0, while the box path is still stored.
        if (own && param_object_atomlist_fix_objects(x, static_cast<long>(ac), av, own, 0) == 0) {
            x->saved_value = own;
            x->saved_count = static_cast<long>(ac);
        } else {
            sysmem_freeptr(own);
        }
    }
    sysmem_freeptr(av);
    x->saved_box_path = path;
    x->owner = nullptr;
    guard.unlock();
    // What was looked up through the owner is forgotten here, flags included, so that later calls
    // do not return objects that belonged to it.
    x->valueof_attr = nullptr;
    x->valueof_attr_cached = 0;
    x->plug_device = nullptr;
    x->plug_device_cached = 0;
    x->hub = nullptr;
    x->hub_attached = 0;
    // Goes through the attribute, unlike the field writes above, and comes last, so that whoever
    // reacts to the new state finds the owner and the cached objects already cleared.
    object_attr_setlong(x, param_syms().parameter_bogus, state);
}

namespace {

// The owner's value changed.
void value_changed(t_param_object* x)
{
    if (!param_object_keeps_stored_value(x))
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_getvalueof_ext(x->owner, &ac, &av, x) != 0)
        return;
    t_atomarray* fresh = param_object_owned_atomarray(x, static_cast<long>(ac), av);
    sysmem_freeptr(av);
    // The new array is built before the lock and the old one freed after it, so the lock covers
    // just the exchange of pointers. A reader that holds blob_lock sees either the old array or
    // the new one.
    systhread_mutex_lock(x->blob_lock);
    t_atomarray* old = x->blob_value;
    x->blob_value = fresh;
    systhread_mutex_unlock(x->blob_lock);
    if (old)
        object_free(old);
}

// A parameter setting changed on an owner inside an abstraction is kept under its name without
// the leading underscore, so that it can be told from the abstraction's own.
void keep_override(t_param_object* x, symbol* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x->owner, name, &ac, &av) != 0)
        return;
    if (!x->abstraction_overrides)
        x->abstraction_overrides = dictionary_new();
    // The name must begin with the underscore that name + 1 skips; the caller's prefix test
    // ensures it. For example, "_parameter_range" is stored as "parameter_range". The clone flag
    // goes with the atoms because their array is freed just below.
    if (x->abstraction_overrides)
        dictionary_appendatoms_flags(x->abstraction_overrides, gensym(name->name + 1), static_cast<long>(ac), av,
                                     DICTIONARY_FLAG_CLONE);
    sysmem_freeptr(av);
}

// The owner's annotation texts and scripting name, mirrored here.
void owner_attr_changed(t_param_object* x, void* attr)
{
    static symbol* const s_varname = gensym("varname");
    static symbol* const s_annotation = gensym("annotation");
    static symbol* const s_annotation_name = gensym("annotation_name");
    auto* name = static_cast<symbol*>(object_method(attr, param_syms().getname));
    if (!name)
        return;
    // The eleven characters compared are exactly "_parameter_". Changes before initialized is set,
    // and changes outside an abstraction, are not kept as overrides.
    if (x->initialized && x->in_abstraction && std::strncmp(name->name, "_parameter_", 11) == 0)
        keep_override(x, name);
    // The scripting name becomes the long name only while the names are linked. A set
    // varname_sync_guard stops the copying, so that a change of one name need not come back as a
    // change of the other.
    if (name == s_varname && x->parameter_linknames && !x->varname_sync_guard) {
        if (object* v = param_object_get_valueof(x))
            object_attr_setsym(v, gensym("parameter_longname"), object_attr_getsym(x->owner, s_varname));
    } else if (name == s_annotation || name == s_annotation_name) {
        // The owner's annotation goes to parameter_info, and annotation_name to
        // parameter_annotation_name. The field is written directly, not through its setter, so the
        // touch afterwards is what announces the change. A null text becomes the empty symbol.
        symbol* mine = gensym(name == s_annotation ? "parameter_info" : "parameter_annotation_name");
        symbol** field = name == s_annotation ? &x->parameter_info : &x->parameter_annotation_name;
        symbol* text = object_attr_getsym(x->owner, name);
        *field = text ? text : param_syms().empty;
        object_attr_touch(x, mine);
    }
}

}  // namespace

bool param_object_keeps_stored_value(const t_param_object* x)
{
    // A Blob keeps its atoms with visibility 0 or 1, but not 2 (Hidden). The default case covers
    // Float, Int and Enum: they keep atoms only with visibility 1, since with 0 they are automated
    // as numbers.
    switch (x->parameter_type) {
    case kParamBlob:
        return x->parameter_invisible != kHidden;
    case kParamFile:
        return x->parameter_invisible != kHidden && !x->plug_device;
    default:
        return x->parameter_invisible == kStoredOnly;
    }
}

// Allocates, sets defaults, makes the locks and the gesture queue element, and only then registers
// and attaches. Notifications can arrive once the object is attached, so what they use has to
// exist by then. Storing the result in the owner is left to the caller.
t_param_object* param_object_new(object* owner)
{
    kivclass* c = param_object_class();
    if (!owner || !c)
        return nullptr;
    auto* x = static_cast<t_param_object*>(object_alloc(c));
    if (!x)
        return nullptr;
    // Only a scheduler other than the global one is recorded, under "#S"; without that entry the
    // global scheduler can be assumed.
    if (t_scheduler* s = scheduler_fromobject(owner); s && s != scheduler_getglobal())
        object_obex_storeflags(x, gensym("#S"), s, 0);
    set_defaults(x, owner);
    systhread_mutex_new(&x->blob_lock, 0);
    critical_new(&x->tick_lock);
    x->gesture_qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&gesture_begin));
    x->tick_finish = param_object_tick_finish_for_new();
    object_register(param_syms().nobox, symbol_unique(), x);
    object_attach_byptr_register(x, owner, param_syms().nobox);
    // An owner that is its own patcher is already attached above. A second attachment would serve
    // no purpose, and holder_patcher stays unset for it.
    if (object* patcher = patcher_of(owner); patcher && patcher != owner) {
        object_attach_byptr_register(x, patcher, param_syms().nobox);
        x->holder_patcher = patcher;
    }
    return x;
}

void param_object_free(t_param_object* x)
{
    // First: a hand-over running on the scheduler's thread finishes while all is still here.
    if (x->timing_clock)
        object_free(x->timing_clock);
    x->timing_clock = nullptr;
    // Done while owner, hub and names are still in place, since the fields below are cleared or
    // freed step by step.
    param_object_leave_tables(x);
    if (x->defer_qelem)
        object_free(x->defer_qelem);
    // Holds only when the parameter goes before its owner; after param_object_bogusify the owner
    // is null. Removing the entry keeps param_of from finding a parameter that no longer exists.
    if (x->owner) {
        object_detach_byptr(x, x->owner);
        void* held = nullptr;
        if (object_obex_lookup(x->owner, param_syms().parameter, &held) == 0 && held == x)
            object_obex_chuck(x->owner, param_syms().parameter);
        x->owner = nullptr;
    }
    if (x->holder_patcher)
        object_detach_byptr(x, x->holder_patcher);
    object_unregister(x);
    sysmem_freeptr(x->enum_items);
    sysmem_freeptr(x->enum_icons);
    if (x->initial_value)
        object_free(x->initial_value);
    free_saved_value(x);
    if (x->hub && x->hub_attached)
        object_detach_byptr(x, x->hub);
    if (x->blob_value)
        object_free(x->blob_value);
    // The lock is freed after the blob_value it protects.
    systhread_mutex_free(x->blob_lock);
    critical_free(x->tick_lock);
    if (x->gesture_qelem)
        qelem_free(x->gesture_qelem);
    if (x->abstraction_overrides)
        object_free(x->abstraction_overrides);
}

// Sorts messages by name first and by sender second. A free message clears the link to whichever
// object is going, the loadbang message is accepted from any sender, and attribute or value
// changes count only when they come from the owner.
void param_object_notify(t_param_object* x, symbol*, symbol* message, void* sender, void* data)
{
    static symbol* const s_loadbang = gensym("loadbang_parameter");
    static symbol* const s_modified = gensym("modified");
    static symbol* const s_setvalueof = gensym("setvalueof");
    if (message == param_syms().free) {
        if (sender == x->owner) {
            param_object_bogusify(x, x->owner);
        } else if (sender == x->holder_patcher) {
            object_detach_byptr(x, sender);
            x->holder_patcher = nullptr;
        } else if (x->hub_attached && sender == x->hub) {
            object_detach_byptr(x, sender);
            x->hub = nullptr;
            x->hub_attached = 0;
        } else {
            object_detach_byptr(x, sender);
        }
    } else if (message == s_loadbang) {
        param_object_loadfn(x);
    } else if (sender && sender == x->owner) {
        if (message == param_syms().attr_modified && data)
            owner_attr_changed(x, data);
        else if (message == s_modified || message == s_setvalueof)
            value_changed(x);
    }
}

object* param_object_get_valueof(t_param_object* x)
{
    if (!x->owner)
        return nullptr;
    if (!x->valueof_attr_cached) {
        x->valueof_attr = static_cast<object*>(object_attr_get(x->owner, param_syms().valueof));
        // The flag is separate from the pointer so that a missing attribute is remembered too and
        // not looked up again on each call.
        x->valueof_attr_cached = 1;
    }
    return x->valueof_attr;
}

object* param_object_get_hub(t_param_object* x)
{
    if (x->hub_attached)
        return x->hub;
    auto* holder = jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(patcher_of(x->owner)));
    object* hub = parameter_get_hub_for_patcher(reinterpret_cast<object*>(holder), 0);
    // A miss is not remembered, unlike in the two neighbouring lookups, so a hub that is created
    // later is still found. Once found, attaching to it lets param_object_notify hear its free
    // message and drop the pointer.
    if (!hub)
        return nullptr;
    x->hub = hub;
    x->hub_attached = 1;
    object_attach_byptr_register(x, hub, param_syms().nobox);
    return hub;
}

object* param_object_get_plugdevice(t_param_object* x)
{
    // A null answer is cached as well. Only param_object_bogusify clears the flag, so a device
    // that appears after the first call is not noticed.
    if (!x->plug_device_cached) {
        object_parameter_getplugdevice(&x->ob, &x->plug_device);
        x->plug_device_cached = 1;
    }
    return x->plug_device;
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

void object_parameter_getplugdevice(object* x, object** out)
{
    if (!out)
        return;
    *out = nullptr;
    if (!x)
        return;
    // A parameter object has no patcher of its own, so its owner is asked instead, and for a hub
    // its patcher. After the owner has gone, asked is null, no patcher is found, and only the
    // project below can answer.
    object* asked = x;
    if (kivclass* c = param_object_class(); c && object_class(x) == c)
        asked = reinterpret_cast<t_param_object*>(x)->owner;
    else if (t_param_hub* hub = as_hub(x))
        asked = hub->patcher;
    object* patcher = patcher_of(asked);
    if (patcher)
        object_method(patcher, param_syms().getplugdevice, out);
    // The current project is a fallback, used only when the patcher gave no device. It is first
    // checked for the method; if it has none, *out stays null.
    if (!*out) {
        if (object* project = kivcore_event_getproject(); project && zgetfn(project, param_syms().getplugdevice))
            object_method(project, param_syms().getplugdevice, out);
    }
}

}  // extern "C"
