// Text search over a patcher tree: class names, box texts and scripting names.
#include <cctype>
#include <cstring>
#include <string>

#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "traverse/traverse_internal.h"

namespace kiv::patcher {
namespace {

// One byte is set aside, so lowered keeps at most 2047 bytes; text beyond that is not searched.
constexpr size_t kCandidateBytes = 2048;

// Grows an array block to twice its capacity (4 at first); false when memory runs out.
template <class T>
bool grow(T*& block, t_atom_long count, t_atom_long& capacity)
{
    if (count < capacity)
        return true;
    const t_atom_long wanted = capacity ? capacity * 2 : 4;
    // A failed resize would free the old block: copy into a new one instead.
    auto bigger = reinterpret_cast<T*>(sysmem_newptr(static_cast<t_ptr_uint>(wanted * sizeof(T))));
    // On failure the block and its capacity are still the old ones, so the entries gathered so far
    // stay valid.
    if (!bigger)
        return false;
    if (block)
        std::memcpy(bigger, block, static_cast<size_t>(count) * sizeof(T));
    sysmem_freeptr(block);
    block = bigger;
    capacity = wanted;
    return true;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold for bytes above 127.
std::string lowered(const char* text, bool matchcase)
{
    std::string s(text, strnlen(text, kCandidateBytes - 1));
    if (!matchcase)
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The pattern was folded once in find_boxes with the same flag, so only the candidate is folded
// here. Without MATCHCASE, "Gain" is searched as "gain" and is found in "MyGain"; with EQUAL the
// whole text has to be the same.
bool matches(const char* candidate, const t_jpatcher_find& r)
{
    if (!candidate)
        return false;
    const std::string text = lowered(candidate, r.flags & JPATCHER_FIND_MATCHCASE);
    return (r.flags & JPATCHER_FIND_EQUAL) ? text == r.pattern : text.find(r.pattern) != std::string::npos;
}

const char* box_text(t_jbox* b)
{
    static symbol* const s_getptr = gensym("getptr");
    if (!b->b_textfield || !zgetfn(b->b_textfield, s_getptr))
        return nullptr;
    return static_cast<const char*>(object_method(b->b_textfield, s_getptr));
}

// Entry i of othercounts belongs to entry i of others; both arrays share one count and one
// capacity.
void tally(t_jpatcher_find& r, t_jpatcher* p)
{
    for (t_atom_long i = 0; i < r.othercount; ++i) {
        if (r.others[i] == p) {
            ++r.othercounts[i];
            return;
        }
    }
    // The first grow works on a copy of the capacity. With 4 entries and capacity 4 it raises the
    // copy to 8 while the record still says 4, so the second grow enlarges its array too. Passing
    // the record's field to both would leave othercounts at 4 slots and the fifth count would be
    // written past its end.
    t_atom_long capacity = r.othercapacity;
    if (!grow(r.others, r.othercount, capacity) || !grow(r.othercounts, r.othercount, r.othercapacity))
        return;
    r.othercapacity = capacity;
    r.others[r.othercount] = p;
    r.othercounts[r.othercount++] = 1;
}

}  // namespace

void find_boxes(t_jpatcher* p, const char* text, t_atom_long flags, t_jpatcher_find& out)
{
    // The record is overwritten without freeing its arrays, so one that holds earlier results must
    // go through jpatcher_find_clear first.
    out = t_jpatcher_find{};
    out.patcher = p;
    out.flags = flags;
    if (!p || !text || !*text)
        return;
    const std::string pattern = lowered(text, flags & JPATCHER_FIND_MATCHCASE);
    out.pattern = pattern.c_str();
    // BOXES makes the item a box, which the cast in the callback relies on; OBJECTS leaves out
    // boxes that have no object.
    iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS | JPATCHER_ITERATE_BOXES,
                 [&](void* item) { return jpatcher_find_cb(&out, static_cast<t_jbox*>(item)); });
    // The pattern points into a local string that dies on return. With null here, a later
    // jpatcher_find_cb on this record returns at once.
    out.pattern = nullptr;
}

}  // namespace kiv::patcher

extern "C" {

t_atom_long jpatcher_find_cb(t_jpatcher_find* r, t_jbox* b)
{
    using namespace kiv::patcher;
    if (!r || !b || !r->pattern)
        return 0;
    object* o = jbox_getobject(b);
    bool hit = (r->flags & JPATCHER_FIND_CLASS) && o && matches(object_classname(o)->name, *r);
    // Each test runs only when the earlier ones failed, so a box that matches by class and by name
    // counts once.
    hit = hit || ((r->flags & JPATCHER_FIND_TEXT) && matches(box_text(b), *r));
    hit = hit || ((r->flags & JPATCHER_FIND_VARNAME) && b->b_name && b->b_name->name[0] && matches(b->b_name->name, *r));
    if (!hit)
        return 0;
    auto in = reinterpret_cast<t_jpatcher*>(b->b_patcher);
    // Only boxes directly in the searched patcher are listed. Three hits in one nested patcher
    // become a single entry in others with the count 3.
    if (in != r->patcher)
        tally(*r, in);
    else if (grow(r->matches, r->matchcount, r->matchcapacity))
        r->matches[r->matchcount++] = b;
    return 0;
}

void jpatcher_find_clear(t_jpatcher_find* r)
{
    if (!r)
        return;
    sysmem_freeptr(r->matches);
    sysmem_freeptr(r->others);
    sysmem_freeptr(r->othercounts);
    r->matches = nullptr;
    r->others = nullptr;
    r->othercounts = nullptr;
    // The capacities must go to zero with the pointers, since grow trusts a capacity above the
    // count and would let entries be written through a null block.
    r->matchcount = r->matchcapacity = r->othercount = r->othercapacity = 0;
}

}  // extern "C"
