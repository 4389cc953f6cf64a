// The workspace methods of the patcher class, the hooks to the workspace service and the entry
// points the patcher layer reaches.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jtree.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "workspace/workspace_internal.h"

namespace kiv::editor::workspace {
namespace {

// Table of calls to the workspace service, filled by workspace_sethooks. It starts zeroed and any
// entry may be null, so an entry is tested before it is called.
t_workspace_hooks s_hooks{};

bool is_patcher(void* o)
{
    // Null and no-good objects are ruled out before the class name is read.
    // jpatcher_workspace_recoveredits relies on this check when it casts the result to t_jpatcher.
    return o && !object_isnogood(static_cast<object*>(o)) && object_classname(o) == gensym("jpatcher");
}

void add_client(t_jpatcher* x)
{
    if (s_hooks.addclient)
        s_hooks.addclient(reinterpret_cast<object*>(x));
}

void remove_client(t_jpatcher* x)
{
    if (s_hooks.removeclient)
        s_hooks.removeclient(reinterpret_cast<object*>(x));
}

// Adapter with a return value, so that the void jpatcher_getkivworkspacedata can be registered as
// a class method.
t_atom_long getdata_method(t_jpatcher* x, t_dictionary* d)
{
    jpatcher_getkivworkspacedata(x, d);
    return 0;
}

}  // namespace

// Returns a reference so that the UnderRestore guard can set and clear the one shared slot. The
// slot does not own the dictionary.
t_dictionary*& under_restore()
{
    static t_dictionary* d = nullptr;
    return d;
}

bool inside_restore(char* kind)
{
    // Starts at 0, so a service that reports a restore without writing a kind yields kind 0.
    char k = 0;
    const bool inside = s_hooks.inside_restore && s_hooks.inside_restore(&k);
    if (kind)
        *kind = inside ? k : 0;
    return inside;
}

// Both forms are tried because append_filepath stores a path either as a string or as a symbol.
// The result is a copy and does not depend on the dictionary's life.
std::string text_entry(t_dictionary* d, const char* key)
{
    if (!d || !dictionary_hasentry(d, gensym(key)))
        return {};
    symbol* s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s)
        return s->name;
    const char* str = nullptr;
    if (dictionary_getstring(d, gensym(key), &str) == 0 && str)
        return str;
    return {};
}

t_dictionary* subpatcher_entry(t_dictionary* d, t_jpatcher* p)
{
    object* subs = nullptr;
    object* entry = nullptr;
    symbol* path = jpatcher_get_boxpath(p);
    // An empty box path means the patcher sits in no known box, so it has no entry to look for.
    if (!d || !path || !path->name[0] || dictionary_getdictionary(d, gensym("subpatchers"), &subs) != 0 || !subs)
        return nullptr;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary*>(subs), path, &entry) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(entry);
}

}  // namespace kiv::editor::workspace

extern "C" {

const t_workspace_hooks* workspace_hooks(void)
{
    return &kiv::editor::workspace::s_hooks;
}

// Copies the table, so the caller's struct need not outlive the call. The former table comes back
// by value and can be passed in again later; null clears every entry.
t_workspace_hooks workspace_sethooks(const t_workspace_hooks* hooks)
{
    const t_workspace_hooks previous = kiv::editor::workspace::s_hooks;
    kiv::editor::workspace::s_hooks = hooks ? *hooks : t_workspace_hooks{};
    return previous;
}

void jpatcher_register_workspace(kivclass* c)
{
    using kiv::objects::as_method;
    // An existing getkivworkspacedata method marks the class as already registered, so a second
    // call changes nothing.
    if (!c || class_mess(c, gensym("getkivworkspacedata")))
        return;
    // Replaces the setter of an attribute that must already be on the class; if it is not there
    // yet, the setter is not installed.
    if (auto* attr = static_cast<t_attr*>(class_attr_get(c, gensym("workspacedisabled"))))
        attr->set = as_method(&jpatcher_attrset_workspacedisabled);
    class_addmethod(c, as_method(&kiv::editor::workspace::getdata_method), "getkivworkspacedata", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_restorefromkivworkspace), "restorefromkivworkspace", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_restorefromkivworkspace_initsubpatcher),
                    "restorefromkivworkspace_initsubpatcher", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_notifykivworkspacechange), "notifykivworkspacechange", atomtype_cant, 0);
    gensym("subpatchers");
    gensym("logfilename");
    gensym("hashpluginvol");
    // The patcher layer reaches the workspace through its hooks.
    t_jpatcher_hooks h = *jpatcher_hooks();
    // Three entries are changed in a copy of the current table, so the other patcher hooks survive
    // the write-back.
    h.workspace_add = &jpatcher_workspace_add;
    h.workspace_remove = &jpatcher_workspace_remove;
    h.workspace_recoveredits = &jpatcher_workspace_recoveredits;
    jpatcher_sethooks(&h);
}

void jpatcher_workspace_add(t_jpatcher* x)
{
    // A subpatcher is no client of its own: its state is recorded inside the dictionary of its top
    // patcher.
    if (x && jpatcher_gettoppatcher(x) == x && !x->workspacedisabled)
        kiv::editor::workspace::add_client(x);
}

void jpatcher_workspace_remove(t_jpatcher* x)
{
    if (x)
        kiv::editor::workspace::remove_client(x);
}

t_kiv_err jpatcher_attrset_workspacedisabled(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    using namespace kiv::editor::workspace;
    if (!x)
        return 0;
    // A nonzero first atom takes the patcher off the service. Zero, an empty list or a null atom
    // pointer takes the other branch and adds it again.
    if (ac > 0 && av && atom_getlong(av)) {
        remove_client(x);
        x->workspacedisabled = 1;
    } else {
        add_client(x);
        x->workspacedisabled = 0;
    }
    return 0;
}

void jpatcher_notifykivworkspacechange(t_jpatcher* x)
{
    const t_workspace_hooks& h = kiv::editor::workspace::s_hooks;
    // A change in a subpatcher is reported for its top patcher, since that is the one
    // jpatcher_workspace_add registers.
    t_jpatcher* top = x ? jpatcher_gettoppatcher(x) : nullptr;
    auto* client = reinterpret_cast<object*>(top);
    if (top && h.hasclient && h.hasclient(client) && h.notifychange)
        h.notifychange(client);
}

void jpatcher_workspace_recoveredits(object* box)
{
    using namespace kiv::editor::workspace;
    t_dictionary* d = under_restore();
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!d || !o || !inside_restore())
        return;
    t_atom_long index = 0;
    // One box may hold several subpatchers; object_subpatcher moves index on until it returns
    // null. Those without a recorded entry are left as loaded.
    while (void* sub = object_subpatcher(o, &index, nullptr))
        if (is_patcher(sub))
            if (t_dictionary* entry = subpatcher_entry(d, static_cast<t_jpatcher*>(sub)))
                jpatcher_restorefromkivworkspace_initpatcher_withdictionary(static_cast<t_jpatcher*>(sub), entry);
}

void jpatcher_restorefromkivworkspace_initsubpatcher(t_jpatcher* x)
{
    using namespace kiv::editor::workspace;
    // Outside a restore the slot is null and the call does nothing.
    if (t_dictionary* entry = under_restore() ? subpatcher_entry(under_restore(), x) : nullptr)
        jpatcher_restorefromkivworkspace_initpatcher_withdictionary(x, entry);
}

void jpatcher_workspace_jqv_restore(t_jpatcher* x, t_hashtab* loadoptions)
{
    const t_workspace_hooks& h = kiv::editor::workspace::s_hooks;
    symbol* key = nullptr;
    if (!x || !loadoptions || !h.getdata ||
        hashtab_lookup(loadoptions, gensym("kivworkspace_restore_key"), reinterpret_cast<void**>(&key)) != 0 || !key)
        return;
    t_dictionary* data = nullptr;
    if (h.getdata(key, &data) != 0 || !data)
        return;
    // Raised around both steps because jpatcher_notifyloadfinished_fun shows its message only
    // while the service reports a restore. The state goes in first, as that function compares
    // serial numbers set by it.
    if (h.set_inside_restore)
        h.set_inside_restore(1);
    jpatcher_restorefromkivworkspace_initpatcher(x, data);
    jpatcher_traverse(x, &jpatcher_notifyloadfinished_fun, nullptr, nullptr);
    if (h.set_inside_restore)
        h.set_inside_restore(0);
    // Removed after its last use, so that the same edits are not applied again at a later opening.
    if (h.removedata)
        h.removedata(key);
}

}
