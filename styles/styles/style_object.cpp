// The style object: a named set of attribute values, single-set or per class, and the global
// style that ends every lookup.
#include <cstring>
#include <initializer_list>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jstylecolors.h"
#include "kiv/jstylefill.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "styles/style_internal.h"

namespace kiv::styles {

// Defines the style class, whose objects keep each attribute's value in a dictionary per
// attribute, keyed by class name or "default". Its attributes read through object_style_getter,
// which comes back to style_getvalueof here, while writes go to style_setvalueof and the OWN flag
// is set separately. Set-up must build the class, then the global style, then its default values,
// as each step uses the one before. The class pointer and the global style are shared by the whole
// file and are null until then.
void inheritab_initclass();

namespace {

using kiv::objects::as_method;

// Set by make_class; while it is null, no object counts as a style and style_new gives null.
kivclass* s_class = nullptr;
// Lives as long as the class does: style_free refuses to free it.
t_style* s_global = nullptr;

// Colours of the style class that take no "style" "rgba" in the inspector.
bool rgba_style(const char* name)
{
    for (const char* plain : {"darkcolor", "lightcolor", "clearcolor", "locked_bgcolor", "editing_bgcolor"})
        if (std::strcmp(name, plain) == 0)
            return false;
    return true;
}

// A value written to a style attribute becomes the style's own (single-set key "default").
t_kiv_err style_value_set(t_style* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* name = static_cast<t_attr*>(attr)->name;
    style_setvalueof(x, name, syms().dflt, ac, av);
    // Writing no atoms clears the flag, so the attribute is inherited again.
    inheritab_setflag(x, name, INHERITAB_FLAG_OWN, ac > 0, 0);
    return 0;
}

// The value under the sub-dictionary's first key. A single-set style keeps its value under
// "default" alone, and that key is then the first without listing the keys.
void first_value(t_dictionary* sub, long* n, atom** vals)
{
    long one = 0;
    atom* at = nullptr;
    // The count must be tested too: a multi style can hold "default" beside other classes, and
    // then the first key decides.
    if (dictionary_getentrycount(sub) == 1 && dictionary_getatoms(sub, syms().dflt, &one, &at) == 0) {
        *n = one;
        *vals = at;
        return;
    }
    long nkeys = 0;
    symbol** keys = nullptr;
    // With no keys, n and vals stay as the caller set them, which style_getvalueof takes as no
    // value.
    if (dictionary_getkeys(sub, &nkeys, &keys) == 0 && nkeys > 0)
        dictionary_getatoms(sub, keys[0], n, vals);
    if (keys)
        sysmem_freeptr(keys);
}

// Gives -1 when no parent is named. A named style is looked up from origin, the object whose
// attribute is being read; if it is not found, the call succeeds with a null parent, which ends
// the walk in object_style_getter.
void* style_getparent_method(t_style* x, void* origin, void** parent)
{
    *parent = nullptr;
    if (!x->parentstyle || x->parentstyle == syms().empty)
        return reinterpret_cast<void*>(-1);
    *parent = x->parentstyle == syms().global ? style_getglobal() : style_lookup(origin, x->parentstyle);
    return nullptr;
}

// Answers with the style itself when it owns the attribute, else null.
void* style_attrlookup_method(t_style* x, symbol* name)
{
    return (inheritab_getflags(x, name) & INHERITAB_FLAG_OWN) ? x : nullptr;
}

void* style_appendtodictionary_method(t_style* x, t_dictionary* d)
{
    style_appendtodictionary(x, d);
    return nullptr;
}

void* style_setvalueof_method(t_style* x, symbol* name, symbol* classname, t_atom_long ac, atom* av)
{
    // A method returns a pointer-sized word, so the error code is widened before the cast.
    return reinterpret_cast<void*>(static_cast<t_atom_long>(style_setvalueof(x, name, classname, ac, av)));
}

void style_notify_method(t_style*, symbol*, symbol*, void*, void*) {}

void style_free_method(t_style* x)
{
    if (x->values)
        object_free(x->values);
    x->values = nullptr;
    object_obex_free(x);
}

// Using object_style_getter as the getter is what makes attribute_isstyleattr recognise the
// attribute.
void add_value_attr(const char* name, const char* type, long count, bool rgba)
{
    void* attr = attribute_new(name, gensym(type), 0, as_method(&object_style_getter), as_method(&style_value_set));
    (void)count;
    class_addattr(s_class, attr);
    if (rgba)
        class_attr_addattr_parse(s_class, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(s_class, name, "paint", gensym("long"), 0, "1");
}

void make_class()
{
    s_class = class_new("style", nullptr, as_method(&style_free_method), sizeof(t_style), nullptr, 0);
    // The extension pointer lies inside t_style, so the class must be told its offset.
    class_obexoffset_set(s_class, offsetof(t_style, obex));
    add_value_attr("fontname", "symbol", 1, false);
    add_value_attr("fontsize", "float64", 1, false);
    add_value_attr("fontface", "char", 1, false);
    add_value_attr("textjustification", "char", 1, false);
    add_value_attr("centerjust", "char", 1, false);
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    for (long i = 0; i < count; ++i)
        add_value_attr(table[i].name, "float64", 4, rgba_style(table[i].name));
    for (const char* name : {"bgfillcolor", "gradientcolor", "bordercolor"})
        add_value_attr(name, "float64", 4, true);
    // This mark makes bgfillcolor a fill: the style getter and style_getvalueof both test for it
    // before giving out a dictionary.
    class_attr_addattr_parse(s_class, "bgfillcolor", "fill", gensym("long"), 0, "1");
    class_addattr(s_class, attr_offset_new("parentstyle", gensym("symbol"), 0x200, nullptr, nullptr,
                                           offsetof(t_style, parentstyle)));
    // Shares the field of "parentstyle", so a style's "style" is its parent, which agrees with
    // object_stylename.
    class_addattr(s_class, attr_offset_new("style", gensym("symbol"), 0, nullptr, nullptr,
                                           offsetof(t_style, parentstyle)));
    class_addmethod(s_class, as_method(&style_notify_method), "notify", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&style_appendtodictionary_method), "appendtodictionary", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&style_attrlookup_method), "style_attrlookup", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&style_getparent_method), "style_getparent", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&style_setvalueof_method), "style_setvalueof", atomtype_cant, 0);
    class_register(syms().nobox, s_class);
}

void set_colour(atom* out, const double* rgba)
{
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, rgba[i]);
}

// The flag is needed even on the global style: holds_value accepts that style without it, but
// style_getvalueof would still refuse to read the value.
void set_default(const char* name, long ac, atom* av)
{
    style_setvalueof(s_global, gensym(name), syms().dflt, ac, av);
    inheritab_setflag(s_global, gensym(name), INHERITAB_FLAG_OWN, 1, 0);
}

void set_default_number(const char* name, double value)
{
    atom a;
    atom_setfloat(&a, value);
    set_default(name, 1, &a);
}

// A fill's colour as four atoms; components it lacks are 0.
void copy_colour(const atom* color, long n, atom* out)
{
    // Three given components leave the fourth at 0, and with n at 0 the source is not touched, so
    // it may be null.
    for (long i = 0; i < 4; ++i) {
        if (i < n)
            out[i] = color[i];
        else
            atom_setfloat(out + i, 0);
    }
}

}  // namespace

t_kiv_err give_atoms(long n, const atom* vals, t_atom_long* ac, atom** av)
{
    // On entry *ac is the room in the caller's array and on success it becomes the count; a
    // failure leaves it unchanged. With room for 4 and one value, the caller's array is used and
    // *ac becomes 1.
    long room = static_cast<long>(*ac);
    char alloc = 0;
    if (atom_alloc_array(n, &room, av, &alloc) != 0)
        return -4;
    for (long i = 0; i < n; ++i)
        (*av)[i] = vals[i];
    *ac = n;
    return 0;
}

t_style* as_style(void* x)
{
    // Without the test of s_class, an object whose class is null would match before the style
    // class exists.
    return x && s_class && object_class(x) == s_class ? static_cast<t_style*>(x) : nullptr;
}

// For a style this is the name of its parent. The result is never null, so callers compare it with
// the empty symbol.
symbol* object_stylename(void* x)
{
    if (t_style* s = as_style(x))
        return s->parentstyle ? s->parentstyle : syms().empty;
    symbol* name = nullptr;
    if (!x || object_obex_lookupsym(x, syms().style, &name) != 0 || !name)
        return syms().empty;
    return name;
}

void style_object_initclass()
{
    inheritab_initclass();
    make_class();
    // style_new needs the class made just above, and style_resetdefault does nothing until
    // s_global is set.
    s_global = style_new(syms().global);
    style_resetdefault();
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// Gives null before the class exists or when allocation fails. A null name is replaced by a unique
// one; the style starts single-set, with no parent and no values.
t_style* style_new(symbol* name)
{
    if (!s_class)
        return nullptr;
    auto* s = static_cast<t_style*>(object_alloc(s_class));
    if (!s)
        return nullptr;
    s->multi = 0;
    s->name = name ? name : symbol_unique();
    s->parentstyle = syms().empty;
    s->values = dictionary_new();
    s->pastemark = 0;
    object_style_init(s);
    return s;
}

// Null and the global style are ignored, so a caller may pass whatever a lookup gave it.
void style_free(t_style* s)
{
    if (s && s != s_global)
        object_free(s);
}

symbol* style_getname(t_style* s)
{
    return s ? s->name : nullptr;
}

symbol* style_getparentname(t_style* s)
{
    return s && s->parentstyle ? s->parentstyle : syms().empty;
}

t_atom_long style_getmulti(t_style* s)
{
    return s ? s->multi : 0;
}

t_style* style_getglobal(void)
{
    return s_global;
}

// Finds the attribute's dictionary, picks the entry for the class and gives out its atoms; a fill
// is given as a dictionary or as four colour atoms, depending on the reader. It reads this style
// alone and returns -1 when the style has no value, leaving the climb to parents to the caller.
t_kiv_err style_getvalueof(t_style* s, symbol* name, symbol* origname, symbol* classname, t_atom_long* ac,
                           atom** av, void* obj)
{
    if (!s || !name || !ac || !av || !(inheritab_getflags(s, name) & INHERITAB_FLAG_OWN) || !s->values)
        return -1;
    object* subobj = nullptr;
    if (dictionary_getdictionary(s->values, name, &subobj) != 0 || !subobj)
        return -1;
    auto* sub = reinterpret_cast<t_dictionary*>(subobj);
    long n = 0;
    atom* vals = nullptr;
    // A single-set style falls back to its first entry for any class, while a multi style without
    // an entry for the class has no value to give.
    if ((!classname || dictionary_getatoms(sub, classname, &n, &vals) != 0 || n == 0) && !s->multi)
        first_value(sub, &n, &vals);
    if (n <= 0 || !vals)
        return -1;
    if (n == 1 && atom_gettype(vals) == atomtype_object) {
        auto* fill = reinterpret_cast<t_dictionary*>(atom_getobj(vals));
        long cn = 0;
        atom* color = nullptr;
        dictionary_getatoms(fill, syms().color, &cn, &color);
        // Room for exactly four atoms is taken as a request for a colour, whatever kind of
        // attribute asks.
        if (*ac == 4 && *av) {
            copy_colour(color, cn, *av);
            return 0;
        }
        // Without an object to ask, the fill itself is given. Otherwise the attribute found or the
        // one first asked for must be marked as a fill; a plain colour attribute mapped to a fill
        // gets its colour in a new block.
        const bool wants_fill = !obj || object_attr_get(object_attr_get(obj, name), syms().fill) ||
                                (origname && object_attr_get(object_attr_get(obj, origname), syms().fill));
        if (wants_fill) {
            atom one;
            atom_setobj(&one, fill);
            return give_atoms(1, &one, ac, av);
        }
        *av = reinterpret_cast<atom*>(sysmem_newptr(4 * sizeof(atom)));
        if (!*av)
            return -4;
        *ac = 4;
        copy_colour(color, cn, *av);
        return 0;
    }
    return give_atoms(n, vals, ac, av);
}

// Stores the value but does not set the OWN flag; until the caller does so, style_getvalueof will
// not find it.
t_kiv_err style_setvalueof(t_style* s, symbol* name, symbol* classname, t_atom_long ac, atom* av)
{
    if (!s || !name || !s->values)
        return -1;
    object* subobj = nullptr;
    if (dictionary_getdictionary(s->values, name, &subobj) != 0 || !subobj) {
        subobj = reinterpret_cast<object*>(dictionary_new());
        dictionary_appenddictionary(s->values, name, subobj);
    }
    auto* sub = reinterpret_cast<t_dictionary*>(subobj);
    // The class name counts only in a multi style: writing for "slider" to a single-set style
    // changes "default".
    symbol* key = s->multi && classname ? classname : syms().dflt;
    // A dictionary is cloned, so the caller still owns the one it passed and must free it itself.
    if (ac == 1 && atom_gettype(av) == atomtype_object)
        dictionary_appenddictionary(sub, key,
                                    reinterpret_cast<object*>(dictionary_clone(
                                        reinterpret_cast<t_dictionary*>(atom_getobj(av)))));
    else
        dictionary_appendatoms(sub, key, static_cast<long>(ac), av);
    return 0;
}

t_kiv_err style_setdefaultvalue(symbol* name, t_atom_long ac, atom* av)
{
    if (!s_global || !name || (ac > 0 && !av))
        return -1;
    // The shortest gradient is nine atoms: the word and two colours of four. A tenth atom gives
    // the angle and an eleventh the proportion; without them 270 and 0.39 are used.
    if (ac > 8 && atom_gettype(av) == atomtype_symbol && atom_getsym(av) == gensym("gradient")) {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("type"), gensym("gradient"));
        dictionary_appendatoms(d, gensym("color1"), 4, av + 1);
        dictionary_appendatoms(d, gensym("color2"), 4, av + 5);
        // The fill's plain colour is the second gradient colour, which is what a reader wanting
        // four atoms receives.
        dictionary_appendatoms(d, syms().color, 4, av + 5);
        dictionary_appendfloat(d, gensym("angle"), ac >= 10 ? atom_getfloat(av + 9) : 270);
        dictionary_appendfloat(d, gensym("proportion"), ac >= 11 ? atom_getfloat(av + 10) : 0.39);
        atom one;
        atom_setobj(&one, d);
        style_setvalueof(s_global, name, syms().dflt, 1, &one);
        atom_setobj(av, d);
        // The style holds a copy; the caller's first atom names the dictionary as stored.
        object* stored = nullptr;
        // The local dictionary is freed below, so the caller's atom must name the clone that the
        // style keeps.
        object* sub = nullptr;
        if (dictionary_getdictionary(s_global->values, name, &sub) == 0 && sub &&
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(sub), syms().dflt, &stored) == 0)
            atom_setobj(av, stored);
        object_free(d);
        return 0;
    }
    return style_setvalueof(s_global, name, syms().dflt, ac, av);
}

// Writes the built-in values into the global style. Font name and size come from the patcher hooks
// when these are set, else Arial and 12.
void style_resetdefault(void)
{
    if (!s_global)
        return;
    const t_jpatcher_hooks* hooks = jpatcher_hooks();
    atom font;
    atom_setsym(&font, hooks->default_fontname ? hooks->default_fontname() : gensym("Arial"));
    set_default("fontname", 1, &font);
    set_default_number("fontsize", hooks->default_fontsize ? hooks->default_fontsize() : 12.0);
    atom zero, one;
    atom_setlong(&zero, 0);
    atom_setlong(&one, 1);
    set_default("fontface", 1, &zero);
    set_default("textjustification", 1, &zero);
    set_default("centerjust", 1, &one);
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    for (long i = 0; i < count; ++i) {
        const t_stylecolor& c = table[i];
        atom rgba[4];
        set_colour(rgba, c.rgba);
        set_default(c.name, 4, rgba);
    }
    t_dictionary* gradient = fill_newdefaultgradient();
    atom g;
    atom_setobj(&g, gradient);
    set_default("bgfillcolor", 1, &g);
    // The style has stored a clone, so the original is still owned here.
    object_free(gradient);
}

}  // extern "C"
