// The step popup's title bar ("lessondescui"): the popup's frame and title, and the drag that
// moves the popup and sets the place of later popups.
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "lessons/lessondesc.h"

namespace {

using kiv::objects::as_method;

// Draws the popup's frame and title, and turns mouse drags into moves of the popup's view. The box
// finds its popup through the parent attribute, which the popup sets after creating the box;
// without a parent or a view, dragging does nothing. A mousedown stores the screen point and the
// view's rectangle, and each drag and the mouseup compute the new rectangle from that pair. The
// same computation records the origin for later popups.
struct t_lessondescui {
    t_jbox b;
    t_atom_long stepnumber;
    // The t_lessondesc that made this box, not owned here. It is cast without a class check, so no
    // other kind of object may be set.
    object* parent;
    // Kept in screen coordinates, because the canvas moves along with the popup during the drag.
    t_atom_long downx, downy;
    t_rect downrect;
};

kivclass* s_lessondescui_class = nullptr;

void* ldui_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!d)
        return nullptr;
    auto* x = static_cast<t_lessondescui*>(object_alloc(s_lessondescui_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, 558, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // Reads the box's saved attributes, such as stepnumber, before jbox_ready, so the box is
    // complete when it goes into use.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// Gives opaque black when the lookup leaves the colour unset. The second colour is required by the
// call and dropped.
t_jrgba ldui_colour(const char* name)
{
    t_jrgba on{0, 0, 0, 1}, off{};
    jcolor_getcolor(gensym(name), &on, &off);
    return on;
}

void ldui_paint(t_lessondescui* x, object* view)
{
    kiv::controls::BoxPaintContext pc;
    // The height is a divisor below, so an empty box is not painted.
    if (!kiv::controls::box_paint_context(&x->b.b_ob, view, pc) || pc.height <= 0)
        return;
    t_jgraphics* g = pc.g;
    char title[128];
    if (x->stepnumber == 1000)
        std::snprintf(title, sizeof title, "%s", str_tr("Lesson Completed"));
    else if (x->stepnumber == -1)
        std::snprintf(title, sizeof title, "%s", str_tr("How to Use Lessons"));
    else
        std::snprintf(title, sizeof title, "%s %ld", str_tr("Step"), static_cast<long>(x->stepnumber));
    jgraphics_select_font_face(g, systemfontname(), JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD);
    jgraphics_set_font_size(g, 12);
    double tw = 0, th = 0;
    jgraphics_text_measure(g, title, &tw, &th);
    // The title band's share of the height, as a gradient offset: text 16 high in a box of 96
    // gives 24 / 96 = 0.25.
    const double split = (th + 8) / pc.height;
    jgraphics_rectangle_rounded(g, 0, 0, pc.width, pc.height, 20, 20);
    t_jpattern* fill = jgraphics_pattern_create_linear(0, 0, 0, pc.height);
    // Two stops at the same offset make a hard edge: the title colour is flat down to split, and
    // the gradient runs from there to the bottom.
    const struct {
        double at;
        const char* colour;
    } stops[] = {{0, "lesson_step_titlebar"},
                 {split, "lesson_step_titlebar"},
                 {split, "lesson_step_topgradient"},
                 {1, "lesson_step_bottomgradient"}};
    for (const auto& s : stops) {
        const t_jrgba c = ldui_colour(s.colour);
        jgraphics_pattern_add_color_stop_rgba(fill, s.at, c.red, c.green, c.blue, c.alpha);
    }
    jgraphics_set_source(g, fill);
    // Keeps the rounded path, which the border stroke below uses again.
    jgraphics_fill_preserve(g);
    jgraphics_pattern_destroy(fill);
    const t_jrgba border = ldui_colour("lesson_step_border");
    jgraphics_set_source_jrgba(g, &border);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);
    const t_jrgba circle = ldui_colour("lesson_step_circle");
    // The badge behind the title leaves 8 on either side of the text. A title of 30 x 14 gets a
    // badge of 46 x 22, with the text starting at x 8 on a baseline of 16.
    jgraphics_rectangle_rounded(g, 0, 0, tw + 16, th + 8, 20, 20);
    jgraphics_set_source_jrgba(g, &circle);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 1, 1, 1, 1);
    jgraphics_move_to(g, 8, th + 2);
    jgraphics_show_text(g, title);
}

object* ldui_popupview(t_lessondescui* x)
{
    return x->parent ? reinterpret_cast<t_lessondesc*>(x->parent)->view : nullptr;
}

void ldui_mousedown(t_lessondescui* x, object* view, t_pt pt, long)
{
    patcherview_canvas_to_screen(view, pt.x, pt.y, &x->downx, &x->downy);
    // Cleared first, so that without a view no rectangle from an earlier press is left over.
    x->downrect = t_rect{};
    if (object* pv = ldui_popupview(x))
        patcherview_get_rect(pv, &x->downrect);
}

void ldui_drag(t_lessondescui* x, object* view, t_pt pt)
{
    object* pv = ldui_popupview(x);
    // A view also proves that parent is set, which the cast below relies on.
    if (!pv)
        return;
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, pt.x, pt.y, &sx, &sy);
    t_rect owner{};
    lessondesc_ownerrect(reinterpret_cast<t_lessondesc*>(x->parent)->ownerview, &owner);
    t_rect moved{};
    // Moves from the stored start and not from the last position, so rounding to whole screen
    // points does not build up over a long drag.
    lessondesc_dragged(x->downrect, t_pt{double(x->downx), double(x->downy)}, t_pt{double(sx), double(sy)}, owner,
                       &moved);
    patcherview_set_rect(pv, &moved);
}

void ldui_mousedrag(t_lessondescui* x, object* view, t_pt pt, long)
{
    ldui_drag(x, view, pt);
}

// Applies the release point as well. A plain click also passes here: the popup stays put, but its
// present place becomes the user origin.
void ldui_mouseup(t_lessondescui* x, object* view, t_pt pt, long)
{
    ldui_drag(x, view, pt);
}

t_kiv_err ldui_notify(t_lessondescui* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

}  // namespace

void lessondescui_initclass()
{
    if (s_lessondescui_class)
        return;
    // jbox_free serves directly as the destructor, since the struct owns nothing beyond its box
    // part.
    kivclass* c = class_new("lessondescui", as_method(&ldui_new), as_method(&jbox_free),
                            static_cast<t_atom_long>(sizeof(t_lessondescui)), nullptr, atomtype_gimme, 0);
    // Makes the constructor receive its arguments as a dictionary, without which ldui_new returns
    // null.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&ldui_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&ldui_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&ldui_mousedrag), "mousedrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&ldui_mouseup), "mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&ldui_notify), "notify", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("stepnumber", gensym("long"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_lessondescui, stepnumber))));
    class_addattr(c, attr_offset_new("parent", gensym("object"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_lessondescui, parent))));
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so that a failed registration can be tried again by a later call.
    s_lessondescui_class = c;
}
