// The patcher's "dirty" and "toolbarid" attributes.
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/core.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jnotify.h"
#include "kiv/jtree.h"
#include "kiv/sysmem.h"

namespace {

// Works out whether a patcher has unsaved edits and stores its toolbar id. Dirtiness is not kept
// as a flag: each query compares the top serial number of the controller with savedserial, and
// jpatcher_isdirty gathers the answers over a traversal. The toolbar setter consults this lookup,
// which is null until jpatcher_settoolbarflagslookup installs one.
t_jpatcher_toolbarflags_fn s_toolbarflags = nullptr;

}  // namespace

extern "C" {

// Sets the flag when dirty but never clears it, so one flag can collect the result of a whole
// traversal. A patcher without a controller counts as unmodified.
t_atom_long jpatcher_getdirty_fun(t_jpatcher* p, t_atom_long* flag)
{
    if (!p || !p->controller)
        return 0;
    if (jpatchercontroller_topserialnumber(reinterpret_cast<t_jpatchercontroller*>(p->controller)) == p->savedserial)
        return 0;
    if (flag)
        *flag = 1;
    return 1;
}

t_atom_long jpatcher_isdirty(t_jpatcher* p)
{
    if (!p || !p->cansave || p->collective)
        return 0;
    t_atom_long flag = 0;
    jpatcher_traverse_flags(
        p, [](t_jpatcher* q, void* f) { return jpatcher_getdirty_fun(q, static_cast<t_atom_long*>(f)); }, &flag,
        nullptr, JPATCHER_TRAVERSE_NOFILES);
    return flag;
}

t_kiv_err jpatcher_attrgetdirty(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0)
        return -1;
    *ac = 1;
    atom_setlong(*av, jpatcher_isdirty(x));
    return 0;
}

// Dirtiness follows the undo history only: the value is read and dropped.
t_kiv_err jpatcher_attrsetdirty(t_jpatcher*, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        static_cast<void>(atom_getlong(av));
    return 0;
}

void jpatcher_settoolbarflagslookup(t_jpatcher_toolbarflags_fn fn)
{
    s_toolbarflags = fn;
}

t_kiv_err jpatcher_attrsettoolbarid(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (!x || ac <= 0 || !av)
        return -1;
    symbol* id = atom_getsym(av);
    // Symbols are unique, so comparing pointers is enough, and setting the same id again sends no
    // notification.
    if (id == x->toolbarid)
        return 0;
    x->toolbarid = id;
    bool noStatusBar = !id || id == gensym("");
    t_atom_long flags = 0;
    // Bit 0 of the flags keeps the status bar: flags of 3 keep it, flags of 2 do not. If no lookup
    // is installed or it fails, a nonempty id keeps the bar.
    if (!noStatusBar && s_toolbarflags && s_toolbarflags(id, &flags) == 0)
        noStatusBar = (flags & 1) == 0;
    // Only the value 2 is reset; any other status bar setting survives the change of toolbar.
    if (noStatusBar && x->statusbarvisible == 2)
        x->statusbarvisible = 0;
    jpatcher_patchernotify(x, gensym("toolbarid"));
    return 0;
}

}
