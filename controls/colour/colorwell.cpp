// The "colorwell" box: keeps one colour or fill, opens the colour popup under itself, serves the
// colour panel through a proxy, and tells its clients every change by notification.
#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "colour/colorwell_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jdialog.h"
#include "kiv/jstacking.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;

// Stays null until colorwell_initclass has registered the class. colorwell_new refuses to build a
// box before that, and a second colorwell_initclass returns at once.
kivclass* s_class = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

// The object header inside the embedded box, the form in which the well is handed to the object
// system. changecallback casts this pointer straight back to t_colorwell, so the header must stay
// at the very start of the record.
object* self(t_colorwell* x)
{
    return &x->b.b_ob;
}

void changecallback(object* client, long kind, const t_jrgba* color);

// Creates the proxy on first need and reuses it afterwards. The object given here as client is the
// one that changecallback later receives.
void make_proxy(t_colorwell* x)
{
    if (!x->proxy)
        x->proxy = colorproxy_new(&changecallback, self(x));
}

// Freeing the proxy releases it from the panel.
void free_proxy(t_colorwell* x)
{
    if (!x->proxy)
        return;
    object_free(x->proxy);
    x->proxy = nullptr;
}

// Does nothing while no view has a component. With repaintNow false the component only records the
// state, which colorwell_notify uses when an object is being freed.
void set_showing(t_colorwell* x, bool showing, bool repaintNow = true)
{
    if (x->component)
        x->component->setPopupShowing(showing, repaintNow);
}

// The box's rectangle in the first view of its patcher, its corner in screen coordinates.
bool screen_rect(t_colorwell* x, object** viewout, t_rect* r)
{
    // The view is handed out before the checks below, so a caller gets it even when the rectangle
    // can't be read; it may be null.
    object* view = jpatcher_get_firstview(jbox_get_patcher(self(x)));
    if (viewout)
        *viewout = view;
    if (!view || jbox_get_rect_for_view(self(x), view, r) != 0)
        return false;
    // Kept in view coordinates, before the corner is converted to screen coordinates, because
    // popup_moved compares it with a fresh view rectangle.
    x->popuprect = *r;
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, r->x, r->y, &sx, &sy);
    r->x = static_cast<double>(sx);
    r->y = static_cast<double>(sy);
    return true;
}

// Works as a toggle: with a popup open it frees it and stops, otherwise it creates one, tells it
// where to show and remembers it.
void colorwell_showpopup(t_colorwell* x)
{
    if (x->popup) {
        // Its "free" tells the box, which keeps the time it closed.
        object_free(x->popup);
        x->popup = nullptr;
        return;
    }
    // The optional bits are added from the box's attributes each time a popup is made, so changing
    // an attribute has no effect on a popup already open.
    long flags = 3;
    if (x->isfillattr)
        flags |= COLORPOPUP_GRADIENT;
    if (x->dynamiccolor_enable)
        flags |= COLORPOPUP_DYNAMIC;
    if (x->dynamiccolor_fillgradient)
        flags |= COLORPOPUP_GRADIENT_BEFORE_DYNAMIC;
    atom args[3];
    atom_setobj(args, self(x));
    atom_setlong(args + 1, x->popupoffset);
    atom_setlong(args + 2, flags);
    auto* popup = static_cast<object*>(object_new_typed(sym("nobox"), sym("colorpopup"), 3, args));
    if (!popup)
        return;
    // Both start out empty: without a first view the popup still gets its "show" message, with a
    // null view and a zero rectangle.
    object* view = nullptr;
    t_rect r{0, 0, 0, 0};
    screen_rect(x, &view, &r);
    atom show[6];
    atom_setobj(show, view);
    atom_setobj(show + 1, x->captionview);
    atom_setfloat(show + 2, r.x);
    atom_setfloat(show + 3, r.y);
    atom_setfloat(show + 4, r.width);
    atom_setfloat(show + 5, r.height);
    object_method_typed(popup, sym("show"), 6, show, nullptr);
    object_notify(self(x), sym("popupshowing"), nullptr);
    set_showing(x, true);
    // Stored last, so while the popup is being shown x->popup is still null and colorwell_notify
    // skips its "attr_modified" branch.
    x->popup = popup;
}

// Connects the box to the colour panel, starting from the given colour or, when that is null, from
// the stored one. In test mode the panel is left alone, but the well is still marked as showing.
void colorwell_picker(t_colorwell* x, t_atom_long show, const t_jrgba* color)
{
    make_proxy(x);
    t_jrgba c = color ? *color : x->fill.color;
    if (!jdialog_gettestmode() && x->proxy)
        colorpanel_enable(x->proxy, &c, show);
    set_showing(x, true);
}

// Takes a plain colour as the box's new one. The record is changed first, then the component, the
// clients and the panel are told, so whoever reads the box during the notification finds the new
// colour.
void colorwell_updatecolor(t_colorwell* x, const t_jrgba* color)
{
    if (!color)
        return;
    x->fill.color = *color;
    // A directly chosen colour ends the link to a named dynamic colour; the name itself is kept.
    x->dynamiccolor_on = 0;
    if (x->component)
        x->component->setFill(x->fill);
    object_notify(self(x), sym("colorchange"), &x->fill);
    make_proxy(x);
    if (!jdialog_gettestmode() && x->proxy)
        colorpanel_enable(x->proxy, &x->fill.color, 0);
    set_showing(x, true);
}

// Records the name and tells the clients, but leaves fill.color as it is; colorwell_dynamiccolor
// is the method that brings colour, name and state together.
void colorwell_updatecolor_dynamic(t_colorwell* x, symbol* name)
{
    // Symbols are unique per text, so comparing pointers is enough. The same name is ignored only
    // while it is active: if dynamiccolor_on is 0, choosing it again goes through and switches it
    // on.
    if (!name || (name == x->dynamiccolor && x->dynamiccolor_on))
        return;
    x->dynamiccolor = name;
    x->dynamiccolor_on = 1;
    object_notify(self(x), sym("colorchange_dynamic"), name);
}

// Shows a fill, and stores or announces it only on request. With store 0 just the component's copy
// changes, so colorwell_get still returns the old fill. The dynamic colour is switched off in
// either case.
void colorwell_set(t_colorwell* x, const t_fillspec* fill, t_atom_long store, t_atom_long notify)
{
    if (!fill)
        return;
    x->dynamiccolor_on = 0;
    if (x->component)
        x->component->setFill(*fill);
    if (store)
        x->fill = *fill;
    if (notify)
        object_notify(self(x), sym("colorchanged"), nullptr);
}

void colorwell_get(t_colorwell* x, t_fillspec* fill)
{
    if (fill)
        *fill = x->fill;
}

void colorwell_colornotify(t_colorwell* x, symbol* s)
{
    if (s)
        object_notify(self(x), s, nullptr);
}

// Needs a caption object, which colorwell_new creates only if that class exists, and a text that
// is not empty.
void colorwell_showcaption(t_colorwell* x)
{
    if (!x->caption || !x->captiontext || !x->captiontext->name[0])
        return;
    t_rect box{0, 0, 0, 0}, view{0, 0, 0, 0};
    // Writes four doubles starting at box.x, which relies on x, y, width and height lying next to
    // each other in t_rect.
    object_attr_getdouble_array(self(x), sym("patching_rect"), 4, &box.x);
    // Without a view its rectangle stays zero and the caption is placed by the patching
    // coordinates alone.
    if (x->view)
        patcherview_get_rect(x->view, &view);
    atom av[11];
    t_jrgba bg{0.9, 0.9, 0.9, 1};
    jcolor_getcolor(sym("formatpalette_background"), &bg, nullptr);
    atom_setobj(av, x->captionview);
    // Adds the view's origin to the box's position: a view at x 100 with a box at x 20 gives 120.
    atom_setfloat(av + 1, view.x + box.x);
    atom_setfloat(av + 2, view.y + box.y);
    atom_setfloat(av + 3, box.width);
    // The room from the box's top edge to the bottom of the view: a view 600 high and a box at y
    // 200 leave 400.
    atom_setfloat(av + 4, view.height - box.y);
    atom_setsym(av + 5, x->captiontext);
    atom_setobj(av + 6, nullptr);
    // Points at a local variable, so the colour can be read only during the call below.
    atom_setobj(av + 7, &bg);
    atom_setlong(av + 8, 1);
    atom_setlong(av + 9, 1);
    object_method_typed(x->caption, sym("show"), 10, av, nullptr);
}

void colorwell_hidecaption(t_colorwell* x)
{
    if (x->caption)
        object_method(x->caption, sym("hide"));
}

// Expects six atoms: four colour components, then the name, then the on state. Fewer are ignored
// as a whole, so colour and name never change separately here.
void colorwell_dynamiccolor(t_colorwell* x, t_atom_long ac, atom* av)
{
    if (ac < 6 || !av)
        return;
    object_attr_setvalueof(self(x), sym("color"), 4, av);
    x->dynamiccolor = atom_getsym(av + 4);
    x->dynamiccolor_on = atom_getlong(av + 5) != 0;
    // Sent after colour, name and state are all in place, so an open popup that reads them back
    // finds matching values.
    if (x->popup)
        object_method(x->popup, sym("update_dynamic"));
}

// Makes dynamic colours available to the next popup through dynamiccolor_enable. The argument on
// decides only whether one is active now; passing 0 does not withdraw the feature. A null name
// becomes the empty symbol.
void colorwell_enabledynamiccolor(t_colorwell* x, symbol* name, t_atom_long on)
{
    x->dynamiccolor_enable = 1;
    object_attr_setsym(self(x), sym("dynamiccolor"), name ? name : sym(""));
    object_attr_setchar(self(x), sym("dynamiccolor_on"), static_cast<char>(on != 0));
}

// Receives what the panel reports through the proxy. Begin and end become transaction
// notifications and then go on to the colour below, if one came along; stop returns early and
// ignores the colour.
void changecallback(object* client, long kind, const t_jrgba* color)
{
    auto* x = reinterpret_cast<t_colorwell*>(client);
    if (kind == COLORPROXY_BEGIN)
        object_notify(self(x), sym("colorwell_begintransaction"), nullptr);
    else if (kind == COLORPROXY_END)
        object_notify(self(x), sym("colorwell_endtransaction"), nullptr);
    else if (kind == COLORPROXY_STOP) {
        object_notify(self(x), sym("colorwell_stop"), nullptr);
        set_showing(x, false);
        // The box keeps its proxy (freed with the popup or the box); the panel may take it again.
        return;
    }
    // The picked colour goes to the "pickercolor" attribute and not to x->fill, so the stored fill
    // stays as it was until someone sets it.
    if (color) {
        atom av[4];
        jrgba_to_atoms(color, av);
        object_attr_setvalueof(self(x), sym("pickercolor"), 4, av);
    }
}

// Shared end of a popup, reached from its "free" and from "popuphiding". It can run twice for one
// popup: free_proxy accepts a missing proxy, and the later time simply replaces the earlier one.
// The component reads that time to decide whether a click may reopen the popup.
void popup_closed(t_colorwell* x)
{
    x->popup = nullptr;
    x->popupclosetime = colorwell_now();
    free_proxy(x);
}

// Makes an open popup follow the box when its view moves or scrolls. The caller must have checked
// x->popup. The new rectangle is remembered in view coordinates, while the popup is sent the
// corner in screen coordinates.
void popup_moved(t_colorwell* x)
{
    t_rect r{0, 0, 0, 0};
    if (!x->view || jbox_get_rect_for_view(self(x), x->view, &r) != 0 || r.x == x->popuprect.x)
        return;
    x->popuprect = r;
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(x->view, r.x, r.y, &sx, &sy);
    atom av[4];
    atom_setfloat(av, static_cast<double>(sx));
    atom_setfloat(av + 1, static_cast<double>(sy));
    atom_setfloat(av + 2, r.width);
    atom_setfloat(av + 3, r.height);
    object_method_typed(x->popup, sym("updateviewrect"), 4, av, nullptr);
}

t_kiv_err colorwell_notify(t_colorwell* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (msg == sym("free")) {
        // Runs for the "free" of any object the box listens to, not just the popup's, and leaves
        // out the repaint.
        set_showing(x, false, false);
        // Only the popup's own end is finished here. The "free" of another object, such as a view,
        // falls through to jbox_notify below.
        if (sender && sender == x->popup) {
            popup_closed(x);
            return 0;
        }
    } else if (msg == sym("popuphiding")) {
        // Here the box lets go of the popup without freeing it, then redraws.
        popup_closed(x);
        jbox_redraw(&x->b);
    } else if (msg == sym("attr_modified") && x->popup && data) {
        // For this message data is the attribute that changed, so its name tells a moved or
        // scrolled view from a changed colour.
        auto* name = static_cast<symbol*>(object_method(data, sym("getname")));
        if (name == sym("rect") || name == sym("visiblecanvasrect"))
            popup_moved(x);
        // Tested again because popup_moved has just sent the popup a message, in the course of
        // which it may have closed and cleared the field.
        if (x->popup && name == sym("color"))
            object_notify(self(x), sym("colorchanged"), nullptr);
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Attaching to the view is what brings its "attr_modified" messages to colorwell_notify, and with
// them the popup's following of the view. colorwell_invis undoes it.
void colorwell_vis(t_colorwell* x, object* view)
{
    if (!view)
        return;
    object_attach_byptr_register(self(x), view, sym("nobox"));
    x->view = view;
}

void colorwell_invis(t_colorwell* x, object* view)
{
    if (view)
        object_detach_byptr(self(x), view);
    // Cleared only for the view that is remembered. If view A was shown and then view B, hiding A
    // leaves x->view at B.
    if (x->view == view)
        x->view = nullptr;
}

void colorwell_newpatcherview(t_colorwell* x, object* view)
{
    if (!view)
        return;
    auto* component = new ColorWellComponent(x);
    x->component = component;
    component->setFill(x->fill);
    object_method(view, sym("setcontainedcomponent"), x, component);
}

// The view holds its component weakly: the box deletes it when the view lets go.
void colorwell_freepatcherview(t_colorwell* x, object*)
{
    delete x->component;
    // The component's destructor normally clears this field itself, but not after forgetOwner,
    // when it no longer knows the box.
    x->component = nullptr;
}

void* colorwell_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // Without the registered class or a dictionary to read the box from, no object is made.
    if (!s_class || !d)
        return nullptr;
    auto* x = static_cast<t_colorwell*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = self(x);
    x->colorattrname = sym("color");
    x->popupoffset = 4;
    x->preview = sym("");
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->pickercolor = t_jrgba{0, 0, 0, 1};
    x->fill = t_fillspec{};
    x->fill.color = x->fill.color1 = t_jrgba{0, 0, 0, 1};
    x->fill.color2 = t_jrgba{1, 1, 1, 1};
    x->fill.proportion = 0.5;
    x->dragrole = sym("");
    x->captiontext = sym("");
    x->stylemapname = sym("");
    x->enable = 1;
    x->dynamiccolor = sym("");
    // The caption class is optional. If it is not registered, x->caption is not set here and the
    // caption methods do nothing.
    if (class_findbyname(sym("nobox"), sym("caption")))
        x->caption = static_cast<object*>(object_new(sym("nobox"), sym("caption")));
    // Comes after the defaults above, so values saved in the dictionary replace them; the other
    // way round, every loaded box would fall back to the defaults.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// Takes the box apart from the outside in: the component forgets it, the proxy leaves the panel,
// the view and popup are released, and only then is the box part freed.
void colorwell_free(t_colorwell* x)
{
    // Kept until the box has left its views: each view's freepatcherview deletes it.
    if (x->component)
        x->component->forgetOwner();
    free_proxy(x);
    if (x->view)
        object_detach_byptr(self(x), x->view);
    x->view = nullptr;
    if (x->popup) {
        object* popup = x->popup;
        // Cleared before the popup is freed, so that its "free" message no longer matches x->popup
        // and popup_closed does not run on a box that is going away.
        x->popup = nullptr;
        object_free(popup);
    }
    if (x->caption)
        object_free(x->caption);
    x->caption = nullptr;
    jbox_free(&x->b);
    // A component no view let go of stays with its holder.
    x->component = nullptr;
}

// Registers four doubles at offset as one colour attribute, so offset must be that of a t_jrgba.
// Setting goes through jgraphics_attr_setrgba.
void add_rgba(kivclass* c, const char* name, long offset)
{
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, as_method(&jgraphics_attr_setrgba), 0,
                                           offset));
    class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", sym("symbol"), 0, "rgba");
}

// The type name must fit the field's real size, such as "char" for a char; a wider type would
// write over the neighbouring fields.
void add_attr(kivclass* c, const char* name, const char* type, long offset)
{
    class_addattr(c, attr_offset_new(name, sym(type), 0, nullptr, nullptr, offset));
}

void add_attributes(kivclass* c)
{
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
    add_attr(c, "colorattrname", "symbol", offsetof(t_colorwell, colorattrname));
    // Shares its storage with "colorattrname": setting either one changes both.
    add_attr(c, "label", "symbol", offsetof(t_colorwell, colorattrname));
    add_attr(c, "popupoffset", "long", offsetof(t_colorwell, popupoffset));
    add_attr(c, "popupclosetime", "float64", offsetof(t_colorwell, popupclosetime));
    add_attr(c, "preview", "symbol", offsetof(t_colorwell, preview));
    add_rgba(c, "bgcolor", offsetof(t_colorwell, bgcolor));
    add_attr(c, "draggable", "char", offsetof(t_colorwell, draggable));
    add_attr(c, "dragrole", "symbol", offsetof(t_colorwell, dragrole));
    // This and the colour, proportion and angle attributes below write straight into parts of
    // x->fill, without passing through colorwell_set.
    add_attr(c, "filltype", "char", offsetof(t_colorwell, fill.type));
    add_attr(c, "isfillattr", "char", offsetof(t_colorwell, isfillattr));
    add_rgba(c, "pickercolor", offsetof(t_colorwell, pickercolor));
    add_rgba(c, "color", offsetof(t_colorwell, fill.color));
    add_rgba(c, "color1", offsetof(t_colorwell, fill.color1));
    add_rgba(c, "color2", offsetof(t_colorwell, fill.color2));
    add_attr(c, "proportion", "float64", offsetof(t_colorwell, fill.proportion));
    add_attr(c, "angle", "float64", offsetof(t_colorwell, fill.angle));
    add_attr(c, "captiontext", "symbol", offsetof(t_colorwell, captiontext));
    add_attr(c, "captionview", "object", offsetof(t_colorwell, captionview));
    add_attr(c, "popup", "object", offsetof(t_colorwell, popup));
    add_attr(c, "stylemapname", "symbol", offsetof(t_colorwell, stylemapname));
    add_attr(c, "enable", "char", offsetof(t_colorwell, enable));
    add_attr(c, "dynamiccolor_enable", "char", offsetof(t_colorwell, dynamiccolor_enable));
    add_attr(c, "dynamiccolor", "symbol", offsetof(t_colorwell, dynamiccolor));
    add_attr(c, "dynamiccolor_on", "char", offsetof(t_colorwell, dynamiccolor_on));
    add_attr(c, "dynamiccolor_fillgradient", "char", offsetof(t_colorwell, dynamiccolor_fillgradient));
}

}  // namespace

// Counts from an arbitrary start and is not the time of day, so only differences between two
// readings mean anything.
double colorwell_now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

}  // namespace kiv::controls::colour

using namespace kiv::controls::colour;

void colorwell_initclass(void)
{
    if (s_class)
        return;
    kivclass* c = class_new("colorwell", as_method(&colorwell_new), as_method(&colorwell_free), sizeof(t_colorwell),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // colorwell_new depends on being given a dictionary and returns null without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kBoxFlags);
    // Methods registered with atomtype_cant take plain C arguments without type checks, so each
    // signature has to agree with what the senders pass.
    class_addmethod(c, as_method(&colorwell_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_vis), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_showpopup), "showpopup", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_picker), "picker", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_updatecolor), "updatecolor", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_updatecolor_dynamic), "updatecolor_dynamic", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_set), "set", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_get), "get", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_colornotify), "colornotify", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_showcaption), "showcaption", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_hidecaption), "hidecaption", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_dynamiccolor), "dynamiccolor", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorwell_enabledynamiccolor), "enabledynamiccolor", atomtype_cant, 0);
    add_attributes(c);
    // s_class is set only after registration succeeds. A failure frees the class and leaves the
    // pointer null, so a later call can try again.
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}
