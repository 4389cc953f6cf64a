// Unfreezing a device: the documents embedded in its collective are written into its
// project's folder.
#include <cstdio>
#include <string>

#include "collective/coll_internal.h"
#include "files/pathlist_internal.h"
#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

using namespace kiv::collective;

namespace {

// Longest device or path name put into a message.
constexpr int kNameInMessage = 1024;

// The user's choice of keeping the development path (answer 1) or not.
bool keep_development_path(object* project)
{
    const auto* potential = static_cast<symbol*>(send_message(project, "getpotentialprojectpathname"));
    char conformed[MAX_PATH_CHARS] = "";
    if (potential)
        path_nameconform(potential->name, conformed, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE);
    // Eight times the limit for the inserted name, which leaves room for the translated text
    // around it.
    char message[8 * kNameInMessage];
    sprintf_tr(message, "This device is using the development path '%s'.",
               std::string(conformed, 0, kNameInMessage).c_str());
    const char* question = str_tr("Would you like to unfreeze to the development path?");
    const auto ask = hooks().ask;
    // With no hook to ask the user, the answer counts as 1 and the development path is kept.
    return (ask ? ask(message, question, 68) : 1) == 1;
}

// The folder's parent and its own name.
bool split_folder(short folder, short* parent, std::string& name)
{
    // "/a/b/Proj" gives the parent "/a/b" and the name "Proj"; for "/Proj" the parent is "/". The
    // root has no name of its own and fails.
    const std::string native = native_of(folder);
    const size_t slash = native.rfind('/');
    if (native.empty() || slash == std::string::npos || slash + 1 >= native.size())
        return false;
    name = native.substr(slash + 1);
    *parent = kiv::files::path_folder_from_name(slash ? native.substr(0, slash).c_str() : "/");
    return *parent != 0;
}

}  // namespace

extern "C" {

// Returns 0 when the unfreeze ran to its end, and -1 when the collective is not open or has
// unresolved conflicts.
long xpcoll_unfreezedevice(t_xpcoll* x, object* device, object* project)
{
    if (!live(x))
        return -1;
    send_message(project, "setunfreezing", reinterpret_cast<void*>(1));
    bool devpath = project && object_attr_getlong(project, gensym("devpathtype")) != 0;
    // Declining switches the project to its default path. This must come before the destination is
    // read below, so that dest follows the choice.
    if (devpath && !keep_development_path(project)) {
        object_attr_setlong(project, gensym("devpathtype"), 0);
        send_message(project, "getprojectpath_default");
        devpath = false;
    }
    const auto dest = static_cast<short>(reinterpret_cast<t_ptr_int>(send_message(project, "getprojectpath")));
    // Holds the collective through the merge. Both ways out below give this reference back.
    xpcoll_reference(x);
    post("%s", str_tr("unfreezing device..."));
    xpcoll_initmerge(x, 0);
    if (xpcoll_numunresolvedconflicts(x) > 0) {
        xpcoll_dereference(x);
        symbol* name = device ? object_attr_getsym(device, gensym("name")) : nullptr;
        char message[8 * kNameInMessage];
        sprintf_tr(message, "%s has new unresolved conflicts and cannot be unfrozen",
                   std::string(name ? name->name : "", 0, kNameInMessage).c_str());
        error("%s", message);
        return -1;
    }
    // Unpacked only once the unfreeze goes ahead: a refused one writes nothing.
    {
        const short temp = x->tempfolder;
        // The target of unpack_zipfolders is swapped to the project folder for this one call. The
        // collective's own folder must be put back, since xpcoll_objfree deletes whatever
        // x->tempfolder names.
        x->tempfolder = dest;
        unpack_zipfolders(x);
        x->tempfolder = temp;
    }
    send_message(device, "setcoll");
    short parent = 0;
    std::string folder;
    // The merge takes the parent and the folder name separately. Without a usable destination it
    // is skipped, and the steps after it still run.
    if (dest && split_folder(dest, &parent, folder))
        xpcoll_merge(x, device, parent, folder.c_str(), XPCOLL_MERGE_INSIDEDEST | (devpath ? XPCOLL_MERGE_NONAME : 0));
    // This can be the last reference, and the collective may then be freed at once, so x must not
    // be used after this line.
    xpcoll_dereference(x);
    if (device)
        object_attr_setlong(device, gensym("cansave"), 1);
    if (devpath)
        send_message(project, "ensuredevpath");
    send_message(project, "setunfreezing");
    post("%s", str_tr("unfreeze complete"));
    return 0;
}

}  // extern "C"
