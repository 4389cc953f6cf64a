// Boxes by scripting name and id, with the numbered-instance suffix; unique names, the paste
// id map and the box of an object.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "box/jbox_internal.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "names/names_internal.h"

namespace kiv::patcher {
namespace {

using ExactLookup = t_jbox* (*)(t_jpatcher*, symbol*);

// The index N of a ".N" suffix starting at text (just past the '.'), when its leading
// integer is above 0; else 0.
long long suffix_index(const char* text)
{
    // strtoll would skip blanks and accept a sign, so "+3" or " 3" must be stopped here.
    if (*text < '0' || *text > '9')
        return 0;
    // strtoll leaves errno alone on success, so an old ERANGE would make a good number look too
    // large.
    errno = 0;
    const long long n = std::strtoll(text, nullptr, 10);
    // Text after the digits is ignored: "12.x" gives 12.
    return errno == ERANGE ? 0 : n;
}

t_jbox* with_suffix(t_jpatcher* p, symbol* name, t_jpatcher** instance, ExactLookup exact)
{
    if (instance)
        *instance = nullptr;
    if (!p || !name)
        return nullptr;
    // The whole name goes first, so a box really named "voice.3" wins over instance 3 of "voice".
    if (t_jbox* b = exact(p, name))
        return b;
    const std::string text = name->name;
    // Also keeps size() - 1 below from wrapping round on an empty name.
    if (text.size() < 2)
        return nullptr;
    // Dots are tried from the right, starting before the last character. In "a.2.x" the dot before
    // "x" has no number, so the one before "2" splits off "a".
    for (size_t i = text.size() - 1; i-- > 0;) {
        if (text[i] != '.')
            continue;
        const long long n = suffix_index(text.c_str() + i + 1);
        if (n <= 0)
            continue;
        t_jbox* b = exact(p, gensym(text.substr(0, i).c_str()));
        // Suffixes count from 1 and patchers from 0, so "voice.3" asks for index 2. For other
        // classes the box is still returned, with no instance.
        if (b && instance && holds_instances(b))
            *instance = numbered_patcher(jbox_getobject(b), static_cast<t_atom_long>(n - 1));
        return b;
    }
    return nullptr;
}

}  // namespace

t_jbox* box_named_exactly(t_jpatcher* p, symbol* name)
{
    void* held = nullptr;
    if (!p || !p->varnames || !name || !name->name[0] || hashtab_lookup(p->varnames, name, &held) != 0)
        return nullptr;
    return static_cast<t_jbox*>(held);
}

t_jpatcher* numbered_patcher(object* o, t_atom_long index)
{
    if (!o || index < 0)
        return nullptr;
    // index is this function's own copy, so a change made through the pointer does not reach the
    // caller.
    void* sub = object_subpatcher(o, &index, nullptr);
    return ispatcher(sub) ? static_cast<t_jpatcher*>(sub) : nullptr;
}

t_jpatcher* patcher_in_box(t_jbox* b)
{
    object* o = b ? jbox_getobject(b) : nullptr;
    if (!o)
        return nullptr;
    if (ispatcher(o))
        return reinterpret_cast<t_jpatcher*>(o);
    return numbered_patcher(o, 0);
}

bool holds_instances(t_jbox* b)
{
    static symbol* s_poly = gensym("poly~");
    object* o = b ? jbox_getobject(b) : nullptr;
    return o && object_classname(o) == s_poly;
}

}  // namespace kiv::patcher

extern "C" {

t_jbox* jpatcher_getnamedbox_ex(t_jpatcher* p, symbol* name, t_jpatcher** instance)
{
    return kiv::patcher::with_suffix(p, name, instance, &kiv::patcher::box_named_exactly);
}

t_jbox* jpatcher_getboxfromid_ex(t_jpatcher* p, symbol* id, t_jpatcher** instance)
{
    return kiv::patcher::with_suffix(p, id, instance, &kiv::patcher::box_from_id);
}

// Nothing is reserved: the result stays free only until a box takes it. With "osc" and "osc[1]" in
// use it returns "osc[2]".
symbol* jpatcher_uniqueboxname(t_jpatcher* p, symbol* wanted)
{
    using kiv::patcher::box_named_exactly;
    if (!wanted || !box_named_exactly(p, wanted))
        return wanted;
    // The candidate grows with the name: no fixed buffer to cut it. The symbol table cuts
    // very long names, so the base is shortened to keep the number.
    std::string base(wanted->name);
    for (long n = 1;; ++n) {
        const std::string suffix = "[" + std::to_string(n) + "]";
        symbol* s = gensym((base + suffix).c_str());
        if (const size_t kept = std::strlen(s->name); kept < base.size() + suffix.size()) {
            // If the table keeps 100 characters and the suffix is "[12]", the base shrinks to 96.
            // Otherwise each candidate could be cut to the same taken symbol and the loop would
            // not end.
            base.resize(kept > suffix.size() ? kept - suffix.size() : 0);
            s = gensym((base + suffix).c_str());
        }
        if (!box_named_exactly(p, s))
            return s;
    }
}

t_kiv_err jpatcher_appendnamechange(t_jpatcher* p, symbol* oldid, symbol* newid)
{
    // 0 is also returned when there is no map, so it does not prove that the pair was stored.
    if (!p || !p->namechanges || !oldid || !newid)
        return 0;
    return dictionary_appendsym(p->namechanges, oldid, newid);
}

// Follows one step only: with a to b and b to c recorded, a gives b. An id without an entry comes
// back as it is.
symbol* jpatcher_getnamechange(t_jpatcher* p, symbol* id)
{
    symbol* renamed = nullptr;
    if (p && p->namechanges && id && dictionary_getsym(p->namechanges, id, &renamed) == 0 && renamed)
        return renamed;
    return id;
}

t_jbox* jpatcher_getjboxfromobj(t_jpatcher*, void* o)
{
    static symbol* s_box = gensym("#B");
    void* box = nullptr;
    // The box is read from the object's own "#B" entry; the patcher argument plays no part, so the
    // box may belong to another patcher.
    if (!o || object_isnogood(o) || object_obex_lookup(o, s_box, &box) != 0 || !jbox_isbox(box))
        return nullptr;
    return static_cast<t_jbox*>(box);
}

}
