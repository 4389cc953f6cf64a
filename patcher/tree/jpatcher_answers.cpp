// Plain answers about a patcher: names, its box, its flags and its file suffix.
#include <cstring>

#include "kiv/filetypelist.h"
#include "kiv/jtree.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

extern "C" {

void jpatcher_getname(t_jpatcher* p, symbol** out)
{
    if (out)
        *out = p ? p->name : nullptr;
}

// The file name without its suffix wins, then the title, and "patcher" is the answer when both are
// empty or there is no patcher.
void jpatcher_getmenuclassname(t_jpatcher* p, symbol** out)
{
    if (!out)
        return;
    *out = gensym("patcher");
    if (!p)
        return;
    if (p->filename && p->filename->name[0]) {
        // The suffix is stripped in place, so the work is done on a copy and the shared symbol's
        // text stays as it is.
        char name[MAX_FILENAME_CHARS];
        std::strncpy(name, p->filename->name, sizeof name - 1);
        // strncpy writes no terminator when the name fills the space, so it is set by hand.
        name[sizeof name - 1] = '\0';
        t_fourcc types[TYPELIST_SIZE];
        short count = 0;
        typelist_make(types, TYPELIST_PATCHERS, &count);
        fileformat_stripsuffix(name, types, count);
        *out = gensym(name);
    } else if (p->title && p->title->name[0]) {
        *out = p->title;
    }
}

void jpatcher_getvnewobj(t_jpatcher* p, object** out)
{
    if (out)
        *out = p ? p->box : nullptr;
}

void jpatcher_getvnewobjparent(t_jpatcher* p, t_jpatcher** out)
{
    // A patcher without a box gets null here, without its parent being looked up.
    if (out)
        *out = p && p->box ? jpatcher_getparentpatcher(p) : nullptr;
}

void jpatcher_getparent(t_jpatcher*, void** out)
{
    if (out)
        *out = nullptr;
}

void jpatcher_getlocked(t_jpatcher*, t_atom_long* out)
{
    if (out)
        *out = 0;
}

void* jpatcher_subpatcher(t_jpatcher* p, t_atom_long index, void*)
{
    // Index 0 is the patcher itself; any other index gives null, which tells a caller that counts
    // upward to stop.
    return index == 0 ? p : nullptr;
}

void jpatcher_extension(t_jpatcher*, char* text, t_atom_long len)
{
    if (!text || len <= 0)
        return;
    // The suffix takes seven characters and a terminator, eight bytes in all. A smaller buffer
    // gets an empty string, not a cut-off suffix.
    if (len >= 8)
        std::strcpy(text, ".kivpat");
    else
        text[0] = '\0';
}

t_atom_long jpatcher_getcompiledflag(t_jpatcher* p)
{
    return p ? p->compiled : 0;
}

void jpatcher_setcompiledflag(t_jpatcher* p, t_atom_long flag)
{
    if (p)
        p->compiled = flag != 0;
}

t_atom_long jpatcher_getfreed(t_jpatcher* p)
{
    return p ? p->freed : 0;
}

}
