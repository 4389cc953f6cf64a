// The span of the boxes a view shows, kept between canvas refits with the rectangle of each: a
// box that moves changes it by its new rectangle alone, or, when it had an edge of the span, by
// the kept rectangles, with no walk over every box. Anything else (a box made, freed, hidden or
// shown, the view's mode) walks again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

#include "kiv/object.h"
#include "kiv/symbol.h"

struct t_patcherview;

namespace kiv::patcherview {

class BoxExtent {
public:
    // The next span walks every box.
    void invalidate();
    // The box's rectangle changed.
    void moved(object* box);
    // The span of the boxes the view shows, as boxes_span gives it for them.
    juce::Rectangle<double> span(object* patcher, const t_patcherview* view);
    // Whether the last span came without a walk (for tests).
    bool lastWithoutWalk() const { return withoutWalk; }

private:
    struct Edges {
        double x0, y0, x1, y1;
    };
    void walk(object* patcher, const t_patcherview* view);
    bool update(object* box, const t_patcherview* view);
    bool rescan();

    std::vector<std::pair<object*, Edges>> shown;  // the shown boxes as read at the last walk or move
    std::vector<object*> pending;              // moved since the span was last given
    Edges edges{};
    bool any = false;
    bool valid = false;
    bool withoutWalk = false;
    symbol* which = nullptr;  // the rectangle read, and the view's modes it was read in
    long presentation = -1, locked = -1;
};

// Whether the box is hidden in the view (presentation, or locked with the box hidden).
bool hidden_in_view(object* box, const t_patcherview* view);

}  // namespace kiv::patcherview
