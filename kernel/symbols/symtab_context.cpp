// Load context: the number that replaces a leading "---" while the rewrite is on.
#include "symbols/symtab_context.h"

#include "kiv/symbol.h"

namespace kiv::symtab {

std::atomic<int> g_context_number{0};
std::atomic<int> g_context_inuse{0};

}  // namespace kiv::symtab

using kiv::symtab::g_context_inuse;
using kiv::symtab::g_context_number;

extern "C" {

KIV_EXPORT void utils_setcontext(void* receiver, long n)
{
    // Only three digits are kept; a negative number keeps those of its magnitude.
    unsigned long magnitude = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    g_context_number.store(static_cast<int>(magnitude % 1000), std::memory_order_relaxed);
}

KIV_EXPORT short utils_usecontext(short flag)
{
    return static_cast<short>(g_context_inuse.exchange(flag != 0 ? 1 : 0, std::memory_order_relaxed));
}

KIV_EXPORT long utils_getcontextnumber(void)
{
    return g_context_number.load(std::memory_order_relaxed);
}

KIV_EXPORT short utils_contextinuse(void)
{
    return static_cast<short>(g_context_inuse.load(std::memory_order_relaxed));
}

}
