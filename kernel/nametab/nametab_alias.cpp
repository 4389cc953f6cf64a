// Aliases recorded while a class is installed: the object names that the name table lists for
// the class's file, and the names an external asks for with alias().
#include <vector>

#include "classes/class_register.h"
#include "classes/legacy_class.h"
#include "kiv/classfind.h"
#include "kiv/nametab.h"
#include "kiv/symbol.h"
#include "nametab/nametab_internal.h"

extern "C" {

void nametab_makealias(t_nametab_entry* entry)
{
    kiv::objects::install_record* r = kiv::objects::legacy_current();
    if (!r || !entry || !entry->objectname)
        return;
    if (class_getifloaded_casefree(kiv::objects::namespace_box(), entry->objectname))
        return;
    r->aliases.push_back(entry->objectname);
}

void nametab_makealiases_forfile(symbol* filename)
{
    if (!filename)
        return;
    for (t_nametab_entry e : kiv::nametab::entries_of(filename->name))
        nametab_makealias(&e);
}

KIV_EXPORT void alias(const char* name)
{
    kiv::objects::install_record* r = kiv::objects::legacy_current();
    if (r && name && *name)
        r->aliases.push_back(gensym(name));
}

}  // extern "C"
