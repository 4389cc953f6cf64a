/*
 * Builds the two objects behind a popover panel: first the patcher, then a view that shows it. The
 * patcher is configured by writing its attributes as one line of text and parsing that into atoms,
 * which serve both the constructor and the attribute pass after it. The view borrows the caller's
 * settings dictionary while it is being made and leaves it without the owner entry. A patcher that
 * could not be made may be passed straight on, since the view function answers null for it.
 */
#include "popup/popover_patcher.h"

#include <cstdio>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls {

object* popover_patcher_new(const t_rect& r, const t_jrgba& bg)
{
    const std::string title = str_tr("Palette");
    // Parsing splits the text at spaces, so a translated title of two words needs quotes to stay
    // one value of @title.
    const std::string quoted = title.find(' ') == std::string::npos ? title : "\"" + title + "\"";
    char text[512];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
                  "@toolbarvisible 0 @noedit 1",
                  r.x, r.y, r.width, r.height, quoted.c_str(), bg.red, bg.green, bg.blue, bg.alpha);
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, text);
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), ac, av));
    // A patcher takes no attribute arguments when made: they are set on it here.
    if (patcher)
        attr_args_process(patcher, static_cast<short>(ac), av);
    // The atoms are freed only here because attr_args_process still reads them after creation.
    if (av)
        sysmem_freeptr(av);
    if (!patcher)
        return nullptr;
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    return patcher;
}

object* popover_view_new(object* patcher, object* ownerview, t_dictionary* settings)
{
    if (!patcher || !settings)
        return nullptr;
    // The owner goes in as a reference and is chucked after creation, so the dictionary never
    // comes to own the view.
    if (ownerview)
        dictionary_appendobject_flags(settings, gensym("ownerview"), ownerview, DICTIONARY_FLAG_REFERENCE);
    atom args[3];
    atom_setobj(args, patcher);
    atom_setsym(args + 1, gensym("jpopupholder"));
    atom_setobj(args + 2, settings);
    auto* view = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, args));
    if (ownerview)
        dictionary_chuckentry(settings, gensym("ownerview"));
    return view;
}

}  // namespace kiv::controls
