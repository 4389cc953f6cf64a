// Duplicating a project: its folder copied under the new name, with the project file renamed
// and rewritten for the new name.
#include <string>

#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "projects/project_class_internal.h"

namespace {

std::string project_file(symbol* name)
{
    return std::string(name->name) + ".kivproj";
}

// The copy's project file takes the new name, and loses its saved own folder.
bool rewrite_project_file(short folder, symbol* oldname, symbol* newname)
{
    const std::string file = project_file(newname);
    if (oldname != newname && path_renamefile(project_file(oldname).c_str(), folder, file.c_str()) != 0)
        return false;
    t_dictionary* d = nullptr;
    if (dictionary_read(file.c_str(), folder, &d) != 0 || !d)
        return false;
    dictionary_appendsym(d, gensym("name"), newname);
    t_dictionary* searchpath = nullptr;
    if (dictionary_getdictionary(d, gensym("searchpath"), reinterpret_cast<object**>(&searchpath)) == 0 && searchpath)
        dictionary_deleteentry(searchpath, gensym("0"));
    const bool written = dictionary_write(d, file.c_str(), folder) == 0;
    object_free(d);
    return written;
}

}  // namespace

t_project* project_clone(t_project* x, symbol* newname, short destination)
{
    if (!x || !newname || !newname->name[0] || !x->name)
        return nullptr;
    const short source = project_getprojectfolder_impl(x, 1);
    const short dest = destination ? destination : project_get_defaultpath(x);
    short copy = 0;
    if (!source || !dest || path_copyfolder(source, dest, newname->name, 1, &copy) != 0 || !copy)
        return nullptr;
    if (!rewrite_project_file(copy, x->name, newname))
        return nullptr;
    return project_new(newname, copy, PROJECT_FLAG_NOAUTOOPEN | PROJECT_FLAG_NODATABASE);
}
