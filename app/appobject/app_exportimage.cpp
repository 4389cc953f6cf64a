// The application object's "exportimage": a picture of a patcher's first view as a PNG file.
#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcherview.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::app {

// exportimage <patcher name> [file name] [flag] [x y width height]
void app_exportimage(object* app, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av) {
        object_error(app, "exportimage: missing arguments\n");
        return;
    }
    // Patchers are found by the object bound to the name. Other kinds of object can be bound to a
    // symbol too, so the class must be "jpatcher" before the pointer is used as one.
    symbol* name = atom_getsym(av);
    object* patcher = name && name->binding && object_classname(static_cast<object*>(name->binding)) == gensym("jpatcher")
                          ? static_cast<object*>(name->binding)
                          : nullptr;
    if (!patcher) {
        object_error(app, "exportimage: no patcher associated with %s", name && name->name[0] ? name->name : "(null)");
        return;
    }
    object* view = jpatcher_get_firstview(patcher);
    if (!view) {
        object_error(app, "exportimage: no patcherview for patcher");
        return;
    }
    // i moves on only when an optional atom has the expected type, so the file name and the flag
    // can each be left out. "exportimage p 1 0 0 640 480" has no file, flag 1 and the rectangle 0
    // 0 640 480. A rectangle that starts with a whole number needs the flag before it, because the
    // first long is read as the flag.
    long i = 1;
    symbol* file = nullptr;
    t_atom_long flag = 0;
    t_rect rect{0, 0, 0, 0};
    if (i < ac && atom_gettype(av + i) == atomtype_symbol)
        file = atom_getsym(av + i++);
    if (i < ac && atom_gettype(av + i) == atomtype_long)
        flag = atom_getlong(av + i++);
    if (ac - i >= 4)
        rect = t_rect{atom_getfloat(av + i), atom_getfloat(av + i + 1), atom_getfloat(av + i + 2),
                      atom_getfloat(av + i + 3)};
    patcherview_doexportimage(view, file, flag, rect);
}

}  // namespace kiv::app
