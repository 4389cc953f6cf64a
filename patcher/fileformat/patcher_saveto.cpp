// Saving a patcher to a file: through a temporary sibling, so a failed or empty save never
// leaves a truncated file.
#include <cstdio>
#include <string>

#include "fileformat/saved_file_searchpath.h"
#include "files/fileops_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileops.h"
#include "kiv/jfileformat.h"
#include "kiv/jfiles.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_hooks.h"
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

// Writes the text into a fresh sibling of the file and renames it over the file.
short write_through_temp(const char* name, short path, t_handle h)
{
    kiv::files::Replacement file;
    if (const short err = kiv::files::replacement_open(name, path, file))
        return err;
    return kiv::files::replacement_close(file, sysfile_writetextfile(file.fh, h, TEXT_LB_NATIVE) == 0);
}

// The saved state is the controller's present one: later edits are the unsaved ones.
t_atom_long mark_saved(t_jpatcher* p, void*)
{
    if (p->controller)
        p->savedserial = reinterpret_cast<t_atom_long>(object_method(p->controller, gensym("topserialnumber")));
    return 0;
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
    // The folder the patcher is saved into, while its text is made.
    x->savepath = path;
    jpatcher_dosavetohandle(x, &h);
    x->savepath = 0;
    if (!h) {
        // A runtime makes no text: the file stays as it was and the save reports failure.
        error("jpatcher_saveto: nothing to write for %s", name);
        return -1;
    }
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("stop"));
    const short err = write_through_temp(name, path, h);
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("start"));
    sysmem_freehandle(h);
    if (err) {
        error("jpatcher_saveto: error %d writing %s", static_cast<int>(err), name);
        return err;
    }
    kiv::patcher::add_saved_file_to_searchpath(x, name, path);
    if (x->editedabstraction || samefile || !jpatcher_get_parentpatcher(x)) {
        kiv::patcher::jpatcher_filename(x, name, path);
        object_attr_setlong(x, gensym("dirty"), 0);
        // Subpatchers saved inside the file are saved with it.
        jpatcher_traverse_flags(x, &mark_saved, nullptr, nullptr, JPATCHER_TRAVERSE_NOFILES);
        jpatcher_updatedirty(x);
        if (auto moved = jpatcher_hooks()->snapshot_savedas; moved && !samefile)
            moved(x);
    }
    if (samefile && x->filewatcher)
        object_method(x->filewatcher, gensym("notifyotherclients"));
    x->copiedfrom = gensym("");
    return 0;
}
