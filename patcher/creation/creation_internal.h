// Box creation's internal steps, shared by its sources and visible to its tests.
#pragma once

#include <string>

#include "kiv/jpatcher.h"
#include "kiv/strutil.h"

namespace kiv::patcher {

// Tells whether a patcher was freed while the watch lived (or its free waits for a send to end).
// Watches nest on one thread: an inner watch of a patcher an outer one watches reads the outer
// one's watcher, so that making many boxes under one watch attaches one watcher.
class FreeWatch {
public:
    explicit FreeWatch(t_jpatcher* x);
    ~FreeWatch();
    FreeWatch(const FreeWatch&) = delete;
    FreeWatch& operator=(const FreeWatch&) = delete;
    bool freed() const;

private:
    t_jpatcher* m_patcher;
    const FreeWatch* m_outer;
    t_objectdeletionwatcher* m_watcher = nullptr;
    bool m_owned = false;
};

// newobject_fromdictionary for a box entry of a file or a paste: where the entry's class makes
// an object that is no box, the object is freed and a placeholder made in its place. The box,
// or null.
void* newobject_fromentry(t_jpatcher* x, struct _dictionary* entry);

// Stores one atom as itself and several as an atom array.
void append_value(struct _dictionary* d, symbol* key, long ac, atom* av);

// Shifts a new box by the patcher's placement offset.
void apply_offset(t_jpatcher* x, object* box);

// The attribute-list text that newobject_fromboxtext parses: at most 4,095 characters.
std::string boxtext_attributes(const char* text);

}  // namespace kiv::patcher
