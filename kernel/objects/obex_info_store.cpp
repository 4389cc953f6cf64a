// Where an obex keeps its info record: in its hash table's spare field, pointing after the
// table in the same block, or at a block of its own.
#include <cstring>

#include "kiv/sysmem.h"
#include "data/hashtab_internal.h"
#include "objects/obex_internal.h"

namespace kiv::objects {

namespace {

t_hashtab* as_table(void* obex)
{
    return object_class_checked(obex) == kiv::data::hashtab_class() ? static_cast<t_hashtab*>(obex) : nullptr;
}

}  // namespace

obex_info* obex_info_of(void* obex)
{
    t_hashtab* table = as_table(obex);
    return table ? static_cast<obex_info*>(table->spare.load(std::memory_order_acquire)) : nullptr;
}

t_hashtab* obex_table_new()
{
    t_hashtab* table = kiv::data::hashtab_new_tail(7, sizeof(obex_info));
    // A class under construction may have taken the table's place: its block has no tail.
    if (!as_table(table))
        return table;
    void* info = kiv::data::hashtab_tail(table);
    std::memset(info, 0, sizeof(obex_info));
    table->spare.store(info, std::memory_order_release);
    return table;
}

void obex_info_release(void* obex)
{
    t_hashtab* table = as_table(obex);
    if (!table)
        return;
    void* info = table->spare.exchange(nullptr, std::memory_order_acq_rel);
    if (info && info != kiv::data::hashtab_tail(table))
        sysmem_freeptr(info);
}

}  // namespace kiv::objects
