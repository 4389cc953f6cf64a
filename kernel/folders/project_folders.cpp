/*
 * Supplies folder ids for project queries from two sources: default folders come from an installed
 * hook record, and the current project's folders from the list its "getpathlist" method returns.
 * The hook record is shared through an atomic pointer that is never null.
 */
#include "folders/project_folders.h"

#include <atomic>

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

namespace kiv::folders {

namespace {

const ProjectHooks kNoHooks{};
std::atomic<const ProjectHooks*> s_hooks{&kNoHooks};

}  // namespace

void set_project_hooks(const ProjectHooks* hooks)
{
    s_hooks.store(hooks ? hooks : &kNoHooks);
}

short project_default_folder(long which)
{
    // Loaded once, so the test and the call use the same record even if another is installed
    // meanwhile.
    const ProjectHooks* h = s_hooks.load();
    return h->default_folder ? h->default_folder(which) : 0;
}

bool project_folders(std::vector<short>& out)
{
    out.clear();
    object* project = kivcore_event_getproject();
    if (!project)
        return false;
    static symbol* const s_getpathlist = gensym("getpathlist");
    auto* list = static_cast<t_linklist*>(
        object_method_imp(project, s_getpathlist, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!list)
        return false;
    linklist_readonly(list, 1);
    const t_atom_long n = linklist_getsize(list);
    // The list's items are path ids stored in the pointer slots, not addresses, so they are cast
    // and never followed.
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(static_cast<short>(reinterpret_cast<t_atom_long>(linklist_getindex(list, i))));
    linklist_readonly(list, 0);
    object_free(list);
    return true;
}

}  // namespace kiv::folders
