// The patcher as JSON text: "savebang" to every box that wants it, the dictionary, its order.
#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jbox.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/symbol.h"

namespace {

t_atom_long s_sortonsave = 1;

bool runtime_only()
{
    const t_atom_ulong flags = kiv_target_flags_get();
    return (flags & KIV_TARGET_RUNTIME) && !(flags & KIV_TARGET_PLUGIN);
}

}  // namespace

extern "C" {

t_atom_long jpatcher_setsortonsave(t_atom_long on)
{
    const t_atom_long old = s_sortonsave;
    s_sortonsave = on ? 1 : 0;
    return old;
}

t_kiv_err jpatcher_dosavetohandle(t_jpatcher* x, t_handle* h)
{
    if (!x || !h)
        return -1;
    if (runtime_only())
        return 0;
    eventcontext_begin(13, 0, 0, x);
    // Deepest subpatchers first, the patcher itself last.
    jpatcher_traverse_flags(x, jpatcher_savebang_traversefn, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
    t_kiv_err err = -1;
    if (t_dictionary* d = dictionary_new()) {
        jpatcher_appendtodictionary(x, d);
        if (s_sortonsave)
            jpatcher_sortdictionary(d);
        err = dictionary_serializeblob(d, h);
        object_free(d);
    }
    eventcontext_end();
    return err;
}

t_kiv_err jpatcher_savetohandle(t_jpatcher* x, t_handle* h)
{
    return jpatcher_dosavetohandle(x, h);
}

}  // extern "C"
