// Pasting text of the older form into a patcher.
#include <cstdio>

#include "kiv/binbuf.h"
#include "kiv/jlegacytext.h"
#include "kiv/jpatcher.h"
#include "kiv/pathlist.h"
#include "kiv/path.h"
#include "creation/creation_internal.h"
#include "legacytext/legacytext_internal.h"

extern "C" t_kiv_err jpatcher_pastefrombinbuf(t_jpatcher* p, binbuf* b, t_atom_long intoitself)
{
    using kiv::patcher::legacy::Binding;
    using kiv::patcher::legacy::ReadingText;
    if (!p || !b)
        return -1;
    const short saved_path = path_getdefault();
    path_setdefault(static_cast<short>(p->path), 0);
    // "$0" .. "$9" of the text stand for the placeholders "#0" .. "#9".
    atom args[10];
    for (int i = 0; i < 10; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "#%d", i);
        atom_setsym(args + i, gensym(text));
    }
    p->linecount = 0;
    bool freed = false;
    {
        const kiv::patcher::FreeWatch watch(p);
        const Binding named(gensym("patcher"), p);
        const Binding target(gensym("#P"), p);
        const Binding into(gensym("#PO"), intoitself ? p : gensym("#PO")->binding);
        const ReadingText reading;
        binbuf_make(b, 10, args, nullptr);
        freed = watch.freed();
    }
    path_setdefault(saved_path, 0);
    // A box's creation freed the patcher: nothing of it may be touched.
    if (freed)
        return KIV_ERR_INVALID_PTR;
    p->linecount = 0;
    return 0;
}
