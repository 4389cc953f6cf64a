// The "filldemo" box's class: its attributes, the view methods and the re-reading of its fill.
#include <cstddef>

#include "classes/method_call.h"
#include "filldemo/filldemo.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstyle.h"
#include "kiv/jstylefill.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

using kiv::objects::as_method;

namespace kiv::controls::filldemo {
namespace {

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;

// Null until registration succeeds. It stops a second registration and makes filldemo_new refuse
// to build a box without a class.
kivclass* s_filldemo_class = nullptr;

// The outside flags are derived from the fill's points, so they are worked out again each time the
// fill is read.
void read_fill(t_filldemo* x)
{
    object_attr_getfillspec(x, gensym("bgcolor"), &x->fs);
    recompute_outside(x);
}

// Fills r and returns true only for a rectangle with a real area. The mouse code divides by width
// and height, so a box of zero size must not get that far.
bool view_size(t_filldemo* x, object* view, t_rect* r)
{
    return view && jbox_get_rect_for_view(&x->b.b_ob, view, r) == 0 && r->width > 0 && r->height > 0;
}

// Paints nothing when the view gives no drawing context or has no rectangle for the box.
void filldemo_paint(t_filldemo* x, object* view)
{
    kiv::controls::BoxPaintContext c;
    if (kiv::controls::box_paint_context(&x->b.b_ob, view, c))
        filldemo_draw(x, c.g, c.width, c.height);
}

// The three mouse methods share the same gate: outside edit mode, or without a usable size in this
// view, the event is ignored. The size is read afresh for each event, because it belongs to the
// view the mouse is in.
void filldemo_mousedown(t_filldemo* x, object* view, t_pt pt, long)
{
    t_rect r{};
    if (x->editmode && view_size(x, view, &r))
        filldemo_press(x, pt, r.width, r.height);
}

void filldemo_mousedrag(t_filldemo* x, object* view, t_pt pt, long)
{
    t_rect r{};
    if (x->editmode && view_size(x, view, &r))
        filldemo_drag(x, pt, r.width, r.height);
}

void filldemo_mouseup(t_filldemo* x, object* view, t_pt pt, long)
{
    t_rect r{};
    if (x->editmode && view_size(x, view, &r))
        filldemo_release(x, pt, r.width, r.height);
}

t_kiv_err filldemo_notify(t_filldemo* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == gensym("attr_modified") && sender &&
        object_method(sender, gensym("getname")) == static_cast<void*>(gensym("bgcolor")))
        read_fill(x);
    return 0;
}

// The angle is not stored. It is computed from the two end points, so it also follows handles that
// were dragged.
t_kiv_err angle_get(t_filldemo* x, void*, t_atom_long* ac, atom** av)
{
    double angle = 0;
    fillspec_anglefrompoints(&angle, x->fs.pt1_x, x->fs.pt1_y, x->fs.pt2_x, x->fs.pt2_y);
    char alloc = 0;
    // Uses the caller's atom or allocates one; on failure nothing is written.
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setfloat(*av, angle);
    return 0;
}

// Turns the angle into a pair of end points, replacing the old ones, and marks both as inside.
// Anything but exactly one value is ignored without an error.
t_kiv_err angle_set(t_filldemo* x, void*, t_atom_long ac, atom* av)
{
    if (ac != 1 || !av)
        return 0;
    t_pt p1{}, p2{};
    fillspec_pointsfromangle(&p1, &p2, atom_getfloat(av));
    x->fs.pt1_x = p1.x;
    x->fs.pt1_y = p1.y;
    x->fs.pt2_x = p2.x;
    x->fs.pt2_y = p2.y;
    x->outside1 = x->outside2 = false;
    return 0;
}

// Gives x and y of the first point, then x and y of the second, in the order that points_set reads
// them.
t_kiv_err points_get(t_filldemo* x, void*, t_atom_long* ac, atom** av)
{
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0)
        return -1;
    const double v[4] = {x->fs.pt1_x, x->fs.pt1_y, x->fs.pt2_x, x->fs.pt2_y};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, v[i]);
    return 0;
}

// Needs exactly four values and ignores any other count. The values are not clamped: 0, 0.5, 1.2,
// 0.5 puts the second point beyond the right edge, so outside2 becomes true and its handle is
// drawn in the lighter grey.
t_kiv_err points_set(t_filldemo* x, void*, t_atom_long ac, atom* av)
{
    if (ac != 4 || !av)
        return 0;
    x->fs.pt1_x = atom_getfloat(av);
    x->fs.pt1_y = atom_getfloat(av + 1);
    x->fs.pt2_x = atom_getfloat(av + 2);
    x->fs.pt2_y = atom_getfloat(av + 3);
    // The flags are refreshed before the fill is written back and the box redrawn, so the next
    // paint finds points and flags in agreement.
    recompute_outside(x);
    write_back(x);
    jbox_redraw(&x->b);
    return 0;
}

// Builds the box from its dictionary and returns null without one. The order matters: defaults
// first, then the attributes saved in the dictionary, which may override them, then jbox_ready,
// and last the fill.
void* filldemo_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_filldemo_class || !d)
        return nullptr;
    auto* x = static_cast<t_filldemo*>(object_alloc(s_filldemo_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    // Messages to the first inlet go to the box itself.
    x->b.b_firstin = &x->b.b_ob;
    x->editmode = 0;
    x->dragtarget = 0;
    x->fs = t_fillspec{};
    x->fs.type = 0;
    x->fs.pointsgiven = 1;
    // The colours meet halfway unless the dictionary holds another "proportion".
    x->fs.proportion = 0.5;
    x->handle1 = x->handle2 = t_pt{0, 0};
    x->axislength = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    // Also gives outside1 and outside2 their first values, since nothing above sets them.
    read_fill(x);
    return x;
}

void filldemo_free(t_filldemo* x)
{
    jbox_free(&x->b);
}

}  // namespace
}  // namespace kiv::controls::filldemo

void filldemo_initclass()
{
    using namespace kiv::controls::filldemo;
    if (s_filldemo_class)
        return;
    kivclass* c = class_new("filldemo", as_method(&filldemo_new), as_method(&filldemo_free), sizeof(t_filldemo),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Makes the constructor receive its arguments as a dictionary, which filldemo_new depends on.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    const struct {
        method m;
        const char* name;
    } privates[] = {
        {as_method(&filldemo_paint), "paint"},         {as_method(&filldemo_mousedown), "mousedown"},
        {as_method(&filldemo_mousedrag), "mousedrag"}, {as_method(&filldemo_mouseup), "mouseup"},
        {as_method(&filldemo_notify), "notify"},
    };
    // These methods are called by the system with C arguments, so they are registered as
    // atomtype_cant and can't be sent as messages from a patcher.
    for (const auto& m : privates)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);

    // The attribute's four numbers lie directly in the colour inside fs, so the offset is that of
    // fs in the box plus that of color in the fill.
    const size_t colour = offsetof(t_filldemo, fs) + offsetof(t_fillspec, color);
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<long>(colour)));
    class_attr_addattr_parse(c, "bgcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "bgcolor", "paint", gensym("long"), 0, "1");
    class_attr_addattr_format(c, "bgcolor", "label", gensym("symbol"), 0, "s", gensym_tr("Fill"));
    // Without a colour of its own, the box takes its fill from the style's "bgfillcolor".
    class_attr_stylemap(c, "bgcolor", "bgfillcolor");
    class_attr_setstyle(c, "bgcolor");
    class_attr_setfill(c, "bgcolor", 0);

    class_addattr(c, attr_offset_new("editmode", gensym("char"), 0, nullptr, nullptr, offsetof(t_filldemo, editmode)));
    // "angle" and "points" go through accessor functions because no single field holds their
    // value, while "proportion" below is read and written in place within fs.
    class_addattr(c, attribute_new("angle", gensym("float64"), 0, as_method(&angle_get), as_method(&angle_set)));
    class_addattr(c, attribute_new("points", gensym("float64"), 0, as_method(&points_get), as_method(&points_set)));
    class_addattr(c, attr_offset_new("proportion", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_filldemo, fs) + offsetof(t_fillspec, proportion)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    // A class that could not be registered is freed here, and the static pointer stays null.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_filldemo_class = c;
}
