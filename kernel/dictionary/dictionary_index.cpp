// The key index of a dictionary past the scanned entry count, and beside a table of many keys.
#include "dictionary/dictionary_index.h"

#include <new>

#include "dictionary/dictionary_internal.h"
#include "data/linklist_internal.h"

namespace kiv::data {

namespace {

// Smallest capacity (as a power of two) and the largest share of it in use.
constexpr unsigned kMinBits = 5;
inline bool over_load(std::size_t count, std::size_t capacity)
{
    return count * 2 > capacity;
}

}  // namespace

bool key_index::reserve(unsigned bits)
{
    const std::size_t capacity = std::size_t{1} << bits;
    std::unique_ptr<slot[]> fresh(new (std::nothrow) slot[capacity]());
    if (!fresh)
        return false;
    std::unique_ptr<slot[]> old = std::move(slots_);
    const std::size_t old_capacity = old ? mask_ + 1 : 0;
    slots_ = std::move(fresh);
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    if (old) {
        for (std::size_t i = 0; i < old_capacity; ++i)
            if (old[i].key)
                place(old[i].key, old[i].entry);
    }
    return true;
}

void key_index::place(const symbol* key, t_dictionary_entry* e)
{
    std::size_t i = home(key);
    while (slots_[i].key)
        i = (i + 1) & mask_;
    slots_[i] = {key, e};
}

std::unique_ptr<key_index> key_index::make(std::size_t expected)
{
    std::unique_ptr<key_index> x(new (std::nothrow) key_index);
    if (!x)
        return nullptr;
    unsigned bits = kMinBits;
    while (over_load(expected, std::size_t{1} << bits))
        ++bits;
    if (!x->reserve(bits))
        return nullptr;
    return x;
}

bool key_index::add(t_dictionary_entry* e)
{
    if (!e->key)
        return true;  // a null key is never looked up here
    if (over_load(count_ + 1, mask_ + 1) && !reserve(64 - shift_ + 1))
        return false;
    place(e->key, e);
    ++count_;
    return true;
}

void key_index::remove(const symbol* key)
{
    if (!key)
        return;
    std::size_t i = home(key);
    while (slots_[i].key != key) {
        if (!slots_[i].key)
            return;
        i = (i + 1) & mask_;
    }
    // Backward shift: a later key of the run moves into the hole when the hole lies between
    // its home and where it sits, so every key stays reachable from its home.
    for (std::size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
        const std::size_t h = home(slots_[j].key);
        if (((j - h) & mask_) >= ((j - i) & mask_)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = {nullptr, nullptr};
    --count_;
}

namespace {

void drop_index(t_dictionary* d)
{
    delete d->index;
    d->index = nullptr;
}

// The index of d's entries in the list (those not marked for removal); null when memory runs out.
std::unique_ptr<key_index> index_of_entries(t_linklist* list, std::size_t count)
{
    std::unique_ptr<key_index> x = key_index::make(count);
    if (!x)
        return nullptr;
    list_lock lk(list, lock_mode::read);
    for (t_llelem* e = list->head; e; e = e->next) {
        auto entry = static_cast<t_dictionary_entry*>(e->thing);
        if (!e->marked && entry && !x->add(entry))
            return nullptr;
    }
    return x;
}

}  // namespace

void index_note_added(t_dictionary* d, t_dictionary_entry* e)
{
    if (d->index) {
        if (!d->index->add(e))
            drop_index(d);
        return;
    }
    if (!d->entries)
        return;
    const t_atom_long n = linklist_getsize(d->entries);
    if (made_table(d)) {
        // Worth it once the table's slots hold several entries each.
        if (n < static_cast<t_atom_long>(kIndexThreshold) || n < 2 * dictionary_slotcount(d))
            return;
    } else if (n <= kTableThreshold) {
        return;  // scanned
    }
    d->index = index_of_entries(d->entries, static_cast<std::size_t>(n)).release();
}

void index_note_removed(t_dictionary* d, const symbol* key)
{
    if (d->index)
        d->index->remove(key);
}

}  // namespace kiv::data
