// Fill support for a class attribute: the whole-fill and entry companions, the "bgcolor" of
// classes that only have "bgfillcolor", and the class's "jsave".
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "fills/fills_internal.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jconvert.h"
#include "kiv/jrgba.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/systhread.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {

// Turns a class attribute into a fill: class_attr_setfill marks it and adds companion attributes
// whose accessors reach the same fill dictionary, either whole or one entry at a time. The entry
// accessors are shared, so a companion carries marks naming its fill and its entry, which the
// getter and setter read back. Entry writes end in object_style_setfillattribute, while whole-fill
// writes end in object_attr_setfilldictionary_check, deferred with a copy when they come from
// another thread. With flag 1 the class's jsave is also wrapped, so that fill_jsave runs the
// class's own saving before it adds the fills.
bool making_box_with(symbol* key);

namespace {

using kiv::objects::as_method;

struct Entry {
    const char* key;
    const char* type;
};

const Entry kEntries[] = {{"type", "symbol"},       {"color", "float64"},      {"color1", "float64"},
                          {"color2", "float64"},     {"angle", "float32"},      {"proportion", "float32"},
                          {"autogradient", "float32"}, {"pt1", "float64"},      {"pt2", "float64"}};

constexpr const char* kSuffix = "_dictionary";

symbol* attr_name(void* attr)
{
    return static_cast<t_attr*>(attr)->name;
}

// The fill attribute a whole-fill companion serves ("bgfillcolor" for "bgfillcolor_dictionary").
symbol* base_name(void* attr)
{
    // "bgfillcolor_dictionary" has 22 characters and the suffix 11, so the first 11,
    // "bgfillcolor", are kept. A name that is only the suffix gives null, as does one with another
    // ending.
    const std::string n = attr_name(attr)->name;
    const std::size_t len = std::strlen(kSuffix);
    if (n.size() <= len || n.compare(n.size() - len, len, kSuffix) != 0)
        return nullptr;
    return gensym(n.substr(0, n.size() - len).c_str());
}

void mark(kivclass* c, const std::string& name, const char* attrattr, const char* type, const char* value)
{
    class_attr_addattr_parse(c, name.c_str(), attrattr, gensym(type), 0, value);
}

void add_whole_fill(kivclass* c, const char* name)
{
    const std::string companion = std::string(name) + kSuffix;
    // A class may already have the companion; it is then kept and only its accessors are replaced,
    // instead of a second attribute being added under the same name.
    if (void* existing = class_attr_get(c, gensym(companion.c_str()))) {
        style_override_custom_accessor(c, companion.c_str(), "set");
        auto* a = static_cast<t_attr*>(existing);
        a->get = as_method(&object_attr_getfilldictionary);
        a->set = as_method(&object_attr_setfilldictionary);
    } else {
        class_addattr(c, attribute_new(companion.c_str(), gensym("object"), 0,
                                       as_method(&object_attr_getfilldictionary),
                                       as_method(&object_attr_setfilldictionary)));
    }
    mark(c, companion, "invisible", "long", "1");
    mark(c, companion, "paint", "long", "1");
}

void add_entries(kivclass* c, const char* name)
{
    for (const Entry& e : kEntries) {
        const std::string companion = std::string(name) + "_" + e.key;
        // An entry attribute the class already has is left wholly alone, marks included, so it
        // keeps its own accessors.
        if (class_attr_get(c, gensym(companion.c_str())))
            continue;
        class_addattr(c, attribute_new(companion.c_str(), gensym(e.type), 0, as_method(&fill_dictattr_getter),
                                       as_method(&fill_dictattr_setter)));
        // These two marks are all that tells the shared accessors what to touch:
        // "bgfillcolor_color1" carries "color1" and "bgfillcolor".
        mark(c, companion, "fill_dictentryname", "symbol", e.key);
        mark(c, companion, "fill_dictattrname", "symbol", name);
        mark(c, companion, "invisible", "long", "1");
        mark(c, companion, "paint", "long", "1");
    }
}

t_kiv_err fill_attr_getbgcolor(void* obj, void*, t_atom_long* ac, atom** av)
{
    t_jrgba c{};
    {
        AttrLock lock(obj);
        // A gradient has no single colour, so its midpoint stands for it: reds of 0.2 and 0.6 read
        // as 0.4. A solid fill gives its colour at any position.
        if (object_attr_getfillcolor_atposition(obj, "bgfillcolor", &c, 0.5) != 0)
            return -1;
    }
    atom four[4];
    jrgba_to_atoms(&c, four);
    return give_atoms(4, four, ac, av);
}

t_kiv_err fill_attr_setbgcolor(void* obj, void*, t_atom_long ac, atom* av)
{
    atom solid;
    atom_setlong(&solid, 0);
    // The type is stored as the number 0, which fillspec_fromdictionary reads as solid because it
    // is not a symbol. If the fill was inherited, this first call gives the object its own copy
    // and the colour below goes into that copy.
    object_style_setfillattribute(obj, gensym("bgfillcolor"), gensym("type"), 1, &solid);
    object_style_setfillattribute(obj, gensym("bgfillcolor"), gensym("color"), ac, av);
    return 0;
}

void* jsave_method(void* obj, t_dictionary* d)
{
    fill_jsave(obj, d);
    return nullptr;
}

// argv: the companion attribute, then a copy of the dictionary, freed here.
void setfilldictionary_deferred(void* obj, symbol*, short argc, atom* argv)
{
    if (argc < 2)
        return;
    // The check stores a clone of its own, so the copy made for the deferral is still owned here
    // and has to be freed afterwards.
    object_attr_setfilldictionary_check(obj, atom_getobj(argv), argv + 1, 1);
    if (t_dictionary* copy = atom_dictionary(argv + 1))
        object_free(copy);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// Does nothing for a null class or name, or an attribute the class lacks, so the attribute must be
// added first. Bit 1 of flags asks for the jsave wrapper.
void class_attr_setfill(kivclass* c, const char* name, t_atom_long flags)
{
    void* attr = c && name ? class_attr_get(c, gensym(name)) : nullptr;
    if (!attr)
        return;
    // Fills are written by fill_jsave as flat keys, so the attribute's ordinary save flag is
    // cleared where it is set.
    if (object_attr_get(attr, syms().save) && object_attr_getlong(attr, syms().save))
        object_attr_setlong(attr, syms().save, 0);
    mark(c, name, "fill", "long", "1");
    mark(c, name, "selfsave", "long", "1");
    add_whole_fill(c, name);
    if (std::strcmp(name, "bgfillcolor") == 0 && !class_attr_get(c, gensym("bgcolor"))) {
        class_addattr(c, attribute_new("bgcolor", gensym("atom"), 0, as_method(&fill_attr_getbgcolor),
                                       as_method(&fill_attr_setbgcolor)));
        mark(c, "bgcolor", "invisible", "long", "1");
    }
    add_entries(c, name);
    if (flags & 1) {
        // The class's own jsave is kept as "jsave_internal", which fill_jsave calls first. The
        // comparison matters when a class has two fills: without it the second call would register
        // the wrapper as its own inner method, and saving would recurse without end.
        if (messlist* m = class_mess(c, gensym("jsave")); m && m->method && reinterpret_cast<method>(m->method) !=
                                                                                  as_method(&jsave_method))
            class_addmethod(c, reinterpret_cast<method>(m->method), "jsave_internal", atomtype_cant, 0);
        class_addmethod(c, as_method(&jsave_method), "jsave", atomtype_cant, 0);
    }
}

t_kiv_err fill_dictattr_getter(void* obj, void* attr, t_atom_long* ac, atom** av)
{
    symbol* fillname = object_attr_getsym(attr, gensym("fill_dictattrname"));
    symbol* key = object_attr_getsym(attr, gensym("fill_dictentryname"));
    if (!obj || !fillname || !key || !ac || !av)
        return -1;
    // The atoms found below still belong to the dictionary, so the lock is held until give_atoms
    // has handed them on.
    AttrLock lock(obj);
    t_dictionary* d = shown_fill(obj, fillname);
    long n = 0;
    atom* vals = nullptr;
    // An entry the fill lacks is an error, not a default: a gradient described only by its angle
    // has no "pt1" to give.
    if (!d || dictionary_getatoms(d, key, &n, &vals) != 0 || n <= 0)
        return -1;
    return give_atoms(n, vals, ac, av);
}

t_kiv_err fill_dictattr_setter(void* obj, void* attr, t_atom_long ac, atom* av)
{
    symbol* fillname = object_attr_getsym(attr, gensym("fill_dictattrname"));
    symbol* key = object_attr_getsym(attr, gensym("fill_dictentryname"));
    if (!fillname || !key)
        return -1;
    // An empty value changes nothing and returns 0, while an object atom is refused with -1.
    return object_style_setfillattribute(obj, fillname, key, ac, av);
}

t_kiv_err object_attr_getfilldictionary(void* obj, void* attr, t_atom_long* ac, atom** av)
{
    symbol* base = attr ? base_name(attr) : nullptr;
    t_dictionary* d = obj && base ? shown_fill(obj, base) : nullptr;
    if (!d || !ac || !av) {
        cpost("couldn't get a fill dictionary\n");
        return -1;
    }
    atom one;
    // The atom refers to the fill dictionary itself, not a clone, so whoever receives it must not
    // free it.
    atom_setobj(&one, d);
    return give_atoms(1, &one, ac, av);
}

t_kiv_err object_attr_setfilldictionary(void* obj, void* attr, t_atom_long ac, atom* av)
{
    if (!obj || !attr || ac < 1 || !atom_dictionary(av))
        return -1;
    if (systhread_ismainthread())
        return object_attr_setfilldictionary_check(obj, attr, av, 1);
    atom args[2];
    atom_setobj(args, attr);
    // The caller's dictionary may be gone when the deferred call runs, so a clone travels instead
    // and setfilldictionary_deferred frees it. The 0 returned here means only that the change was
    // queued.
    atom_setobj(args + 1, dictionary_clone(atom_dictionary(av)));
    defer_low(obj, as_method(&setfilldictionary_deferred), nullptr, 2, args);
    return 0;
}

t_kiv_err object_attr_setfilldictionary_check(void* obj, void* attr, atom* argv, t_atom_long guard)
{
    symbol* base = attr ? base_name(attr) : nullptr;
    t_dictionary* d = atom_dictionary(argv);
    if (!obj || !base || !d)
        return -1;
    // An older file's saved colour wins over its fill dictionary.
    if (guard && making_box_with(attr_name(attr)) && !jpatcher_dictionary_modernui(nullptr))
        return 0;
    {
        AttrLock lock(obj);
        // The own flag makes fill_jsave consider the fill for saving and lets later entry changes
        // edit it in place. The table receives a clone, so the caller keeps its dictionary.
        inheritab_setflag(obj, base, INHERITAB_FLAG_OWN, 1, 1);
        t_hashtab* fills = inheritab_fills(obj, true);
        if (!fills)
            return -1;
        hashtab_store(fills, base, dictionary_clone(d));
    }
    // The notification names the fill attribute, not the companion, and goes out after the lock's
    // scope has ended.
    if (void* battr = object_attr_get(obj, base))
        object_notify(obj, syms().attr_modified, battr);
    return 0;
}

}  // extern "C"
