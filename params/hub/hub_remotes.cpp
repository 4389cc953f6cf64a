// The host's remote-control and modulation objects of a device. They register themselves in
// two tables of the holder patcher; the hub orders them by "lastindex", tells each its position
// and saves and restores their indexes and "normalized" values by box path.
#include "hub/hub_remotes.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "hub/hub_restore.h"
#include "hub/param_hub.h"
#include "kiv/attr.h"
#include "kiv/jbox.h"
#include "kiv/jstacking.h"
#include "kiv/jnames.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// Keeps the order and numbering of the remote and modulator objects registered for a holder
// patcher, and moves their indexes and normalized values to and from dictionaries or JSON. A
// gather reads the tables into a HubData, sorted by lastindex; attaching drops those that have
// left their table and listens to the rest; numbering then tells each its slot. When one is freed,
// the notification nulls its slot in both sets, so the other positions hold until the next sort.
// Loops that send messages read the current set or the table again as they go, because a patch may
// run and change them.
struct RemoteSyms {
    symbol* table[2] = {gensym("_remote_hash"), gensym("_modulate_hash")};
    symbol* cls[2] = {gensym("arvo.remote~"), gensym("arvo.modulate~")};
    symbol* lastindex = gensym("lastindex");
    symbol* normalized = gensym("normalized");
    symbol* index = gensym("index");
    symbol* relink = gensym("relink");
    symbol* parameters = gensym("parameters");
    symbol* remotes = gensym("remotes");
    symbol* modulators = gensym("modulators");
};

const RemoteSyms& remote_syms()
{
    static const RemoteSyms s;
    return s;
}

// The objects registered in the holder's table of that kind, in table order.
std::vector<object*> registered(t_param_hub* x, int which)
{
    void* table = nullptr;
    if (!x->patcher || object_obex_lookup(x->patcher, remote_syms().table[which], &table) != 0 || !table)
        return {};
    return hub_table_values<object>(static_cast<t_hashtab*>(table));
}

// Nulls go first, because the comparison reads an attribute of both objects. The sort is stable:
// with lastindex 2, 0, 2 the second object comes first and the other two keep their order.
void sort_by_lastindex(std::vector<object*>& v)
{
    std::erase(v, nullptr);
    std::stable_sort(v.begin(), v.end(), [](object* a, object* b) {
        return object_attr_getlong(a, remote_syms().lastindex) < object_attr_getlong(b, remote_syms().lastindex);
    });
}

void tell_index(object* o, t_atom_long index)
{
    // The index travels in the pointer-wide argument slot of the message, so the receiver has to
    // read it as an integer, not as an address.
    object_method(o, remote_syms().index, reinterpret_cast<void*>(index));
}

// Reads the table afresh on each call, so an object removed by an earlier message is noticed. Only
// the pointer is compared, so o may already be freed.
bool is_registered(t_param_hub* x, int which, object* o)
{
    const std::vector<object*> table = registered(x, which);
    return std::find(table.begin(), table.end(), o) != table.end();
}

// Null until a set has been swapped in. The pointer leads into the live set, so fetch it again
// after a message that may swap or change it.
std::vector<object*>* current_array(t_param_hub* x, int which)
{
    HubData* d = x->state->current;
    return d ? &d->remotelikes[which] : nullptr;
}

// Calls f(object, position) for each object of the current array, read afresh before each
// call: an object told something may run a patch that frees another, whose slot is then null.
template <typename F>
void each_current(t_param_hub* x, int which, F f)
{
    // i counts null slots too: in [A, null, C] f gets C with position 2, the slot index_of also
    // finds.
    for (size_t i = 0;; ++i) {
        const std::vector<object*>* v = current_array(x, which);
        if (!v || i >= v->size())
            return;
        if (object* o = (*v)[i])
            f(o, static_cast<t_atom_long>(i));
    }
}

void tell_positions(t_param_hub* x, int which)
{
    each_current(x, which, [](object* o, t_atom_long i) { tell_index(o, i); });
}

t_kiv_err count_of(t_param_hub* x, int which, t_atom_long* count)
{
    param_hub_gather_once(x);
    const HubData* d = x->state->current;
    // A freed object stays in the count, as its null slot still holds a position; no set or a
    // negative count answers 0.
    if (count)
        *count = d ? std::max<t_atom_long>(d->remotelike_count[which], 0) : 0;
    return 0;
}

// Resolves the path to an object and searches the current set for it. *out is -1 when the path
// names nothing or the object is not in the set; the return value is 0 either way. Unlike count_of
// it does not gather.
t_kiv_err index_of(t_param_hub* x, int which, symbol* path, t_atom_long* out)
{
    object* o = x->patcher && path ? jpatcher_resolveobj_boxpath(reinterpret_cast<t_jpatcher*>(x->patcher), path) : nullptr;
    t_atom_long found = -1;
    if (const std::vector<object*>* v = current_array(x, which); v && o)
        if (auto at = std::find(v->begin(), v->end(), o); at != v->end())
            found = at - v->begin();
    if (out)
        *out = found;
    return 0;
}

t_kiv_err getremotecount(t_param_hub* x, t_atom_long* count)
{
    return count_of(x, kRemotes, count);
}

t_kiv_err getmodulatecount(t_param_hub* x, t_atom_long* count)
{
    return count_of(x, kModulators, count);
}

t_kiv_err getremoteindex(t_param_hub* x, symbol* path, t_atom_long* out)
{
    return index_of(x, kRemotes, path, out);
}

t_kiv_err getmodulateindex(t_param_hub* x, symbol* path, t_atom_long* out)
{
    return index_of(x, kModulators, path, out);
}

void resendremotes(t_param_hub* x)
{
    each_current(x, kRemotes, [](object* o, t_atom_long) { object_method(o, remote_syms().relink); });
}

t_kiv_err saveremotestodictionary(t_param_hub* x, t_dictionary* d)
{
    return param_hub_save_remotelike_todictionary(x, d, kRemotes);
}

t_kiv_err savemodulatorstodictionary(t_param_hub* x, t_dictionary* d)
{
    return param_hub_save_remotelike_todictionary(x, d, kModulators);
}

t_kiv_err restoreremotesfromdictionary(t_param_hub* x, t_dictionary* d)
{
    return param_hub_restore_remotelike_fromdictionary(x, d, kRemotes);
}

t_kiv_err restoremodulatorsfromdictionary(t_param_hub* x, t_dictionary* d)
{
    return param_hub_restore_remotelike_fromdictionary(x, d, kModulators);
}

t_kiv_err saveremotestojson(t_param_hub* x, t_handle* out)
{
    return hub_dictionary_tojson(out, [x](t_dictionary* d) { return saveremotestodictionary(x, d); });
}

t_kiv_err savemodulatorstojson(t_param_hub* x, t_handle* out)
{
    return hub_dictionary_tojson(out, [x](t_dictionary* d) { return savemodulatorstodictionary(x, d); });
}

t_kiv_err restoreremotesfromjson(t_param_hub* x, const char* text)
{
    return hub_dictionary_fromjson(text, [x](t_dictionary* d) { return restoreremotesfromdictionary(x, d); });
}

t_kiv_err restoremodulatorsfromjson(t_param_hub* x, const char* text)
{
    return hub_dictionary_fromjson(text, [x](t_dictionary* d) { return restoremodulatorsfromdictionary(x, d); });
}

using DictionaryMethod = t_kiv_err (*)(t_param_hub*, t_dictionary*);

// Ties a key to its save and restore functions, so both directions use the same parts in the same
// order.
struct HostPart {
    symbol* key;
    DictionaryMethod save;
    DictionaryMethod restore;
};

std::vector<HostPart> host_parts()
{
    // Parameters come first because their save gathers and swaps the hub's data, and the two saves
    // after it read the set then current.
    return {
        {remote_syms().parameters, &param_hub_save_params_todictionary, &param_hub_restore_params_fromdictionary},
        {remote_syms().remotes, &saveremotestodictionary, &restoreremotesfromdictionary},
        {remote_syms().modulators, &savemodulatorstodictionary, &restoremodulatorsfromdictionary},
    };
}

// {"parameters": values, "remotes": …, "modulators": …}.
t_kiv_err save_params_and_remotelikes(t_param_hub* x, t_dictionary* d)
{
    if (!d)
        return -1;
    for (const HostPart& part : host_parts()) {
        // Each part gets its own dictionary, written even when it stays empty; d owns it after the
        // append.
        t_dictionary* sub = dictionary_new();
        part.save(x, sub);
        dictionary_appenddictionary(d, part.key, reinterpret_cast<object*>(sub));
    }
    return 0;
}

// Each part that is present and a dictionary.
t_kiv_err restore_params_and_remotelikes(t_param_hub* x, t_dictionary* d)
{
    if (!d)
        return -1;
    for (const HostPart& part : host_parts()) {
        object* sub = nullptr;
        // The class is checked before the cast, and a part that is absent or of another class
        // leaves that part of the hub as it is.
        if (dictionary_getdictionary(d, part.key, &sub) == 0 && sub && object_classname(sub) == gensym("dictionary"))
            part.restore(x, reinterpret_cast<t_dictionary*>(sub));
    }
    return 0;
}

}  // namespace

void param_hub_gather_remotelikes(t_param_hub* x, HubData& into, t_atom_long full)
{
    for (int which : {kRemotes, kModulators}) {
        into.remotelike_count[which] = 0;
        std::vector<object*> list;
        const std::vector<object*>* current = current_array(x, which);
        if (full && current && !current->empty()) {
            const std::vector<object*> table = registered(x, which);
            // Null slots and objects that have left the table drop out here. Since the sort below
            // is stable, this order decides ties: an object of the holder patcher with lastindex 1
            // stays before one of another patcher with lastindex 1.
            for (object* o : *current)
                if (o && patcher_of(o) == x->patcher && std::find(table.begin(), table.end(), o) != table.end())
                    list.push_back(o);
            for (object* o : table)
                if (patcher_of(o) != x->patcher)
                    list.push_back(o);
        } else {
            list = registered(x, which);
        }
        if (list.empty())
            continue;
        sort_by_lastindex(list);
        into.remotelike_count[which] = static_cast<t_atom_long>(list.size());
        into.remotelikes[which] = std::move(list);
    }
}

void param_hub_attach_remotelikes(t_param_hub* x, HubData& d)
{
    for (int which : {kRemotes, kModulators}) {
        // One freed since the gather is no longer in its table.
        const std::vector<object*> table = registered(x, which);
        std::vector<object*>& v = d.remotelikes[which];
        // Only pointers are compared, so an object already freed is dropped without being touched.
        std::erase_if(v, [&table](object* o) { return std::find(table.begin(), table.end(), o) == table.end(); });
        if (d.remotelike_count[which] > 0)
            d.remotelike_count[which] = static_cast<t_atom_long>(v.size());
        // Registered when it is not, so that its free is heard.
        for (object* o : v)
            object_attach_byptr_register(x, o, param_syms().nobox);
    }
}

void param_hub_number_remotelikes(t_param_hub* x)
{
    for (int which : {kRemotes, kModulators})
        tell_positions(x, which);
}

void param_hub_detach_remotelikes(t_param_hub* x, HubData& d)
{
    for (const std::vector<object*>& v : d.remotelikes)
        for (object* o : v)
            if (o)
                object_detach_byptr(x, o);
}

bool param_hub_remotelike_notify(t_param_hub* x, symbol* message, void* sender)
{
    // Only the free of a remote or modulator is handled; false leaves other messages and senders
    // to the caller.
    if (message != param_syms().free || !sender)
        return false;
    symbol* cls = object_classname(sender);
    const auto which = std::find(std::begin(remote_syms().cls), std::end(remote_syms().cls), cls);
    if (which == std::end(remote_syms().cls))
        return false;
    object_detach_byptr(x, sender);
    // Both sets may hold the sender, whichever is current. The slot is nulled and not erased, so a
    // loop in each_current keeps its place and the others keep the numbers they were told.
    for (HubData* d : {&x->state->a, &x->state->b})
        for (std::vector<object*>& v : d->remotelikes)
            std::replace(v.begin(), v.end(), static_cast<object*>(sender), static_cast<object*>(nullptr));
    return true;
}

t_kiv_err param_hub_save_remotelike_todictionary(t_param_hub* x, t_dictionary* d, Remotelike which)
{
    if (!x || !d)
        return -1;
    if (const std::vector<object*>* v = current_array(x, which))
        for (object* o : *v) {
            t_jbox* box = o ? box_of(o) : nullptr;
            if (!box)
                continue;
            t_dictionary* entry = dictionary_new();
            // The saved index is the object's own lastindex, not its slot in the set; the two can
            // differ.
            dictionary_appendlong(entry, remote_syms().index, object_attr_getlong(o, remote_syms().lastindex));
            dictionary_appendlong(entry, remote_syms().normalized, object_attr_getlong(o, remote_syms().normalized));
            dictionary_appenddictionary(d, jbox_get_boxpath(box), reinterpret_cast<object*>(entry));
        }
    return 0;
}

t_kiv_err param_hub_restore_remotelike_fromdictionary(t_param_hub* x, t_dictionary* d, Remotelike which)
{
    if (!x || !d)
        return -1;
    // Walks a copy of the table and checks it again before each message, because an object told -1
    // may run a patch that frees one further on.
    for (object* o : registered(x, which))
        if (is_registered(x, which, o))
            tell_index(o, -1);
    long kc = 0;
    symbol** kv = nullptr;
    dictionary_getkeys(d, &kc, &kv);
    for (long i = 0; i < kc; ++i) {
        // The host's text names boxes: only the registered objects of this kind are told.
        object* o = x->patcher ? jpatcher_resolveobj_boxpath(reinterpret_cast<t_jpatcher*>(x->patcher), kv[i]) : nullptr;
        object* entry = nullptr;
        if (!o || !is_registered(x, which, o) || dictionary_getdictionary(d, kv[i], &entry) != 0 || !entry ||
            object_classname(entry) != gensym("dictionary"))
            continue;
        auto* values = reinterpret_cast<t_dictionary*>(entry);
        t_atom_long v = 0;
        // Both values are optional: without an index the object keeps the -1 told above, without
        // "normalized" its own value.
        if (dictionary_hasentry(values, remote_syms().index) && dictionary_getlong(values, remote_syms().index, &v) == 0)
            tell_index(o, v);
        if (dictionary_hasentry(values, remote_syms().normalized) &&
            dictionary_getlong(values, remote_syms().normalized, &v) == 0)
            object_attr_setlong(o, remote_syms().normalized, v);
    }
    if (kv)
        dictionary_freekeys(d, kc, kv);
    // The current set is sorted again by the lastindex values as they are now and renumbered
    // without gaps: 5 and 9 become positions 0 and 1. Sorting drops null slots, so the count is
    // taken after it.
    if (std::vector<object*>* v = current_array(x, which); v && !v->empty()) {
        sort_by_lastindex(*v);
        x->state->current->remotelike_count[which] = static_cast<t_atom_long>(v->size());
        tell_positions(x, which);
    }
    return 0;
}

void param_hub_remotes_addmethods(kivclass* c)
{
    // These are called by name through untyped pointers, so a function's argument list has to
    // match what the callers of that name pass.
    hub_add_methods(c, {
        {as_method(&getremotecount), "getremotecount"},
        {as_method(&getremoteindex), "getremoteindex"},
        {as_method(&resendremotes), "resendremotes"},
        {as_method(&getmodulatecount), "getmodulatecount"},
        {as_method(&getmodulateindex), "getmodulateindex"},
        {as_method(&saveremotestodictionary), "saveremotestodictionary"},
        {as_method(&savemodulatorstodictionary), "savemodulatorstodictionary"},
        {as_method(&restoreremotesfromdictionary), "restoreremotesfromdictionary"},
        {as_method(&restoremodulatorsfromdictionary), "restoremodulatorsfromdictionary"},
        {as_method(&saveremotestojson), "saveremotestojson"},
        {as_method(&savemodulatorstojson), "savemodulatorstojson"},
        {as_method(&restoreremotesfromjson), "restoreremotesfromjson"},
        {as_method(&restoremodulatorsfromjson), "restoremodulatorsfromjson"},
        {as_method(&save_params_and_remotelikes), "save_params_and_remotelikes_todictionary"},
        {as_method(&restore_params_and_remotelikes), "restore_params_and_remotelikes_fromdictionary"},
    });
}

}  // namespace kiv::params
