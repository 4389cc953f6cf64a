// The classes scripting clients create by name to reach a device's parameters: "paramlistener"
// watches and sets one parameter, "paraminfoprovider" lists and describes them. Clients hear
// "modified" on the main thread.
#include <algorithm>
#include <set>
#include <vector>

#include "api/param_byname.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// Gives clients two helper objects tied to a patcher tree: one reads and writes a single named
// parameter, the other reports the names, descriptions and changes of the tree's parameters. Both
// are built by new_client, which attaches them to the top patcher and gives them a queue element
// that sends "modified" to their clients. Messages from the tree reach the notify methods, which
// set that queue element or, on a free, let go of the sender. Parameters are looked up by name on
// each request, so no owner pointer is kept between calls. parameter_helper_classes_init has to
// run first, because new_client finds the classes by name.
symbol* modified()
{
    static symbol* const s = gensym("modified");
    return s;
}

// The top patcher of the patcher, or of the object's patcher.
object* top_of(object* x)
{
    // Anything that is not a patcher is taken to be an object that holds its patcher under
    // patcher_key; if it holds none, the answer is null and no client is made.
    object* patcher = x && jpatcher_is_patcher(x) ? x : nullptr;
    void* held = nullptr;
    if (!patcher && x && object_obex_lookup(x, param_syms().patcher_key, &held) == 0)
        patcher = static_cast<object*>(held);
    return patcher ? reinterpret_cast<object*>(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher))) : nullptr;
}

void notify_clients(object* x)
{
    object_notify(x, modified(), nullptr);
}

// A new listener or provider of the class for the top patcher, registered under a unique name
// so that clients can attach to it; its queue element tells them "modified".
template <typename T>
T* new_client(const char* class_name, object* top)
{
    auto* x = static_cast<T*>(object_alloc(class_findbyname(param_syms().nobox, gensym(class_name))));
    if (!x)
        return nullptr;
    x->top = top;
    // The queue function receives x as a plain object, which works because ob is the first member
    // of both client structs.
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&notify_clients));
    object_register(param_syms().nobox, symbol_unique(), x);
    // Told when the top patcher goes, so that it is not used after.
    object_attach_byptr_register(x, top, param_syms().nobox);
    return x;
}

template <typename T>
void free_client(T* x)
{
    // sender_freed clears top when the patcher goes first, so a patcher that is already gone is
    // not touched here.
    if (x->top)
        object_detach_byptr(x, x->top);
    object_unregister(x);
    if (x->qelem)
        qelem_free(x->qelem);
}

// A sender that goes is detached; the top patcher going leaves the client without one.
template <typename T>
void sender_freed(T* x, void* sender)
{
    object_detach_byptr(x, sender);
    if (sender == x->top)
        x->top = nullptr;
}

struct t_paramlistener {
    object ob;
    object* top;
    t_qelem* qelem;
    // Symbols are unique per spelling, so listener_notify can compare this one by pointer.
    symbol* name;
};

// The name is not checked against the tree: a listener can be made before its parameter exists,
// and getvalue and setvalue answer -1 for as long as no usable parameter has the name.
void* listener_new(object* patcher, symbol* name)
{
    object* top = top_of(patcher);
    if (!top || !name)
        return nullptr;
    auto* x = new_client<t_paramlistener>("paramlistener", top);
    if (x)
        x->name = name;
    return x;
}

void listener_free(t_paramlistener* x)
{
    free_client(x);
}

t_kiv_err listener_getvalue(t_paramlistener* x, t_atom_long* ac, atom** av)
{
    object* owner = parameter_owner_named(x->top, x->name);
    if (!owner)
        return -1;
    // The owner's valueof attribute comes first; the extension call with the owner's parameter
    // object is used only when that fails.
    if (object_attr_getvalueof(owner, param_syms().valueof, ac, av) == 0)
        return 0;
    return object_getvalueof_ext(owner, ac, av, param_of(owner));
}

t_kiv_err listener_set(t_paramlistener* x, t_atom_long ac, atom* av, bool silent)
{
    object* owner = parameter_owner_named(x->top, x->name);
    if (!owner)
        return -1;
    t_kiv_err err = object_attr_setvalueof(owner, param_syms().valueof, ac, av);
    if (err != 0)
        err = object_setvalueof_ext(owner, ac, av, param_of(owner));
    // Silent leaves out only this direct signal. A parameter_valuemodified message that reaches
    // listener_notify still sets the queue element.
    if (err == 0 && !silent && x->qelem)
        qelem_set(x->qelem);
    return err;
}

t_kiv_err listener_setvalue(t_paramlistener* x, t_atom_long ac, atom* av)
{
    return listener_set(x, ac, av, false);
}

t_kiv_err listener_setvalue_silent(t_paramlistener* x, t_atom_long ac, atom* av)
{
    return listener_set(x, ac, av, true);
}

// A value change counts only if its data is this listener's own name symbol; the same message
// about another parameter is ignored.
t_kiv_err listener_notify(t_paramlistener* x, symbol*, symbol* message, void* sender, void* data)
{
    static symbol* const s_valuemodified = gensym("parameter_valuemodified");
    if (message == param_syms().free)
        sender_freed(x, sender);
    else if (message == s_valuemodified && data == x->name && x->qelem)
        qelem_set(x->qelem);
    return 0;
}

struct t_paraminfoprovider {
    object ob;
    object* top;
    t_qelem* qelem;
    // The names as of the last getchanges call, owned by the provider and deleted in
    // provider_free.
    std::set<symbol*>* known;
};

void* provider_new(object* patcher)
{
    object* top = top_of(patcher);
    if (!top)
        return nullptr;
    auto* x = new_client<t_paraminfoprovider>("paraminfoprovider", top);
    // Starts empty, so the first getchanges reports each name then in the tree as added.
    if (x)
        x->known = new std::set<symbol*>;
    return x;
}

void provider_free(t_paraminfoprovider* x)
{
    free_client(x);
    delete x->known;
}

// Hands the caller a new array to free. The outputs are zero and null before the allocation is
// tried, and an empty list succeeds without an array.
t_kiv_err answer_names(const std::vector<symbol*>& names, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    *ac = 0;
    *av = nullptr;
    if (names.empty())
        return 0;
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom) * names.size())));
    if (!*av)
        return -4;
    for (size_t i = 0; i < names.size(); ++i)
        atom_setsym(*av + i, names[i]);
    *ac = static_cast<t_atom_long>(names.size());
    return 0;
}

t_kiv_err provider_getnames(t_paraminfoprovider* x, t_atom_long* ac, atom** av)
{
    return answer_names(parameter_names_of(x->top), ac, av);
}

const char* type_word(t_atom_long type)
{
    static const char* const words[] = {"float", "int", "enum", "blob", "file"};
    // A number outside the table still gives a word, so the result can go straight to gensym: 3
    // gives "blob", 5 gives "<unknown>".
    return type >= 0 && type <= 4 ? words[type] : "<unknown>";
}

const char* visibility_word(t_atom_long v)
{
    static const char* const words[] = {"automated", "storedonly", "hidden"};
    return v >= 0 && v <= 2 ? words[v] : "<unknown>";
}

// Fills a new dictionary that passes to the caller through out. The checks come before it is made,
// so the error returns leave out and box_out as they were.
t_kiv_err provider_getinfo(t_paraminfoprovider* x, symbol* name, t_dictionary** out, object** box_out)
{
    object* owner = parameter_owner_named(x->top, name);
    t_param_object* p = owner ? param_of(owner) : nullptr;
    if (!p || !out)
        return -1;
    t_dictionary* d = dictionary_new();
    if (!d)
        return -1;
    // This search gives unnamed parameter boxes it passes their default names, so asking for
    // information can change the tree. Without a box the script name is empty and box_out becomes
    // null.
    object* box = parameter_api_box_fromparamname(x->top, name);
    symbol* script = box ? jbox_get_varname(box) : nullptr;
    dictionary_appendsym(d, gensym("longname"), name);
    dictionary_appendsym(d, gensym("shortname"), p->parameter_shortname);
    dictionary_appendsym(d, gensym("scriptname"), script ? script : param_syms().empty);
    dictionary_appendsym(d, gensym("type"), gensym(type_word(p->parameter_type)));
    dictionary_appendsym(d, gensym("visibility"), gensym(visibility_word(p->parameter_invisible)));
    if (p->parameter_type == kParamEnum && p->enum_count > 0)
        dictionary_appendatoms(d, gensym("enumvals"), p->enum_count, p->enum_items);
    if (p->parameter_initial_enable) {
        t_atom_long n = 0;
        atom* initial = nullptr;
        if (object_attr_getvalueof(p, gensym("parameter_initial"), &n, &initial) == 0 && n > 0)
            dictionary_appendatoms(d, gensym("initial"), static_cast<long>(n), initial);
        // The array from the attribute call belongs to this method and is released whether or not
        // it was used.
        sysmem_freeptr(initial);
    }
    // An enum's range is the indexes of its items, so three items give 0 and 2. The other types up
    // to kParamEnum use the stored limits, and types past it get no range keys.
    if (p->parameter_type <= kParamEnum) {
        const bool items = p->parameter_type == kParamEnum;
        dictionary_appendfloat(d, gensym("min"), items ? 0 : p->parameter_mmin);
        dictionary_appendfloat(d, gensym("raz"), items ? static_cast<double>(p->enum_count - 1) : p->parameter_mmax);
        dictionary_appendfloat(d, gensym("exponent"), p->parameter_exponent);
    }
    *out = d;
    if (box_out)
        *box_out = box;
    return 0;
}

// Compares the tree with the names known from the last call, then makes the current names the
// known ones. With a and b known and b and c present, it answers c as added and a as removed.
t_kiv_err provider_getchanges(t_paraminfoprovider* x, t_atom_long* added_ac, atom** added_av, t_atom_long* removed_ac,
                              atom** removed_av)
{
    if (!added_ac || !added_av || !removed_ac || !removed_av)
        return -1;
    *added_ac = *removed_ac = 0;
    *added_av = *removed_av = nullptr;
    const std::vector<symbol*> now = parameter_names_of(x->top);
    std::vector<symbol*> added;
    std::vector<symbol*> removed;
    for (symbol* n : now)
        if (!x->known->count(n))
            added.push_back(n);
    // These come in the set's order, by symbol address, while the added names keep the byte order
    // of parameter_names_of.
    for (symbol* n : *x->known)
        if (std::find(now.begin(), now.end(), n) == now.end())
            removed.push_back(n);
    *x->known = std::set<symbol*>(now.begin(), now.end());
    // Answers 0 when the lists are filled, as the sibling methods do.
    const t_kiv_err a = answer_names(added, added_ac, added_av);
    const t_kiv_err r = answer_names(removed, removed_ac, removed_av);
    return a ? a : r;
}

// Signals only that some entry came or went; clients call getchanges to learn which names are
// affected.
t_kiv_err provider_notify(t_paraminfoprovider* x, symbol*, symbol* message, void* sender, void*)
{
    static symbol* const s_new = gensym("hashtab_entry_new");
    static symbol* const s_gone = gensym("hashtab_entry_free");
    if (message == param_syms().free)
        sender_freed(x, sender);
    else if ((message == s_new || message == s_gone) && x->qelem)
        qelem_set(x->qelem);
    return 0;
}

}  // namespace

void parameter_helper_classes_init()
{
    kivclass* listener = class_new("paramlistener", as_method(&listener_new), as_method(&listener_free),
                                   sizeof(t_paramlistener), nullptr, atomtype_cant, 0);
    class_addmethod(listener, as_method(&listener_getvalue), "getvalue", atomtype_cant, 0);
    class_addmethod(listener, as_method(&listener_setvalue), "setvalue", atomtype_cant, 0);
    class_addmethod(listener, as_method(&listener_setvalue_silent), "setvalue_silent", atomtype_cant, 0);
    class_addmethod(listener, as_method(&listener_notify), "notify", atomtype_cant, 0);
    // The namespace has to be the one new_client searches, or no listener could be allocated.
    class_register(param_syms().nobox, listener);
    kivclass* provider = class_new("paraminfoprovider", as_method(&provider_new), as_method(&provider_free),
                                   sizeof(t_paraminfoprovider), nullptr, atomtype_cant, 0);
    class_addmethod(provider, as_method(&provider_getnames), "getnames", atomtype_cant, 0);
    class_addmethod(provider, as_method(&provider_getinfo), "getinfo", atomtype_cant, 0);
    class_addmethod(provider, as_method(&provider_getchanges), "getchanges", atomtype_cant, 0);
    class_addmethod(provider, as_method(&provider_notify), "notify", atomtype_cant, 0);
    class_register(param_syms().nobox, provider);
}

}  // namespace kiv::params
