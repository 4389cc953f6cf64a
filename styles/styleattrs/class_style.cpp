// Turning class attributes into style attributes: the "style" and "parentstyle" attributes, the
// named-style setter, style-name mapping and aliases.
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jstylecolors.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"
#include "classes/class_register.h"
#include "classes/method_call.h"
#include "objects/app_interfaces.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

using kiv::objects::as_method;
using kiv::objects::method_as;

// Flag word for "parentstyle", which is also registered without a setter.
constexpr long kHiddenReadOnly = 0x302;

t_kiv_err style_attr_get(void* x, void*, t_atom_long* ac, atom** av)
{
    atom one;
    atom_setsym(&one, object_stylename(x));
    return give_atoms(1, &one, ac, av);
}

// No named style gives the empty symbol and a style that is found gives its parent's name. A name
// that cannot be found is returned itself.
t_kiv_err parentstyle_attr_get(void* x, void*, t_atom_long* ac, atom** av)
{
    symbol* name = object_stylename(x);
    symbol* answer = name;
    if (name == syms().empty)
        answer = syms().empty;
    else if (t_style* s = style_lookup(x, name))
        answer = style_getparentname(s);
    atom one;
    atom_setsym(&one, answer);
    return give_atoms(1, &one, ac, av);
}

// Null counts as not a box, so callers need no test of their own.
bool is_box(void* x)
{
    return x && class_is_box(object_class(x)) != 0;
}

bool is_patcher(void* x)
{
    return object_classname(x) == syms().jpatcher;
}

// The named-style setter of the "style" attribute.
t_kiv_err style_attr_set(void* x, void*, t_atom_long ac, atom* av)
{
    // No atoms, or an atom that yields no symbol, means the same as the empty name: the style is
    // cleared.
    symbol* chosen = ac > 0 ? atom_getsym(av) : syms().empty;
    if (!chosen)
        chosen = syms().empty;
    // Clearing a style that is not set ends here, without a notification, a redraw or an own flag
    // on "style".
    if (chosen == syms().empty && object_stylename(x) == syms().empty)
        return 0;
    // This call and jbox_updatesizeafterfontchanges below form a pair around the change, since a
    // new style can bring another font.
    if (is_box(x))
        jbox_prepareforfontchanges(static_cast<t_jbox*>(x));
    // The name must be stored first, because object_updateinherited_forstyle reads it back to find
    // the style.
    object_obex_store(x, syms().style, chosen);
    object_updateinherited_forstyle(x);
    // Marks "style" itself as the object's own value, also when the chosen name is empty.
    inheritab_setflag(x, syms().style, INHERITAB_FLAG_OWN, 1, 1);
    if (void* attr = object_attr_get(x, syms().style))
        object_notify(x, syms().attr_modified, attr);
    if (is_box(x)) {
        jbox_updatesizeafterfontchanges(static_cast<t_jbox*>(x));
    } else if (is_patcher(x)) {
        // Boxes without their own value continue with the patcher, so its new style can change how
        // they look.
        for (object* b = jpatcher_get_firstobject(static_cast<object*>(x)); b; b = jbox_get_nextobject(b))
            jbox_redraw(reinterpret_cast<t_jbox*>(b));
    }
    return 0;
}

// Boxes continue with their patcher; patchers with the global style.
void* box_getparent(void* x, void*, void** parent)
{
    *parent = box_patcher(x);
    // The status travels as a pointer because this is called as a method: 0 with a parent, -1 when
    // the box has no patcher.
    return reinterpret_cast<void*>(*parent ? 0 : -1);
}

void* patcher_getparent(void*, void*, void** parent)
{
    *parent = style_getglobal();
    // Reports success without testing the global style, so the parent handed back can be null if
    // there is none.
    return nullptr;
}

// The object when it holds its own value for the name, else its named style.
void* object_style_attrlookup(void* x, symbol* name)
{
    // Both tests are needed: the flag alone does not prove that the object has such an attribute.
    // A box with its own "textcolor" answers itself; once the flag is cleared, its named style
    // answers.
    if ((inheritab_getflags(x, name) & INHERITAB_FLAG_OWN) && object_attr_get(x, name))
        return x;
    symbol* named = object_stylename(x);
    // Null means that neither the object nor a named style can answer.
    return named == syms().empty ? nullptr : style_lookup(x, named);
}

// The target's name is read from the alias attribute itself, so one getter and one setter serve
// every alias.
t_kiv_err alias_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    symbol* target = object_attr_getsym(attr, gensym("stylealias"));
    return target ? object_attr_getvalueof(x, target, ac, av) : -1;
}

// True while a modern-interface patcher file is being loaded (its dictionary bound to "#PD").
bool loading_modern_patcher()
{
    // The binding is tested first, so the interface check is made only while a patcher dictionary
    // is bound.
    return gensym("#PD")->binding && jpatcher_dictionary_modernui(nullptr) > 0;
}

// A legacy alias marked "setlegacyonly" ignores writes from modern-interface files.
t_kiv_err alias_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    // The write is dropped only if both marks are set and a modern file is loading, and it still
    // counts as success. class_attr_style_alias adds just "aliaslegacy"; the other mark has to be
    // put on the attribute separately.
    if (object_attr_getlong(attr, gensym("aliaslegacy")) && object_attr_getlong(attr, gensym("setlegacyonly")) &&
        loading_modern_patcher())
        return 0;
    if (symbol* target = object_attr_getsym(attr, gensym("stylealias")))
        object_attr_setvalueof(x, target, ac, av);
    return 0;
}

}  // namespace

// Sorting by name gives callers a fixed order, which hash table keys do not promise. An object
// without such a table gives an empty list.
std::vector<symbol*> sorted_stylenames(void* x)
{
    std::vector<symbol*> out;
    auto* names = x ? static_cast<t_hashtab*>(class_extra_lookup(object_class(x), syms().stylenames)) : nullptr;
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (names && hashtab_getkeys(names, &n, &keys) == 0 && keys)
        out.assign(keys, keys + n);
    // Only the key array is released; the symbols were copied out above and stay valid.
    sysmem_freeptr(keys);
    std::sort(out.begin(), out.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// Keeps an attribute's own getter or setter in its obex under "get" or "set" before the style
// accessors replace it. If an entry is already there it stays, so a second class_attr_setstyle
// cannot save the style accessor as if it were the custom one.
void style_override_custom_accessor(kivclass* c, const char* name, const char* which)
{
    void* attr = c ? class_attr_get(c, gensym(name)) : nullptr;
    symbol* key = gensym(which);
    void* stored = nullptr;
    // Every attribute answers "get_filterset"; only a filtered one answers non-null.
    if (!attr || object_obex_lookup(attr, key, &stored) == 0 || object_method(attr, gensym("get_filterset")))
        return;
    auto* a = static_cast<t_attr*>(attr);
    // Anything other than "get" is treated as "set".
    const method current = key == syms().get ? a->get : a->set;
    const method dflt = kiv::objects::method_from_word(
        object_method(attr, gensym(key == syms().get ? "get_default" : "set_default")));
    // A default accessor is not saved, so an entry here means the class supplied its own. It is
    // stored as plain data because a function pointer is not an object to be freed.
    if (current && current != dflt)
        object_obex_storeflags(attr, key, reinterpret_cast<void*>(current), HASHTAB_FLAG_DATA);
}

// The "style" attribute doubles as the mark that this was done, so class_attr_setstyle can call it
// for each attribute.
void class_addstyleattr(kivclass* c)
{
    if (!c || class_attr_get(c, syms().style))
        return;
    class_addattr(c, attribute_new("style", gensym("symbol"), 0, as_method(&style_attr_get),
                                   as_method(&style_attr_set)));
    class_attr_addattr_parse(c, "style", "style", gensym("symbol"), 0, "style");
    class_attr_addattr_parse(c, "style", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "style", "label", gensym("symbol"), 0, "Style");
    class_attr_addattr_parse(c, "style", "category", gensym("symbol"), 0, "Appearance");
    class_attr_addattr_parse(c, "style", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "style", "default", gensym("symbol"), 0, "\"\"");
    class_addattr(c, attribute_new("parentstyle", gensym("symbol"), kHiddenReadOnly,
                                   as_method(&parentstyle_attr_get), nullptr));
    class_attr_addattr_parse(c, "parentstyle", "category", gensym("symbol"), 0, "Appearance");
    class_attr_addattr_parse(c, "parentstyle", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "parentstyle", "label", gensym("symbol"), 0, "Parent Style");
    class_addmethod(c, as_method(&object_style_attrlookup), "style_attrlookup", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_dumpstyle), "dumpstyle", 0);
    class_addmethod(c, as_method(&style_dumpcolors), "dumpcolors", atomtype_symbol_or_empty, 0);
    // The class name decides how the chain goes on: a box asks its patcher, and a patcher asks the
    // global style.
    if (class_nameget(c) == syms().jpatcher)
        class_addmethod(c, as_method(&patcher_getparent), "style_getparent", atomtype_cant, 0);
    else
        class_addmethod(c, as_method(&box_getparent), "style_getparent", atomtype_cant, 0);
}

// Returns the attribute's "style" symbol, or null when the class has no such attribute. Its
// "style" must be set beforehand, or the dynamic colour step is missed.
symbol* class_attr_setstyle(kivclass* c, const char* name)
{
    void* attr = c ? class_attr_get(c, gensym(name)) : nullptr;
    if (!attr)
        return nullptr;
    // Both calls must come before the assignments below, because they read the accessors that are
    // about to be replaced.
    style_override_custom_accessor(c, name, "get");
    style_override_custom_accessor(c, name, "set");
    auto* a = static_cast<t_attr*>(attr);
    a->get = as_method(&object_style_getter);
    a->set = as_method(&object_style_setter);
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    // A class that has already chosen a "save" setting keeps it.
    if (!object_attr_get(attr, syms().save))
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_addstyleattr(c);
    kiv::objects::class_enter_style_name(c, gensym(name));
    symbol* style = object_attr_getsym(attr, syms().style);
    // By default a colour follows the style colour of its own name; class_attr_stylemap can point
    // it to another.
    if (style == syms().rgba && !object_attr_get(attr, syms().dynamiccolor_default)) {
        class_attr_addattr_parse(c, name, "dynamiccolor_default", gensym("symbol"), 0, name);
        kivcore_class_attr_dynamiccolor_init(c, gensym(name), 0);
    }
    return style;
}

// Records the mapping in both directions. With name "ringcolor" and stylename "accentcolor", the
// attribute carries "accentcolor" and the class table leads from "accentcolor" back to
// "ringcolor".
void class_attr_stylemap(kivclass* c, const char* name, const char* stylename)
{
    if (!c)
        return;
    class_attr_addattr_parse(c, name, "stylemap", gensym("symbol"), 0, stylename);
    auto* tab = static_cast<t_hashtab*>(class_extra_lookup(c, syms().stylemaptab));
    if (!tab) {
        tab = hashtab_new(0);
        if (!tab)
            return;
        // The values are symbols, which the table must not free, so they are marked as data.
        hashtab_flags(tab, HASHTAB_FLAG_DATA);
        class_extra_store(c, syms().stylemaptab, tab);
    }
    hashtab_store(tab, gensym(stylename), gensym(name));
    void* attr = class_attr_get(c, gensym(name));
    if (attr && object_attr_getsym(attr, syms().style) == syms().rgba) {
        // If class_attr_setstyle ran first, the default holds the attribute's own name and is only
        // replaced. Otherwise it is added here and initialised.
        if (object_attr_get(attr, syms().dynamiccolor_default)) {
            object_attr_setsym(attr, syms().dynamiccolor_default, gensym(stylename));
        } else {
            class_attr_addattr_parse(c, name, "dynamiccolor_default", gensym("symbol"), 0, stylename);
            kivcore_class_attr_dynamiccolor_init(c, gensym(name), 0);
        }
    }
}

// With legacy at 0 the alias gets no "aliaslegacy" mark, so alias_set then passes its writes on
// even during a load.
void class_attr_style_alias(kivclass* c, const char* target, const char* aliasname, t_atom_long legacy)
{
    if (!c)
        return;
    class_addattr(c, attribute_new(aliasname, gensym("atom"), 0, as_method(&alias_get), as_method(&alias_set)));
    class_attr_addattr_parse(c, aliasname, "stylealias", gensym("symbol"), 0, target);
    if (legacy)
        class_attr_addattr_parse(c, aliasname, "aliaslegacy", gensym("long"), 0, "1");
}

// Goes from style name to attribute name. Without a mapping the style name itself comes back, so
// the result can be used directly.
symbol* object_attr_attrname_forstylemap(void* x, symbol* stylename)
{
    kivclass* c = x ? object_class(x) : nullptr;
    auto* tab = c ? static_cast<t_hashtab*>(class_extra_lookup(c, syms().stylemaptab)) : nullptr;
    void* mapped = nullptr;
    if (tab && hashtab_lookup(tab, stylename, &mapped) == 0 && mapped)
        return static_cast<symbol*>(mapped);
    return stylename;
}

// The opposite direction, but null when the attribute has no mapping, so the caller must test for
// it.
symbol* object_attr_stylemapname(void* x, symbol* name)
{
    void* attr = x ? object_attr_get(x, name) : nullptr;
    if (!attr || !object_attr_get(attr, syms().stylemap))
        return nullptr;
    return object_attr_getsym(attr, syms().stylemap);
}

void object_attr_style_process(void* x, t_dictionary* d)
{
    // A dictionary without a "style" entry leaves the object's current style alone.
    if (x && d && object_attr_get(x, syms().style) && dictionary_hasentry(d, syms().style))
        dictionary_getattribute(d, syms().style, syms().style, static_cast<object*>(x));
}

void object_updateinherited_forstyle(void* x)
{
    symbol* named = object_stylename(x);
    // With an empty or unknown style name the own flags stay, so clearing a style does not drop
    // the object's own values.
    if (named == syms().empty || !style_lookup(x, named))
        return;
    for (symbol* name : sorted_stylenames(x)) {
        // The flag is cleared before the notification, so a listener that reads the attribute
        // already finds it inherited.
        inheritab_setflag(x, name, INHERITAB_FLAG_OWN, 0, 1);
        if (void* attr = object_attr_get(x, name))
            object_notify(x, syms().attr_modified, attr);
    }
}

}  // extern "C"
