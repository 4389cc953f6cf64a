// The drag test fixture with a connection of the test's own to the X display (skipped
// without one).
#pragma once

#include "dragdrop/drag_fixture.h"
#include "support/gui_window.h"

namespace kiv::test {

class DragOnDisplay : public DragTest {
protected:
    void SetUp() override
    {
        display = kiv::toolkit::test::open_test_display();
        if (!display)
            GTEST_SKIP() << "needs an X display";
        DragTest::SetUp();
    }
    kiv::toolkit::test::TestDisplay display;
};

}  // namespace kiv::test
