// Toolkit settings the application object takes by message.
#include <atomic>

#include "juceinit/toolkit_setup.h"
#include "kiv/jfont.h"
#include "kiv/jpatcherview.h"
#include "kiv/post.h"

namespace kiv::patcherview {
namespace {

// Keeps a number set by message in an atomic, 0 until then, for other code to poll, and hands the
// font fallback flag straight to the font layer.
std::atomic<long> s_max_deferred_paint_rects{0};

}  // namespace

long max_deferred_paint_rects()
{
    // Relaxed order is enough: no other data is published with the number.
    return s_max_deferred_paint_rects.load(std::memory_order_relaxed);
}

}  // namespace kiv::patcherview

extern "C" {

void kiv_set_maxdeferredpaintrects(object*, t_atom_long n)
{
    post("max deferred paint rects: %ld", static_cast<long>(n));
    kiv::patcherview::s_max_deferred_paint_rects.store(static_cast<long>(n), std::memory_order_relaxed);
}

void kiv_set_enablefontfallback(object*, t_atom_long flag)
{
    jfont_setfallbackenabled(flag);
}

}
