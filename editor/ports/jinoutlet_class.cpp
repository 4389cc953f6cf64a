// The classes "inlet" and "outlet" in "box": twins that differ by the table of their kind.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jinoutlet.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "ports/ports_internal.h"

namespace kiv::editor {
namespace {

// The class keeps a fixed width.
constexpr t_atom_ulong kClassFlags = JBOX_FIXWIDTH;
constexpr long kHiddenReadOnly = 0x302;

// The triangle corners are fractions of the box's width and height, so in a 30 by 30 box (0.25,
// 0.6) lands at 7.5, 18. The 0.05 is the top of the number as a fraction of the width, which puts
// it above the triangle, and "i" is shown when the port has no index.
const PortKind s_inlet{"inlet", true, {{0.25, 0.6}, {0.5, 0.9}, {0.75, 0.6}},
                       0.05, "i", "Outputs Incoming Messages to Patcher"};
// Mirrors the inlet: the triangle takes the upper part of the box and the number starts below it,
// at 0.45 of the width.
const PortKind s_outlet{"outlet", false, {{0.25, 0.1}, {0.5, 0.4}, {0.75, 0.1}},
                        0.45, "o", "Sends Messages Out Patcher's Outlet"};

// Slot 0 holds the inlet class and slot 1 the outlet class. A slot stays null until its class has
// been registered, and port_class and the two init functions rely on the same order.
kivclass* s_classes[2] = {nullptr, nullptr};

// Both classes expose the same field, each under its own name. With no accessors given, the
// attribute works on the stored pointer directly.
void add_passthrough_attribute(kivclass* c, const char* name)
{
    class_addattr(c, attr_offset_new(name, gensym("object"), kHiddenReadOnly, nullptr, nullptr,
                                     offsetof(t_jinoutlet, passthrough)));
}

// The field holds a string object, not a symbol, so the attribute goes through comment_get and
// comment_set instead of handing out the raw pointer.
void add_comment_attribute(kivclass* c)
{
    using kiv::objects::as_method;
    symbol* s_symbol = gensym("symbol");
    class_addattr(c, attr_offset_new("comment", gensym("object"), 0, as_method(&comment_get), as_method(&comment_set),
                                     offsetof(t_jinoutlet, comment)));
    class_attr_addattr_parse(c, "comment", "style", s_symbol, 0, "text_onesymbol");
    // Labels and categories are passed as one ready symbol, because the parsing variant would
    // split a translated text with spaces into several atoms.
    class_attr_addattr_format(c, "comment", "label", s_symbol, 0, "s", gensym_tr("Comment"));
    class_attr_addattr_format(c, "comment", "category", s_symbol, 0, "s", gensym_tr("Behavior"));
    class_attr_addattr_parse(c, "comment", "selfsave", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "comment", "basic", gensym("long"), 0, "1");
}

void add_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jinoutlet_jsave), "jsave", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_imbed), "imbed", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_assist), "assist", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_stdargs), "stdargs", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_getindex), "getindex", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_paint), "paint", atomtype_cant, 0);
    // Two message names lead to the same action; label_open_parent later labels only "dblclick".
    class_addmethod(c, as_method(&jinoutlet_open_parent), "mousedoubleclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&jinoutlet_open_parent), "dblclick", atomtype_cant, 0);
}

void label_open_parent(kivclass* c)
{
    // Needs add_methods to have run, since the method object exists only once the message has been
    // added.
    if (method_object* m = class_getmethod_object(c, gensym("dblclick")))
        object_addattr_format(m, "label", gensym("symbol"), 0, "s", gensym_tr("Open Parent"));
}

void add_colour_attributes(kivclass* c, bool inlet)
{
    symbol* s_symbol = gensym("symbol");
    symbol* s_long = gensym("long");
    // At a default width of 30 a new box is wide enough to show its number.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 30. 30.");
    // The colour is four doubles stored inside the box. The 0 before the field offset is the count
    // offset, so the length is fixed at four.
    if (void* attr = attr_offset_array_new("tricolor", gensym("float64"), 4, 0, nullptr,
                                           kiv::objects::as_method(&jgraphics_attr_setrgba), 0,
                                           static_cast<t_atom_long>(offsetof(t_jinoutlet, tricolor))))
        class_addattr(c, attr);
    class_attr_addattr_parse(c, "tricolor", "paint", s_long, 0, "1");
    class_attr_addattr_parse(c, "tricolor", "style", s_symbol, 0, "rgba");
    class_attr_addattr_format(c, "tricolor", "label", s_symbol, 0, "s", gensym_tr("Triangle Color"));
    class_attr_addattr_parse(c, "tricolor", "save", s_long, 0, "1");
    class_attr_addattr_parse(c, "tricolor", "preview", s_symbol, 0, "triangle_fill_270");
    // Until set, the triangle takes the style's box colour.
    class_attr_setstyle(c, "tricolor");
    class_attr_stylemap(c, "tricolor", "color");
    // Both attributes must exist by now, which is why make_class calls add_comment_attribute
    // before this function.
    for (const char* name : {"comment", "tricolor"})
        class_attr_addattr_parse(c, name, "introduced", s_symbol, 0, "7.0.0");
    // Only inlets have "cool", matching port_paint, which looks at that field for inlets alone.
    if (!inlet)
        return;
    class_addattr(c, attr_offset_new("cool", gensym("char"), 0, nullptr, nullptr, offsetof(t_jinoutlet, cool)));
    class_attr_addattr_parse(c, "cool", "style", s_symbol, 0, "onoff");
    class_attr_addattr_format(c, "cool", "label", s_symbol, 0, "s", gensym_tr("Show as Cold"));
    class_attr_addattr_parse(c, "cool", "default", s_long, 0, "0");
    class_attr_addattr_parse(c, "cool", "save", s_long, 0, "1");
    class_attr_addattr_parse(c, "cool", "paint", s_long, 0, "1");
    class_attr_addattr_parse(c, "cool", "introduced", s_symbol, 0, "8.0.2");
}

// Calling this again after success does nothing and returns 0. The slot is filled only at the very
// end, so after a failure it is still null and a later call starts over.
t_kiv_err make_class(const PortKind& kind, kivclass*& made)
{
    using kiv::objects::as_method;
    if (made)
        return 0;
    kivclass* c = class_new(kind.name, as_method(&jinoutlet_new), as_method(&jinoutlet_free), sizeof(t_jinoutlet),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    // jinoutlet_new finds its enclosing patcher through the dictionary in its arguments and
    // returns null without one, so the class has to be created with a dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    // The outlet class gets its pass-through attribute before "comment", the inlet class after it,
    // so the twins differ in attribute order.
    if (!kind.inlet)
        add_passthrough_attribute(c, "outlet");
    add_comment_attribute(c);
    if (kind.inlet)
        add_passthrough_attribute(c, "inlet");
    add_methods(c);
    add_colour_attributes(c, kind.inlet);
    if (class_register(gensym("box"), c) != 0) {
        // A class that failed to register is still owned here and has to be freed.
        class_free(c);
        return -1;
    }
    label_open_parent(c);
    // The result is dropped; the call just makes sure the symbol exists.
    gensym("tricolor");
    if (kind.inlet)
        gensym("patcher_cool_inlet");
    made = c;
    return 0;
}

}  // namespace

const PortKind& inlet_kind()
{
    return s_inlet;
}

const PortKind& outlet_kind()
{
    return s_outlet;
}

// Read from the class name on each call, so the box stores no kind of its own. Any name other than
// "outlet" counts as an inlet.
const PortKind& kind_of(const t_jinoutlet* x)
{
    return object_classname(const_cast<t_jinoutlet*>(x)) == gensym(s_outlet.name) ? s_outlet : s_inlet;
}

// Null before the matching init function has succeeded, in which case jinoutlet_new creates no
// box.
kivclass* port_class(bool inlet)
{
    return s_classes[inlet ? 0 : 1];
}

}  // namespace kiv::editor

extern "C" t_kiv_err jinlet_initclass(void)
{
    return kiv::editor::make_class(kiv::editor::s_inlet, kiv::editor::s_classes[0]);
}

extern "C" t_kiv_err joutlet_initclass(void)
{
    return kiv::editor::make_class(kiv::editor::s_outlet, kiv::editor::s_classes[1]);
}
