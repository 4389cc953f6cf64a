// What the folder queries ask of projects: the current project's folders (its "getpathlist"
// message) and the default folders where new projects go. A later project layer installs
// the hooks; without them no default folder is known.
#pragma once

#include <vector>

namespace kiv::folders {

struct ProjectHooks {
    // The default folder for new projects (which 0) or for device projects of the plug-in
    // edition (which 1); 0 while it is not known. Default 0.
    short (*default_folder)(long which) = nullptr;
};

// Installs the hooks (null: every default); the caller keeps the record alive.
void set_project_hooks(const ProjectHooks* hooks);
short project_default_folder(long which);

// The path ids of the folders of the current project's own cache, in its order; false when
// there is no current project or it gives no list.
bool project_folders(std::vector<short>& out);

}  // namespace kiv::folders
