// The patcher class's style attributes: the style colours, through which a patcher overrides
// any of them for its boxes, the background fill, text justification and the font.
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstylecolors.h"
#include "kiv/jstylefill.h"
#include "kiv/obex.h"
#include "kiv/translate.h"
#include "objects/app_interfaces.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

using kiv::objects::as_method;

// Colours in the order the class defines them; one the class already has keeps its accessors.
const char* const kColours[] = {"bgcolor",        "color",          "elementcolor",        "selectioncolor",
                                "accentcolor",    "stripecolor",    "textcolor",           "textcolor_inverse",
                                "clearcolor",     "patchlinecolor", "bubble_outlinecolor", "bubble_bgcolor",
                                "locked_bgcolor", "editing_bgcolor"};

// Values without a field of the patcher live in a dictionary in its obex.
t_dictionary* values(void* x, bool create)
{
    // gensym returns one symbol per string, so the key is looked up once and kept.
    static symbol* const key = gensym("__stylevalues__");
    void* d = nullptr;
    if (object_obex_lookup(x, key, &d) == 0 && d)
        return static_cast<t_dictionary*>(d);
    // Readers pass false, so asking for a value that was never set leaves no empty dictionary
    // behind in the patcher.
    if (!create)
        return nullptr;
    t_dictionary* made = dictionary_new();
    // When the store fails the obex does not hold the dictionary, so it is freed here and the
    // caller gets null, which the setters test for.
    if (made && object_obex_store(x, key, made) != 0) {
        object_free(made);
        made = nullptr;
    }
    return made;
}

// "darkcolor" and "lightcolor" share the storage of "textcolor", "bgfillcolor" that of "bgcolor".
symbol* storage_of(void* attr)
{
    // The shared key works both ways: (1, 0, 0, 1) written through "bgfillcolor" is what
    // stored_get then returns for "bgcolor".
    symbol* name = static_cast<t_attr*>(attr)->name;
    if (name == gensym("darkcolor") || name == gensym("lightcolor"))
        return gensym("textcolor");
    if (name == gensym("bgfillcolor"))
        return gensym("bgcolor");
    return name;
}

// Fails with -1 when there is no dictionary, no entry or an empty entry; otherwise the stored
// atoms go out through give_atoms.
t_kiv_err stored_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    t_dictionary* d = values(x, false);
    long n = 0;
    atom* vals = nullptr;
    if (!d || dictionary_getatoms(d, storage_of(attr), &n, &vals) != 0 || n <= 0)
        return -1;
    return give_atoms(n, vals, ac, av);
}

// Missing atoms are taken from (0, 0, 0, 1).
void colour_atoms(t_atom_long ac, const atom* av, atom* out)
{
    // Two atoms 1 and 0.5 give (1, 0.5, 0, 1), no atoms give opaque black, and atoms after the
    // fourth are ignored.
    const double dflt[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, i < ac && av ? atom_getfloat(av + i) : dflt[i]);
}

// Stores exactly four atoms whatever comes in, so a set without arguments writes opaque black and
// does not remove the entry.
t_kiv_err colour_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    atom rgba[4];
    colour_atoms(ac, av, rgba);
    if (t_dictionary* d = values(x, true))
        dictionary_appendatoms(d, storage_of(attr), 4, rgba);
    return 0;
}

// Keeps the atoms as they come, without padding or conversion. An empty set is refused with -1,
// unlike in colour_set.
t_kiv_err value_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return -1;
    if (t_dictionary* d = values(x, true))
        dictionary_appendatoms(d, storage_of(attr), static_cast<long>(ac), av);
    return 0;
}

// The patch-cord colour is the patcher's default cord colour.
t_kiv_err patchline_get(void* x, void*, t_atom_long* ac, atom** av)
{
    // Read from the other attribute on each call, so no second copy in the values dictionary can
    // drift away from it.
    return object_attr_getvalueof(x, gensym("default_plcolor"), ac, av);
}

t_kiv_err patchline_set(void* x, void*, t_atom_long ac, atom* av)
{
    atom rgba[4];
    colour_atoms(ac, av, rgba);
    return object_attr_setvalueof(x, gensym("default_plcolor"), 4, rgba);
}

// An attribute that is already there keeps its type and flags too, but callers still put their
// style, label and category on it.
void addattr(kivclass* c, const char* name, const char* type, long flags, attr_getter_fn get, attr_setter_fn set)
{
    if (!class_attr_get(c, gensym(name)))
        class_addattr(c, attribute_new(name, gensym(type), flags, as_method(get), as_method(set)));
}

void label(kivclass* c, const char* name, const char* text, const char* category)
{
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(text));
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym_tr(category));
}

void parse(kivclass* c, const char* name, const char* attrattr, const char* type, const char* value)
{
    class_attr_addattr_parse(c, name, attrattr, gensym(type), 0, value);
}

void colour_attributes(kivclass* c)
{
    for (const char* name : kColours) {
        const std::string n = name;
        if (n == "patchlinecolor")
            addattr(c, name, "float64", 0, &patchline_get, &patchline_set);
        else
            addattr(c, name, "float64", 0, &stored_get, &colour_set);
        // The entry is used without a null test, so a name added to kColours must also have a row
        // in the style colour table.
        const t_stylecolor* entry = stylecolor_lookup(gensym(name));
        // This has to be in place before class_attr_setstyle runs, which sets up a dynamic colour
        // only for attributes whose style is "rgba".
        parse(c, name, "style", "symbol", "rgba");
        label(c, name, entry->label, "Color");
        // Among these names only "color" has no icon in the table.
        if (entry->preview)
            parse(c, name, "preview", "symbol", entry->preview);
    }
}

// Ties a colour to a host colour: "surface_bg" becomes the id "arvo_surface_bg", which replaces
// the attribute's dynamic default.
void follow_host_colour(kivclass* c, const char* name, const char* hostcolour)
{
    const std::string id = std::string("arvo_") + hostcolour;
    // class_attr_setstyle puts the attribute's own name in "dynamiccolor_default" when it has
    // none, so this must come later to replace it.
    if (void* attr = class_attr_get(c, gensym(name)))
        object_attr_setsym(attr, gensym("dynamiccolor_default"), gensym(id.c_str()));
    kivcore_class_attr_dynamiccolor_init(c, gensym(name), 2);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

// The order matters: attributes are defined and given their style first, then class_attr_setstyle
// takes over their accessors, and the host colours are assigned last.
void jpatcher_class_style_init(kivclass* c)
{
    if (!c)
        return;
    colour_attributes(c);
    parse(c, "enabletransparentbgwithtitlebar", "style", "symbol", "onoff");
    label(c, "enabletransparentbgwithtitlebar", "Enable Transparent Patcher With Title Bar", "Color");
    parse(c, "enabletransparentbgwithtitlebar", "selfsave", "long", "1");
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    // Table rows that the class has no "rgba" attribute for are passed over, so the table may hold
    // more names than the class defines.
    for (long i = 0; i < count; ++i)
        if (void* attr = class_attr_get(c, gensym(table[i].name)); attr && object_attr_getsym(attr, syms().style) == syms().rgba)
            class_attr_setstyle(c, table[i].name);
    // The fill has no row in the colour table, so the loop above does not reach it and its set-up
    // is written out here.
    addattr(c, "bgfillcolor", "float64", 0, &stored_get, &colour_set);
    parse(c, "bgfillcolor", "style", "symbol", "rgba");
    label(c, "bgfillcolor", "Object Background Gradient", "Color");
    parse(c, "bgfillcolor", "preview", "symbol", "rect_fill");
    class_attr_setstyle(c, "bgfillcolor");
    class_attr_setfill(c, "bgfillcolor", 0);
    // Hidden names that read the text colour. No "rgba" style is parsed for them here, so this
    // loop asks for no dynamic colour.
    for (const char* name : {"darkcolor", "lightcolor"}) {
        addattr(c, name, "float64", attrflag_nouserset, &stored_get, &colour_set);
        parse(c, name, "invisible", "long", "1");
        class_attr_setstyle(c, name);
    }
    follow_host_colour(c, "locked_bgcolor", "surface_bg");
    follow_host_colour(c, "editing_bgcolor", "surface_bg");
    follow_host_colour(c, "patchlinecolor", "focus_frame");
    // Uses value_set because this is a single number; colour_set would pad it to four atoms.
    addattr(c, "textjustification", "char", 0, &stored_get, &value_set);
    parse(c, "textjustification", "style", "symbol", "enumindex");
    // The value is an index into these names, so changing their order changes what a stored value
    // means.
    class_attr_addattr_format(c, "textjustification", "enumvals", gensym("symbol"), 0, "sss", gensym_tr("left"),
                              gensym_tr("center"), gensym_tr("right"));
    label(c, "textjustification", "Text Justification", "Font");
    class_attr_setstyle(c, "textjustification");
    // The font attributes are not defined here. class_attr_setstyle returns without effect for a
    // name the class lacks, so they must exist by now.
    for (const char* name : {"fontname", "fontface", "fontsize"})
        class_attr_setstyle(c, name);
}

// Calling this twice does no harm, since object_style_init returns early when the object already
// has its state.
void jpatcher_initstyle(t_jpatcher* p)
{
    object_style_init(p);
}

// Passes a changed style attribute on to the boxes, which may be showing the patcher's value;
// other attribute names are ignored.
void jpatcher_style_attrchanged(t_jpatcher* p, symbol* name)
{
    if (!p || !name || !object_attr_isstyleattr(p, name))
        return;
    static symbol* const fontchanged = gensym("fontchanged");
    const bool font = name == gensym("textjustification") || name == gensym("fontface") ||
                      name == gensym("fontsize") || name == gensym("fontname");
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b)) {
        object* o = jbox_get_object(b);
        // Only font names are sent on, and only to objects that have a "fontchanged" method. The
        // redraw below happens for each box in either case.
        if (font && o && zgetfn(o, fontchanged))
            object_method(o, fontchanged, name);
        jbox_redraw(reinterpret_cast<t_jbox*>(b));
    }
}

}  // extern "C"
