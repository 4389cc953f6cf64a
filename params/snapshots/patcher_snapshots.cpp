// Snapshots of patchers: the owner methods a patcher gives its snapshot list (the payload is
// the values of its hub's parameters), and the points where the patcher model makes, saves,
// restores, devalidates and frees the list.
#include <string>

#include "classes/method_call.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/jnames.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/atom.h"
#include "kiv/params.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {
namespace {

using kiv::objects::as_method;

// Storing, looking up and removing the list all go through this one symbol; a different key in any
// of them would lose the list.
symbol* list_key()
{
    static symbol* const s = gensym("jpatcher_snapshotlist");
    return s;
}

object* hub_of(object* p)
{
    return jpatcher_gethub(reinterpret_cast<t_jpatcher*>(p), 0);
}

// Passes on the hub's own answer to "hasparameters", so a patcher without a hub answers null,
// which reads as no.
void* cansnapshot(object* p)
{
    object* hub = hub_of(p);
    return hub ? object_method(hub, gensym("hasparameters")) : nullptr;
}

void* snapshotname(object* p)
{
    return jpatcher_get_name(p);
}

// Success shows in *payload, not in the return value, which is null on both paths. Without a hub
// only *payload is written, as null, and the three symbols keep what the caller had in them. With
// a hub all four pointers are written unchecked, so they must not be null.
void* createsnapshotpayload(object* p, symbol** type, symbol** subtype, symbol** origin, t_dictionary** payload)
{
    object* hub = hub_of(p);
    if (!hub) {
        if (payload)
            *payload = nullptr;
        return nullptr;
    }
    *type = gensym("patcher");
    *subtype = gensym("Undefined");
    *origin = jpatcher_get_name(p);
    t_dictionary* values = dictionary_new();
    // A hub that lacks this method leaves values empty, and the payload then still carries an
    // empty "valuedictionary".
    if (object_getmethod(hub, gensym("getvaluedictionary")))
        object_method(hub, gensym("getvaluedictionary"), values);
    *payload = dictionary_new();
    dictionary_appenddictionary(*payload, gensym("valuedictionary"), reinterpret_cast<object*>(values));
    return nullptr;
}

// Runs from the low-priority queue, where applysnapshotpayload puts it.
void set_valid_later(object* p, symbol*, short, atom*)
{
    object_attr_setlong(p, gensym("snapshotvalid"), 1);
}

// Restores from the outside in: first the values of this patcher's hub, then the snapshots of the
// objects inside it, then the patcher's own follow-up. A null payload skips the first two, but the
// follow-up and the deferred validity mark still happen.
void* applysnapshotpayload(object* p, t_dictionary* payload)
{
    if (payload) {
        t_dictionary* values = subdict(payload, gensym("valuedictionary"));
        if (object* hub = hub_of(p); hub && values && object_getmethod(hub, gensym("setvaluedictionary")))
            object_method(hub, gensym("setvaluedictionary"), values);
        if (t_dictionary* children = subdict(payload, gensym("childsnapshots"))) {
            long n = 0;
            symbol** keys_of = nullptr;
            // The key array is a separate allocation that the loop reads from, so it is released
            // only after the last child.
            dictionary_getkeys_ordered(children, &n, &keys_of);
            for (long i = 0; i < n; ++i) {
                t_dictionary* child = subdict(children, keys_of[i]);
                symbol* boxpath = nullptr;
                // A child without a dictionary or a box path is passed over, and the remaining
                // children are still restored.
                if (!child || dictionary_getsym(child, gensym("boxpath"), &boxpath) != 0 || !boxpath)
                    continue;
                object* target = jpatcher_resolveobj_boxpath(reinterpret_cast<t_jpatcher*>(p), boxpath);
                object_method(target, gensym("applysnapshot"), child);
            }
            if (keys_of)
                dictionary_freekeys(children, n, keys_of);
        }
    }
    jpatcher_aftersnapshotrestore(reinterpret_cast<t_jpatcher*>(p));
    // The mark is queued, not set here: when this method returns, "snapshotvalid" has not been
    // touched yet. A devalidation that comes in through snapshot_notify during the restore
    // therefore happens before the mark.
    defer_low(p, as_method(&set_valid_later), nullptr, 0, nullptr);
    return nullptr;
}

// Fills only origin and type. The caller has to give name and subtype a value beforehand, since
// they are left as they are.
void* getsearchdata(object* p, symbol** name, symbol** origin, symbol** type, symbol** subtype)
{
    (void)name;
    (void)subtype;
    *origin = jpatcher_get_name(p);
    *type = gensym("patcher");
    return nullptr;
}

void* getsnapshotlist(object* p)
{
    return jpatcher_get_snapshotlist(p);
}

// Gives one patcher its list. In the plug-in edition no list is stored, so
// jpatcher_get_snapshotlist returns null there.
void init_snapshotlist(t_jpatcher* patcher, t_dictionary* d)
{
    if (plugin_edition())
        return;
    auto* p = reinterpret_cast<object*>(patcher);
    const struct {
        method m;
        const char* name;
    } methods[] = {
        {as_method(&cansnapshot), "cansnapshot"},
        {as_method(&snapshotname), "snapshotname"},
        {as_method(&createsnapshotpayload), "createsnapshotpayload"},
        {as_method(&applysnapshotpayload), "applysnapshotpayload"},
        {as_method(&getsearchdata), "getsearchdata"},
        {as_method(&getsnapshotlist), "getsnapshotlist"},
    };
    // The methods go on this one patcher instance, not on its class, and before snapshotlist_setup
    // receives the patcher as owner, so they can be called from then on.
    for (const auto& m : methods)
        object_addmethod(p, m.m, m.name, atomtype_cant, 0);
    // The 2 passed to snapshotlist_setup is the length of this array; the two have to change
    // together.
    symbol* types[] = {gensym("patcher"), gensym("list")};
    t_snapshotlist* list = snapshotlist_setup(p, gensym("snapshotlist"), object_classname(p), 2, types, d, 0);
    // The entry is stored as a reference, and free_snapshotlist takes it out and frees the list
    // itself.
    object_obex_storeflags(p, list_key(), list, HASHTAB_FLAG_REFERENCE);
}

// True only when there is no file name, null or empty, and the patcher's name starts with these
// eight characters. "Untitled3" with no file passes; "untitled", "My Untitled" and a null name do
// not.
bool never_saved_untitled(t_jpatcher* patcher)
{
    symbol* name = jpatcher_get_name(reinterpret_cast<object*>(patcher));
    return (!patcher->filename || !*patcher->filename->name) && name &&
           std::string(name->name).compare(0, 8, "Untitled") == 0;
}

void free_snapshotlist(t_jpatcher* patcher)
{
    auto* p = reinterpret_cast<object*>(patcher);
    t_snapshotlist* list = jpatcher_get_snapshotlist(p);
    if (!list)
        return;
    // A patcher that was never saved takes its snapshots with it. This has to come while the list
    // still exists, and for other patchers the snapshots are left alone.
    if (never_saved_untitled(patcher))
        snapshotlist_deleteallsnapshots(list);
    // The entry is removed before the list is freed, so a lookup made during the freeing finds
    // nothing instead of a half-freed list.
    object_obex_chuck(p, list_key());
    snapshotlist_free(list);
}

void append_snapshots(t_jpatcher* patcher, t_dictionary* d)
{
    if (t_snapshotlist* list = jpatcher_get_snapshotlist(reinterpret_cast<object*>(patcher)))
        snapshotlist_appendtodictionary(list, d);
}

// Devalidates the current snapshot only for a value change whose data is the number 1 carried in
// the pointer, and only from this patcher's own hub. The test for a null sender matters because
// hub_of gives null for a patcher without a hub, and the two nulls would otherwise match.
void snapshot_notify(t_jpatcher* patcher, symbol* msg, void* sender, void* data)
{
    static symbol* const s = gensym("param_valuechanged");
    auto* p = reinterpret_cast<object*>(patcher);
    if (msg != s || data != reinterpret_cast<void*>(1) || !sender || sender != hub_of(p))
        return;
    snapshotlist_devalidate_snapshot(jpatcher_get_snapshotlist(p));
}

void saved_as(t_jpatcher* patcher)
{
    auto* p = reinterpret_cast<object*>(patcher);
    symbol* name = jpatcher_get_name(p);
    // An empty patcher name counts as none, and the file name stands in. If both are missing, the
    // origins stay as they were.
    if ((!name || !*name->name) && patcher->filename)
        name = patcher->filename;
    if (name)
        snapshotlist_rewriteorigin(jpatcher_get_snapshotlist(p), name);
}

// "backtodefault" of every patcher (an optional symbol argument, not used).
void backtodefault(object* p, symbol*, long, atom*)
{
    jpatcher_backtodefault(p);
}

t_atom_long initial_restore(t_jpatcher* patcher)
{
    return snapshotlist_initial_restore(jpatcher_get_snapshotlist(reinterpret_cast<object*>(patcher)));
}

}  // namespace
}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

// Null means there is no list: a null patcher, or nothing stored under the key. free_snapshotlist
// and append_snapshots test for it, while the other callers hand the result straight on.
t_snapshotlist* jpatcher_get_snapshotlist(object* patcher)
{
    void* found = nullptr;
    if (!patcher || object_obex_lookup(patcher, list_key(), &found) != 0)
        return nullptr;
    return static_cast<t_snapshotlist*>(found);
}

void* jpatcher_backtodefault(object* patcher)
{
    object* hub = hub_of(patcher);
    return hub ? object_method(hub, gensym("backtodefault")) : nullptr;
}

void jpatcher_register_snapshotlist(kivclass* c)
{
    // The class comes from class_getifloaded and is null when no patcher class has been made yet.
    if (c)
        class_addmethod(c, as_method(&backtodefault), "backtodefault", atomtype_gimme, 0);
}

void patcher_snapshots_init(void)
{
    // A patcher class made before the parameters gets "backtodefault" here; the application
    // installs it on the class it starts with.
    jpatcher_register_snapshotlist(class_getifloaded(gensym("nobox"), gensym("jpatcher")));
    // The whole table is copied and five entries replaced, so hooks that others have set stay in
    // force when it is written back.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.init_snapshotlist = &init_snapshotlist;
    hooks.free_snapshotlist = &free_snapshotlist;
    hooks.snapshot_appendtodictionary = &append_snapshots;
    hooks.snapshot_notify = &snapshot_notify;
    hooks.snapshot_savedas = &saved_as;
    jpatcher_sethooks(&hooks);
    // The same copy, change and write back for the loadbang hooks, where a single entry is
    // replaced.
    t_loadbang_hooks lb = *loadbang_hooks();
    lb.snapshot_initial_restore = &initial_restore;
    loadbang_sethooks(&lb);
}

}  // extern "C"
