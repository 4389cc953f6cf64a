// The "colorpopup" class: made for a colour well, it builds a small locked patcher of colour
// components in a popup view under the well, keeps them in step with each other and with the
// well, and frees itself when the view goes away or another popup opens.
#include <cstdio>
#include <string>

#include "classes/method_call.h"
#include "colour/colorpopup_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jdesktopui.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/atomformat.h"
#include "kiv/translate.h"
#include "popup/popover_patcher.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

kivclass* s_class = nullptr;
// The popup that is open. It is set at the end of colorpopup_show and cleared by colorpopup_free,
// so it stays null while a first popup is being built.
t_colorpopup* s_instance = nullptr;
// Counts the popups made. The number tells a new popup from an earlier one that had the same
// address; see popup_alive.
unsigned long s_serial = 0;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Gives opaque black when there is no owner.
t_jrgba owner_rgba(object* owner, const char* attr)
{
    double v[4] = {0, 0, 0, 1};
    if (owner)
        object_attr_getdouble_array(owner, sym(attr), 4, v);
    return t_jrgba{v[0], v[1], v[2], v[3]};
}

// Relies on x->gradient, so the flags must be decoded before this is called. The two gradient
// colours are left untouched for a popup without a gradient.
void read_owner(t_colorpopup* x)
{
    x->color = owner_rgba(x->owner, "color");
    if (x->gradient) {
        x->color1 = owner_rgba(x->owner, "color1");
        x->color2 = owner_rgba(x->owner, "color2");
    }
    x->filltype = x->owner ? object_attr_getchar(x->owner, sym("filltype")) : 0;
}

// The arguments are the owner object, the vertical offset and the flags, all optional: a first
// argument that is not an object gives no owner, a missing offset is 0 and missing flags are 3.
void* colorpopup_new(symbol*, t_atom_long argc, atom* argv)
{
    if (!s_class)
        return nullptr;
    auto* x = static_cast<t_colorpopup*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->serial = ++s_serial;
    x->owner = argc > 0 && atom_gettype(argv) == atomtype_object ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    x->offset = argc > 1 ? atom_getfloat(argv + 1) : 0;
    x->flags = argc > 2 ? static_cast<long>(atom_getlong(argv + 2)) : 3;
    x->legend = (x->flags & COLORPOPUP_LEGEND) != 0;
    x->gradient = (x->flags & COLORPOPUP_GRADIENT) != 0;
    x->dynamicflag = (x->flags & COLORPOPUP_DYNAMIC) != 0;
    x->gradient_before_dynamic = (x->flags & COLORPOPUP_GRADIENT_BEFORE_DYNAMIC) != 0;
    x->dynamictabname = gensym_tr("Dynamic");
    read_owner(x);
    object_register(sym("nobox"), symbol_unique(), x);
    if (x->owner) {
        // The two calls attach in opposite directions: the owner hears the popup, and the popup
        // hears the owner.
        object_attach_byptr(x->owner, x);
        object_attach_byptr_register(x, x->owner, sym("nobox"));
    }
    return x;
}

void colorpopup_free(t_colorpopup* x)
{
    if (x->palettes_changed)
        colorpopup_saveuserpalettes();
    if (x->owner) {
        // The popup stops listening first, so the "popuphiding" notice sent through the owner does
        // not come back to an object that is being freed.
        object_detach_byptr(x, x->owner);
        object_notify(x->owner, sym("popuphiding"), x);
    }
    if (x->view) {
        object_detach_byptr(x, x->view);
        // Freed during a message, the patcher and its view wait for the message's end: the view
        // must not call this popup by then.
        object_attr_setobj(x->view, sym("owner"), nullptr);
    }
    if (x->patcher)
        object_free(x->patcher);
    x->patcher = nullptr;
    x->view = nullptr;
    // Tested because a popup that never became the open one can be freed too, and that must not
    // forget the one that is open.
    if (s_instance == x)
        s_instance = nullptr;
    object_unregister(x);
}

// One box of the popup patcher from an attribute text at a rectangle; null when its class
// cannot be made.
object* make_box(t_colorpopup* x, const char* cls, double px, double py, double w, double h,
                 const std::string& attrs = {})
{
    // The box is described as text, with the rectangle rounded to two decimals and the extra
    // attributes last. The class name first goes through colorpopup_componentclass, so cls need
    // not be the name of the class that is made.
    auto* box = static_cast<object*>(newobject_sprintf(x->patcher, "@kivclass %s @patching_rect %.2f %.2f %.2f %.2f %s",
                                                      colorpopup_componentclass(cls), px, py, w, h,
                                                      attrs.c_str()));
    return box;
}

object* make_comment(t_colorpopup* x, const std::string& text, double px, double py, double w, double h,
                     double fontsize, const std::string& extra = {})
{
    char attrs[64];
    std::snprintf(attrs, sizeof attrs, "@fontsize %.2f ", fontsize);
    object* box = make_box(x, "comment", px, py, w, h, attrs + extra);
    if (!box)
        return nullptr;
    // The text is set after the box exists and not through the attribute string, where blanks or
    // an @ in it would be parsed as attributes.
    popup_settext(box, text);
    jcolor_linkcolor(box, sym("toolbar_enabled_off"), sym("textcolor"));
    return box;
}

// An area that reports clicks to the popup, which is set as its listener and has the
// "clickscreen_mousedown" and "clickscreen_mouseup" methods. The callers lay it over a label.
object* make_clickscreen(t_colorpopup* x, double px, double py, double w, double h)
{
    object* box = make_box(x, "clickscreen", px, py, w, h);
    if (box)
        object_attr_setobj(box, sym("listener"), x);
    return box;
}

// A null box at either end drops the cord, so a component that could not be made costs its own
// connections and no others.
void connect(t_colorpopup* x, object* from, long outlet, object* to)
{
    if (from && to)
        jpatcher_connectobj(reinterpret_cast<t_jpatcher*>(x->patcher), reinterpret_cast<t_jbox*>(from), outlet,
                            reinterpret_cast<t_jbox*>(to), 0, 0, 0, 1);
}

void listen(t_colorpopup* x, object* box)
{
    if (box)
        object_attach_byptr_register(x, box, sym("nobox"));
}

void make_palette_objects(t_colorpopup* x)
{
    // Top of the palette part, below the optional rows, whose flags are 0 or 1. With legend and
    // dynamic but no gradient it is 39 + 26 = 65, so the grid starts at 229 and the last row ends
    // at 65 + 224 + 14 = 303, inside the 312 that colorpopup_height gives. The same row heights
    // appear there and must change together.
    const double Y = 39.0 * x->legend + 26.0 * x->gradient + 26.0 * x->dynamicflag;
    const std::string arrow = down_arrow();
    // Without a legend the field starts at 30 to leave room for the toggle, which then sits beside
    // it at 7 to 23. The right edge is 201 either way.
    x->field = make_box(x, "sw2", x->legend ? 3 : 30, Y + 4, x->legend ? 198 : 171, 32, "@brightness 0.90");
    x->preview = make_box(x, "sw3", 3, Y + 38, 198, 54, "@linewidth 1");
    x->varlabel = make_comment(x, std::string("mix with black") + " " + arrow, 3, Y + 94, 122, 14, 12);
    x->hexlabel = make_comment(x, std::string("#") + arrow, 172, Y + 92, 26, 14, 12);
    x->strip = make_box(x, "sw4", 3, Y + 114, 198, 30, "@count 5 @maximum 0.6 @minimum 0.0");
    x->opacitylabel = make_comment(x, "opacity", 3, Y + 143, 38, 14, 12);
    x->slider = make_box(x, "slider", 50, Y + 143 + 5, 105, 12,
                         "@thickness 25 @size 101 @knobshape 3 @bgcolor 0 0 0 0 @knobcolor 0.6 0.6 0.6 1.");
    x->valuetext = make_comment(x, "1", 159, Y + 143, 41, 14, 12);
    x->grid = make_box(x, "sw5", 3, Y + 164, 198, 58, "@rows 3 @columns 10");
    x->prevlabel = make_comment(x, "\xE2\x96\xB2", 3, Y + 224, 16, 14, 12.5);
    x->nextlabel = make_comment(x, "\xE2\x96\xBC", 20, Y + 224, 16, 14, 12);
    x->palettename = make_comment(x, "menu", 45, Y + 224, 118, 14, 12);
    // These rectangles repeat those of the labels made above; when a label moves, its click area
    // has to move with it.
    x->click_var = make_clickscreen(x, 3, Y + 94, 122, 14);
    x->click_hex = make_clickscreen(x, 172, Y + 92, 26, 14);
    x->click_prev = make_clickscreen(x, 3, Y + 224, 16, 14);
    x->click_next = make_clickscreen(x, 20, Y + 224, 16, 14);
    x->click_palette = make_clickscreen(x, 45, Y + 224, 118, 14);

    // The cords run in rings: grid to field to preview to strip and back to the grid, and grid to
    // slider and back. That is how a change in one component reaches the others. All boxes must
    // exist by now, since connect skips a null one.
    connect(x, x->grid, 0, x->field);
    connect(x, x->grid, 0, x->preview);
    connect(x, x->grid, 0, x->strip);
    connect(x, x->grid, 1, x->slider);
    connect(x, x->field, 0, x->preview);
    connect(x, x->preview, 0, x->strip);
    connect(x, x->strip, 1, x->grid);
    connect(x, x->slider, 0, x->grid);
    for (object* b : {x->grid, x->field, x->preview, x->strip, x->slider})
        listen(x, b);
}

// Despite its name this runs for every popup, because the toggle is needed with or without a
// legend; the caption and attribute name are added only with a legend and an owner.
void make_legend_objects(t_colorpopup* x)
{
    x->toggle = make_box(x, "svgcolor", 7, x->legend ? 16 : 14 + 26.0 * x->gradient + 26.0 * x->dynamicflag, 16, 16,
                         "@filename rainbow.svg @draggable 0 @togglemode 1");
    if (x->toggle) {
        // Two opaque colours of four values each, black and then mid grey.
        const double remap[8] = {0, 0, 0, 1, 0.5, 0.5, 0.5, 1};
        atom av[8];
        atom_setdouble_array(8, av, 8, const_cast<double*>(remap));
        object_method_typed(x->toggle, sym("remap_on"), 8, av, nullptr);
    }
    listen(x, x->toggle);
    if (!x->legend || !x->owner)
        return;
    symbol* caption = object_attr_getsym(x->owner, sym("captiontext"));
    x->caption = make_comment(x, caption ? caption->name : "", 35, 2, 165, 18, 11, "@fontface 1 @textjustification 1");
    symbol* stylemap = object_attr_getsym(x->owner, sym("stylemapname"));
    if (stylemap && stylemap->name[0]) {
        symbol* attr = object_attr_getsym(x->owner, sym("colorattrname"));
        std::string text = attr ? attr->name : "";
        // The style map's name is added only when it differs: "bgcolor" with style map "color"
        // reads "bgcolor (color)", while "color" with "color" reads just "color". Comparing
        // pointers is enough because symbols are interned.
        if (attr != stylemap)
            text += std::string(" (") + stylemap->name + ")";
        x->attrname = make_comment(x, text, 35, 20, 165, 18, 11, "@fontface 1 @textjustification 1");
    }
}

void make_gradient_objects(t_colorpopup* x)
{
    // The gradient row comes below the legend and the tabs. With a legend alone y is 46, while the
    // palette part starts at 39 + 26 = 65.
    const double y = 7 + 39.0 * x->legend + 26.0 * x->dynamicflag;
    x->modelabel = make_comment(x, "", 3, y, 93, 20, 11, "@fontface 1");
    x->click_mode = make_clickscreen(x, 3, y, 93, 20);
    x->icon1 = make_box(x, "svgcolor", 120, y, 16, 16, "@filename cp_rect_fill_frame.svg @draggable 0");
    x->icon2 = make_box(x, "svgcolor", 154, y, 16, 16, "@filename cp_rect_fill_frame.svg @draggable 0");
    x->settingsicon = make_box(x, "svgcolor", 178, y, 17, 17, "@filename pencil.svg @draggable 0");
    const double fy = 29 + 39.0 * x->legend + 26.0 * x->dynamicflag;
    // The fill editor and its two texts start hidden because they take the same space as the
    // palette. Without legend or tabs the editor covers 29 to 227 and the texts 229 to 243, within
    // a height of 273.
    x->filleditor = make_box(x, "filldemo", 3, fy, 198, 198, "@hidden 1 @editmode 1");
    x->angletext = make_comment(x, "", 3, fy + 200, 98, 14, 11, "@hidden 1");
    x->blendtext = make_comment(x, "", 98, fy + 200, 100, 14, 11, "@hidden 1");
    for (object* b : {x->icon1, x->icon2, x->settingsicon, x->filleditor})
        listen(x, b);
}

// A tab name, quoted when it holds a blank.
std::string quoted(const char* s)
{
    const std::string text = s;
    // The names go into an attribute text that is split at blanks, so an unquoted "My Tab" would
    // become two tabs. "Fixed" passes unchanged.
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

void make_dynamic_objects(t_colorpopup* x)
{
    // The tabs sit under the legend when there is one and near the top otherwise. They are 22
    // high, so with a legend they end at 66, and the gradient row begins at 72.
    const double T = x->legend ? 44 : 5;
    const std::string attrs = "@tabs " + quoted(str_tr("Fixed")) + " " + quoted(x->dynamictabname->name) +
                              " @fontsize 11.6 @fontname " + quoted(systemfontname()) +
                              " @fontface bold @valign 1 @segmented 1 @colorselectedtext 1";
    x->tab = make_box(x, "tab", 0, T, 204, 22, attrs);
    if (x->tab) {
        jcolor_linkcolor(x->tab, sym("toolbar_enabled_off"), sym("tabcolor"));
        jcolor_linkcolor(x->tab, sym("inspector_tab"), sym("htabcolor"));
    }
    listen(x, x->tab);
    std::string picklabel = "pick a color";
    picklabel += " ";
    picklabel += down_arrow();
    x->dynlabel = make_comment(x, picklabel, 5, T + 30, 194, 26, 12, "@hidden 1");
    x->click_dyn = make_clickscreen(x, 5, T + 30, 194, 26);
    x->dynpreview = make_box(x, "panel", 5, T + 52, 194, 100, "@hidden 1 @rounded 0");
}

void make_patcher(t_colorpopup* x, const t_rect& r)
{
    // The light grey is the starting value for the lookup, so bg is never uninitialised when it
    // reaches the patcher.
    t_jrgba bg{0.9, 0.9, 0.9, 1};
    t_jrgba off{};
    jcolor_getcolor(sym("formatpalette_background"), &bg, &off);
    x->patcher = popover_patcher_new(r, bg);
}

void make_view(t_colorpopup* x)
{
    t_dictionary* options = dictionary_new();
    long ac = 0;
    atom* av = nullptr;
    // The parser allocates the atom array, which is freed once its attributes are in the
    // dictionary. The dictionary is freed in turn after the view has been made from it.
    atom_setparse(&ac, &av,
                  "@autodismiss 0 @followownerview 1 @followedges 6 @borderthickness 0. @bordercolor 0.85 0.85 "
                  "0.85 0.0 @animationtime 0 @animationgrowpos 1 @bordercornersize 0. @candragbackground 0 ");
    attr_args_dictionary(options, static_cast<short>(ac), av);
    if (av)
        sysmem_freeptr(av);
    x->view = popover_view_new(x->patcher, x->ownerview, options);
    object_free(options);
    // Lets the view reach the popup. colorpopup_free sets this back to null, so the link must not
    // outlive the popup.
    if (x->view)
        object_attr_setobj(x->view, sym("owner"), x);
}

void colorpopup_show(t_colorpopup* x, void*, object* ownerview, double ox, double oy, double ow, double oh)
{
    // Freeing the other popup forgets it; a popup shown already stays the open one.
    if (s_instance && s_instance != x)
        object_free(s_instance);
    // An existing patcher means this popup was shown before, so a second "show" neither rebuilds
    // nor moves it; colorpopup_updateviewrect does the moving.
    if (x->patcher)
        return;
    x->ownerview = ownerview;
    const double height = static_cast<double>(colorpopup_height(x->flags));
    t_rect area{0, 0, 0, 0};
    jmonitor_getdisplayrect_forpoint(1, t_pt{ox, oy}, &area);
    const t_rect r = colorpopup_placement(t_rect{ox, oy, ow, oh}, x->offset, height, area);
    make_patcher(x, r);
    if (!x->patcher)
        return;
    make_view(x);
    make_palette_objects(x);
    make_legend_objects(x);
    if (x->gradient)
        make_gradient_objects(x);
    if (x->dynamicflag)
        make_dynamic_objects(x);

    // The palette and the components' values are set before the view is made visible, so the popup
    // does not appear half filled.
    colorpopup_setpalette(&x->ob);
    popup_refresh(x);
    if (x->view) {
        object_attach_byptr_register(x, x->view, sym("nobox"));
        object_attr_setlong(x->view, sym("visible"), 1);
    }
    if (x->dynamicflag && x->owner) {
        symbol* dyn = object_attr_getsym(x->owner, sym("dynamiccolor"));
        // An owner with a named dynamic colour gets the tab that "dynamiccolor_on" selects, and no
        // "picker" message is sent. This early return has to set s_instance itself. With an empty
        // name the fixed tab is applied and the normal path goes on.
        if (dyn && dyn->name[0]) {
            popup_applytab(x, object_attr_getchar(x->owner, sym("dynamiccolor_on")) != 0);
            s_instance = x;
            return;
        }
        popup_applytab(x, false);
    }
    t_jrgba c{};
    if (popup_currentcolor(x, &c) && x->owner)
        object_method(x->owner, sym("picker"), reinterpret_cast<void*>(0), &c);
    // Set last, so popup_alive is false for this popup while it is being built.
    s_instance = x;
}

// The owner moved: the popup's view goes to the new place.
void colorpopup_updateviewrect(t_colorpopup* x, double ox, double oy, double ow, double oh)
{
    // There is no view before "show". The place is worked out by the same function as in
    // colorpopup_show, so the popup may change sides when its owner moves.
    if (!x->view)
        return;
    t_rect area{0, 0, 0, 0};
    jmonitor_getdisplayrect_forpoint(1, t_pt{ox, oy}, &area);
    const t_rect r = colorpopup_placement(t_rect{ox, oy, ow, oh}, x->offset,
                                          static_cast<double>(colorpopup_height(x->flags)), area);
    atom av[4];
    atom_setfloat(av, r.x);
    atom_setfloat(av + 1, r.y);
    atom_setfloat(av + 2, r.width);
    atom_setfloat(av + 3, r.height);
    object_attr_setvalueof(x->view, sym("rect"), 4, av);
}

// The popup is gone when this returns, so the caller must not use it afterwards.
void colorpopup_clickinscreen(t_colorpopup* x)
{
    object_free(x);
}

void colorpopup_update_dynamic(t_colorpopup* x)
{
    // While the popup itself is sending, the update is skipped, so its own change does not come
    // back and switch the tab.
    if (!x->sending)
        popup_applytab(x, x->dynamic != 0);
}

void colorpopup_show_gimme(t_colorpopup* x, symbol*, t_atom_long ac, atom* av)
{
    // The first atom is ignored; the owner's view is atom 1 and its rectangle is atoms 2 to 5. A
    // shorter list is dropped whole.
    if (ac < 6)
        return;
    colorpopup_show(x, nullptr, static_cast<object*>(atom_getobj(av + 1)), atom_getfloat(av + 2),
                    atom_getfloat(av + 3), atom_getfloat(av + 4), atom_getfloat(av + 5));
}

void colorpopup_updateviewrect_gimme(t_colorpopup* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac >= 4)
        colorpopup_updateviewrect(x, atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                  atom_getfloat(av + 3));
}

}  // namespace
}  // namespace kiv::controls::colour

// For code that kept a popup's pointer and serial across calls which may have freed it. x is only
// compared, never dereferenced, so a stale pointer may be passed. The serial catches a newer popup
// at the same address.
bool kiv::controls::colour::popup_alive(const t_colorpopup* x, unsigned long serial)
{
    return x && s_instance == x && s_instance->serial == serial;
}

using namespace kiv::controls::colour;

extern "C" {

void colorpopup_initclass(void)
{
    // A second call does nothing, so the component classes and the palettes are set up here once.
    if (s_class)
        return;
    clickscreen_initclass();
    colorpopup_components_initclass();
    kivclass* c = class_new("colorpopup", as_method(&colorpopup_new), as_method(&colorpopup_free),
                            sizeof(t_colorpopup), nullptr, atomtype_gimme, 0);
    class_addmethod(c, as_method(&popup_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&popup_clickscreen_mousedown_method), "clickscreen_mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&popup_clickscreen_mouseup_method), "clickscreen_mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorpopup_show_gimme), "show", atomtype_gimme, 0);
    class_addmethod(c, as_method(&colorpopup_updateviewrect_gimme), "updateviewrect", atomtype_gimme, 0);
    class_addmethod(c, as_method(&colorpopup_clickinscreen), "clickinscreen", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorpopup_update_dynamic), "update_dynamic", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    s_class = c;
    colorpopup_initpalettes();
}

object* colorpopup_current(void)
{
    return s_instance ? &s_instance->ob : nullptr;
}

// 247 for the palette part plus the optional rows: with all three it is 247 + 39 + 26 + 26 = 338.
long colorpopup_height(long flags)
{
    return 247 + 39 * ((flags & COLORPOPUP_LEGEND) != 0) + 26 * ((flags & COLORPOPUP_GRADIENT) != 0) +
           26 * ((flags & COLORPOPUP_DYNAMIC) != 0);
}

// Centres the popup under the owner, then keeps it inside the area. An area without width or
// height skips this, so an unknown display leaves the popup where it was centred.
t_rect colorpopup_placement(t_rect owner, double offset, double height, t_rect area)
{
    t_rect r{owner.x + owner.width / 2 - static_cast<double>(COLORPOPUP_WIDTH) / 2, owner.y + owner.height + offset,
             static_cast<double>(COLORPOPUP_WIDTH), height};
    if (area.width > 0 && area.height > 0) {
        if (r.x < area.x)
            r.x = area.x;
        // Tested after the left edge, so the right edge wins when the popup is wider than the
        // area.
        if (r.x + r.width > area.x + area.width)
            r.x -= r.x + r.width - (area.x + area.width);
        // No room below moves the popup above the owner, without the offset. For an owner at y 500
        // with height 20, offset 4 and popup height 312, the top would be 524 and the bottom 836;
        // in an area ending at 800 the top becomes 500 - 312 = 188.
        if (r.y + r.height > area.y + area.height)
            r.y = owner.y - height;
    }
    return r;
}

}  // extern "C"
