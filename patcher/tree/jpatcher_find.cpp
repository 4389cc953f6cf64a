// Text search over a patcher tree: class names, box texts and scripting names.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// The longest piece of text compared, in bytes; the search text and the candidates are both cut to
// it.
constexpr std::size_t kMaxText = 2047;

// The state of one search, handed to visit through the walk's data pointer. The text is already
// folded; own holds the ids of hits directly in top, and subs pairs each nested patcher with its
// number of hits, in the order they were first met.
struct Search {
    t_jpatcher* top;
    std::string text;
    t_atom_long flags;
    std::vector<symbol*> own;
    std::vector<std::pair<t_jpatcher*, t_atom_long>> subs;
};

// Used for the search text and for each candidate, so both sides are folded and cut in the same
// way; folding only one would miss matches.
std::string prepared(const char* text, t_atom_long flags)
{
    std::string s(text, strnlen(text, kMaxText));
    if (!(flags & JPATCHER_FIND_MATCHCASE))
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool matches(const Search& s, const char* candidate)
{
    if (!candidate || !*candidate)
        return false;
    const std::string c = prepared(candidate, s.flags);
    // Searching for "osc" finds "myosc" by default; with EQUAL only "osc" itself matches.
    return (s.flags & JPATCHER_FIND_EQUAL) ? c == s.text : c.find(s.text) != std::string::npos;
}

// The text a box shows, through its text field; null when it has none.
const char* box_text(t_jbox* b)
{
    static symbol* s_getptr = gensym("getptr");
    // The text field is checked for being a valid object before it is asked for a method.
    if (!b->b_textfield || object_isnogood(b->b_textfield) || !zgetfn(b->b_textfield, s_getptr))
        return nullptr;
    return static_cast<const char*>(object_method(b->b_textfield, s_getptr));
}

// The first test that succeeds decides, so a box matching in several ways is counted once. With
// none of the three flags set nothing matches.
bool box_matches(const Search& s, t_jbox* b)
{
    object* o = jbox_getobject(b);
    if ((s.flags & JPATCHER_FIND_CLASS) && o && matches(s, object_classname(o)->name))
        return true;
    if ((s.flags & JPATCHER_FIND_TEXT) && matches(s, box_text(b)))
        return true;
    return (s.flags & JPATCHER_FIND_VARNAME) && b->b_name && matches(s, b->b_name->name);
}

// Always returns 0, so the walk covers the whole tree.
t_atom_long visit(void* arg, void* target)
{
    auto& s = *static_cast<Search*>(arg);
    auto b = static_cast<t_jbox*>(target);
    if (!jbox_isbox(b) || !box_matches(s, b))
        return 0;
    auto holder = reinterpret_cast<t_jpatcher*>(b->b_patcher);
    if (holder == s.top) {
        // The id symbol is kept and not the box pointer, because ids are what the caller receives.
        s.own.push_back(b->b_id);
        return 0;
    }
    // A linear search by pointer: a second hit in the same nested patcher raises its count instead
    // of adding another pair.
    auto at = std::find_if(s.subs.begin(), s.subs.end(), [holder](const auto& e) { return e.first == holder; });
    if (at == s.subs.end())
        s.subs.emplace_back(holder, 1);
    else
        ++at->second;
    return 0;
}

atom* new_atoms(std::size_t n)
{
    // Zero atoms give null, so with no hits the caller's pointer stays null and its count 0.
    return n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * n))) : nullptr;
}

}  // namespace
}  // namespace kiv::patcher

// Both arrays come from sysmem_newptr and pass to the caller, who has to free them. The outputs
// are cleared before the search, so an empty text returns 0 with nothing found.
extern "C" t_kiv_err jpatcher_find(t_jpatcher* p, const char* text, t_atom_long flags, t_atom_long* boxcount,
                                   atom** boxes, t_atom_long* subcount, atom** subs)
{
    using namespace kiv::patcher;
    if (!p || !text || !boxcount || !boxes || !subcount || !subs)
        return -1;
    *boxcount = *subcount = 0;
    *boxes = *subs = nullptr;
    if (!*text)
        return 0;
    Search s{p, prepared(text, flags), flags, {}, {}};
    // BOXES makes each target a box, as the cast in visit expects; OBJECTS leaves out boxes
    // without an object.
    jpatcher_iterate(p, visit, &s, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS | JPATCHER_ITERATE_BOXES,
                     nullptr);
    if ((*boxes = new_atoms(s.own.size()))) {
        for (std::size_t i = 0; i < s.own.size(); ++i)
            atom_setsym(*boxes + i, s.own[i]);
        *boxcount = static_cast<t_atom_long>(s.own.size());
    }
    // Two atoms for each nested patcher, its id and then its count. The count handed out is in
    // atoms, not pairs: three patchers give 6.
    if ((*subs = new_atoms(s.subs.size() * 2))) {
        for (std::size_t i = 0; i < s.subs.size(); ++i) {
            atom_setsym(*subs + 2 * i, jpatcher_getpatcherid(s.subs[i].first));
            atom_setlong(*subs + 2 * i + 1, s.subs[i].second);
        }
        *subcount = static_cast<t_atom_long>(s.subs.size() * 2);
    }
    return 0;
}
