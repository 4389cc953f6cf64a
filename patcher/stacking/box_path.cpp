// Box paths: the ids of the enclosing boxes, outermost first, joined by "::".
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "stacking/stacking_internal.h"

namespace kiv::patcher {
namespace {

// Patchers nest far less deeply; the bound only stops a corrupt cycle.
constexpr int kMaxDepth = 4096;

// Finds the box an object is tied to through its "#B" obex entry. Null for a missing or dead
// object, or when the entry is not a box.
t_jbox* box_of(void* o)
{
    void* held = nullptr;
    if (!o || object_isnogood(o))
        return nullptr;
    if (object_obex_lookup(o, gensym("#B"), &held) == 0 && jbox_isbox(held))
        return static_cast<t_jbox*>(held);
    return nullptr;
}

t_jbox* loadsafe_box(t_jpatcher* p)
{
    object* box = jpatcher_get_box_loadsafe(reinterpret_cast<object*>(p));
    return jbox_isbox(box) ? reinterpret_cast<t_jbox*>(box) : nullptr;
}

// A null box or an empty text tells jbox_get_boxpath to stop climbing.
struct Step {
    t_jbox* box = nullptr;
    std::string text;  // how the step is written
};

// The box that encloses p, as the path writes it.
Step enclosing(t_jpatcher* p)
{
    static symbol* s_getindex = gensym("getindex");
    Step step;
    auto assoc = static_cast<object*>(object_method(p, gensym("getassoc")));
    if (assoc && object_isnogood(assoc))
        assoc = nullptr;
    // An associated object that answers "getindex" holds numbered instances, so the number becomes
    // part of the step: id "obj-5" with index 2 is written "obj-5.2". An index of 0 or less falls
    // back to the plain enclosing box below.
    if (assoc && zgetfn(assoc, s_getindex)) {
        const auto n = reinterpret_cast<t_atom_long>(object_method(assoc, s_getindex));
        if (n > 0) {
            if (t_jbox* own = box_of(assoc)) {
                step.box = own;
                if (own->b_id)
                    step.text = std::string(own->b_id->name) + "." + std::to_string(n);
                return step;
            }
        }
    } else if (assoc) {
        // Other associated objects are reached through their owner, whose box is the enclosing
        // one.
        step.box = box_of(object_attr_getobj(assoc, gensym("owner")));
    }
    if (!step.box)
        step.box = loadsafe_box(p);
    if (step.box && step.box->b_id)
        step.text = step.box->b_id->name;
    return step;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" symbol* jbox_get_boxpath(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b)
        return gensym("");
    std::vector<std::string> parts{b->b_id ? b->b_id->name : ""};
    t_jpatcher* p = patcher_of(b);
    for (int depth = 0; p && depth < kMaxDepth; ++depth) {
        Step up = enclosing(p);
        // The id is tested as well as the text, because an empty id with index 2 would still give
        // the text ".2".
        if (!up.box || up.text.empty() || !up.box->b_id || !up.box->b_id->name[0])
            break;
        parts.push_back(up.text);
        p = patcher_of(up.box);
    }
    std::string path;
    // The steps were gathered from the inside out, so they are joined in reverse: "obj-3" then
    // "obj-1.2" becomes "obj-1.2::obj-3".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.empty())
            path += "::";
        path += *it;
    }
    return gensym(path.c_str());
}
