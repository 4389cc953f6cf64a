// The note-value table, built once and read without locking.
#include "time/itm_notevalues.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "kiv/quickmap.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

struct NoteValue {
    const char* name;
    // Pointer-sized because the map stores the number itself in its void* value.
    intptr_t ticks;
};

// Longest first; there is no triplet sixty-fourth or triplet 128th.
constexpr NoteValue kNoteValues[] = {
    {"1nd", 2880}, {"1n", 1920},  {"2nd", 1440}, {"1nt", 1280}, {"2n", 960},   {"4nd", 720},
    {"2nt", 640},  {"4n", 480},   {"8nd", 360},  {"4nt", 320},  {"8n", 240},   {"16nd", 180},
    {"8nt", 160},  {"16n", 120},  {"32nd", 90},  {"16nt", 80},  {"32n", 60},   {"64nd", 45},
    {"32nt", 40},  {"64n", 30},   {"128nd", 22}, {"128n", 15},
};

// Has to equal the largest entry of the table, as note_value_at_least refuses longer lengths by
// it.
constexpr double kLongest = 2880.0;

t_quickmap* g_note_values = nullptr;
std::once_flag g_built;

t_quickmap* note_values()
{
    build_note_values();
    return g_note_values;
}

}  // namespace

// Runs its body once per process. If the map cannot be made, g_note_values stays null and both
// lookups report no match.
void build_note_values()
{
    std::call_once(g_built, [] {
        t_quickmap* map = quickmap_new();
        if (!map)
            return;
        quickmap_readonly(map, 1);
        for (const NoteValue& v : kNoteValues)
            quickmap_add(map, gensym(v.name), reinterpret_cast<void*>(v.ticks));
        // Published only when filled, so no reader meets a partial table.
        g_note_values = map;
    });
}

// On false *ticks is left untouched, so callers set their own default first.
bool note_value_ticks(symbol* name, double* ticks)
{
    void* found = nullptr;
    t_quickmap* map = note_values();
    if (!map || !name || quickmap_lookup_key1(map, name, &found) != 0)
        return false;
    *ticks = static_cast<double>(reinterpret_cast<intptr_t>(found));
    return true;
}

symbol* note_value_at_least(double ticks, double* value_ticks)
{
    t_quickmap* map = note_values();
    if (!map || !(ticks <= kLongest))
        return nullptr;  // NaN lands here too
    // Raising to -1 keeps a huge negative length from overflowing the cast, and still lies below
    // the shortest entry, 15. A length of 480.9 truncates to 480 and gives "4n"; 500 gives "2nt",
    // 640 ticks.
    const intptr_t want = static_cast<intptr_t>(std::trunc(std::fmax(ticks, -1.0)));
    void* name = nullptr;
    void* nearest = nullptr;
    if (quickmap_lookup_key2_approximate(map, reinterpret_cast<void*>(want), &name, &nearest) != 0)
        return nullptr;
    if (value_ticks)
        *value_ticks = static_cast<double>(reinterpret_cast<intptr_t>(nearest));
    return static_cast<symbol*>(name);
}

}  // namespace kiv::time
