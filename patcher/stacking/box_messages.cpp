// The small messages every box answers, the box hearing its own changes, the tests of what a
// box holds, and the old colour message.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jconvert.h"
#include "kiv/obex.h"
#include "kiv/patcher.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "stacking/stacking_internal.h"

namespace kiv::patcher {
namespace {

using kiv::objects::as_method;

// The object in the box, or the box itself when it has none, so the message handlers below have a
// target for any box.
object* held_object(t_jbox* b)
{
    object* o = jbox_getobject(b);
    return o ? o : reinterpret_cast<object*>(b);
}

// Passes a message on to the held object: the first atom is the selector and the rest its
// arguments, so set 5 sends set with one atom. The answer in the return atom is dropped.
t_kiv_err message_method(t_jbox* b, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return -1;
    atom rv;
    atom_setobj(&rv, nullptr);
    return object_method_typed(held_object(b), atom_getsym(av), ac - 1, av + 1, &rv);
}

t_kiv_err subpatcher_method(t_jbox* b, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    object* o = jbox_getobject(b);
    void* sub = nullptr;
    // Only a separate held object is asked; a box that is its own object answers null. The
    // optional first atom is the index, 0 by default, and goes by address because the call takes a
    // pointer.
    if (o && o != reinterpret_cast<object*>(b)) {
        t_atom_long n = ac > 0 && av ? atom_getlong(av) : 0;
        sub = object_subpatcher(o, &n, nullptr);
    }
    atom_setobj(rv, sub);
    return 0;
}

t_kiv_err understands_method(t_jbox* b, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    // A missing or non-symbol argument answers 0 rather than an error.
    const bool knows = ac > 0 && av && atom_gettype(av) == atomtype_symbol &&
                       zgetfn(held_object(b), atom_getsym(av)) != nullptr;
    atom_setlong(rv, knows ? 1 : 0);
    return 0;
}

void* bpupdate_method(t_jbox* b, void* arg)
{
    static symbol* s_pupdate = gensym("pupdate");
    object* o = held_object(b);
    // The method is looked up first, so an object that does not know pupdate yields null without
    // being sent the message.
    return zgetfn(o, s_pupdate) ? object_method(o, s_pupdate, arg) : nullptr;
}

void boxdump_method(t_jbox* b)
{
    object_post(reinterpret_cast<object*>(b), "jbox: varname=[%s] kivclass=[%s] background=[%d]",
                b->b_name ? b->b_name->name : "", jbox_getclassname(b)->name, static_cast<int>(b->b_background));
}

void startprogress_method(t_jbox* b, void* arg)
{
    // The patcher does the work and gets the box as the first argument; a box outside a patcher
    // does nothing.
    if (t_jpatcher* p = patcher_of(b))
        object_method(p, gensym("startprogress"), b, arg);
}

void stopprogress_method(t_jbox* b)
{
    if (t_jpatcher* p = patcher_of(b))
        object_method(p, gensym("stopprogress"), b);
}

// Entry n of the palette (clamped to 0-15); or red, green, blue (components above 1 are
// 0-255) and an optional alpha.
void color_method(t_jbox* b, symbol*, t_atom_long ac, atom* av)
{
    t_jrgba c{};
    if (ac == 1) {
        t_atom_long n = atom_getlong(av);
        // The index is clamped first and then moved up by one, because the palette call counts
        // from 1: 20 becomes 15 and asks for 16, and -3 becomes 0 and asks for 1.
        n = n < 0 ? 0 : n > 15 ? 15 : n;
        set_jrgba_from_boxcolor_index(n + 1, &c);
    } else if (ac >= 3) {
        double rgb[3];
        for (int i = 0; i < 3; ++i) {
            const double v = atom_getfloat(av + i);
            // Each component is judged alone, so 255, 128, 0 gives about 1, 0.5, 0, while exactly
            // 1 stays at full strength. The alpha below is not scaled.
            rgb[i] = v > 1 ? v / 255.0 : v;
        }
        c = t_jrgba{rgb[0], rgb[1], rgb[2], ac >= 4 ? atom_getfloat(av + 3) : 1.0};
    } else {
        // No atoms or two atoms fit neither form and leave the colour as it is.
        return;
    }
    // Set through the attribute rather than a field, so the change goes the same way as any other
    // change of the colour attribute.
    object_attr_setcolor(b, gensym("color"), &c);
}

// A method with a single box argument, as the stacking operations are.
template <auto fn>
void* on_box(t_jbox* b)
{
    // The operation's integer result is carried in the pointer that an untyped method returns; a
    // caller has to convert it back to an integer.
    return reinterpret_cast<void*>(static_cast<t_atom_long>(fn(b)));
}

// The operation is a template argument, so each one gets a function of its own whose address can
// stand in the message table.
template <auto fn>
void* on_pair(t_jbox* b, t_jbox* other)
{
    return reinterpret_cast<void*>(static_cast<t_atom_long>(fn(b, other)));
}

bool class_is(object* o, const char* name)
{
    return o && object_classname(o) == gensym(name);
}

}  // namespace

// Registers the shared messages on a box class. The argument types have to match the handlers'
// signatures, since as_method hides them from the compiler.
void add_box_messages(kivclass* c, t_atom_ulong flags)
{
    struct Plain {
        method fn;
        const char* name;
    };
    const Plain cant[] = {
        {as_method(&bpupdate_method), "bpupdate"},
        {as_method(&on_pair<jbox_orderafter>), "orderafter"},
        {as_method(&on_pair<jbox_orderbefore>), "orderbefore"},
        {as_method(&on_box<jbox_orderincrement>), "orderincrement"},
        {as_method(&on_box<jbox_orderdecrement>), "orderdecrement"},
        {as_method(&on_box<jbox_bringtofront>), "bringtofront"},
        {as_method(&on_box<jbox_bringforward>), "bringforward"},
        {as_method(&on_box<jbox_sendtoback>), "sendtoback"},
        {as_method(&on_box<jbox_sendbackward>), "sendbackward"},
        {as_method(&on_box<jbox_canmoveforward>), "canmoveforward"},
        {as_method(&on_box<jbox_canmovebackward>), "canmovebackward"},
        {as_method(&boxdump_method), "boxdump"},
        {as_method(&jbox_notify), "notify"},
        {as_method(&startprogress_method), "startprogress"},
        {as_method(&stopprogress_method), "stopprogress"},
    };
    // The handlers differ in shape: gimme ones take a selector, a count and atoms, gimmeback ones
    // also an atom for the answer, and those in the table above raw arguments.
    class_addmethod(c, as_method(&message_method), "message", atomtype_gimme, 0);
    class_addmethod(c, as_method(&subpatcher_method), "subpatcher", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&understands_method), "understands", atomtype_gimmeback, 0);
    for (const Plain& m : cant)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
    // Classes without this flag do not get the colour message from here.
    if (flags & JBOX_BOXVIEW)
        class_addmethod(c, as_method(&color_method), "color", atomtype_gimme, 0);
}

}  // namespace kiv::patcher

extern "C" {

using namespace kiv::patcher;

void jbox_grabfocus(t_jbox* b)
{
    t_jpatcher* p = patcher_of(b);
    if (!p)
        return;
    // Focus is the patcher's business, so the box hands itself over as the only argument; outside
    // a patcher the call does nothing.
    atom a;
    atom_setobj(&a, b);
    object_method_typed(p, gensym("grabfocus"), 1, &a, nullptr);
}

void jbox_swapme(t_jbox* b, struct _dictionary* d)
{
    t_jpatcher* p = patcher_of(b);
    if (!p || !d)
        return;
    atom av[2];
    // The order matters to the receiver: the dictionary of the new box comes first and the box to
    // be replaced second.
    atom_setobj(av, d);
    atom_setobj(av + 1, b);
    object_method_typed(p, gensym("replace"), 2, av, nullptr);
}

void jbox_show_caption(t_jbox* b)
{
    // The box records nothing itself; showing and hiding the caption is left to whoever hears the
    // notice.
    box_notify(b, "showcaption");
}

void jbox_hide_caption(t_jbox* b)
{
    box_notify(b, "hidecaption");
}

// Turns the box's notices about itself into notices for its views and redraws. Notices from other
// senders are ignored, and the answer is 0 in every case.
t_kiv_err jbox_notify(t_jbox* b, symbol*, symbol* msg, void* sender, void* data)
{
    if (!b || sender != b || !msg)
        return 0;
    if (msg == gensym("attr_modified")) {
        // For this message the data is the attribute object, which is asked for its name; without
        // a name there is nothing to act on.
        auto name = static_cast<symbol*>(data ? object_method(data, gensym("getname")) : nullptr);
        if (!name)
            return 0;
        // Whether a change needs a redraw is itself stored as a property of the attribute, so an
        // attribute with paint set needs no case of its own here.
        const bool paint = object_attr_attr_getlong(b, name, gensym("paint")) != 0;
        if (name == gensym("viewvisibility")) {
            box_notify(b, "viewvisibilitychanged");
        } else if (name == gensym("locked_bgcolor") || name == gensym("bgmode")) {
            // These are redrawn whether or not paint is set, and the return keeps them from being
            // redrawn a second time below.
            jbox_redraw(b);
            return 0;
        } else if (name == gensym("border")) {
            // A border change also tells the views about the inlets and outlets before the redraw.
            box_notify(b, "inletoutlet");
            jbox_redraw(b);
            return 0;
        } else if (name == gensym("textcolor") && b->b_editactive) {
            box_notify(b, "textchanged");
        }
        if (paint)
            jbox_redraw(b);
        return 0;
    }
    // "free" is announced by the box's own tear-down; announcing it here as well would tell
    // the views twice.
    if (msg == gensym("freecontainedview") || msg == gensym("rebuildcontainedview"))
        box_notify(b, msg->name);
    return 0;
}

// Answers 1 in three cases: the held object is a bpatcher, the box itself is one, or the box holds
// a patcher whose own box is one.
t_atom_long jbox_containsbpatcher(t_jbox* b)
{
    if (!b)
        return 0;
    object* o = held_object(b);
    if (class_is(o, "bpatcher") || class_is(reinterpret_cast<object*>(b), "bpatcher"))
        return 1;
    if (class_is(o, "jpatcher")) {
        object* holder = reinterpret_cast<t_jpatcher*>(o)->box;
        // A patcher without a box around it has a null holder and answers 0.
        return holder && class_is(holder, "bpatcher") ? 1 : 0;
    }
    return 0;
}

t_atom_long jbox_containsvsttilde(t_jbox* b)
{
    // The class name is compared exactly, so an object of another class answers 0 even if it wraps
    // such an object.
    return b && class_is(held_object(b), "vst~") ? 1 : 0;
}

t_atom_long jbox_containskivtilde(t_jbox* b)
{
    return b && (class_is(held_object(b), "kiv~") || class_is(held_object(b), "aqvd~")) ? 1 : 0;
}

object* jbox_get_jboxview(t_jbox* b)
{
    void* view = nullptr;
    // A box without a view attached under this name is an ordinary case and gives null.
    if (!b || object_obex_lookup(b, gensym("jboxview"), &view) != 0)
        return nullptr;
    return static_cast<object*>(view);
}

}
