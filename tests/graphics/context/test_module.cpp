/*
 * Checks module-wide behaviour that depends on global state: the console lines posted by obsolete
 * switches, and the shared checkerboard pattern. The first test installs a recording console as
 * the kernel's interface and takes it out again. The second sets the module up, paints with the
 * shared pattern and then runs the quit tasks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/quittask.h"
#include "kiv/systhread.h"
#include "objects/app_interfaces.h"
#include "graphics/support/canvas.h"

namespace {

using kiv::test::Canvas;

// Records the console lines the kernel hands over.
class Console : public kiv::CoreInterface {
public:
    void object_poststring(object* source, long kind, long, const char* text) override
    {
        // The text is copied into a std::string, so the checks do not depend on the caller's
        // buffer.
        lines.push_back({source, kind, text});
    }
    struct Line {
        object* source;
        long kind;
        std::string text;
    };
    std::vector<Line> lines;
};

TEST(Module, ObsoleteSwitchesPostErrorsWithoutSource)
{
    systhread_init();
    Console console;
    kiv::set_core_interface(&console);
    jgraphics_setdebugrepaints(1);
    jgraphics_setcoalescerepaintrectangles(0);
    jgraphics_settriggerrepaintsfrommainthread(1);
    // Posts nothing, which is why four calls leave three lines.
    jgraphics_setscrollmultiplier(2.0);
    // Unset before the checks, because a failing ASSERT leaves the test at once and destroys the
    // console.
    kiv::set_core_interface(nullptr);

    const char* expected[] = {"debugrepaints message is no longer supported!",
                              "coalescerepaintrectangles message is no longer supported!",
                              "triggerrepaintsfrommainthread message is no longer supported!"};
    ASSERT_EQ(console.lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(console.lines[i].text, expected[i]);
        EXPECT_EQ(console.lines[i].kind, 1);
        EXPECT_EQ(console.lines[i].source, nullptr);
    }
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);
}

TEST(Module, SharedPatternPaintsAOnePixelCheckerboard)
{
    jgraphics_init();
    Canvas c(20, 20);
    jgraphics_set_source_shared(c.g);
    jgraphics_paint(c.g);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Even sums are black and odd ones white: (0, 0) gives 0, (1, 0) gives 255.
            const int v = (x + y) % 2 == 0 ? 0 : 255;
            ASSERT_TRUE(kiv::test::near(c.at(x, y), {v, v, v, 255}, 0)) << x << "," << y;
        }
    jgraphics_set_source_rgb(c.g, 1, 0, 0);  // lets go of the shared pattern before it goes
    // The canvas outlives this call, so its context must already have another source.
    quittask_exec();
}

}  // namespace
