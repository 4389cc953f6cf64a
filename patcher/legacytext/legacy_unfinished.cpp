// Legacy text that ends before the "pop" of every patcher it opened.
#include <atomic>

#include "classes/dispatch_internal.h"
#include "kiv/jlegacytext.h"
#include "kiv/jpatcher.h"
#include "kiv/post.h"
#include "legacytext/legacytext_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher::legacy {
namespace {

bool is_live_patcher(void* candidate)
{
    return candidate && kiv::objects::live_object_usable(candidate) &&
           object_classname(static_cast<object*>(candidate)) == gensym("jpatcher");
}

// The answer of the text's last message when it is the object the text made last (a patcher
// its "pop" finished, an object "#N" made); null for the answer of any other message.
void* made_by_text(void* made)
{
    return made && made == kiv::objects::dispatch_newest_object() && kiv::objects::live_object_usable(made) ? made
                                                                                                           : nullptr;
}

}  // namespace

void* finish_text(const char* name, void* bound_patcher, void* bound_box, void* made)
{
    symbol* const s_p = gensym("#P");
    t_jpatcher* finished = nullptr;
    closing_text();
    for (t_jpatcher* open : patchers_left_open())
        if (is_live_patcher(open))
            finished = static_cast<t_jpatcher*>(jpatcher_pop(open, 0));
    std::atomic_ref<void*>(s_p->binding).store(bound_patcher, std::memory_order_release);
    std::atomic_ref<void*>(gensym("#B")->binding).store(bound_box, std::memory_order_release);
    if (!finished)
        return made_by_text(made);
    error("%s: the text ends before its patcher is finished", name ? name : "legacy text");
    return finished;
}

}  // namespace kiv::patcher::legacy
