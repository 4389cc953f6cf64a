// The common-symbol table: built once from the slot texts of commonsyms.txt (through the
// generated commonsyms_table.inc), then only read.
#include "symbols/commonsyms.h"

#include <atomic>
#include <mutex>

#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

constexpr const char* kSlotTexts[] = {
#include "symbols/commonsyms_table.inc"
};
static_assert(sizeof kSlotTexts / sizeof kSlotTexts[0] == COMMON_SYMBOLS_SLOTS,
              "commonsyms_table.inc holds one text per slot");
static_assert(sizeof(t_common_symbols_table) == 11640, "1,455 words of 64 bits");

std::atomic<t_common_symbols_table*> s_table{nullptr};
// Start-up builds the table on the main thread; the lock only keeps two early callers
// from building two tables.
std::mutex s_build_mutex;

}  // namespace

extern "C" {

// This module's own pointer (hidden: every external keeps its own).
t_common_symbols_table* _common_symbols = nullptr;

void common_symbols_init_internal(void)
{
    if (s_table.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(s_build_mutex);
    if (s_table.load(std::memory_order_relaxed))
        return;
    // sysmem_newptr logs the failure itself; the next call tries again.
    auto* table = reinterpret_cast<t_common_symbols_table*>(sysmem_newptr(sizeof(t_common_symbols_table)));
    if (!table)
        return;
    table->word[0].number = COMMON_SYMBOLS_VERSION;
    for (long slot = 1; slot <= COMMON_SYMBOLS_SLOTS; ++slot)
        table->word[slot].sym = gensym(kSlotTexts[slot - 1]);
    s_table.store(table, std::memory_order_release);
}

KIV_EXPORT t_common_symbols_table* common_symbols_gettable(void)
{
    if (t_common_symbols_table* table = s_table.load(std::memory_order_acquire))
        return table;
    common_symbols_init_internal();
    return s_table.load(std::memory_order_acquire);
}

void common_symbols_init(void)
{
    _common_symbols = common_symbols_gettable();
}

}
