// A patcher interface over fake patchers, shared by the tests that install one.
#pragma once

#include "kiv/kernel.h"
#include "objects/app_patcher_interface.h"

namespace kiv::test {

// Fake patchers of type P (an object header followed by a `parent` pointer, null at the
// top): the top patcher is the outermost parent; outlets are never disabled and obtrusive
// errors are dropped.
template <typename P>
class ParentChainPatchers : public kiv::PatcherInterface {
public:
    object* jpatcher_get_toppatcher(object* x) override
    {
        auto p = reinterpret_cast<P*>(x);
        while (p && p->parent)
            p = p->parent;
        return reinterpret_cast<object*>(p);
    }
    char jpatcher_get_outletsdisabled(object*) override { return 0; }
    void jpatcher_set_outletsdisabled(object*, char) override {}
};

}  // namespace kiv::test
