// The numbered search-path preference slots, the help and start-up path names, and the
// saved search path ("kivsearchpaths.txt").
#include <algorithm>
#include <cstring>
#include <vector>

#include "files/pathlist_internal.h"
#include "kiv/core.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

struct PrefSlot {
    symbol* path;
    symbol* label;
    t_atom_long flags;
};

// Slots are numbered from 1: slot n is s_slots[n - 1]. Empty until first stored.
std::vector<PrefSlot> s_slots;
symbol* s_helpname = nullptr;
symbol* s_startupname = nullptr;
bool s_reading = false;
// A save asked for while the saved search path is read, made once reading ends.
bool s_save_pending = false;

constexpr long kFirstSlots = 16;
constexpr long kGrowth = 10;
// The most slots the table grows to: the largest slot a path id's short can name. A slot
// past it (a mistyped or hostile message) is refused rather than allocated.
constexpr long kMaxSlots = 32767;
// The first slot of the user's own entries.
constexpr long kFirstUserSlot = 5;

symbol* none_sym()
{
    static symbol* const s = gensym("<none>");
    return s;
}

void grow_to(long count)
{
    while (long(s_slots.size()) < count)
        s_slots.push_back({none_sym(), none_sym(), 0});
}

long first_free(long from)
{
    for (long i = std::max(from, 1L); i <= long(s_slots.size()); ++i)
        if (s_slots[size_t(i - 1)].path == none_sym())
            return i;
    return 0;
}

// The slot an entry asked for slot lands in; the array grown as needed. 0 when the array
// would grow past its limit.
long expand_slots(long slot, t_atom_long flags)
{
    if (slot > kMaxSlots || (slot <= 0 && long(s_slots.size()) + kGrowth > kMaxSlots && !first_free(1)))
        return 0;
    if (s_reading && !(flags & PATHPREF_BUILTIN)) {
        if (slot < kFirstUserSlot + 1)
            slot = kFirstUserSlot;
        if (!s_slots.empty() && slot <= long(s_slots.size())) {
            if (long free = first_free(slot))
                return free;
            if (long(s_slots.size()) >= kMaxSlots)
                return 0;
            grow_to(long(s_slots.size()) + 1);
            return long(s_slots.size());
        }
    }
    if (s_slots.empty()) {
        grow_to(slot > kFirstSlots ? slot : kFirstSlots);
        return slot <= 0 ? 1 : slot;
    }
    const long count = long(s_slots.size());
    if (slot >= 1 && slot <= count)
        return slot;
    if (slot <= 0) {
        // Slot 0 outside reading asks for the first free slot, as a negative one does.
        if (long free = first_free(1))
            return free;
        grow_to(count + kGrowth);
        return count + kGrowth;
    }
    grow_to(slot);
    return slot;
}

// The slot clamped into the array: below 1 the first, above the count the last.
const PrefSlot* clamped(long slot)
{
    if (s_slots.empty())
        return nullptr;
    slot = std::clamp(slot, 1L, long(s_slots.size()));
    return &s_slots[size_t(slot - 1)];
}

// The name conformed to the default style, form unchanged, and interned; null on failure.
symbol* conformed(symbol* path)
{
    char out[MAX_PATH_CHARS];
    if (!path || path_nameconform(path->name, out, PATH_STYLE_DEFAULT, PATH_TYPE_IGNORE) != 0)
        return nullptr;
    return gensym(out);
}

}  // namespace

namespace kiv::files {

bool pathprefs_reading()
{
    return s_reading;
}

void pathprefs_setreading(bool on)
{
    s_reading = on;
    if (!on && s_save_pending) {
        s_save_pending = false;
        path_saveprefpaths();
    }
}

void pathprefs_reset()
{
    s_slots.clear();
    s_helpname = nullptr;
    s_startupname = nullptr;
    s_reading = false;
    s_save_pending = false;
}

}  // namespace kiv::files

extern "C" {

void path_setprefstring(long kind, long slot, symbol* path, t_atom_long flags, symbol* label, short save)
{
    if (!path)
        path = none_sym();
    if (path != none_sym())
        if (symbol* c = conformed(path))
            path = c;
    if (kind == PATHLIST_KIND_HELP) {
        s_helpname = path;
        return;
    }
    if (kind == PATHLIST_KIND_STARTUP) {
        s_startupname = path;
        return;
    }
    if (kind != PATHLIST_KIND_SEARCH)
        return;
    const long at = expand_slots(slot, flags);
    if (!at) {
        error("path_setprefstring: slot %ld out of range", slot);
        return;
    }
    s_slots[size_t(at - 1)] = {path, label ? label : none_sym(), flags};
    if (at >= 2)
        kivcore_filepreferences_update();
    if ((save || at != slot) && path_target_editor()) {
        // Saving after every moved entry of a long file would rewrite it once per line.
        if (s_reading)
            s_save_pending = true;
        else
            path_saveprefpaths();
    }
}

short path_getprefstring(long kind, long slot, symbol** out)
{
    if (!out)
        return 0;
    *out = none_sym();
    const char* text = nullptr;
    if (kind == PATHLIST_KIND_HELP) {
        if (!s_helpname || s_helpname == none_sym())
            return 1;
        text = s_helpname->name;
    } else if (kind == PATHLIST_KIND_SEARCH) {
        const PrefSlot* entry = clamped(slot);
        if (!entry || entry->path == none_sym())
            return 0;
        text = entry->path->name;
    } else {
        // The start-up name is a plain name, not a path name.
        *out = gensym("kiv-startup");
        return 0;
    }
    symbol* c = conformed(gensym(text));
    if (!c) {
        error("path_getprefstring: path_nameconform");
        return 0;
    }
    *out = c;
    return 0;
}

void path_getpreflabel(long, long slot, symbol** label)
{
    if (!label)
        return;
    const PrefSlot* entry = clamped(slot);
    *label = entry ? entry->label : none_sym();
}

void path_getprefflags(long, long slot, t_atom_long* flags)
{
    if (!flags)
        return;
    const PrefSlot* entry = clamped(slot);
    *flags = entry ? entry->flags : 0;
}

long path_getprefsize(long kind)
{
    if (kind != PATHLIST_KIND_SEARCH)
        return 1;
    long last = 1;
    for (long i = 1; i <= long(s_slots.size()); ++i) {
        const PrefSlot& e = s_slots[size_t(i - 1)];
        if (e.path != none_sym() || e.label != none_sym())
            last = i;
    }
    return last;
}

void path_saveprefpaths(void)
{
    short settings = 0;
    if (!path_target_editor() || preferences_path(nullptr, 1, &settings) != 0 || !settings)
        return;
    binbuf* b = textpreferences_open();
    if (!b)
        return;
    for (long i = kFirstUserSlot; i <= long(s_slots.size()); ++i) {
        const PrefSlot& e = s_slots[size_t(i - 1)];
        if (e.path == none_sym() && e.label == none_sym())
            continue;
        symbol* selector = gensym(e.flags & PATHPREF_RECURSIVE ? "setsearchpath" : "setsearchpath_nonrecursive");
        textpreferences_add(b, "slss", selector, i, e.path, e.label);
    }
    textpreferences_close(b, kSearchPathsFile, settings);
}

}  // extern "C"
