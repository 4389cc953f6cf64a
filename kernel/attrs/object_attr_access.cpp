// Object attribute access: finding an object's attribute by name, its value target and the
// list of names; reading and writing values as atoms, with the "attr_modified" notice.
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "objects/obex_internal.h"
#include "attrs/attr_deferred.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Finds, reads, writes and lists attributes by name. A lookup goes through the object's own table,
// the class's table and then a lookup method of the class; for values, find also tries the object
// inside a box and asks target_of which object the accessors work on. read_value and write_value
// build on find, and the setters that take text, a binbuf, a format or another object first make
// atoms and pass them through write_made. A plain write marks the attribute dirty and sends
// attr_modified. Class methods needed on the way are cached in the class record.
const method kAbsent = reinterpret_cast<method>(static_cast<std::intptr_t>(-1));

// The class's method for the selector, looked up once and kept in the class record.
method cached_class_method(kivclass* c, method& slot, symbol* s)
{
    // Several threads may fill the slot at once. At worst each does the same lookup and stores its
    // result, so no lock is needed.
    std::atomic_ref<method> cache(slot);
    method m = cache.load(std::memory_order_acquire);
    if (!m) {
        m = class_method(c, s);
        // Null in the slot means "not looked up yet", so a missing method is stored as kAbsent;
        // storing null would repeat the search on each call. method_false counts as missing too.
        if (!m || m == as_method(&method_false))
            m = kAbsent;
        cache.store(m, std::memory_order_release);
    }
    return m == kAbsent ? nullptr : m;
}

// The object's own attribute table (its obex "attributes"), or null.
t_hashtab* own_table(void* x)
{
    void* table = nullptr;
    if (object_obex_lookup(x, attr_syms().attributes, &table) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(table);
}

// As own_table, except for an attribute whose attribute-attributes wait to be made: null,
// without making them, when the name is not among them (their table would not hold it).
[[gnu::noinline, gnu::cold]] t_hashtab* own_table_of_attribute(void* x, symbol* name)
{
    bool has = false;
    if (attr_deferred_maybe_any(x) && attr_deferred_holds(x, name, &has) && !has)
        return nullptr;
    return own_table(x);
}

// As own_table_of_attribute for an attribute of a class whose objects may wait, and as own_table
// otherwise; an object with an obex waits for nothing: its attribute slot is read in place.
t_hashtab* own_table_unless_deferred(void* x, kivclass* c, symbol* name)
{
    const bool may_wait = attr_deferred_class_may_wait(c);
    // The slot is located through class c, so it is read directly only when x is really of that
    // class.
    if (object_class_checked(x) == c) {
        void** slot = obex_slot_of(x, c);
        if (void* obex = slot ? load_published(*slot) : nullptr) {
            if (obex_info* info = obex_info_of(obex))
                return static_cast<t_hashtab*>(
                    std::atomic_ref<void*>(info->attributes).load(std::memory_order_acquire));
            // An obex for which obex_info_of gives nothing is left to the general lookup.
            return own_table(x);
        }
        // No obex, and a class whose objects do not wait: there is no own table to find.
        if (!may_wait)
            return nullptr;
    }
    return may_wait ? own_table_of_attribute(x, name) : own_table(x);
}

// object_attr_get for a valid object x of class c.
void* attr_of(void* x, kivclass* c, symbol* name)
{
    void* attr = nullptr;
    // The own table is asked first, so an object's attribute hides a class attribute of the same
    // name. An entry holding null counts as not found.
    if (t_hashtab* own = own_table_unless_deferred(x, c, name); own && hashtab_lookup(own, name, &attr) == 0 && attr)
        return attr;
    if (c->attributes && hashtab_lookup(c->attributes, name, &attr) == 0 && attr)
        return attr;
    // Comes last, so a class can supply attributes that neither table holds.
    if (method m = cached_class_method(c, c->attr_get_cache, attr_syms().attr_get))
        return call_method_1(m, x, name);
    return nullptr;
}

// object_attr_gettarget for a valid object x of class c.
void* target_of(void* x, kivclass* c, symbol* name)
{
    // The accessors normally work on x itself; a class with an attr_gettarget method can send them
    // to another object.
    if (method m = cached_class_method(c, c->attr_gettarget_cache, attr_syms().attr_gettarget))
        return call_method_1(m, x, name);
    return x;
}

// The class of x when object_attr_get may look in it; null otherwise (posting as it does).
kivclass* valid_class(void* x, symbol* name)
{
    if (!x)
        return nullptr;
    // Has to be tested before object_class, so that no class is read from a corrupt object.
    if (object_isnogood(x)) {
        bug("zgetfn (%s): corrupt object", name && name->name ? name->name : "");
        return nullptr;
    }
    return object_class(x);
}

// The attribute's accessor for the kind, directly for this layer's classes.
method accessor(void* attr, symbol* which)
{
    kivclass* c = object_class(attr);
    // Attributes of these four classes are handed straight to attr_getmethod, which saves a
    // message; an attribute of any other class is asked with "getmethod".
    if (c && (c == attr_class_generic() || c == attr_class_offset() || c == attr_class_threadspecific() ||
              c == attr_class_offset_array()))
        return attr_getmethod(static_cast<t_attr*>(attr), which);
    return method_from_word(object_method(attr, attr_syms().getmethod, which));
}

// The bit is set with an atomic or, so a flag changed by another thread at the same moment is not
// lost.
void mark_dirty(void* attr)
{
    // Any attribute class starts with the common fields.
    std::atomic_ref<t_atom_ulong>(static_cast<t_attr*>(attr)->flags).fetch_or(attrflag_dirty,
                                                                            std::memory_order_relaxed);
}

// The attribute, the object that has it (x, or the inner object of box x) and the object
// its accessors are called on; attr null when x is null or has no such attribute.
struct Found {
    void* attr = nullptr;
    void* holder = nullptr;
    void* box = nullptr;
    void* target = nullptr;
};

Found find(void* x, symbol* name)
{
    if (!x)
        return Found{};
    Found f;
    kivclass* c = valid_class(x, name);
    f.attr = c ? attr_of(x, c, name) : nullptr;
    f.holder = x;
    // The inner object is tried only after x itself has failed, so an attribute of the box wins
    // over one of the same name inside it.
    if (!f.attr && kivcore_isnewex(static_cast<object*>(x))) {
        object* inner = kivcore_jbox_get_object(static_cast<object*>(x));
        if (!inner)
            return Found{};
        // c moves on to the inner object's class, because target_of below has to be asked with the
        // class of the holder.
        c = valid_class(inner, name);
        f.attr = c ? attr_of(inner, c, name) : nullptr;
        f.holder = inner;
        f.box = x;
    }
    if (f.attr)
        f.target = target_of(f.holder, c, name);
    return f;
}

t_kiv_err read_value(void* x, symbol* name, t_atom_long* ac, atom** av, bool ext)
{
    Found f = find(x, name);
    if (!f.attr)
        return -1;
    void* target = f.target;
    // An ext read prefers get_ext and falls back to the plain getter when the attribute has none.
    if (ext) {
        if (method m = accessor(f.attr, attr_syms().get_ext))
            return method_as<attr_getter_fn>(m)(target, f.attr, ac, av);
    }
    method m = accessor(f.attr, attr_syms().get);
    if (!m)
        return -1;
    return method_as<attr_getter_fn>(m)(target, f.attr, ac, av);
}

t_kiv_err write_value(void* x, symbol* name, t_atom_long ac, atom* av, bool ext)
{
    Found f = find(x, name);
    if (!f.attr)
        return -1;
    void* target = f.target;
    // Without a set_ext accessor, an ext write becomes a plain one, notices included.
    method m = ext ? accessor(f.attr, attr_syms().set_ext) : nullptr;
    const bool used_ext = m != nullptr;
    if (!m)
        m = accessor(f.attr, attr_syms().set);
    if (!m)
        return -1;
    // The dirty mark and the notices do not depend on this result, which is handed back at the
    // end.
    const t_kiv_err result = method_as<attr_setter_fn>(m)(target, f.attr, ac, av);
    mark_dirty(f.attr);
    // A write through set_ext leaves the attribute dirty but sends no attr_modified from here.
    if (used_ext)
        return result;
    symbol* modified = attr_syms().attr_modified;
    // For an attribute found inside a box, the box alone sends the notice. Otherwise x sends it,
    // and so does the target when it is a different object.
    if (f.box) {
        object_notify(f.box, modified, f.attr);
    } else {
        object_notify(x, modified, f.attr);
        if (target != x)
            object_notify(target, modified, f.attr);
    }
    return result;
}

// Writes atoms made on the way and frees them.
t_kiv_err write_made(void* x, symbol* name, long ac, atom* av)
{
    // The atoms are freed right after this call, so a setter must copy what it wants to keep.
    const t_kiv_err r = object_attr_setvalueof(x, name, ac, av);
    if (av)
        sysmem_freeptr(av);
    return r;
}

}  // namespace

extern "C" {

// Stays with x and does not go on to the object inside a box, as reading and writing values do.
// The permission, default and touch functions below use this lookup too.
KIV_EXPORT void* object_attr_get(void* x, symbol* name)
{
    kivclass* c = valid_class(x, name);
    return c ? attr_of(x, c, name) : nullptr;
}

// Answers x itself when x is null or corrupt, without the message that valid_class posts.
KIV_EXPORT void* object_attr_gettarget(void* x, symbol* name)
{
    kivclass* c = x && !object_isnogood(x) ? object_class(x) : nullptr;
    return c ? target_of(x, c, name) : x;
}

KIV_EXPORT t_kiv_err object_attr_getnames(void* x, t_atom_long* count, symbol*** names)
{
    // Returns 0 here with *count and *names untouched, so a caller should set both beforehand.
    if (!x || !count || !names || object_isnogood(x))
        return 0;
    kivclass* c = object_class(x);
    if (!c || (c->flags & CLASS_FLAG_NOATTRIBUTES))
        return 0;
    // A class with its own attr_getnames method answers alone, and neither table is asked.
    if (method m = cached_class_method(c, c->attr_getnames_cache, attr_syms().attr_getnames))
        return reinterpret_cast<t_kiv_err>(call_method_2(m, x, count, names));

    t_atom_long class_count = 0;
    symbol** class_names = nullptr;
    if (c->attributes)
        hashtab_getkeys(c->attributes, &class_count, &class_names);
    t_hashtab* own = own_table(x);
    // Without an own table, the class's key array is handed over as it is, with no copy.
    if (!own) {
        *count = class_names ? class_count : 0;
        *names = class_names;
        return 0;
    }
    t_atom_long own_count = 0;
    symbol** own_names = nullptr;
    hashtab_getkeys(own, &own_count, &own_names);
    if (!own_names)
        own_count = 0;
    if (!class_names)
        class_count = 0;
    // Names found in both tables are listed once: 5 class names and 3 own names with 1 shared give
    // 5 + 3 - 1 = 7.
    t_atom_long shared = 0;
    for (t_atom_long i = 0; i < own_count; ++i) {
        void* a = nullptr;
        if (c->attributes && hashtab_lookup(c->attributes, own_names[i], &a) == 0 && a)
            ++shared;
    }
    const t_atom_long total = class_count + own_count - shared;
    symbol** all = nullptr;
    if (total > 0) {
        all = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<std::size_t>(total) * sizeof(symbol*)));
        if (all) {
            t_atom_long n = 0;
            for (t_atom_long i = 0; i < class_count; ++i)
                all[n++] = class_names[i];
            for (t_atom_long i = 0; i < own_count; ++i) {
                void* a = nullptr;
                // Must be the same test as in the counting loop, because total fixed the size of
                // the array being filled.
                if (!(c->attributes && hashtab_lookup(c->attributes, own_names[i], &a) == 0 && a))
                    all[n++] = own_names[i];
            }
        }
    }
    sysmem_freeptr(class_names);
    sysmem_freeptr(own_names);
    *count = all ? total : 0;
    *names = all;
    // An empty list is a success with null names; -4 is left for a failed allocation, with the
    // count set to 0.
    return all || total == 0 ? 0 : -4;
}

KIV_EXPORT t_atom_long object_attr_usercanget(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    return attr ? reinterpret_cast<t_atom_long>(object_method(attr, gensym("usercanget"))) : 0;
}

KIV_EXPORT t_atom_long object_attr_usercanset(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    return attr ? reinterpret_cast<t_atom_long>(object_method(attr, gensym("usercanset"))) : 0;
}

KIV_EXPORT t_atom_long object_attr_hasdefault(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    if (!attr)
        return 0;
    static symbol* s_default = gensym("default");
    static symbol* s_defaultname = gensym("defaultname");
    // An attribute is itself an object with attributes, so both names are looked up on attr and
    // not on x. Either one is enough.
    return object_attr_get(attr, s_default) || object_attr_get(attr, s_defaultname) ? 1 : 0;
}

KIV_EXPORT t_kiv_err object_attr_getvalueof(void* x, symbol* name, t_atom_long* ac, atom** av)
{
    return read_value(x, name, ac, av, false);
}

KIV_EXPORT t_kiv_err object_attr_getvalueof_ext(void* x, symbol* name, t_atom_long* ac, atom** av)
{
    return read_value(x, name, ac, av, true);
}

KIV_EXPORT t_kiv_err object_attr_setvalueof(void* x, symbol* name, t_atom_long ac, atom* av)
{
    return write_value(x, name, ac, av, false);
}

KIV_EXPORT t_kiv_err object_attr_setvalueof_ext(void* x, symbol* name, t_atom_long ac, atom* av)
{
    return write_value(x, name, ac, av, true);
}

// Announces a change that did not go through a setter, such as a direct write to the owner's
// field. The value is not touched, and only x sends the notice.
KIV_EXPORT t_kiv_err object_attr_touch(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    if (!attr)
        return -1;
    mark_dirty(attr);
    return object_notify(x, attr_syms().attr_modified, attr);
}

KIV_EXPORT t_kiv_err object_attr_touch_parse(void* x, const char* names)
{
    atom buffer[kAttrFilterAtoms];
    long ac = kAttrFilterAtoms;
    atom* av = buffer;
    atom_setparse(&ac, &av, names ? names : "");
    for (long i = 0; i < ac; ++i) {
        symbol* name = atom_getsym(av + i);
        // Names that x does not have are skipped; a name listed twice is announced twice.
        if (object_attr_get(x, name))
            object_attr_touch(x, name);
    }
    return -1;
}

KIV_EXPORT t_kiv_err object_attr_setparse(void* x, symbol* name, const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, text ? text : "");
    return write_made(x, name, ac, av);
}

KIV_EXPORT t_kiv_err object_attr_setbinbuf(void* x, symbol* name, struct binbuf* b)
{
    long ac = 0;
    atom* av = nullptr;
    // A null binbuf leaves ac at 0, and the setter is still called: attr_offset_set then answers
    // -2, while attr_offset_array_set empties the array.
    if (b)
        atom_setbinbuf(&ac, &av, b);
    return write_made(x, name, ac, av);
}

KIV_EXPORT t_kiv_err object_attr_setattrval(void* x, symbol* name, symbol* srcname, void* src)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Passing the value as atoms lets the two attributes differ in type, for example int32 into
    // float64. If src has no such attribute, ac stays 0 and the setter of x is called without
    // atoms.
    object_attr_getvalueof(src, srcname, &ac, &av);
    return write_made(x, name, static_cast<long>(ac), av);
}

KIV_EXPORT t_kiv_err object_attr_setobjval(void* x, symbol* name, void* src)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Takes the value of src as a whole through its getvalueof method and not one of its
    // attributes. A null src sets with no atoms.
    if (src)
        object_method(src, attr_syms().getvalueof, &ac, &av);
    return write_made(x, name, static_cast<long>(ac), av);
}

KIV_EXPORT t_kiv_err object_attr_setformat(void* x, symbol* name, const char* fmt, ...)
{
    long ac = 0;
    atom* av = nullptr;
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        // All variable arguments are turned into atoms before va_end; the write that follows needs
        // only the atoms.
        atom_setformat_va(&ac, &av, fmt, args);
        va_end(args);
    }
    return write_made(x, name, ac, av);
}

}  // extern "C"
