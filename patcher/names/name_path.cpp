// Paths of names or box ids joined by "::": splitting them and walking them through nested
// patchers, numbered instances and the global marker table.
#include <cstring>
#include <string>
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/patcher.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "names/names_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

// Resolves paths such as "a::b::c" to a box, an object, an attribute or a patcher. The text is
// split into a null-terminated symbol array; walk then moves from patcher to patcher for the
// elements before the last and looks the last one up where it ends. Walk carries the caller's
// optional outputs through that search. Name lookups try the whole text as one box name before
// splitting it, and id paths have a simpler walk of their own.
struct Walk {
    symbol** attrname;
    t_jpatcher** outpatcher;
    t_jpatcher** chosen = nullptr;  // the numbered instance the last step chose, if any

    // Sets both outputs together, so an attribute from an earlier result cannot stay beside a new
    // box. Called with nulls, it clears them.
    t_jbox* found(t_jbox* b, t_jpatcher* where, symbol* attr = nullptr) const
    {
        if (attrname)
            *attrname = attr;
        if (outpatcher)
            *outpatcher = where;
        return b;
    }
};

// Whether the object has an attribute of that name.
bool has_attr(void* o, symbol* s)
{
    return o && object_attr_get(o, s) != nullptr;
}

// The table is looked up on each call, so one registered later is still found.
t_jpatcher* marker_patcher(symbol* marker)
{
    auto table = static_cast<t_hashtab*>(object_findregistered(gensym("nobox"), gensym("__pattr_marker_tab")));
    void* found = nullptr;
    // The table only refers to its patchers: one freed without leaving it is not read.
    if (!table || !marker || hashtab_lookup(table, marker, &found) != 0 ||
        !kiv::objects::live_object_usable(found) || !ispatcher(found))
        return nullptr;
    return static_cast<t_jpatcher*>(found);
}

// A run of colons of any length is one separator and empty elements are dropped: "a::b" and "a:b"
// both give a, b. A leading colon stands for "global", so "::m::b" gives global, m, b.
std::vector<symbol*> split(const char* text)
{
    std::vector<symbol*> out;
    if (!text)
        return out;
    if (text[0] == ':')
        out.push_back(gensym("global"));
    std::string run;
    for (const char* c = text;; ++c) {
        // The closing zero is handled like a separator, so the last run is stored before the loop
        // ends.
        if (*c == ':' || !*c) {
            if (!run.empty())
                out.push_back(gensym(run.c_str()));
            run.clear();
            if (!*c)
                break;
        } else {
            run += *c;
        }
    }
    return out;
}

t_jbox* walk(t_jpatcher* p, symbol** path, const Walk& w)
{
    static symbol* s_parent = gensym("parent");
    static symbol* s_global = gensym("global");
    static symbol* s_box = gensym("box");
    // Cleared before the first return, so a failed walk leaves null outputs.
    w.found(nullptr, nullptr);
    t_atom_long n = 0;
    while (path && path[n])
        ++n;
    if (!p || n == 0)
        return nullptr;
    t_jpatcher* cur = p;
    t_jpatcher* instance = nullptr;
    // Covers the elements before the last: for "a::b::c", n is 3 and i takes 0 and 1.
    for (t_atom_long i = 0; i < n - 1; ++i) {
        symbol* e = path[i];
        // As a step, "parent" goes up even if a box has that name; as the last element, a box of
        // that name wins.
        if (e == s_parent) {
            if (!(cur = path_parent(cur)))
                return nullptr;
            continue;
        }
        // The marker is the next element, and path[1] exists because i < n - 1 means n is at least
        // 2.
        if (e == s_global && i == 0) {
            t_jpatcher* marked = marker_patcher(path[1]);
            if (!marked)
                return nullptr;
            // "global::m" names a patcher and no box: the box is null and the patcher goes out
            // through outpatcher.
            if (n == 2) {
                w.found(nullptr, marked);
                return nullptr;
            }
            cur = marked;
            // Skips the marker as well, so "global::m::b" goes straight on to look for b in the
            // marked patcher.
            ++i;
            continue;
        }
        t_jbox* b = jpatcher_getnamedbox_ex(cur, e, &instance);
        if (!b)
            return nullptr;
        // A suffix such as "voice.2" has already chosen the patcher to enter, so the attribute
        // checks below do not apply.
        if (instance) {
            cur = instance;
            continue;
        }
        t_jpatcher* sub = patcher_in_box(b);
        symbol* last = path[n - 1];
        const bool one_left = i == n - 2;
        if (!sub) {
            // A box without a patcher can only end the path, as in "osc::freq", where freq must be
            // an attribute of the object in osc.
            if (one_left && has_attr(jbox_getobject(b), last))
                return w.found(b, cur, last);
            return nullptr;
        }
        if (one_left) {
            // With a class namespace other than "box", the boxes inside are not searched; the last
            // element can only be an attribute of the object.
            if (sub->classnamespace && sub->classnamespace != s_box)
                return has_attr(jbox_getobject(b), last) ? w.found(b, cur, last) : nullptr;
            // A box inside wins over an attribute of the same name. Here the attribute is sought
            // on the box, not on its object.
            if (!jpatcher_getnamedbox_ex(sub, last, nullptr))
                return has_attr(b, last) ? w.found(b, cur, last) : nullptr;
        }
        cur = sub;
    }
    if (t_jbox* b = jpatcher_getnamedbox_ex(cur, path[n - 1], &instance)) {
        if (w.chosen)
            *w.chosen = instance;
        return w.found(b, instance ? instance : cur);
    }
    // A path ending in "parent" gives no box, just the patcher above, which
    // jpatcher_resolvepatcher picks up.
    if (path[n - 1] == s_parent)
        w.found(nullptr, path_parent(cur));
    return nullptr;
}

// Splits the text and walks it; the array is freed here.
t_jbox* split_and_walk(t_jpatcher* p, symbol* name, const Walk& w)
{
    symbol** path = nullptr;
    jpatcher_namepath_symarray_new(name, &path);
    t_jbox* b = walk(p, path, w);
    // The outputs hold symbols, not places in the array, so it can be freed now.
    sysmem_freeptr(path);
    return b;
}

t_jbox* resolve(t_jpatcher* p, symbol* name, symbol** attrname, t_jpatcher** outpatcher)
{
    Walk w{attrname, outpatcher};
    w.found(nullptr, nullptr);
    if (!p || !name)
        return nullptr;
    // Tried before splitting, so a box whose own name contains "::" can be found.
    if (t_jbox* b = box_named_exactly(p, name))
        return w.found(b, p);
    return split_and_walk(p, name, w);
}

// An id path: every element a box id (with suffix).
t_jbox* walk_ids(t_jpatcher* p, symbol* idpath)
{
    if (!p || !idpath)
        return nullptr;
    if (t_jbox* b = box_from_id(p, idpath))
        return b;
    const std::vector<symbol*> path = split(idpath->name);
    if (path.empty())
        return nullptr;
    t_jpatcher* cur = p;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        t_jpatcher* instance = nullptr;
        t_jbox* b = jpatcher_getboxfromid_ex(cur, path[i], &instance);
        // patcher_in_box accepts a null box, so an unknown id and a box without a patcher both
        // stop the walk here.
        cur = instance ? instance : patcher_in_box(b);
        if (!cur)
            return nullptr;
    }
    return jpatcher_getboxfromid_ex(cur, path.back(), nullptr);
}

}  // namespace

t_jpatcher* path_parent(t_jpatcher* p)
{
    static symbol* s_parentpatcher = gensym("parentpatcher");
    if (!p)
        return nullptr;
    if (p->box)
        return jpatcher_get_parentpatcher(p);
    // A patcher without a box may belong to a poly~ object, which is then asked for the parent.
    object* owner = static_cast<object*>(object_method(p, gensym("getassoc")));
    static symbol* s_poly = gensym("poly~");
    if (!owner || object_isnogood(owner) || object_classname(owner) != s_poly)
        return nullptr;
    void* answer = nullptr;
    object_method(owner, s_parentpatcher, &answer);
    return ispatcher(answer) ? static_cast<t_jpatcher*>(answer) : nullptr;
}

}  // namespace kiv::patcher

extern "C" {

// The caller owns *out and frees it with sysmem_freeptr. Go by the pointer, not the count: a path
// without elements returns 0 but still allocates one slot.
t_atom_long jpatcher_namepath_symarray_new(symbol* path, symbol*** out)
{
    if (out)
        *out = nullptr;
    if (!path || !out)
        return 0;
    const std::vector<symbol*> elements = kiv::patcher::split(path->name);
    // The extra zeroed slot ends the array for walk: "a::b" takes three slots and returns 2.
    auto array = reinterpret_cast<symbol**>(sysmem_newptrclear((elements.size() + 1) * sizeof(symbol*)));
    if (!array)
        return 0;
    if (!elements.empty())
        std::memcpy(array, elements.data(), elements.size() * sizeof(symbol*));
    *out = array;
    return static_cast<t_atom_long>(elements.size());
}

t_jbox* jpatcher_resolvebox_symarray_ex(t_jpatcher* p, symbol** path, symbol** attrname, t_jpatcher** outpatcher)
{
    return kiv::patcher::walk(p, path, kiv::patcher::Walk{attrname, outpatcher});
}

t_jbox* jpatcher_resolvebox(t_jpatcher* p, symbol* name, symbol** attrname)
{
    return kiv::patcher::resolve(p, name, attrname, nullptr);
}

t_jbox* jpatcher_resolvebox_ex(t_jpatcher* p, symbol* name, symbol** attrname, t_jpatcher** outpatcher)
{
    return kiv::patcher::resolve(p, name, attrname, outpatcher);
}

object* jpatcher_resolveobj(t_jpatcher* p, symbol* name, symbol** attrname)
{
    t_jbox* b = kiv::patcher::resolve(p, name, attrname, nullptr);
    return b ? jbox_getobject(b) : nullptr;
}

t_jpatcher* jpatcher_resolvepatcher(t_jpatcher* p, symbol* name)
{
    using namespace kiv::patcher;
    t_jpatcher* instance = nullptr;
    if (t_jbox* b = jpatcher_getnamedbox_ex(p, name, &instance))
        return instance ? instance : patcher_in_box(b);
    if (!p || !name)
        return nullptr;
    t_jpatcher* where = nullptr;
    t_jbox* b = split_and_walk(p, name, Walk{nullptr, &where, &instance});
    // Without a box, where is still set for paths such as "global::m" or "a::parent", and null
    // after a failed walk.
    if (!b)
        return where;
    // The chosen instance goes first: "a::voice.2" must give the second patcher, while
    // patcher_in_box would give the first.
    return instance ? instance : patcher_in_box(b);
}

t_jbox* jpatcher_resolvebox_boxpath(t_jpatcher* p, symbol* idpath)
{
    return kiv::patcher::walk_ids(p, idpath);
}

object* jpatcher_resolveobj_boxpath(t_jpatcher* p, symbol* idpath)
{
    t_jbox* b = kiv::patcher::walk_ids(p, idpath);
    return b ? jbox_getobject(b) : nullptr;
}

}
