// The fields and methods every attribute class shares: set-up, filters, "getmethod" and the
// "get"/"set" messages, and the wrappers that dispatch calls when filters are installed.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "attrs/attr_deferred.h"
#include "attrs/attr_internal.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// The function stored under the key in the attribute's own extension, or null.
method ext_function(void* a, symbol* key)
{
    void* value = nullptr;
    // object_obex_lookup gives 0 when the key is found, so an attribute with nothing stored under
    // the key answers null rather than an error.
    if (object_obex_lookup(a, key, &value) != 0)
        return nullptr;
    return method_from_word(value);
}

// Whether a filter answers "filter" (its lookup does not give the "false" method).
bool answers_filter(void* filter)
{
    return object_getmethod(filter, attr_syms().filter) != as_method(&method_false);
}

// Getters and setters are kept as untyped methods and cast back to their signature here. They take
// the owner first and the attribute second, the reverse of the common methods below, which take
// the attribute first.
t_kiv_err call_getter(method m, void* owner, t_attr* a, t_atom_long* ac, atom** av)
{
    return method_as<attr_getter_fn>(m)(owner, a, ac, av);
}

t_kiv_err call_setter(method m, void* owner, t_attr* a, t_atom_long ac, atom* av)
{
    return method_as<attr_setter_fn>(m)(owner, a, ac, av);
}

// Copies the atoms (a negative count counts as 0; beyond 256 into a block), runs the set
// filter over the copy and calls the setter with it.
t_kiv_err filtered_set(method setter, void* owner, t_attr* a, t_atom_long ac, atom* av)
{
    atom local[kAttrFilterAtoms];
    // A null av also counts as no atoms, so the setter may be called with a count of 0 and must
    // cope with it.
    const t_atom_long n = av ? std::max<t_atom_long>(ac, 0) : 0;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(atom);
    // With the limit at 256, a list of 256 atoms still fits the local array and one of 257 takes a
    // block; the pointer comparison after the setter call tells which of the two was used.
    atom* copy = n > kAttrFilterAtoms ? reinterpret_cast<atom*>(sysmem_newptr(bytes)) : local;
    if (!copy)
        return -4;
    if (n > 0)
        std::memcpy(copy, av, bytes);
    // The filter rewrites the copy in place, so the caller's atoms keep their values. Its result
    // is dropped: the setter runs whatever the filter answers.
    attr_apply_filter(a->filterset, owner, a, n, copy);
    const t_kiv_err r = setter ? call_setter(setter, owner, a, n, copy) : -1;
    if (copy != local)
        sysmem_freeptr(copy);
    return r;
}

// Method-table shapes of the common methods (each called with the attribute first).

void* m_getname(t_attr* a)
{
    return a ? a->name : attr_syms().empty;
}

void* m_gettype(t_attr* a)
{
    return a ? attr_type_of(a) : attr_syms().empty;
}

void* m_getmethod(t_attr* a, symbol* which)
{
    return reinterpret_cast<void*>(attr_getmethod(a, which));
}

// Answers a number for the signature of the "get" or "set" method, read from the attribute's
// flags. Other selectors and a null attribute give 8, as does an attribute with none of the four
// flags.
void* m_getmethodtype(t_attr* a, symbol* which)
{
    t_atom_long type = 8;
    if (a && (which == attr_syms().get || which == attr_syms().set)) {
        const t_atom_ulong f = attr_flags_of(a);
        const bool get = which == attr_syms().get;
        const t_atom_ulong f65 = get ? attrflag_get65 : attrflag_set65;
        const t_atom_ulong f66 = get ? attrflag_get66 : attrflag_set66;
        const t_atom_ulong f67 = get ? attrflag_get67 : attrflag_set67;
        const t_atom_ulong f68 = get ? attrflag_get68 : attrflag_set68;
        // The order of the tests ranks the flags when several are set: 68, then 66, then 67, then
        // 65. An attribute with both the 65 and 67 flags of the same direction therefore answers
        // 67.
        if (f & f68)
            type = 68;
        else if (f & f66)
            type = 66;
        else if (f & f67)
            type = 67;
        else if (f & f65)
            type = 65;
    }
    return reinterpret_cast<void*>(type);
}

// The flags forbid rather than permit, so the answer is 1 when the bit is clear and 0 when it is
// set. A null attribute answers 0, as if forbidden.
void* flag_clear_answer(t_attr* a, t_atom_ulong bit)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(a && !(attr_flags_of(a) & bit)));
}

void* m_canget(t_attr* a)
{
    return flag_clear_answer(a, attrflag_noget);
}

void* m_canset(t_attr* a)
{
    return flag_clear_answer(a, attrflag_noset);
}

void* m_usercanget(t_attr* a)
{
    return flag_clear_answer(a, attrflag_nouserget);
}

void* m_usercanset(t_attr* a)
{
    return flag_clear_answer(a, attrflag_nouserset);
}

// Installs the filter run on values read from the attribute; null takes it out. A filter that does
// not answer "filter" is refused with -1 and the field keeps its value, so the caller still owns
// the refused object. An accepted filter is freed by attr_object_delete.
void* m_filterget(t_attr* a, void* filter)
{
    if (!a)
        return reinterpret_cast<void*>(-2);
    if (filter && !answers_filter(filter))
        return reinterpret_cast<void*>(-1);
    a->filterget = filter;
    return nullptr;
}

// As for the get side, but this one also frees the filter it replaces, so a caller must not keep
// using a set filter after installing another.
void* m_filterset(t_attr* a, void* filter)
{
    if (!a)
        return reinterpret_cast<void*>(-2);
    if (filter && !answers_filter(filter))
        return reinterpret_cast<void*>(-1);
    void* previous = a->filterset;
    a->filterset = filter;
    // The new filter is in the field before the old one is freed, so the attribute does not point
    // to a freed object. Installing the same filter twice must not free it, hence the comparison.
    if (previous && previous != filter)
        freeobject(previous);
    return nullptr;
}

void* m_get_filterset(t_attr* a)
{
    return a ? a->filterset : nullptr;
}

// Answers null whatever the getter returned; callers find the result in *ac and *av.
void* m_get(t_attr* a, void* owner, t_atom_long* ac, atom** av)
{
    attr_send_get(a, owner, ac, av);
    return nullptr;
}

void* m_set(t_attr* a, void* owner, t_atom_long ac, atom* av)
{
    attr_send_set(a, owner, ac, av);
    return nullptr;
}

void* m_setname(t_attr* a, symbol* name)
{
    if (a)
        a->name = name ? name : attr_syms().empty;
    return nullptr;
}

// A null or empty type becomes "atom", then the class of the attribute decides how the change is
// made.
void* m_settype(t_attr* a, symbol* type)
{
    if (!a)
        return nullptr;
    type = (type && type != attr_syms().empty) ? type : attr_syms().atom;
    // A generic attribute holds its value in the type's layout; offset attributes describe a
    // field of their owner that the new type must fit.
    kivclass* c = object_class(a);
    if (c == attr_class_generic())
        attr_generic_settype(reinterpret_cast<t_attribute*>(a), type);
    else if (c != attr_class_offset() && c != attr_class_offset_array())
        attr_type_set(a, type);
    else if (attr_offset_settype(a, type))
        attr_type_set(a, type);
    return nullptr;
}

// Replaces the getter or setter, or stores a function in the attribute's own extension. Other
// selectors are ignored. The filters are separate fields and stay in force around the new method.
void* m_setmethod(t_attr* a, symbol* which, method fn)
{
    if (!a)
        return nullptr;
    const AttrSymbols& s = attr_syms();
    // A null function brings back the default: the attribute is asked for it by message, so its
    // class decides which one it is.
    if (which == s.get)
        a->get = fn ? fn : method_from_word(object_method(a, s.get_default));
    else if (which == s.set)
        a->set = fn ? fn : method_from_word(object_method(a, s.set_default));
    else if (which == s.get_ext || which == s.set_ext)
        object_obex_storeflags(a, which, reinterpret_cast<void*>(fn), HASHTAB_FLAG_DATA);
    return nullptr;
}

// The whole flag word is replaced, not merged, so a caller that changes one bit must start from
// the current flags. The store is atomic but relaxed: another thread reading atomically sees the
// old or the new word, with no ordering of other fields.
void* m_setflags(t_attr* a, t_atom_ulong flags)
{
    if (a)
        std::atomic_ref<t_atom_ulong>(a->flags).store(flags, std::memory_order_relaxed);
    return nullptr;
}

void* m_getflags(t_attr* a)
{
    return reinterpret_cast<void*>(a ? attr_flags_of(a) : 0);
}

void* m_register(t_attr* a, symbol* name_space, symbol* name)
{
    return object_register(name_space, name, a);
}

// Serves as a marker: attr_is_attribute looks for the method and never calls it.
void* m_class_attribute(t_attr*)
{
    return reinterpret_cast<void*>(1);
}

}  // namespace

namespace kiv::objects {

// Reads the name straight from the structure, without sending a message. That holds only for
// objects laid out as t_attr, so the checks narrow step by step: magic number, new-style message
// list, class without methods of its own per object, and one of the four known classes. Anything
// else gives null.
symbol* attr_name_direct(void* x)
{
    auto o = static_cast<object*>(x);
    if (!o || o->magic != KIV_OBJECT_MAGIC || !o->message_list || !entry1_is_new_style(o->message_list))
        return nullptr;
    kivclass* c = class_from_entry1(o->message_list);
    if (!c || (c->flags & CLASS_FLAG_OBJECT_METHODS))
        return nullptr;
    if (c != attr_class_generic() && c != attr_class_offset() && c != attr_class_offset_array() &&
        c != attr_class_threadspecific())
        return nullptr;
    return static_cast<t_attr*>(x)->name;
}

// Defined beside the text and template methods.
void* attr_method_gettext(t_attr* a, void* owner, t_atom_long* size, char** text, t_atom_long maxatoms,
                          t_atom_long maxchars, t_atom_long flags);
void* attr_method_getformat(t_attr* a, void* owner, t_atom_long* ac, atom** av);

// Gives the function to call for a selector. With a filter installed it is the wrapper, which
// takes the same arguments and finds the real getter or setter in the attribute, so a caller need
// not know about filters. A caller that keeps the result must ask again after a filter is
// installed or removed.
method attr_getmethod(t_attr* a, symbol* which)
{
    if (!a)
        return nullptr;
    const AttrSymbols& s = attr_syms();
    if (which == s.get)
        return a->filterget ? as_method(&attr_filterget_wrap) : a->get;
    if (which == s.set)
        return a->filterset ? as_method(&attr_filterset_wrap) : a->set;
    if (which == s.get_ext || which == s.set_ext)
        return ext_function(a, which);
    return nullptr;
}

// Runs a filter over the atoms in place; no filter counts as success.
t_kiv_err attr_apply_filter(void* filter, void* owner, t_attr* a, t_atom_long ac, atom* av)
{
    if (!filter)
        return 0;
    symbol* s = attr_syms().filter;
    // The symbol goes in twice: the first selects the method, the second arrives as its symbol
    // argument, as the signatures of clip_filter and proc_filter expect. The owner comes before
    // the attribute.
    return reinterpret_cast<t_kiv_err>(object_method(filter, s, s, reinterpret_cast<void*>(ac), av, owner, a));
}

// Calls the getter directly and then the get filter on what it delivered. The getter's error is
// not passed on; attr_filterget_wrap is the variant that returns it.
t_kiv_err attr_send_get(t_attr* a, void* owner, t_atom_long* ac, atom** av)
{
    if (!a || !a->get)
        return 0;
    call_getter(a->get, owner, a, ac, av);
    // The filter needs both a count and atoms, so it is skipped when the getter left *av null.
    if (a->filterget && ac && av && *av)
        attr_apply_filter(a->filterget, owner, a, *ac, *av);
    return 0;
}

// Without a set filter the caller's own atoms go to the setter; with one, filtered_set works on a
// copy. The result is 0 in both cases.
t_kiv_err attr_send_set(t_attr* a, void* owner, t_atom_long ac, atom* av)
{
    if (!a)
        return 0;
    if (!a->filterset) {
        if (a->set)
            call_setter(a->set, owner, a, ac, av);
        return 0;
    }
    filtered_set(a->set, owner, a, ac, av);
    return 0;
}

// An object that lacks the message yields method_false, not null, so the lookup is compared with
// that. The validity test comes first because the lookup needs a sound object.
bool attr_is_attribute(void* x)
{
    return x && !object_isnogood(x) && object_getmethod(x, attr_syms().class_attribute) != as_method(&method_false);
}

// Makes a class and fills its method table. With common set it gets the shared methods first; the
// filter classes pass false, as they are not attributes.
kivclass* attr_build_class(const char* name, method construct, method free, t_atom_long size, bool common,
                           std::initializer_list<AttrMethodEntry> methods)
{
    kivclass* c = class_new(name, construct, free, size, nullptr, atomtype_cant, 0);
    if (!c)
        return nullptr;
    if (common)
        attr_setup_class(c);
    for (const AttrMethodEntry& e : methods)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    return c;
}

// Prepares room for n atoms in a getter. A caller's buffer (count and pointer both given) is used
// and n is cut to its size: n = 5 with *ac = 3 leaves n = 3. Otherwise a block is allocated that
// the caller of the getter receives through *av. On success the final count is not written to *ac;
// that is left to the getter.
t_kiv_err attr_getter_block(t_atom_long* ac, atom** av, t_atom_long& n)
{
    if (*ac < 0)
        *ac = 0;
    if (*ac != 0 && *av) {
        n = std::min(n, *ac);
    } else if (n > 0) {
        auto out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<std::size_t>(n) * sizeof(atom)));
        if (!out) {
            *ac = 0;
            return -4;
        }
        *av = out;
    } else {
        *av = nullptr;
    }
    return 0;
}

// The single-atom form: a caller's buffer is used as it is, with *ac unchanged, and only a newly
// allocated atom sets *ac to 1. On failure *ac is 0.
t_kiv_err attr_getter_one(t_atom_long* ac, atom** av)
{
    if (*ac < 0)
        *ac = 0;
    if (*ac != 0 && *av)
        return 0;
    auto one = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
    if (!one) {
        *ac = 0;
        return -4;
    }
    *av = one;
    *ac = 1;
    return 0;
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT t_kiv_err attr_setup_class(kivclass* c)
{
    if (!c)
        return -2;
    const AttrMethodEntry entries[] = {
        {as_method(&m_getname), "getname"},
        {as_method(&m_gettype), "gettype"},
        {as_method(&m_getmethod), "getmethod"},
        {as_method(&m_getmethodtype), "getmethodtype"},
        {as_method(&m_canget), "canget"},
        {as_method(&m_canset), "canset"},
        {as_method(&m_usercanget), "usercanget"},
        {as_method(&m_usercanset), "usercanset"},
        {as_method(&m_filterget), "filterget"},
        {as_method(&m_filterset), "filterset"},
        {as_method(&m_get_filterset), "get_filterset"},
        {as_method(&m_get), "get"},
        {as_method(&m_set), "set"},
        {as_method(&attr_method_gettext), "gettext"},
        {as_method(&m_setname), "setname"},
        {as_method(&m_settype), "settype"},
        {as_method(&m_setmethod), "setmethod"},
        {as_method(&m_setflags), "setflags"},
        {as_method(&m_getflags), "getflags"},
        {as_method(&attr_method_getformat), "getformat"},
        {as_method(&m_register), "register"},
        {as_method(&m_class_attribute), "class_attribute"},
    };
    for (const AttrMethodEntry& e : entries)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    return 0;
}

// Fills the shared fields of a newly allocated attribute. The filter fields are overwritten
// without being freed, so this must not run on an attribute that already has filters.
KIV_EXPORT void attr_object_setup(void* attr, const char* name, symbol* type, t_atom_long flags, method get,
                                  method set)
{
    auto a = static_cast<t_attr*>(attr);
    if (!a)
        return;
    a->name = gensym(name ? name : "");
    a->type = type;
    a->flags = static_cast<t_atom_ulong>(flags);
    a->get = get;
    a->set = set;
    a->filterget = nullptr;
    a->filterset = nullptr;
}

KIV_EXPORT void attr_object_delete(void* attr)
{
    auto a = static_cast<t_attr*>(attr);
    if (!a)
        return;
    // The deferred table is keyed by address. An entry left behind would be taken for that of a
    // later attribute allocated at the same place.
    kiv::objects::attr_deferred_forget(attr);
    void* get = a->filterget;
    void* set = a->filterset;
    a->filterget = nullptr;
    a->filterset = nullptr;
    if (get)
        freeobject(get);
    // One object may be installed as both filters; the comparison keeps it from being freed twice.
    if (set && set != get)
        freeobject(set);
}

// Gives the copy filters of its own, because attr_object_delete frees the filters of each
// attribute. The extension functions are plain addresses and are copied as they are.
KIV_EXPORT void attr_object_clone(void* src, void* dst)
{
    auto s = static_cast<t_attr*>(src);
    auto d = static_cast<t_attr*>(dst);
    if (!s || !d)
        return;
    d->filterget = s->filterget ? object_clone(s->filterget) : nullptr;
    d->filterset = s->filterset ? object_clone(s->filterset) : nullptr;
    for (symbol* key : {attr_syms().get_ext, attr_syms().set_ext}) {
        void* value = nullptr;
        if (object_obex_lookup(src, key, &value) == 0)
            object_obex_storeflags(dst, key, value, HASHTAB_FLAG_DATA);
    }
}

// Stands in for the getter while a get filter is installed. It calls the getter, filters the atoms
// in place and returns the getter's result, not the filter's. It answers -2 without a filter and
// -1 without a getter.
KIV_EXPORT t_kiv_err attr_filterget_wrap(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    auto a = static_cast<t_attr*>(attr);
    if (!a || !a->filterget)
        return -2;
    if (!a->get)
        return -1;
    t_kiv_err r = call_getter(a->get, owner, a, ac, av);
    if (ac && av && *av)
        attr_apply_filter(a->filterget, owner, a, *ac, *av);
    return r;
}

KIV_EXPORT t_kiv_err attr_filterset_wrap(void* owner, void* attr, t_atom_long ac, atom* av)
{
    auto a = static_cast<t_attr*>(attr);
    if (!a || !a->filterset)
        return -2;
    return filtered_set(a->set, owner, a, ac, av);
}

// For a setter other than the one stored in the attribute: the set filter still applies, but fn
// receives the filtered copy.
KIV_EXPORT t_kiv_err attr_filterset_wrap_method(void* owner, void* attr, t_atom_long ac, atom* av, method fn)
{
    auto a = static_cast<t_attr*>(attr);
    if (!a || !a->filterset)
        return -2;
    return filtered_set(fn, owner, a, ac, av);
}

}  // extern "C"
