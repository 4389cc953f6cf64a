// Legacy text that ends before the "pop" of every patcher it opened.
#include "kiv/jlegacytext.h"
#include "kiv/jpatcher.h"
#include "kiv/post.h"
#include "legacytext/legacytext_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher::legacy {
namespace {

constexpr int kMaxOpen = 4096;

// The patcher bound to "#P" when it is one made while the text was read (not `bound`).
t_jpatcher* open_patcher(void* candidate, void* bound)
{
    if (!candidate || candidate == bound || !kiv::objects::live_object_usable(candidate) ||
        object_classname(static_cast<object*>(candidate)) != gensym("jpatcher"))
        return nullptr;
    return static_cast<t_jpatcher*>(candidate);
}

}  // namespace

void* finish_text(const char* name, void* bound_patcher, void* bound_box, void* made)
{
    symbol* const s_p = gensym("#P");
    t_jpatcher* finished = nullptr;
    for (int depth = 0; depth < kMaxOpen; ++depth) {
        t_jpatcher* open = open_patcher(s_p->binding, bound_patcher);
        if (!open)
            break;
        finished = static_cast<t_jpatcher*>(jpatcher_pop(open, 0));
    }
    s_p->binding = bound_patcher;
    gensym("#B")->binding = bound_box;
    if (!finished)
        return made;
    error("%s: the text ends before its patcher is finished", name ? name : "legacy text");
    return finished;
}

}  // namespace kiv::patcher::legacy
