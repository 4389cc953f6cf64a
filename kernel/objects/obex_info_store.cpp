// Where an obex keeps its info record: in its hash table's spare field.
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

void obex_info_attach(void* obex, obex_info* info)
{
    if (t_hashtab* table = as_table(obex))
        table->spare.store(info, std::memory_order_release);
}

}  // namespace kiv::objects
