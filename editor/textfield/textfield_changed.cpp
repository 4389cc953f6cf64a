// Text and attribute changes of a text field: the box is resized to its text and it and its
// patcher are told.
#include <atomic>

#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "textfield/textfield_internal.h"

namespace kiv::editor {
namespace {

// Reacts to changes of a text field by dropping its cached font, refitting the owner's rectangles
// and notifying the patcher and the box. textfield_changed handles new text: it sizes through
// resize_owner first and notifies afterwards, so listeners find the new rectangle.
// textfield_attr_notify sorts attribute names into those that also drop the cache and those that
// just notify. The autofixwidth preference is shared by all fields and decides whether an edited
// box may grow.
constexpr double kNoLimit = 1000000000.0;
// An edited box grows to this far left of the visible canvas's right edge.
constexpr double kCanvasGap = 5;

// Atomic, so the setter and a resize may run on different threads.
std::atomic<t_atom_long> s_autofixwidth_preference{0};

// Null when the field has no owner or the owner is in no patcher; callers test for both at once.
t_jpatcher* patcher_of(t_textfield* x)
{
    t_jbox* b = owner_box(x);
    return b ? reinterpret_cast<t_jpatcher*>(jbox_get_patcher(reinterpret_cast<object*>(b))) : nullptr;
}

double width_of(t_jbox* b, symbol* kind)
{
    t_rect r{};
    jbox_getrect(b, kind, &r);
    return r.width;
}

// Sizes the box's rectangles to the new text: the width stays, unless an edited box may grow up
// to the visible canvas.
void resize_owner(t_textfield* x, t_jbox* b, t_jpatcher* p)
{
    static symbol* const s_patching = gensym("patching_rect");
    static symbol* const s_presentation = gensym("presentation_rect");
    double limit = kNoLimit;
    bool grow = false;
    bool view_presentation = false;
    bool width_fixed = true;
    // Growing takes three things together: an edit in progress, the preference, and the field's
    // own autofixwidth. If one is missing, both rectangles keep their width.
    if (x->isediting && s_autofixwidth_preference.load()) {
        if (x->autofixwidth) {
            width_fixed = false;
            grow = true;
        }
        object* view = x->editview ? x->editview : jpatcher_get_firstview(reinterpret_cast<object*>(p));
        double visible[4] = {0, 0, 0, 0};
        t_rect r{};
        // If the canvas or the box's rectangle can't be read, limit stays at kNoLimit and a
        // growing box is not held back by the canvas.
        if (view && object_attr_getdouble_array(view, gensym("visiblecanvasrect"), 4, visible) == 4 &&
            jbox_get_rect_for_view(reinterpret_cast<object*>(b), view, &r) == 0) {
            // With a canvas that starts at 0 and is 800 wide, a box at x 100 may reach a width of
            // 0 + 800 - 100 - 5 = 695.
            limit = visible[0] + visible[2] - r.x - kCanvasGap;
            view_presentation = patcherview_get_presentation(view) != 0;
        }
    }
    // Passing w as both widths keeps the width fixed. Just the rectangle that the view displays
    // may grow: this one in presentation, the patching rectangle otherwise.
    if (b->b_presentation) {
        const double w = width_of(b, s_presentation);
        textfield_fit(x, s_presentation, w, grow && view_presentation ? limit : w);
    }
    const double w = width_of(b, s_patching);
    textfield_fit(x, s_patching, w, width_fixed || view_presentation ? w : limit);
}

}  // namespace

void textfield_changed(t_textfield* x)
{
    // Comes before the tests, so the cache is dropped even for a field that is not ready or whose
    // sizing is deferred.
    drop_cache(x);
    t_jbox* b = owner_box(x);
    if (!x->ready || !b || (b->b_state & JBOX_STATE_DEFERSIZE))
        return;
    if (t_jpatcher* p = patcher_of(x); p && x->editwhenunlocked) {
        resize_owner(x, b, p);
        jpatcher_boxnotify(p, b, gensym("textchanged"));
    }
    // The box is told even without a patcher or with editwhenunlocked off; those cases skip just
    // the resize and the patcher's notice.
    object_method(b, gensym("textchanged"));
}

void textfield_attr_notify(t_textfield* x, symbol*, symbol* msg, void* sender, void* data)
{
    static symbol* const kRelayout[] = {gensym("textmargins"), gensym("wordwrap"), gensym("useellipsis"),
                                        gensym("justification")};
    static symbol* const kRedraw[] = {gensym("textcolor"),   gensym("noactivate"), gensym("readonly"),
                                      gensym("autoscroll"),  gensym("wantsreturn"), gensym("wantstab"),
                                      gensym("underline"),   gensym("editonclick")};
    static symbol* const s_attr_modified = gensym("attr_modified");
    if (!x->ready)
        drop_cache(x);
    // Reacts to the field's own attributes alone, which is why the setters pass x as the sender.
    if (sender != x || msg != s_attr_modified || !data)
        return;
    t_jpatcher* p = patcher_of(x);
    if (!p) {
        object_post(nullptr, "textfield_notify: no patcher.");
        return;
    }
    // A name in neither list, such as "visible", ends here without a notice.
    symbol* name = static_cast<t_attr*>(data)->name;
    for (symbol* n : kRelayout)
        if (name == n) {
            drop_cache(x);
            jpatcher_boxnotify(p, owner_box(x), name);
            return;
        }
    for (symbol* n : kRedraw)
        if (name == n) {
            jpatcher_boxnotify(p, owner_box(x), name);
            return;
        }
}

}  // namespace kiv::editor

extern "C" {

void textfield_set_autofixwidth_preference(t_atom_long on)
{
    kiv::editor::s_autofixwidth_preference.store(on ? 1 : 0);
}

t_atom_long textfield_get_autofixwidth_preference(void)
{
    return kiv::editor::s_autofixwidth_preference.load();
}

}
