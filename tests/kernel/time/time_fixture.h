// A stopped timebase on a scheduler of its own, current on this thread; the position is set
// with itm_seek.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kiv/itm.h"
#include "kiv/core.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"

namespace kiv::test {

// Gives each test a private scheduler and a named timebase on it, so time moves by hand and
// nothing carries over. SetUp makes the scheduler current, and TearDown puts the previous one back
// before freeing it.
class TimebaseFixture : public ::testing::Test {
protected:
    t_scheduler* s = nullptr;
    t_scheduler* previous = nullptr;
    t_itm* x = nullptr;

    void SetUp() override
    {
        systhread_init();
        obex_init();
        scheduler_init();
        itm_initclass();
        s = scheduler_new(nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        scheduler_is_run_by_pluginterface(s);
        previous = scheduler_set(s);
        scheduler_settime(s, 1000);
        // The counter gives each timebase a name of its own.
        static int n = 0;
        x = itm_new(gensym(("fixture_tb_" + std::to_string(++n)).c_str()), s, nullptr);
        ASSERT_NE(x, nullptr);
    }

    void TearDown() override
    {
        if (x)
            object_free(x);
        scheduler_set(previous);
        freeobject(s);
        // The resolution outlives the timebase, so a test that changed it must not affect the
        // next.
        itm_setresolution(480);
    }
};

}  // namespace kiv::test
