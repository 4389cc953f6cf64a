// Legacy text that ends before the "pop" of every patcher it opened.
#include <atomic>
#include <unordered_set>
#include <vector>

#include "kiv/jlegacytext.h"
#include "kiv/jpatcher.h"
#include "kiv/post.h"
#include "legacytext/legacytext_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher::legacy {
namespace {

// A live patcher other than `bound`.
t_jpatcher* patcher_below(void* candidate, void* bound)
{
    if (!candidate || candidate == bound || !kiv::objects::live_object_usable(candidate) ||
        object_classname(static_cast<object*>(candidate)) != gensym("jpatcher"))
        return nullptr;
    return static_cast<t_jpatcher*>(candidate);
}

// The patchers the text opened and left open, innermost first: the chain of creation parents
// from "#P" down to `bound`, however deep. Empty when "#P" does not lead back to `bound` (the
// text popped patchers it did not make, or the chain loops).
std::vector<t_jpatcher*> open_patchers(void* bound)
{
    std::vector<t_jpatcher*> chain;
    std::unordered_set<void*> seen;
    void* at = gensym("#P")->binding;
    for (;;) {
        t_jpatcher* open = patcher_below(at, bound);
        if (!open || !seen.insert(open).second)
            break;
        chain.push_back(open);
        at = open->creationparent;
    }
    if (at != bound)
        chain.clear();
    return chain;
}

}  // namespace

void* finish_text(const char* name, void* bound_patcher, void* bound_box, void* made)
{
    symbol* const s_p = gensym("#P");
    t_jpatcher* finished = nullptr;
    closing_text();
    for (t_jpatcher* open : open_patchers(bound_patcher))
        finished = static_cast<t_jpatcher*>(jpatcher_pop(open, 0));
    std::atomic_ref<void*>(s_p->binding).store(bound_patcher, std::memory_order_release);
    std::atomic_ref<void*>(gensym("#B")->binding).store(bound_box, std::memory_order_release);
    if (!finished)
        return made;
    error("%s: the text ends before its patcher is finished", name ? name : "legacy text");
    return finished;
}

}  // namespace kiv::patcher::legacy
