// Module set-up, the shared pattern and the obsolete switches.
#include "context/shared_pattern.h"
#include "kiv/post.h"
#include "kiv/quittask.h"

namespace {

// Null until shared_pattern first runs; from then on it holds the module's one reference until
// release_shared.
t_jpattern* g_shared = nullptr;

void release_shared(void*)
{
    // Clearing the pointer after the destroy makes a later call to shared_pattern build a fresh
    // pattern rather than return a dead one.
    jgraphics_pattern_destroy(g_shared);
    g_shared = nullptr;
}

}  // namespace

namespace kiv::graphics {

// The caller borrows the result: the reference stays with the module, so whoever wants to keep the
// pattern takes a reference, as jgraphics_set_source does.
t_jpattern* shared_pattern()
{
    if (g_shared == nullptr) {
        t_jsurface* board = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // An even sum gives black, so (0,0) is black and (1,0) white.
                const double v = (x + y) % 2 == 0 ? 0.0 : 1.0;
                jgraphics_image_surface_set_pixel(board, x, y, {v, v, v, 1.0});
            }
        g_shared = jgraphics_pattern_create_for_surface(board);
        // Drops the local reference; the pattern alone has to keep the board alive from here.
        jgraphics_surface_destroy(board);
    }
    return g_shared;
}

}  // namespace kiv::graphics

void jgraphics_init(void)
{
    kiv::graphics::shared_pattern();
    quittask_install(release_shared, nullptr);
}

long jgraphics_system_canantialiastexttotransparentbg(void)
{
    return 1;
}

void jgraphics_setdebugrepaints(long)
{
    object_error(nullptr, "debugrepaints message is no longer supported!");
}

void jgraphics_setcoalescerepaintrectangles(long)
{
    object_error(nullptr, "coalescerepaintrectangles message is no longer supported!");
}

void jgraphics_settriggerrepaintsfrommainthread(long)
{
    object_error(nullptr, "triggerrepaintsfrommainthread message is no longer supported!");
}

void jgraphics_setscrollmultiplier(double) {}
