// The application object's definition messages, as the "init" files send them: object files,
// substitutions, help categories, file kinds, favourite fonts, single files on the search path,
// the default style's colours, the choice of translation, object categories and their badges;
// and the clue window and the reference cache. Each checks its atoms and hands them to the
// registry that owns them.
#include "appobject/app_definitions.h"

#include "appobject/app_object_record.h"
#include "docs/clue.h"
#include "docs/objdata.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/filekind.h"
#include "kiv/jfontpanel.h"
#include "kiv/jnewobj.h"
#include "kiv/jstyle.h"
#include "kiv/nametab.h"
#include "kiv/pathcache.h"
#include "kiv/symbol.h"
#include "shell/translations.h"

namespace kiv::app {
namespace {

// Passes messages sent to the application object on to the registries that keep the definitions.
// add_definition_messages ties each message name to a handler, and the handlers hold no state of
// their own. Where a handler checks its arguments, unusable ones mostly make it return without a
// word to the sender. The test here guards handlers that read the first atom as a symbol.
bool first_is_symbol(long ac, const atom* av)
{
    return ac >= 1 && av && atom_gettype(av) == atomtype_symbol;
}

// Serves six messages, from "objectfile" to "generalhelpcategory". The message name arrives in s
// and must be passed on, as nothing else tells them apart.
void app_nametab(object* x, symbol* s, long ac, atom* av)
{
    nametab_message(x, s, ac, av);
}

void app_definesubstitution(object*, symbol* s, long ac, atom* av)
{
    // One atom alone is ignored, as is a list that starts with a number.
    if (ac >= 2 && first_is_symbol(ac, av))
        jnewobj_substitute_set(s, ac, av);
}

void app_definekind(object* x, symbol* s, long ac, atom* av)
{
    filekind_define(x, s, ac, av);
}

void app_favoritefont(object*, symbol* name)
{
    if (name && name->name[0])
        fontpanel_addfavorite(name);
}

void app_addfiletosearchpath(object*, symbol* file)
{
    if (file && file->name[0])
        path_addfile(file->name);
}

void app_removefilefromsearchpath(object*, symbol* file)
{
    if (file && file->name[0])
        path_removefile(file->name);
}

void app_setdefaultstylecolor(object*, symbol*, long ac, atom* av)
{
    // The first atom is the name and the rest are its value: a name and four numbers give ac 5, so
    // 4 atoms are passed from av + 1. With the name alone the count is 0 and av + 1 must not be
    // read.
    if (first_is_symbol(ac, av))
        style_setdefaultvalue(atom_getsym(av), ac - 1, av + 1);
}

void app_resetdefaultstyle(object*, symbol*, long, atom*)
{
    style_resetdefault();
}

void app_addobjecttocategory(object*, symbol* name, symbol* category)
{
    objdata_addobjecttocategory(name, category);
}

void app_setbadgeforcategory(object*, symbol* category, symbol* badge)
{
    objdata_setcategorybadge(category, badge);
}

void app_showclue(object*, symbol*, long, atom*)
{
    jclue_show();
}

void app_invalidaterefcache(object*)
{
    // Without a provider there is no cache to drop.
    if (object* provider = classinfo_provider_get())
        classinfo_provider_invalidate(provider);
}

void app_settranslation(object*, symbol*, long ac, atom* av)
{
    // No argument, or a number in first place, does not leave the choice as it was:
    // translation_set is still called, with the empty symbol.
    translation_set(first_is_symbol(ac, av) ? atom_getsym(av) : gensym(""));
}

}  // namespace

void add_definition_messages(kivclass* c)
{
    // The types after each name must match the handler's parameters: atomtype_gimme stands for the
    // message symbol, the count and the atoms, and 0 ends the list.
    for (const char* name : {"objectfile", "categoryhelp", "classnamehelpcategory", "texthelpcategory",
                             "taghelpcategory", "generalhelpcategory"})
        class_addmethod(c, app_method(&app_nametab), name, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_definesubstitution), "definesubstitution", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_definekind), "definekind", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_favoritefont), "favoritefont", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_addfiletosearchpath), "addfiletosearchpath", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_removefilefromsearchpath), "removefilefromsearchpath", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setdefaultstylecolor), "setdefaultstylecolor", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_resetdefaultstyle), "resetdefaultstyle", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_settranslation), "settranslation", atomtype_gimme, 0);
    // Two atomtype_symbol entries, because the handler takes two symbols after the object.
    class_addmethod(c, app_method(&app_addobjecttocategory), "addobjecttocategory", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setbadgeforcategory), "setbadgeforcategory", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_showclue), "showclue", atomtype_gimme, 0);
    // An empty type list: the handler receives the object and nothing else.
    class_addmethod(c, app_method(&app_invalidaterefcache), "invalidaterefcache", 0);
}

}  // namespace kiv::app
