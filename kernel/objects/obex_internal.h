// Kernel-internal parts of the object extension (obex).
#pragma once

#include <atomic>
#include <cstdint>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "classes/class_internal.h"
#include "objects/obex_container.h"

namespace kiv::objects {

// Info-record flag bits.
enum : t_atom_ulong {
    OBEX_FLAG_AUTOSTIMULATE = 0x1,
    OBEX_FLAG_REGISTERED = 0x2,
    OBEX_FLAG_ATTACHED = 0x4,
    OBEX_FLAG_SCHEDPURGE = 0x10,
    OBEX_FLAG_QELEMPURGE = 0x20,
    OBEX_FLAG_FREEING = 0x100
};

// The notify cache holds this value until the "notify" method was looked up.
inline constexpr std::intptr_t OBEX_NOTIFY_UNKNOWN = 74;

// The info record (13 words), kept in the obex hash table's spare pointer.
struct obex_info {
    t_atom_ulong flags;  // changed only through obex_flags_set / obex_flags_clear
    symbol* reg_namespace;
    symbol* reg_name;
    method notify_method;
    void* attributes;
    void* patcher;
    void* box;
    void* time;
    std::int32_t refcount;  // changed only atomically
    std::int32_t unused;
    void* scheduler;
    t_atom_long server_count;
    void* servers;
    void* reg_record;
};
static_assert(sizeof(obex_info) == 13 * 8, "the info record is 13 words");

// Flag bits are changed from several threads (clock creation, the registry): atomic.
inline t_atom_ulong obex_flags_set(obex_info* info, t_atom_ulong bits)
{
    return std::atomic_ref<t_atom_ulong>(info->flags).fetch_or(bits, std::memory_order_acq_rel);
}
inline t_atom_ulong obex_flags_clear(obex_info* info, t_atom_ulong bits)
{
    return std::atomic_ref<t_atom_ulong>(info->flags).fetch_and(~bits, std::memory_order_acq_rel);
}
inline t_atom_ulong obex_flags_get(obex_info* info)
{
    return std::atomic_ref<t_atom_ulong>(info->flags).load(std::memory_order_acquire);
}

// The class of a valid object (null for null, a wrong magic or no class).
inline kivclass* object_class_checked(void* x)
{
    if (!x || static_cast<object*>(x)->magic != KIV_OBJECT_MAGIC)
        return nullptr;
    return class_from_entry1(static_cast<object*>(x)->message_list);
}
// The obex slot and the head of the inlet list may be filled by another thread making the
// obex on first use: read them with acquire loads.
inline void* load_published(void*& word)
{
    return std::atomic_ref<void*>(word).load(std::memory_order_acquire);
}
// Where the obex pointer of an object of class c lives (at the class's offset, or in the first
// inlet-list record); null when there is no such place now. x must be a valid object of c.
inline void** obex_slot_of(void* x, const kivclass* c)
{
    if (c->obex_offset > 0)
        return reinterpret_cast<void**>(static_cast<char*>(x) + c->obex_offset);
    if (c->obex_offset < 0 || c->tiny)
        return nullptr;
    auto first = static_cast<inlet_shape*>(load_published(static_cast<object*>(x)->inlets));
    return first ? &first->obex : nullptr;
}
// As obex_slot_of for any pointer: null for an invalid object or one without class.
inline void** obex_slot(void* x)
{
    kivclass* c = object_class_checked(x);
    return c ? obex_slot_of(x, c) : nullptr;
}
// The info record of an obex (null for null or none).
obex_info* obex_info_of(void* obex);
// A hash table of 7 slots with a cleared info record attached, made in the table's block.
t_hashtab* obex_table_new();
// Detaches the obex's info record and frees it unless it lives in the table's block, which
// goes with the table. The record must not be used afterwards.
void obex_info_release(void* obex);
// The object's info record, or null; never creates the obex.
obex_info* object_obex_info(void* x);
// Places a new obex as the object's unless another is placed first (the new one is then
// freed); the obex in place, or null (freed) when the object can have none.
void* object_obex_place(void* x, void* obex);

}  // namespace kiv::objects

extern "C" {
// A new obex (7 slots, info record: notify 74, reference count 1), placed nowhere.
void* obex_new(void);
// A new obex_container whose owner is the object (class made on first call).
void* obex_container_new(void* owner);
// Places the obex in the first inlet-list record, making a container when the list is empty;
// -1 and an error when the slot is already occupied; null clears the slot.
t_kiv_err object_obex_set_sneaky(void* x, void* obex);
// Frees the object's obex (called once while the object is freed).
void object_obex_free_internal(void* x);
// The object's "notify" method, cached in the info record; null when it has none.
method object_obex_notify_get(void* x);
// Sets or clears info bit 0x10 (purge clocks on free); -1 without obex.
t_kiv_err object_obex_needsschedpurge_set(void* x, t_atom_long flag);
// Sets or clears info bit 0x1 (the object receives its own notifications); -1 without obex.
t_kiv_err object_obex_autostimulate_set(void* x, t_atom_long flag);
// Makes an entry's object value read-only, recursively (class registration).
t_atom_long obex_recursive_readonly_cb(t_hashtab_entry* e, void* arg);
// The frozen value of an attribute when it is frozen.
t_kiv_err object_attr_getvalueof_frozen(void* x, symbol* attrname, t_atom_long frozen_only,
                                        t_atom_long* ac, atom** av);
}
