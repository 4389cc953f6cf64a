// Completing a connection with its wiggle, retracting a pending cord, the per-cord animation
// ticks and the curved-cords setting with the animation that reshapes every cord.
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>

#include "cords/cord_state.h"
#include "kiv/atom.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::patcherview {
namespace {

// About 30 ticks a second, for the per-cord and the global animation alike.
constexpr int kTickMs = 33;

double now_ms()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Ticks "animate" of every animated cord on the main thread.
class CordAnimator : public juce::Timer {
public:
    // The start is on the now_ms clock and the duration in milliseconds. A duration of zero or
    // less finishes on the first tick.
    struct Task {
        double start, duration;
    };
    // Keyed by cord, so a cord has at most one task and adding it again restarts its time.
    std::map<t_jpatchline*, Task> tasks;

    void timerCallback() override
    {
        // Works on a copy because jpatchline_animate can free a cord, and code run from there may
        // change the map.
        const auto running = tasks;
        for (const auto& [cord, task] : running) {
            // A cord cancelled earlier in this same tick is still in the copy but may already be
            // freed, so the live map decides.
            auto it = tasks.find(cord);
            if (it == tasks.end())
                continue;
            // With a start of 1000, a duration of 300 and the clock at 1150, the value is 0.5.
            const double value = task.duration > 0 ? (now_ms() - task.start) / task.duration : 1;
            const bool done = value >= 1;
            // The task must go before the last jpatchline_animate call, which may free the cord
            // and would leave a dead key in the map.
            if (done)
                tasks.erase(it);
            ConnectionAnimation* a = cord_animation(cord);
            double scratch = 0;
            // The last tick passes exactly 1 even if the timer fired late. A cord without an
            // animation record gets a scratch position, so the call still has somewhere to write.
            jpatchline_animate(cord, a ? &a->position : &scratch, done ? 1 : 0, done ? 1 : value);
        }
        // cord_animator_add starts the timer again when the next cord arrives.
        if (tasks.empty())
            stopTimer();
    }
};

CordAnimator& cord_animator()
{
    static auto* a = new CordAnimator;  // kept for the whole run
    return *a;
}

// The global animation of the curved setting. Its timer runs on the main thread, so the path
// builders read progress and start time without a race.
class GlobalAnimator : public juce::Timer {
public:
    // A startTime of 0 means that no animation is running; progress goes from 0 to 1.
    double startTime = 0, duration = 0, progress = 0;

    void timerCallback() override
    {
        const double elapsed = now_ms() - startTime;
        if (elapsed >= 0 && elapsed < duration) {
            progress = elapsed / duration;
        } else {
            // Clearing startTime makes global_animation_running answer false and
            // jpatchline_curvedprogress answer -1.
            progress = 1, startTime = 0;
            stopTimer();
        }
        // Also runs on the finishing tick, so the cords are rebuilt once more in their final
        // shape.
        patcher_eachdo(&touch_cords, nullptr);
    }

    static t_atom_long touch_cords(object* patcher, void*)
    {
        for (object* l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
            jpatchline_notifychanged(reinterpret_cast<t_jpatchline*>(l));
        return 0;
    }
};

// Stays null until jpatchline_setcurved first starts an animation, so each reader tests it.
GlobalAnimator* s_global = nullptr;
// Atomic because jpatchline_setcurved writes it on the calling thread, which need not be the main
// one.
std::atomic<long> s_curved{1};
// Zero or less turns the connection wiggle off.
t_atom_long s_wiggletime = 0;

// A missing context counts as unknown, so it passes neither for a UI action nor for startup.
t_atom_long context_kind()
{
    const t_eventcontext* ec = eventcontext_get();
    return ec ? ec->kind : static_cast<t_atom_long>(EVENTCONTEXT_KIND_UNKNOWN);
}

}  // namespace

long curved_flag()
{
    return s_curved;
}

// Writes progress only when the answer is true; the pointer may be null.
bool global_animation_running(double* progress)
{
    const bool running = s_global && s_global->startTime > 0 && s_global->progress >= 0 && s_global->progress < 1;
    if (running && progress)
        *progress = s_global->progress;
    return running;
}

void cord_animator_add(t_jpatchline* x, double ms)
{
    cord_animator().tasks[x] = {now_ms(), ms};
    // Starting a running timer again would reset its countdown, and a quick series of additions
    // could hold back the cords already moving.
    if (!cord_animator().isTimerRunning())
        cord_animator().startTimer(kTickMs);
}

// Removes only the task. The animation record stays with the cord until free_cord_animation, and
// an idle timer stops itself at its next tick.
void cord_animator_cancel(t_jpatchline* x)
{
    cord_animator().tasks.erase(x);
}

void cord_animators_stop()
{
    cord_animator().stopTimer();
    if (s_global)
        s_global->stopTimer();
}

}  // namespace kiv::patcherview

extern "C" {

// Attaches the box to whichever end is still open, checks the connection, plugs it in and, for a
// UI action with a wiggle time, starts the animation. A null box means that both ends are already
// set. Returns -1 for a null or connected cord, a missing end or an inlet out of range, otherwise
// the result of jpatchline_plugin.
t_kiv_err jpatchline_completeconnection(t_jpatchline* x, object* box, t_atom_long index)
{
    using namespace kiv::patcherview;
    if (!x)
        return -1;
    const t_atom_long d = context_kind() == EVENTCONTEXT_KIND_UI ? s_wiggletime : 0;
    if (x->connected) {
        error("jpatchline_completeconnection: connection already completed.");
        return -1;
    }
    t_pt old{};
    bool setStart = false, setEnd = false;
    if (box) {
        t_pt* mid = nullptr;
        // The start is filled first. The loose end's position is read before the box is attached,
        // because the animation needs the place the cord is leaving.
        if (!x->box1) {
            jpatchline_getstartpoint(x, &old.x, &old.y);
            if (cord_midpoints(x, &mid) > 0)
                jpatchline_removesegment(x, 0);
            x->box1 = reinterpret_cast<t_jbox*>(box);
            x->outletnum = index;
            setStart = true;
        } else {
            jpatchline_getendpoint(x, &old.x, &old.y);
            const t_atom_long m = cord_midpoints(x, &mid);
            // The midpoint next to the end being attached goes: index 0 at the start, the last one
            // at the end, so index 2 of three.
            if (m > 0)
                jpatchline_removesegment(x, m - 1);
            x->box2 = reinterpret_cast<t_jbox*>(box);
            x->inletnum = index;
            setEnd = true;
        }
    }
    if (!x->box1 || !x->box2) {
        error("jpatchline_completeeconnection: not enough information.");
        return -1;
    }
    // Inlets count from 0, so a box with two accepts 0 and 1 and rejects 2. A bogus box is exempt
    // from the check.
    if (x->inletnum >= jbox_numinlets(x->box2) && !jbox_get_bogus(x->box2)) {
        object_error(reinterpret_cast<object*>(x->box2), "%s",
                     gensym_tr("patchcord inlet out of range: deleting patchcord")->name);
        return -1;
    }
    const t_kiv_err r = jpatchline_plugin(x);
    if (d <= 0) {
        jpatchline_cancelanimations(x);
        return r;
    }
    // The old task and record go first, since x->animation is about to be overwritten and nothing
    // else here holds the old record.
    cord_animator_cancel(x);
    free_cord_animation(x);
    auto* a = new ConnectionAnimation;
    x->animation = a;
    cord_animator_add(x, static_cast<double>(d));
    if (!setStart && !setEnd) {
        a->split = 0;
        return r;
    }
    t_pt now{};
    if (setEnd) {
        a->animateEnd = true;
        jpatchline_getendpoint(x, &now.x, &now.y);
    } else {
        a->animateStart = true;
        jpatchline_getstartpoint(x, &now.x, &now.y);
    }
    a->oldX = old.x, a->oldY = old.y;
    const double ddx = now.x - old.x, ddy = now.y - old.y;
    // Compares the squared distance, so the threshold is 10 units. A move of (6, 8) gives 100 and
    // no split; (8, 8) gives 128 and a split of 0.25.
    a->split = ddx * ddx + ddy * ddy > 100 ? 0.25 : 0;
    return r;
}

// Retracts a pending cord and then frees it. The cord must stay valid until the last tick, when
// jpatchline_animate sees freeWhenDone and calls object_free, so the caller must not free it as
// well.
void jpatchline_free_animated(t_jpatchline* x, double ms)
{
    using namespace kiv::patcherview;
    if (!x)
        return;
    cord_animator_cancel(x);
    free_cord_animation(x);
    auto* a = new ConnectionAnimation;
    x->animation = a;
    cord_animator_add(x, ms);
    t_pt* mid = nullptr;
    const t_atom_long m = cord_midpoints(x, &mid);
    // With box1 set the loose end is the far one; otherwise it is the start. Its position is saved
    // before the neighbouring midpoint is removed.
    if (x->box1) {
        jpatchline_getendpoint(x, &a->oldX, &a->oldY);
        if (m > 0)
            jpatchline_removesegment(x, m - 1);
        a->animateEnd = true;
    } else {
        jpatchline_getstartpoint(x, &a->oldX, &a->oldY);
        if (m > 0)
            jpatchline_removesegment(x, 0);
        a->animateStart = true;
    }
    a->split = 1;
    a->freeWhenDone = true;
}

void jpatchline_animate(t_jpatchline* x, double* position, t_atom_long done, double value)
{
    using namespace kiv::patcherview;
    if (!x)
        return;
    // On an animator tick, position points into the animation record, so it must be written before
    // the record is freed below.
    if (position)
        *position = value;
    if (done) {
        // The flag is read first because the record that holds it is gone after the next line.
        const bool freeIt = cord_animation(x) && cord_animation(x)->freeWhenDone;
        free_cord_animation(x);
        if (freeIt) {
            object_free(x);
            // The cord no longer exists, so the change notice below must not run.
            return;
        }
    }
    jpatchline_notifychanged(x);
}

// Ends the animation early. As the last tick never comes, a cord marked freeWhenDone is not freed
// by the animator.
void jpatchline_cancelanimations(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    if (!x || !cord_animation(x))
        return;
    cord_animator_cancel(x);
    free_cord_animation(x);
}

double jpatchline_animationsplit(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    return x && cord_animation(x) ? cord_animation(x)->split : 0;
}

void jpatchline_setwiggletime(t_atom_long ms)
{
    kiv::patcherview::s_wiggletime = ms;
}

t_atom_long jpatchline_getcurved(void)
{
    return kiv::patcherview::s_curved;
}

// Sets whether cords are curved and returns the length of the reshaping in milliseconds: 2500 with
// shift, otherwise 1000 towards curved and 500 towards straight. Missing arguments count as 0.
double jpatchline_setcurved(t_atom_long ac, atom* av, t_atom_long shift)
{
    using namespace kiv::patcherview;
    const t_atom_long v = ac > 0 && av ? atom_getlong(av) : 0;
    const double duration = shift ? 2500 : (v ? 1000 : 500);
    s_curved = v != 0;
    // During startup the setting takes effect at once, with no animation.
    if (context_kind() == EVENTCONTEXT_KIND_STARTUP)
        return 0;
    // The animator's state and the cords it touches belong to the main thread.
    auto start = [duration] {
        if (!s_global)
            s_global = new GlobalAnimator;
        s_global->startTime = now_ms();
        s_global->progress = 0;
        s_global->duration = duration;
        s_global->startTimer(kTickMs);
        // The first step runs now instead of one timer interval later.
        s_global->timerCallback();
    };
    // With no message manager there is no thread to hand the work to, so it runs here.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (!mm || mm->isThisTheMessageThread())
        start();
    else
        juce::MessageManager::callAsync(start);
    return duration;
}

// Gives -1 when no animation is running, which a caller can tell from a progress of 0.
double jpatchline_curvedprogress(void)
{
    using namespace kiv::patcherview;
    return s_global && s_global->startTime > 0 ? s_global->progress : -1;
}

}
