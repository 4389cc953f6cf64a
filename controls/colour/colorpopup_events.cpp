// What the colour popup does with the notifications of its components, its owner and its view:
// taking and showing colours, the fixed and dynamic tabs, the gradient toolbar and which
// components are shown.
#include <cstdio>
#include <string>

#include "colour/colorpopup_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jstylefill.h"
#include "kiv/methodforms.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::colour {
namespace {

symbol* sym(const char* s)
{
    return gensym(s);
}

// A null box is skipped, so callers can pass any component field without testing it first.
void set_hidden(object* box, bool hidden)
{
    if (box)
        jbox_set_hidden(box, hidden ? 1 : 0);
}

// Both arguments go to the owner as raw pointers through an untyped call, so each message must
// pass exactly what the owner's method of that name takes. Once popup_notify has cleared the owner
// field, this sends nothing.
void send_owner(t_colorpopup* x, const char* msg, void* a = nullptr, void* b = nullptr)
{
    if (x->owner)
        object_method(x->owner, sym(msg), a, b);
}

void set_owner_rgba(t_colorpopup* x, const char* attr, const t_jrgba& c)
{
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    if (x->owner)
        object_attr_setdouble_array(x->owner, sym(attr), 4, v);
}

// Packs eleven atoms: the colour in 0 to 3, the same colour again in 4 to 7, the transform's
// symbol in 8, then a long 0 and a float 0. resulting_colour reads the second group from data of
// the same layout, so the two must change together.
void send_colorinfo(object* box, const t_jrgba& c, symbol* transform)
{
    if (!box)
        return;
    atom av[11];
    jrgba_to_atoms(&c, av);
    jrgba_to_atoms(&c, av + 4);
    atom_setsym(av + 8, transform);
    atom_setlong(av + 9, 0);
    atom_setfloat(av + 10, 0.0);
    object_method_typed(box, sym("colorinfo"), 11, av, nullptr);
}

// Falls back to "mix with black" when there is no strip or it gives no transform, so callers can
// use the result's name without a null test.
symbol* strip_transform(t_colorpopup* x)
{
    symbol* t = x->strip ? object_attr_getsym(x->strip, sym("transform")) : nullptr;
    return t ? t : sym("mix with black");
}

// Shows alpha on the slider and in the text beside it as a whole percentage. The cast drops the
// fraction: alpha 0.755 gives 75.5, shown as 75%.
void set_opacity(t_colorpopup* x, double alpha)
{
    const auto percent = static_cast<t_atom_long>(alpha * 100);
    if (x->slider) {
        atom a;
        atom_setlong(&a, percent);
        object_method_typed(x->slider, sym("set"), 1, &a, nullptr);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%ld%%", static_cast<long>(percent));
    popup_settext(x->valuetext, text);
}

// Black to the colour, white to a named interface colour: "clear", then "remap_off" pairs.
void recolour_icon(object* icon, const t_jrgba& black_to, const t_jrgba& white_to)
{
    if (!icon)
        return;
    object_method_typed(icon, sym("clear"), 0, nullptr, nullptr);
    const t_jrgba pairs[2][2] = {{{0, 0, 0, 1}, black_to}, {{1, 1, 1, 1}, white_to}};
    for (const auto& pair : pairs) {
        atom av[8];
        jrgba_to_atoms(&pair[0], av);
        jrgba_to_atoms(&pair[1], av + 4);
        object_method_typed(icon, sym("remap_off"), 8, av, nullptr);
    }
}

t_jrgba named(const char* id)
{
    // The opaque mid grey is only a starting value; it is what the caller gets if the lookup
    // writes nothing.
    t_jrgba c{0.5, 0.5, 0.5, 1};
    t_jrgba off{};
    jcolor_getcolor(sym(id), &c, &off);
    return c;
}

// Element 2 counts only in a popup that offers gradients and while the fill is a gradient. The
// element field can still be 2 under a plain fill, so test with this function rather than with the
// field alone.
bool settings_selected(const t_colorpopup* x)
{
    return x->gradient && x->filltype == 1 && x->element == 2;
}

void refresh_palette_visibility(t_colorpopup* x)
{
    // The gradient settings and the dynamic display take the place of the colour controls, so
    // either one hides the whole group.
    const bool hide = x->dynamic || settings_selected(x);
    for (object* b : {x->field, x->preview, x->varlabel, x->click_var, x->strip, x->hexlabel, x->click_hex,
                      x->opacitylabel, x->slider, x->valuetext, x->grid, x->palettename, x->prevlabel, x->nextlabel,
                      x->click_palette, x->click_prev, x->click_next})
        set_hidden(b, hide);
}

void refresh_toolbar(t_colorpopup* x)
{
    if (!x->gradient)
        return;
    popup_settext(x->modelabel, std::string(str_tr(x->filltype ? "Gradient" : "Color Fill")) + down_arrow());
    const bool hide_icons = x->dynamic || x->filltype == 0;
    for (object* b : {x->icon1, x->icon2, x->settingsicon})
        set_hidden(b, hide_icons);
    set_hidden(x->modelabel, x->dynamic);
    set_hidden(x->click_mode, x->dynamic);
    // Hidden icons are not recoloured. They get their colours on the next refresh that shows them.
    if (hide_icons)
        return;
    const t_jrgba active = named("toolbar_active_unique");
    const t_jrgba off = named("toolbar_enabled_off");
    recolour_icon(x->icon1, x->color1, x->element == 0 ? active : off);
    recolour_icon(x->icon2, x->color2, x->element == 1 ? active : off);
    // The roles are swapped for this icon: its black parts show whether it is selected and its
    // white parts take the background, while on the two colour icons black shows the colour and
    // white the selection.
    recolour_icon(x->settingsicon, x->element == 2 ? active : off, named("formatpalette_background"));
}

void refresh_settings(t_colorpopup* x)
{
    if (!x->gradient)
        return;
    const bool shown = !x->dynamic && settings_selected(x);
    set_hidden(x->filleditor, !shown);
    set_hidden(x->angletext, !shown);
    set_hidden(x->blendtext, !shown);
    // The owner is asked for its fill only when the editor exists and is about to be seen.
    if (!shown || !x->filleditor)
        return;
    t_fillspec fill{};
    // The owner writes its present fill into the local record, which is then handed to the editor
    // in dictionary form.
    send_owner(x, "get", &fill);
    t_dictionary* d = dictionary_new();
    fillspec_setdictionary(&fill, d);
    object_attr_setobj(x->filleditor, sym("bgcolor"), d);
    object_free(d);
    // Comes after the editor has its new fill, because the angle and blend texts are read back
    // from the editor's attributes.
    popup_settextsettings(x);
}

void refresh_dynamic_objects(t_colorpopup* x)
{
    set_hidden(x->dynlabel, !x->dynamic);
    set_hidden(x->click_dyn, !x->dynamic);
    set_hidden(x->dynpreview, !x->dynamic);
    set_hidden(x->toggle, x->dynamic);
}

// With the gradient settings selected there is no single current colour, so nothing is sent.
void send_current(t_colorpopup* x)
{
    t_jrgba c{};
    if (popup_currentcolor(x, &c))
        popup_showeditedcolor(x, &c);
}

// A new fill type: the owner's "filltype" and everything that shows it.
void change_filltype(t_colorpopup* x, char filltype)
{
    // Set before the refreshes below, which all read this field to decide what to show.
    x->filltype = filltype;
    if (x->owner)
        object_attr_setchar(x->owner, sym("filltype"), filltype);
    refresh_toolbar(x);
    refresh_palette_visibility(x);
    refresh_settings(x);
    refresh_dynamic_objects(x);
    send_owner(x, "updatecolor", &x->color);
}

// Makes one of the gradient's two colours (0 or 1) or its settings (2) the thing being edited. The
// field is set first because the refreshes depend on it; then the components get the element's
// colour and the owner is told through "picker".
void select_element(t_colorpopup* x, char element)
{
    x->element = element;
    refresh_toolbar(x);
    refresh_palette_visibility(x);
    refresh_settings(x);
    set_hidden(x->toggle, x->dynamic);
    send_current(x);
    t_jrgba c{};
    // The test for element 2 is needed besides popup_currentcolor, which still succeeds for that
    // element when the fill type is 0.
    if (element != 2 && popup_currentcolor(x, &c))
        send_owner(x, "picker", nullptr, &c);
}

void fill_changed(t_colorpopup* x)
{
    if (!x->filleditor)
        return;
    // While this is set, owner_colorchanged returns at once, so a "colorchanged" that the owner
    // sends back during the calls below does not reload and redraw the popup in the middle of an
    // edit.
    x->settings = 1;
    auto* d = static_cast<t_dictionary*>(object_attr_getobj(x->filleditor, sym("bgcolor")));
    t_fillspec fill{};
    if (d)
        fillspec_fromdictionary(d, &fill);
    long store = 1;
    // The flag travels as a pointer-sized value because send_owner passes only pointers; it is not
    // an address.
    send_owner(x, "set", &fill, reinterpret_cast<void*>(store));
    t_jrgba c{};
    if (popup_currentcolor(x, &c))
        send_owner(x, "updatecolor", &c);
    popup_settextsettings(x);
    x->settings = 0;
}

// A new "pickercolor" is taken as if chosen in the popup: stored, sent back to the owner and
// shown. A change of "color" only updates the opacity display, so the popup's own writes to that
// attribute do not start another round of sending.
void owner_attr_modified(t_colorpopup* x, symbol* name)
{
    if (name == sym("pickercolor")) {
        t_jrgba c = x->owner ? [&] {
            // Opaque black stands if the attribute read leaves the array alone.
            double v[4] = {0, 0, 0, 1};
            object_attr_getdouble_array(x->owner, sym("pickercolor"), 4, v);
            return t_jrgba{v[0], v[1], v[2], v[3]};
        }()
                             : t_jrgba{0, 0, 0, 1};
        popup_takecolor(x, &c);
        popup_showeditedcolor(x, &c);
    } else if (name == sym("color")) {
        // The gradient settings have no current colour, so the opacity then comes from the second
        // colour.
        t_jrgba c = x->color2;
        if (x->element != 2)
            popup_currentcolor(x, &c);
        set_opacity(x, c.alpha);
    }
}

// Reloads fill type and colours after the owner changed them. It ignores changes the popup is
// causing itself, which the sending and settings flags mark.
void owner_colorchanged(t_colorpopup* x)
{
    if (x->sending || x->settings || !x->owner)
        return;
    double v[4];
    const auto read = [&](const char* attr, t_jrgba& c) {
        // Reset for each attribute, so that a read which writes nothing gives opaque black and not
        // the colour read before it.
        v[0] = v[1] = v[2] = 0;
        v[3] = 1;
        object_attr_getdouble_array(x->owner, sym(attr), 4, v);
        c = t_jrgba{v[0], v[1], v[2], v[3]};
    };
    // The fill type and the colours are loaded before the refreshes, which take both from the
    // record.
    x->filltype = object_attr_getchar(x->owner, sym("filltype"));
    read("color", x->color);
    if (x->gradient) {
        read("color1", x->color1);
        read("color2", x->color2);
    }
    refresh_toolbar(x);
    refresh_settings(x);
    refresh_dynamic_objects(x);
    send_current(x);
}

// Atoms 5 to 8 of an eleven-atom colorinfo.
bool resulting_colour(void* data, t_jrgba* c)
{
    auto* info = static_cast<t_atomarray*>(data);
    long ac = 0;
    atom* av = nullptr;
    // Eight atoms are the least that hold the second colour, in atoms 4 to 7. Shorter data is
    // refused and the caller's colour is not written.
    if (!info || atomarray_getatoms(info, &ac, &av) != 0 || ac < 8)
        return false;
    return atoms_to_jrgba(4, av + 4, c) == 0;
}

}  // namespace

t_dictionary* popup_atomdictionary(const atom* a)
{
    if (!a || atom_gettype(a) != atomtype_object)
        return nullptr;
    void* o = atom_getobj(a);
    return o && object_classname_compare(o, gensym("dictionary")) ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

void popup_settext(object* box, const std::string& text)
{
    if (!box)
        return;
    atom a;
    atom_setsym(&a, gensym(text.c_str()));
    object_method_typed(box, gensym("set"), 1, &a, nullptr);
}

void popup_settextsettings(t_colorpopup* x)
{
    if (!x->filleditor)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Angle: %.1f\xC2\xB0", object_attr_getfloat(x->filleditor, sym("angle")));
    popup_settext(x->angletext, text);
    // The translated string is itself the format, so a translation must keep one floating-point
    // conversion and the doubled percent sign. A proportion of 0.25 gives "Blend Point: 25.0%".
    std::snprintf(text, sizeof text, str_tr("Blend Point: %.1f%%"),
                  object_attr_getfloat(x->filleditor, sym("proportion")) * 100);
    popup_settext(x->blendtext, text);
}

// The fill type is tested first, so under a plain fill the element does not matter. When the
// result is false, the caller's colour is left untouched.
bool popup_currentcolor(const t_colorpopup* x, t_jrgba* color)
{
    if (x->filltype == 0) {
        *color = x->color;
        return true;
    }
    if (x->element == 2)
        return false;
    *color = x->element == 0 ? x->color1 : x->color2;
    return true;
}

// Display only: it neither stores the colour nor tells the owner, which is popup_takecolor's work.
// The sending flag stops a component that answers with its own notification from starting a second
// round, and nothing is shown while the gradient settings are selected.
void popup_showeditedcolor(t_colorpopup* x, const t_jrgba* c)
{
    if (x->sending || settings_selected(x))
        return;
    x->sending = 1;
    symbol* transform = strip_transform(x);
    for (object* b : {x->field, x->preview, x->strip})
        send_colorinfo(b, *c, transform);
    set_opacity(x, c->alpha);
    if (x->grid) {
        // The grid gets the alpha as a percentage first, 50 for alpha 0.5, and then the full
        // colour.
        object_method_float(x->grid, sym("float"), c->alpha * 100, nullptr);
        send_colorinfo(x->grid, *c, transform);
    }
    x->sending = 0;
}

void popup_takecolor(t_colorpopup* x, const t_jrgba* c)
{
    popup_settext(x->varlabel, std::string(strip_transform(x)->name) + " " + down_arrow());
    if (x->filltype == 0) {
        // Keeps owner_colorchanged from reloading the popup when the owner answers these two sends
        // with "colorchanged".
        x->sending = 1;
        set_owner_rgba(x, "color", *c);
        send_owner(x, "updatecolor", const_cast<t_jrgba*>(c));
        x->sending = 0;
        x->color = *c;
    } else if (x->element == 0 || x->element == 1) {
        (x->element == 0 ? x->color1 : x->color2) = *c;
        // The icon is drawn as active because the colour being changed belongs to the selected
        // element.
        recolour_icon(x->element == 0 ? x->icon1 : x->icon2, *c, named("toolbar_active_unique"));
        set_owner_rgba(x, x->element == 0 ? "color1" : "color2", *c);
        send_owner(x, "updatecolor", const_cast<t_jrgba*>(c));
    }
    // Done last, so the slider ends on the new alpha even if a notification during the sends above
    // made owner_attr_modified show the stored one.
    set_opacity(x, c->alpha);
}

void popup_changefilltype(t_colorpopup* x, char filltype)
{
    change_filltype(x, filltype);
}

void popup_refresh(t_colorpopup* x)
{
    refresh_toolbar(x);
    refresh_settings(x);
    refresh_palette_visibility(x);
    refresh_dynamic_objects(x);
    send_current(x);
}

void popup_applytab(t_colorpopup* x, bool dynamic)
{
    // Read before the field is overwritten; the fill type is restored only on a real move from
    // dynamic to fixed.
    const bool was_dynamic = x->dynamic != 0;
    x->dynamic = dynamic ? 1 : 0;
    popup_refresh(x);
    if (dynamic && x->owner) {
        symbol* id = object_attr_getsym(x->owner, sym("dynamiccolor"));
        // An empty name means the owner has no dynamic colour, and the display is left as it is.
        if (id && id->name[0])
            popup_dynamicdisplay(x, id, nullptr);
    }
    if (was_dynamic && !dynamic) {
        // A gradient marked in gradient_before_dynamic comes back as fill type 1. Otherwise the
        // owner's own fill type is used, or the popup's if there is no owner. The mark is then
        // cleared, so it counts once.
        const char filltype = x->gradient_before_dynamic
                                  ? 1
                                  : (x->owner ? object_attr_getchar(x->owner, sym("filltype")) : x->filltype);
        x->gradient_before_dynamic = 0;
        change_filltype(x, filltype);
    }
    if (x->tab) {
        // Setting the tab can bring back an "activetab" notification. The flag makes popup_notify
        // ignore it, where it would otherwise call this function again.
        x->settingtab = 1;
        object_method_long(x->tab, sym("int"), x->dynamic, nullptr);
        x->settingtab = 0;
    }
}

void popup_dynamicdisplay(t_colorpopup* x, symbol* id, symbol* label)
{
    // Either name is enough: the missing one is looked up from the other. If that fails or the id
    // is not a known colour, the function returns before changing anything.
    if (!id && label)
        id = dynamiccolor_humanname_to_colorname(label);
    if (id && !label)
        label = dynamiccolor_colorname_to_humanname(id);
    if (!id || !label || !jcolor_lookup(id))
        return;
    popup_settext(x->dynlabel, std::string(label->name) + " " + down_arrow());
    t_jrgba on{0, 0, 0, 1};
    t_jrgba off{};
    jcolor_getcolor(id, &on, &off);
    if (x->dynpreview) {
        const double v[4] = {on.red, on.green, on.blue, on.alpha};
        object_attr_setdouble_array(x->dynpreview, sym("bgcolor"), 4, v);
    }
    // The owner gets the resolved colour first and the id after it; the flag keeps its
    // "colorchanged" from reloading the popup in between.
    x->sending = 1;
    set_owner_rgba(x, "color", on);
    send_owner(x, "updatecolor_dynamic", id);
    x->sending = 0;
}

t_kiv_err popup_notify(t_colorpopup* x, symbol*, symbol* msg, void* sender, void* data)
{
    // The branches that compare the sender also test it for null, because component fields can be
    // null too and a null sender would match a missing component.
    auto* from = static_cast<object*>(sender);
    if (msg == sym("free") && from && from == x->owner) {
        // An owner freed without ending its popup: nothing more goes to it.
        x->owner = nullptr;
    } else if (msg == sym("attr_modified")) {
        symbol* name = data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
        if (from && from == x->view && name == sym("visible") && !object_attr_getlong(x->view, sym("visible"))) {
            // The patcher goes with its view.
            x->patcher = nullptr;
            x->view = nullptr;
            // The popup no longer exists after this call. Control goes straight to the return, and
            // nothing added on this path may read x.
            object_free(x);
        } else if (from && from == x->owner) {
            owner_attr_modified(x, name);
        } else if (from && from == x->tab && name == sym("activetab") && !x->settingtab) {
            // Symbols are unique for each name, so comparing pointers tells whether the dynamic
            // tab is the active one.
            popup_applytab(x, object_attr_getsym(x->tab, sym("activetabname")) == x->dynamictabname);
        }
    } else if (msg == sym("mouseup")) {
        if (from && from == x->toggle) {
            t_jrgba c{};
            if (popup_currentcolor(x, &c))
                send_owner(x, "picker", reinterpret_cast<void*>(1), &c);
        } else if (from && (from == x->icon1 || from == x->icon2)) {
            select_element(x, from == x->icon1 ? 0 : 1);
        } else if (from && from == x->settingsicon) {
            select_element(x, 2);
        }
    } else if (msg == sym("fill_dictionary_changed") && from && from == x->filleditor) {
        fill_changed(x);
    } else if (msg == sym("drag_start") || msg == sym("slider_mousedown")) {
        // A drag or slider press opens a transaction at the owner, and the matching end message
        // closes it, so the changes between them are bracketed.
        send_owner(x, "colornotify", sym("colorwell_begintransaction"));
    } else if (msg == sym("drag_end") || msg == sym("slider_mouseup")) {
        send_owner(x, "colornotify", sym("colorwell_endtransaction"));
    } else if (msg == sym("modified") && from && from == x->slider) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_method(x->slider, sym("getvalueof"), &ac, &av);
        if (ac > 0 && av) {
            char text[32];
            std::snprintf(text, sizeof text, "%ld%%", static_cast<long>(atom_getlong(av)));
            popup_settext(x->valuetext, text);
        }
        // The atoms from "getvalueof" are released here, even when the count was zero and no text
        // was set.
        if (av)
            sysmem_freeptr(av);
    } else if ((msg == sym("colorchosen") || msg == sym("coloredited")) && from && from == x->grid) {
        t_jrgba c{};
        // A grid colour is taken and then shown. While the popup is sending, the grid's
        // notification is only an echo of what it was just given and is dropped.
        if (!x->sending && resulting_colour(data, &c)) {
            popup_takecolor(x, &c);
            popup_showeditedcolor(x, &c);
        }
    } else if (msg == sym("coloredited") && from && from == x->strip) {
        t_jrgba c{};
        // A colour from the strip is only shown: the record and the owner keep their colour.
        if (resulting_colour(data, &c))
            popup_showeditedcolor(x, &c);
    } else if (msg == sym("colorstored") && from && from == x->grid) {
        // Here the data pointer carries the cell's index as a number and must not be dereferenced.
        colorpopup_storecolorinuserpalette(&x->ob, static_cast<long>(reinterpret_cast<t_atom_long>(data)));
    } else if (msg == sym("colorchanged") && from && from == x->owner) {
        owner_colorchanged(x);
    }
    return 0;
}

}  // namespace kiv::controls::colour
