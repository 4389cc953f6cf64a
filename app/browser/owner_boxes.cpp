// Boxes that category owners make in a browser's patcher.
#include "browser/owner_boxes.h"

#include <cstdio>

#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jediting.h"
#include "kiv/jnewobject.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"

namespace kiv::browser {

// Makes, fills, reads and removes boxes that sit in a patcher on behalf of a category owner.
// Values go through the object inside the box: a set message carries them in, and its reported
// atoms bring them out. The check box and its comment are built once, and the caller's two
// pointers hold that state: a set check box pointer turns later layout calls into a plain update,
// and freeing clears both so that a later layout can build them again.
symbol* ownerbox_font()
{
    symbol* s = preferences_getsystemfontname();
    return s && *s->name ? s : gensym("DejaVu Sans");
}

// Sends at most two values: with ac 3, the loop stops at 2 and the third is dropped.
void ownerbox_set(object* box, long ac, const long* values)
{
    atom av[2];
    for (long i = 0; i < ac && i < 2; ++i)
        atom_setlong(av + i, values[i]);
    object_method_typed(jbox_get_object(box), gensym("set"), ac < 2 ? ac : 2, av, nullptr);
}

double ownerbox_value(object* box, long index)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    double v = 0;
    if (box && object_getvalueof(jbox_get_object(box), &ac, &av) == 0 && av) {
        // An index past the end leaves v at 0, and the atoms are still freed.
        if (index < ac)
            v = atom_getfloat(av + index);
        sysmem_freeptr(av);
    }
    return v;
}

void ownerbox_free(object*& box)
{
    // A box held by a patcher is deleted through that patcher; object_free is for one without.
    object* patcher = box ? jbox_get_patcher(box) : nullptr;
    if (patcher)
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher*>(patcher), reinterpret_cast<t_jbox*>(box));
    else if (box)
        object_free(box);
    box = nullptr;
}

void ownerbox_builtin_layout(void* owner, object* patcher, t_rect* r, long flag, object*& checkbox, object*& label)
{
    if (checkbox) {
        ownerbox_set(checkbox, 1, &flag);
        return;
    }
    if (!r || !patcher)
        return;
    checkbox = static_cast<object*>(newobject_sprintf(
        patcher, "@kivclass radiogroup @itemtype 1 @size 1 @patching_rect %.2f %.2f %.2f %.2f @bgcolor 0 0 0 0",
        r->x + 3, r->y + 4, 24.0, 20.0));
    if (checkbox)
        jcolor_linkcolor(checkbox, gensym("toolbar_enabled_off"), gensym("activecolor"));
    char text[256];
    std::snprintf(text, sizeof text, "%s", str_tr("Include Built-in Content"));
    label = static_cast<object*>(newobject_sprintf(
        patcher, "@kivclass comment @patching_rect %.2f %.2f %.2f %.2f @fontsize 11 @fontname %s @text %s", r->x + 22,
        r->y + 4, 115.0, 20.0, ownerbox_font()->name, mayquote(text)));
    if (label)
        jcolor_linkcolor(label, gensym("toolbar_enabled_off"), gensym("textcolor"));
    if (checkbox) {
        ownerbox_set(checkbox, 1, &flag);
        object_attach_byptr_register(owner, checkbox, gensym("box"));
    }
}

void ownerbox_builtin_free(void* owner, object*& checkbox, object*& label)
{
    // The detach needs the pointer that ownerbox_free clears next.
    if (checkbox)
        object_detach_byptr(owner, checkbox);
    ownerbox_free(checkbox);
    ownerbox_free(label);
}

}  // namespace kiv::browser
