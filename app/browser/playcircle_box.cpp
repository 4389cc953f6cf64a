// The "playcircle" box: a play circle in each view, its ring animated by "int" over 15 seconds
// on the scheduler, handed to the control on the main thread.
#include <cstddef>

#include "browser/browser.h"
#include "browser/playcircle.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/jstacking.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/visible_view.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;

// Runs the ring's animation apart from its drawing. A nonzero "int" starts the clock, each tick
// adds a step to the box's progress and sets the qelem, and the qelem's function copies the
// progress to the current control. The progress lives in the box, so it advances even when there
// is no view, and a stop keeps it for the next start. Only the current control is driven when
// several views are open.
constexpr t_atom_ulong kPlayCircleBoxFlags = 67;
constexpr double kPlayCircleTickMs = 100;
kivclass* s_playcircle_class = nullptr;

// Sums of the step may fall a hair short of a whole turn.
bool turn_done(double progress)
{
    // The margin is far below one step of 1/150, so tick 149, at about 0.993, does not count as
    // done. Without it, a sum ending just under 1 would need a 151st tick.
    return progress >= 1 - 1e-9;
}

PlayCircleComponent* control_of(t_playcircle* x)
{
    return x->controls->current();
}

void playcircle_int(t_playcircle* x, t_atom_long on)
{
    PlayCircleComponent* control = control_of(x);
    if (on) {
        if (control && !control->isPlaying())
            control->setPlaying(true);
        // A finished turn starts again from zero, while one stopped at 0.4 goes on from there.
        if (turn_done(x->progress))
            x->progress = 0;
        clock_fdelay(x->tick, kPlayCircleTickMs);
        return;
    }
    if (control && control->isPlaying())
        control->setPlaying(false);
    clock_unset(x->tick);
}

void playcircle_tick(t_playcircle* x)
{
    x->progress += kPlayCircleStep;
    // Set to exactly 1, so the plain comparisons with 1 here and in playcircle_update agree that
    // the turn is over. The clock is then not set again.
    if (turn_done(x->progress))
        x->progress = 1;
    qelem_set(x->update);
    if (x->progress < 1)
        clock_fdelay(x->tick, kPlayCircleTickMs);
}

void playcircle_update(t_playcircle* x)
{
    // Null while the box has no view; the progress is kept in the box all the same.
    PlayCircleComponent* control = control_of(x);
    if (!control)
        return;
    control->setProgress(x->progress);
    // Back to the play glyph at the end of the turn. The box's progress stays at 1 until the next
    // nonzero "int" resets it.
    if (x->progress >= 1) {
        control->setPlaying(false);
        clock_unset(x->tick);
    }
}

void playcircle_update_fn(void* x)
{
    playcircle_update(static_cast<t_playcircle*>(x));
}

t_kiv_err playcircle_notify(t_playcircle* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void playcircle_vis(t_playcircle* x, object* view)
{
    kiv::controls::box_follow_visible_view(x, x->visibleview, view);
}

void playcircle_invis(t_playcircle* x, object* view)
{
    kiv::controls::box_unfollow_view(x, x->visibleview, view);
}

void playcircle_newpatcherview(t_playcircle* x, object* view)
{
    if (!view)
        return;
    juce::Component* viewcomponent = nullptr;
    object_method(view, gensym("getcomponent"), &viewcomponent);
    auto* c = new PlayCircleComponent(&x->b.b_ob);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component*>(c));
    // From here on this is the current control, the one that "int" and the updates reach. Made in
    // the middle of a turn, it shows zero until the next update gives it the box's progress.
    x->controls->add(view, c);
    c->initializePreview();
}

// The view's control goes with it; the box forgets it when it is the one it drives.
void playcircle_freepatcherview(t_playcircle* x, object* view)
{
    x->controls->remove(view);
}

void* playcircle_new(symbol*, t_atom_long argc, atom* argv)
{
    // Without a dictionary or a registered class no box is made.
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_playcircle_class || !d)
        return nullptr;
    auto* x = static_cast<t_playcircle*>(object_alloc(s_playcircle_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kPlayCircleBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // The controls, clock, qelem and progress are all set before the dictionary is processed and
    // jbox_ready is called, so nothing run from there meets an unset field.
    x->controls = new ViewComponents<PlayCircleComponent>;
    x->visibleview = nullptr;
    x->tick = clock_new(x, as_method(&playcircle_tick));
    x->update = qelem_new(x, &playcircle_update_fn);
    x->progress = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void playcircle_free(t_playcircle* x)
{
    // The box must not stay attached to a view once its memory is gone.
    if (x->visibleview)
        object_detach_byptr(x, x->visibleview);
    x->visibleview = nullptr;
    // The clock goes first because its tick sets the qelem, and the qelem before the controls
    // because its function reads them.
    if (x->tick) {
        clock_unset(x->tick);
        object_free(x->tick);
    }
    if (x->update)
        qelem_free(x->update);
    x->tick = nullptr;
    x->update = nullptr;
    jbox_free(&x->b);
    // Controls of views that never said they go leave with the box.
    delete x->controls;
    x->controls = nullptr;
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" void playcircle_initclass(void)
{
    if (s_playcircle_class)
        return;
    kivclass* c = class_new("playcircle", as_method(&playcircle_new), as_method(&playcircle_free),
                            sizeof(t_playcircle), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&playcircle_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&playcircle_vis), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&playcircle_invis), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&playcircle_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&playcircle_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&playcircle_int), "int", atomtype_long, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 22. 22.");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only after registration succeeds. Until then playcircle_new returns null, and a failed
    // attempt can be repeated.
    s_playcircle_class = c;
}
