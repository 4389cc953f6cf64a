// The boxes of a patcher as they were when a walk started. A callback run by the walk may free
// boxes of the list, or the patcher itself; a box is visited only while the patcher is alive
// (its id still names it) and still lists the box.
#pragma once

#include <vector>

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"

namespace kiv::patcher {

// A patcher that a callback may free: its id names it only while it lives.
class LivePatcher {
public:
    explicit LivePatcher(t_jpatcher* p) : p_(p), id_(p ? p->patcherid : nullptr) {}
    bool alive() const { return p_ && (!id_ || jpatcher_frompatcherid(id_) == p_); }

private:
    t_jpatcher* p_;
    symbol* id_;
};

class BoxSnapshot {
public:
    explicit BoxSnapshot(t_jpatcher* p) : p_(p), live_(p)
    {
        if (!p || !p->boxes)
            return;
        const t_atom_long n = linklist_getsize(p->boxes);
        boxes_.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
        for (t_atom_long i = 0; i < n; ++i)
            boxes_.push_back(static_cast<t_jbox*>(linklist_getindex(p->boxes, i)));
    }

    // False once the patcher has been freed.
    bool alive() const { return live_.alive(); }

    // The box when the live patcher still lists it, else null.
    t_jbox* held(std::size_t k) const
    {
        t_jbox* b = boxes_[k];
        if (!b || !alive() || !p_->boxes)
            return nullptr;
        const auto at = static_cast<t_atom_long>(k);
        return linklist_getindex(p_->boxes, at) == b || linklist_objptr2index(p_->boxes, b) >= 0 ? b : nullptr;
    }

    std::size_t size() const { return boxes_.size(); }

private:
    t_jpatcher* p_;
    LivePatcher live_;
    std::vector<t_jbox*> boxes_;
};

}  // namespace kiv::patcher
