// The "scrubber" box: the movie position slider of the lesson window, a white dot on a line of
// 0 to 1 that notifies its clients of each mouse event.
#include <algorithm>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jgraphics.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "lessons/lessonwindow.h"

namespace {

using kiv::objects::as_method;

// Implements a slider box that holds one value from 0 to 1. Press, drag and release all run
// through scrubber_mouse, which turns the pointer's x into the value, notifies the attached
// clients and redraws. A client then fetches the value with "getvalue", which scrubber_value
// wraps. The "set" method moves the dot without notifying, so a client that follows the movie does
// not hear its own updates. scrubber_initclass has to run before a box is made.
struct t_scrubber {
    t_jbox b;
    double value;
};

kivclass* s_scrubber_class = nullptr;

void* scrubber_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!d)
        return nullptr;
    auto* x = static_cast<t_scrubber*>(object_alloc(s_scrubber_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, 79, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->value = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void scrubber_mouse(t_scrubber* x, symbol* msg, object* view, t_pt pt)
{
    t_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    // The dot is 7 wide, so its centre travels the width less 7, starting at 3.5. In a box 200
    // wide, x 100 gives 96.5 / 193 = 0.5. A box of 7 or less has no travel and yields 0.
    const double span = r.width - 7;
    x->value = span > 0 ? std::clamp((pt.x - 3.5) / span, 0.0, 1.0) : 0;
    // The value is stored first, because clients may ask for it while they handle this message.
    object_notify(x, msg, nullptr);
    jbox_redraw(&x->b);
}

void scrubber_mousedown(t_scrubber* x, object* view, t_pt pt, long)
{
    scrubber_mouse(x, gensym("mousedown"), view, pt);
}

void scrubber_mousedrag(t_scrubber* x, object* view, t_pt pt, long)
{
    scrubber_mouse(x, gensym("mousedrag"), view, pt);
}

void scrubber_mouseup(t_scrubber* x, object* view, t_pt pt, long)
{
    scrubber_mouse(x, gensym("mouseup"), view, pt);
}

void scrubber_paint(t_scrubber* x, object* view)
{
    kiv::controls::BoxPaintContext pc;
    if (!kiv::controls::box_paint_context(&x->b.b_ob, view, pc))
        return;
    jgraphics_set_source_rgba(pc.g, 1, 1, 1, 1);
    // Inverse of the mouse arithmetic: value 0.5 at width 200 puts the left edge at 96.5 and the
    // centre at 100.
    jgraphics_ellipse(pc.g, (pc.width - 7) * x->value, pc.height * 0.5 - 3.5, 7, 7);
    jgraphics_fill(pc.g);
}

void scrubber_getvalue(t_scrubber* x, double* out)
{
    if (out)
        *out = x->value;
}

void scrubber_set(t_scrubber* x, double v)
{
    // Values beyond the ends stop there: 1.2 becomes 1.
    x->value = std::clamp(v, 0.0, 1.0);
    jbox_redraw(&x->b);
}

t_kiv_err scrubber_notify(t_scrubber* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

}  // namespace

void scrubber_initclass()
{
    if (s_scrubber_class)
        return;
    kivclass* c = class_new("scrubber", as_method(&scrubber_new), as_method(&jbox_free),
                            static_cast<t_atom_long>(sizeof(t_scrubber)), nullptr, atomtype_gimme, 0);
    // Goes with scrubber_new, which makes no box unless its arguments carry a dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&scrubber_mousedown), "mousedown", atomtype_cant, 0);
    class_addmethod(c, as_method(&scrubber_mousedrag), "mousedrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&scrubber_mouseup), "mouseup", atomtype_cant, 0);
    class_addmethod(c, as_method(&scrubber_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&scrubber_getvalue), "getvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&scrubber_set), "set", atomtype_float, 0);
    class_addmethod(c, as_method(&scrubber_notify), "notify", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 10.");
    // After a failure the class pointer remains null, so the next call registers anew.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_scrubber_class = c;
}

double scrubber_value(object* box)
{
    // The result for a null box, as in a lesson without a movie.
    double v = 0;
    if (box)
        object_method(box, gensym("getvalue"), &v);
    return v;
}
