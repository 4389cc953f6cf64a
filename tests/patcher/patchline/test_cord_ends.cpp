// Cord ends that must be boxes of the cord's own patcher, and the kernel's view of boxes.
#include <gtest/gtest.h>

#include "kiv/linklist.h"
#include "objects/app_interfaces.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

class CordEnds : public BoxTest {
protected:
    // A box made in the other patcher.
    tbox* foreign_box()
    {
        t_jpatcher* keep = p;
        p = other;
        tbox* b = box({});
        p = keep;
        return b;
    }
    t_jpatcher* other = new_patcher();
};

// A cord between patchers would outlive the box freed with the other patcher.
TEST_F(CordEnds, BoxesOfAnotherPatcherAreRefused)
{
    tbox* here = box({});
    tbox* there = foreign_box();
    EXPECT_EQ(cord(here, 0, there, 0), nullptr);
    EXPECT_EQ(cord(there, 0, here, 0), nullptr);

    atom av[4];
    atom_setobj(av, here);
    atom_setlong(av + 1, 0);
    atom_setobj(av + 2, there);
    atom_setlong(av + 3, 0);
    EXPECT_EQ(jpatcher_connect(p, sym("connect"), 4, av), -1);
    EXPECT_EQ(linklist_getsize(p->lines), 0);

    object_free(other);
    deliveries().clear();
    outlet_int(jbox_getoutlet(&here->b, 0), 1);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(CordEnds, KernelSeesBoxesAndTheirObjects)
{
    object_free(other);
    tbox* b = box({});
    fake_item* inner = new_fake_item("inner");
    b->b.b_firstin = &inner->ob;
    EXPECT_EQ(kivcore_isnewex(reinterpret_cast<object*>(b)), 1);
    EXPECT_EQ(kivcore_isnewex(&inner->ob), 0);
    EXPECT_EQ(kivcore_jbox_get_object(reinterpret_cast<object*>(b)), &inner->ob);
    EXPECT_EQ(kivcore_jbox_get_object(&inner->ob), nullptr);
    EXPECT_EQ(kivcore_jbox_get_object(nullptr), nullptr);

    // Freeing the patcher sends "freebang" to the objects its boxes hold.
    journal().clear();
    object_free(p);
    p = nullptr;
    EXPECT_EQ(journal(), std::vector<std::string>{"freebang inner"});
    object_free(inner);
}

}  // namespace
}  // namespace kiv::test
