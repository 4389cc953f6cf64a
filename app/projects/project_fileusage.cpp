// The files objects report they use ("addfile" and its family): a project copies each into the
// folder of its category.
#include <cstdio>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/filekind.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "projects/project_fileusage.h"

using kiv::objects::as_method;

namespace {

// The category's sub-folder of the project folder, made when missing; 0 when there is none.
short fileusage_category_folder(t_project* x, symbol* category)
{
    // Without a project folder or a category there is nowhere to copy to, and the callers turn the
    // 0 into an error.
    const short folder = project_getprojectfolder_impl(x, 1);
    if (!folder || folder == PROJECT_NO_FOLDER || !category)
        return 0;
    short sub = 0;
    if (path_getpath(folder, category->name, &sub) == 0 && sub)
        return sub;
    // An existing folder is used whatever project_may_create says. That permission matters when a
    // new one would have to be made.
    if (!project_may_create(x) || path_createfolder(folder, category->name, &sub) != 0)
        return 0;
    return sub;
}

// Checks the two leading arguments the messages share: flags, then a file name. For example, 0
// "kick.wav" passes, while a lone 0, or a number in second place, fails before the outputs are
// set.
bool fileusage_args(t_atom_long ac, atom* av, t_atom_long* flags, symbol** name)
{
    if (ac < 2 || atom_gettype(av + 1) != atomtype_symbol)
        return false;
    *flags = atom_getlong(av);
    *name = atom_getsym(av + 1);
    return *name && (*name)->name[0];
}

void m_addfiletype(t_project* x, symbol*, t_atom_long ac, atom* av)
{
    t_atom_long flags = 0;
    symbol* name = nullptr;
    // The third argument is the path id and becomes 0 when it is left out. "addfile" and
    // "addfiletype" both arrive here, and the result of the copy is not reported to the sender.
    if (fileusage_args(ac, av, &flags, &name))
        project_addfiletype(x, flags, name, ac > 2 ? short(atom_getlong(av + 2)) : 0);
}

void m_addfilename(t_project* x, symbol*, t_atom_long ac, atom* av)
{
    t_atom_long flags = 0;
    symbol* name = nullptr;
    if (fileusage_args(ac, av, &flags, &name))
        project_addfilename(x, flags, name);
}

// Accepts a message and does nothing, so the class still answers it.
void m_fileusage_ignore(t_project*, symbol*, t_atom_long, atom*) {}

}  // namespace

t_kiv_err project_addfiletype(t_project* x, t_atom_long flags, symbol* name, short path)
{
    // Flag bit 0 refuses the file before anything on disk is looked at, so flags 1 and 3 stop here
    // and 2 goes on.
    if (!x || !name || (flags & 1))
        return KIV_ERR_GENERIC;
    symbol* kind = nullptr;
    if (filekind_getname(name->name, path, &kind) != 0 || !kind)
        return KIV_ERR_GENERIC;
    const short folder = fileusage_category_folder(x, project_category_forkind(kind));
    // The category follows from the file's kind. A file of the same name already in the folder is
    // left untouched and reported as an error.
    if (!folder || path_exists(folder, name->name))
        return KIV_ERR_GENERIC;
    if (path_copyfile(path, name->name, folder, name->name) != 0)
        return KIV_ERR_GENERIC;
    // The folder now holds a file the path cache does not know about, so the cache is rebuilt
    // after a successful copy.
    project_pathcache_rebuild(x);
    return KIV_ERR_NONE;
}

t_kiv_err project_addfilename(t_project* x, t_atom_long flags, symbol* name)
{
    if (!x || !name)
        return KIV_ERR_GENERIC;
    char found[MAX_FILENAME_CHARS] = "";
    // The lookup takes a writable buffer, so the name is copied out of the shared symbol first.
    // The copy further down uses whatever name the buffer holds after the call.
    std::snprintf(found, sizeof found, "%s", name->name);
    short vol = 0;
    t_fourcc type = 0;
    if (project_locatefile_flags(x, found, &vol, &type, nullptr, 0, nullptr, 0) != 0 || !vol)
        return KIV_ERR_GENERIC;
    return project_addfiletype(x, flags, gensym(found), vol);
}

void project_class_addfileusage(kivclass* c)
{
    struct FileUsageRow {
        const char* name;
        method fn;
    };
    // Each row becomes an atomtype_gimme method, which is why the handlers all take a symbol, a
    // count and an atom array. A new message needs just a row and such a handler.
    const FileUsageRow rows[] = {
        {"addfile", as_method(&m_addfiletype)},      {"addfiletype", as_method(&m_addfiletype)},
        {"addfilename", as_method(&m_addfilename)},  {"addpathname", as_method(&m_fileusage_ignore)},
        {"copyfolder", as_method(&m_fileusage_ignore)}, {"makefolder", as_method(&m_fileusage_ignore)},
        {"addpackage", as_method(&m_fileusage_ignore)},
    };
    for (const FileUsageRow& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_gimme, 0);
}
