#include "files/path_table.h"

#include <algorithm>
#include <atomic>

#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"

namespace {

t_systhread_mutex s_path_table_mutex = nullptr;
t_pathobject** s_path_table = nullptr;
long s_path_size = 0;
long s_path_maxindex = 0;
std::atomic<bool> s_full_logged{false};

class TableLock {
public:
    TableLock() { systhread_mutex_newlock(&s_path_table_mutex, 0); }
    ~TableLock() { systhread_mutex_unlock(s_path_table_mutex); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// Gives the table the capacity; the caller holds the lock. False when memory is short.
bool grow_locked(long capacity)
{
    if (capacity <= s_path_size)
        return true;
    auto table = reinterpret_cast<t_pathobject**>(sysmem_newptrclear(sizeof(t_pathobject*) * capacity));
    if (!table)
        return false;
    if (s_path_table)
        sysmem_copyptr(s_path_table, table, sizeof(t_pathobject*) * s_path_size);
    sysmem_freeptr(s_path_table);
    s_path_table = table;
    s_path_size = capacity;
    return true;
}

// The first stored record equal to obj, its id written into obj; 0 when none. Under the lock.
short lookup_locked(t_pathobject* obj)
{
    for (long i = 1; i <= s_path_maxindex; ++i) {
        if (s_path_table[i] && pathobject_equal(s_path_table[i], obj)) {
            obj->id = s_path_table[i]->id;
            return obj->id;
        }
    }
    return 0;
}

// Stores the copy in the next slot; its id, or 0 when the table is full or cannot grow.
// Under the lock. Slots are never emptied, so the first free one follows the highest used.
short insert_locked(t_pathobject* copy)
{
    const long index = s_path_maxindex + 1;
    if (index > PATH_TABLE_MAX_INDEX) {
        if (!s_full_logged.exchange(true))
            cpost("path table full: no more than %ld folders", PATH_TABLE_MAX_INDEX);
        return 0;
    }
    if (index >= s_path_size && !grow_locked(std::max(s_path_size + PATH_TABLE_GROWTH, PATH_TABLE_FIRST_SIZE)))
        return 0;
    copy->id = static_cast<short>(-index);
    s_path_table[index] = copy;
    s_path_maxindex = index;
    return copy->id;
}

// Enters a copy of obj (lookup first when asked) under one hold of the lock.
short enter(t_pathobject* obj, bool lookup_first)
{
    auto copy = reinterpret_cast<t_pathobject*>(sysmem_newptr(sizeof(t_pathobject)));
    if (!copy)
        return 0;
    *copy = *obj;
    copy->id = 0;
    short id;
    {
        TableLock lock;
        id = lookup_first ? lookup_locked(obj) : 0;
        if (!id)
            id = insert_locked(copy);
        else
            copy->id = 0;
    }
    if (copy->id == 0) {
        sysmem_freeptr(copy);
        return id;
    }
    obj->id = id;
    return id;
}

}  // namespace

short path_allocate_internal(long capacity, short lock)
{
    if (lock) {
        TableLock held;
        return grow_locked(capacity) ? 0 : -1;
    }
    if (!s_path_table_mutex) {
        systhread_mutex_newlock(&s_path_table_mutex, 0);
        systhread_mutex_unlock(s_path_table_mutex);
    }
    return grow_locked(capacity) ? 0 : -1;
}

short path_newfrompathobject(t_pathobject* obj)
{
    return obj ? enter(obj, false) : 0;
}

short pathobject_lookup(t_pathobject* obj)
{
    if (!obj)
        return 0;
    TableLock lock;
    return lookup_locked(obj);
}

short pathobject_genpath_dir(t_pathobject* obj)
{
    if (!obj)
        return 0;
    if (obj->id)
        return obj->id;
    // Looked up and entered under one hold, so two threads entering one folder share an id.
    return enter(obj, true);
}

namespace kiv::files {

short path_lookup(short path, t_pathobject* out)
{
    if (path == 0)
        path = path_getdefault();
    if (path >= 0 || !out)
        return -1;
    const long index = -static_cast<long>(path);
    const t_pathobject* record = nullptr;
    {
        TableLock lock;
        if (index >= s_path_size)
            return -1;
        record = s_path_table[index];
    }
    if (!record) {
        cpost("path_indexlookup: NULL pointer at %ld", index);
        TableLock lock;
        record = s_path_table[index];
        if (!record)
            return -1;
    }
    // Records are never freed or changed but for their cached name, which a comparison may
    // refresh under the lock: copy under it.
    TableLock lock;
    *out = *record;
    return 0;
}

long path_table_capacity()
{
    TableLock lock;
    return s_path_size;
}

long path_table_maxindex()
{
    TableLock lock;
    return s_path_maxindex;
}

}  // namespace kiv::files
