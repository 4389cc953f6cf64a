// What the view layer keeps on a cord, and the patcher's cord drawing parameters.
#pragma once

#include "kiv/jgraphics.h"
#include "kiv/jpatchline.h"

namespace kiv::patcherview {

// Per-cord view state, held in the cord's first view slot.
struct CordState {
    double factor = 0;       // the curve factor the cached path was built with
    long curved = -1;        // the curved flag the cached path was built with
    t_rect bounds{};         // path extents grown by 2 (3 for pending cords)
    symbol* painter = nullptr;  // type of the painter in use; null for a message cord
    t_atom_long probePhase = 0;  // 0 to 31
    unsigned generation = 0;     // counts the cached paths built
};

// The animation of a completed or retracted cord.
struct ConnectionAnimation {
    double position = 0;
    double split = 0;
    double oldX = 0, oldY = 0;
    bool animateStart = false;
    bool animateEnd = false;
    bool freeWhenDone = false;
};

CordState& cord_state(t_jpatchline* x);
// The cord's view state when it has one; never makes it.
inline const CordState* cord_state_if(const t_jpatchline* x)
{
    return static_cast<const CordState*>(x->viewstate[0]);
}
inline ConnectionAnimation* cord_animation(t_jpatchline* x)
{
    return static_cast<ConnectionAnimation*>(x->animation);
}
void free_cord_animation(t_jpatchline* x);

struct CordParams {
    bool outline;
    double width;     // cord width w
    double rimWidth;
    double rimContrast;
    double curveFactor;
    // b: w - 1 when w > 1, else w
    double body() const { return width > 1 ? width - 1 : width; }
};
CordParams cord_params(const t_jpatchline* x);

// The cached paths are dropped when the settings they were built with no longer hold, or while
// an animation reshapes them.
void drop_stale_cord_paths(t_jpatchline* x);

// Whether the cord's painter draws only along its path (a message cord or a built-in painter).
bool painted_along_path(t_jpatchline* x);

// The global curved flag and the running state of the global animator.
long curved_flag();
bool global_animation_running(double* progress);

// The patcher animator's stand-in for cords: "animate" every 33 ms for the duration.
void cord_animator_add(t_jpatchline* x, double ms);
void cord_animator_cancel(t_jpatchline* x);
// The toolkit shuts down: the animators' timers stop (one left running would count as running
// with a toolkit started again, and never tick); cords still animating go on once one starts.
void cord_animators_stop();

// The cord's midpoints (count and points; null when none).
t_atom_long cord_midpoints(t_jpatchline* x, t_pt** points);

}  // namespace kiv::patcherview
