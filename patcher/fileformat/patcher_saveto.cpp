// Saving a patcher to a file: through a temporary sibling, so a failed or empty save never
// leaves a truncated file.
#include <cstdio>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileops.h"
#include "kiv/jfileformat.h"
#include "kiv/jfiles.h"
#include "kiv/jpatcher.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "messages/patcher_messages.h"

namespace {

// The patcher that really owns the file: climbing out of boxes while no folder is known.
t_jpatcher* saving_patcher(t_jpatcher* x, t_atom_long flags)
{
    if (!(flags & 1))
        return x;
    for (int depth = 0; x && !x->path && x->box && depth < 4096; ++depth) {
        auto* up = static_cast<t_jpatcher*>(object_attr_getobj(x->box, gensym("patcher")));
        if (!up)
            break;
        x = up;
    }
    return x;
}

short write_through_temp(const char* name, short path, t_fourcc type, t_handle h)
{
    const std::string temp = std::string(".") + name + ".saving";
    t_filehandle fh = nullptr;
    short err = path_createsysfile(temp.c_str(), path, type, &fh);
    if (err || !fh)
        return err ? err : -1;
    err = static_cast<short>(sysfile_writetextfile(fh, h, TEXT_LB_NATIVE));
    sysfile_close(fh);
    if (!err) {
        if (path_exists(path, name)) {
            err = path_overwritefile(temp.c_str(), path, name, type);
            path_deletefile(temp.c_str(), path);
        } else {
            err = path_renamefile(temp.c_str(), path, name);
        }
    } else {
        path_deletefile(temp.c_str(), path);
    }
    return err;
}

}  // namespace

extern "C" t_kiv_err jpatcher_saveto(t_jpatcher* x, object* view, const char* name, short path, t_atom_long flags)
{
    (void)view;
    if (!x || !name || !*name)
        return -1;
    x = saving_patcher(x, flags);
    t_handle h = nullptr;
    if (x->saver && !object_isnogood(x->saver)) {
        t_atom_long handled = 0;
        jpatcher_dosavetohandle(x, &h);
        object_method(x->saver, gensym("goandsave"), x, h, &handled);
        if (h)
            sysmem_freehandle(h);
        if (handled)
            return 0;
        h = nullptr;
    }
    const bool samefile = x->filename && x->filename->name == gensym(name)->name && x->path == path;
    jpatcher_dosavetohandle(x, &h);
    if (!h) {
        // A runtime makes no text: the file stays as it was and the save reports failure.
        error("jpatcher_saveto: nothing to write for %s", name);
        return -1;
    }
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("stop"));
    const short err = write_through_temp(name, path, jpatcher_filetype(x), h);
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("start"));
    sysmem_freehandle(h);
    if (err) {
        error("jpatcher_saveto: error %d writing %s", static_cast<int>(err), name);
        return err;
    }
    if (x->editedabstraction || samefile || !jpatcher_get_parentpatcher(x)) {
        kiv::patcher::jpatcher_filename(x, name, path);
        object_attr_setlong(x, gensym("dirty"), 0);
    }
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("notifyotherclients"));
    x->copiedfrom = gensym("");
    return 0;
}
