// Unique scripting names: a name another box holds becomes "name[1]", "name[2]", ...
#include <cstring>
#include <string>

#include "kiv/hashtab.h"
#include "kiv/jnames.h"
#include "kiv/symbol.h"
#include "names/names_internal.h"
#include "stacking/stacking_internal.h"

namespace kiv::patcher {
namespace {

// The request without a trailing "[n]".
std::string bare(const char* text)
{
    std::string s = text;
    if (!s.empty() && s.back() == ']') {
        const size_t open = s.rfind('[');
        if (open != std::string::npos)
            s.resize(open);
    }
    return s;
}

// The first free numbered form; the box itself when it already holds one of them first.
symbol* free_numbered(t_jpatcher* p, t_jbox* b, symbol* wanted)
{
    std::string base = bare(wanted->name);
    for (long n = 1;; ++n) {
        const std::string suffix = "[" + std::to_string(n) + "]";
        symbol* candidate = gensym((base + suffix).c_str());
        // The symbol table cuts very long names: shorten the base so the number is kept.
        if (const size_t kept = std::strlen(candidate->name); kept < base.size() + suffix.size()) {
            base.resize(kept > suffix.size() ? kept - suffix.size() : 0);
            candidate = gensym((base + suffix).c_str());
        }
        t_jbox* holder = box_named_exactly(p, candidate);
        if (!holder || holder == b)
            return candidate;
    }
}

}  // namespace
}  // namespace kiv::patcher

extern "C" void jbox_setname(t_jbox* b, symbol* name)
{
    using namespace kiv::patcher;
    if (!b)
        return;
    if (!name)
        name = gensym("");
    if (name == b->b_name)
        return;
    t_jpatcher* p = patcher_of(b);
    t_jbox* holder = name->name[0] ? box_named_exactly(p, name) : nullptr;
    if (holder && holder != b) {
        symbol* unique = free_numbered(p, b, name);
        if (unique == b->b_name)
            return;
        jpatcher_appendnamechange(p, name, unique);
        name = unique;
    }
    const bool had = b->b_name && b->b_name->name[0];
    if (had) {
        void* held = nullptr;
        if (p && p->varnames && hashtab_lookup(p->varnames, b->b_name, &held) == 0 && held == b)
            hashtab_chuckkey(p->varnames, b->b_name);
        box_notify(b, "varname_unset");
    }
    b->b_name = name;
    if (p && p->varnames && name->name[0])
        hashtab_storeflags(p->varnames, name, b, HASHTAB_FLAG_REFERENCE);
    box_notify(b, "varname_set");
}
