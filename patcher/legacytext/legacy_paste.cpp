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
    const kiv::patcher::FreeWatch watch(p);
    {
        const Binding named(gensym("patcher"), p);
        const Binding target(gensym("#P"), p);
        const Binding into(gensym("#PO"), intoitself ? p : gensym("#PO")->binding);
        const ReadingText reading;
        binbuf_make(b, 10, args, nullptr);
    }
    path_setdefault(saved_path, 0);
    if (watch.freed())
        return KIV_ERR_INVALID_PTR;  // a box's creation freed the patcher
    p->linecount = 0;
    return 0;
}
