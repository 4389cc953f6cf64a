// "filename": the patcher's name and file name follow the file it was read from or saved to,
// and a file watcher follows the file.
#include <cstdio>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "jpatcher/jpatcher_internal.h"
#include "messages/patcher_messages.h"

namespace kiv::patcher {
namespace {

constexpr t_fourcc kPatcherType = 0x4A534F4E;  // 'JSON'

// Keeps the present watcher if it answers that it matches this name and path; otherwise it is
// freed and a new one is made where the path allows.
void follow_file(t_jpatcher* x, const char* name, t_atom_long path)
{
    static symbol* const s_match = gensym("matchkeyforpath");
    if (x->filewatcher && !object_method(x->filewatcher, s_match, reinterpret_cast<void*>(path), gensym(name))) {
        object_free(x->filewatcher);
        x->filewatcher = nullptr;
    }
    // Only a path that is negative as a short gets a new watcher. With a path of 0, a watcher that
    // did not match is gone and none replaces it.
    if (!x->filewatcher && static_cast<short>(path) < 0) {
        atom av[3];
        atom_setobj(av, x);
        atom_setlong(av + 1, path);
        atom_setsym(av + 2, gensym(name));
        x->filewatcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("filewatcherclient"), 3, av));
    }
    // A watcher that was kept is sent "start" too, not just a new one.
    if (x->filewatcher)
        object_method(x->filewatcher, gensym("start"));
}

}  // namespace

void jpatcher_filename(t_jpatcher* x, const char* name, t_atom_long path)
{
    if (!x || !name)
        return;
    char stripped[512];
    // The suffix is cut from a copy, because the whole name is still needed for the file name and
    // the watcher.
    std::snprintf(stripped, sizeof stripped, "%s", name);
    fileformat_stripsuffix(stripped, &kPatcherType, 1);
    x->path = path;
    // A patcher of legacy origin loses a further suffix, that of the first patcher type in the
    // list, and keeps its file name in legacyfilename instead of the "filename" attribute.
    if (x->legacyorigin) {
        t_fourcc types[TYPELIST_SIZE];
        short count = 0;
        typelist_make(types, TYPELIST_PATCHERS, &count);
        if (count > 0)
            fileformat_stripsuffixnosub(stripped, types, 1, 0);
        object_attr_setsym(x, gensym("name"), gensym(stripped));
        x->legacyfilename = gensym(name);
    } else {
        object_attr_setsym(x, gensym("name"), gensym(stripped));
        object_attr_setsym(x, gensym("filename"), gensym(name));
    }
    follow_file(x, name, path);
    // Sent last, so that whoever reads the path or name in response gets the new values.
    notify(x, "filepath");
    notify(x, "title");
}

}  // namespace kiv::patcher
