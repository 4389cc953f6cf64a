/*
 * Links watches into a list headed by x->watch; freeing the window object walks it, clears each
 * pointer and dismisses open questions, so later destructors leave the freed object alone.
 */
#include "window/jwind_watch.h"

#include "window/jwind_internal.h"

namespace kiv::toolkit::window {

FreeWatch::FreeWatch(t_jwind* x) : x_(x), outer_(x ? x->watch : nullptr)
{
    if (x)
        x->watch = this;
}

FreeWatch::~FreeWatch()
{
    if (x_)
        x_->watch = outer_;
}

void FreeWatch::freed(t_jwind* x)
{
    for (FreeWatch* w = x->watch; w != nullptr; w = w->outer_) {
        w->x_ = nullptr;
        if (auto* question = w->question_.getComponent())
            question->exitModalState(3);
    }
    x->watch = nullptr;
}

}  // namespace kiv::toolkit::window
