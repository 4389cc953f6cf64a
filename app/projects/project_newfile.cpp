// Adding a new file to a project (the "addnewfile" and "addtemplatepatcher" commands) and
// reloading a project from its file ("reloadproject").
#include "projects/project_newfile.h"

#include <cstdio>
#include <string>

#include "filedialogs/file_dialogs.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/filekind.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdialog.h"
#include "kiv/jfileformat.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/watched_object.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_organize.h"
#include "templates/templates.h"

namespace {

// Settles a name and folder with the user, writes the file, then adds it to the project and opens
// it; a project can also be freed and loaded again from disk. Both commands for new files meet in
// add_new_file, which relies on choose_new_file for a confirmed place and on the file's kind to
// decide between a saved patcher and an empty file. Dialogs and deferred calls let other code run,
// so the project is checked to be still there before it is used again.
constexpr t_fourcc kNewFileKey = 0x7073706A;  // 'pspj'
constexpr t_fourcc kJsonType = 0x4A534F4E;    // 'JSON'
constexpr t_fourcc kTextType = 0x54455854;    // 'TEXT'
constexpr long kOverwriteQuestion = 0x10 | 0x04;  // Yes / No / Cancel, no text field

bool writes_a_patcher(symbol* kind)
{
    return kind == gensym("patcher") || kind == gensym("helpfile");
}

// An empty file of the name, or the existing one cut to nothing.
bool make_empty_file(const char* name, short folder, t_fourcc type)
{
    char full[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(folder, name, full) != 0)
        return false;
    if (!path_exists(folder, name)) {
        t_filehandle h = nullptr;
        if (path_createsysfile(name, folder, type, &h) != 0)
            return false;
        sysfile_close(h);
        return true;
    }
    std::FILE* f = std::fopen(full, "w");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// Tries three sources in turn: the given patcher, the default "box" template, then a blank
// jpatcher. One made here is freed after saving; a given one stays the caller's.
bool write_patcher(const char* name, short folder, object* given)
{
    object* p = given;
    if (!p)
        p = reinterpret_cast<object*>(templates_loaddefault(gensym("box")));
    if (!p)
        p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        return false;
    const bool done = jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, name, folder, 0) == 0;
    if (p != given)
        object_free(p);
    return done;
}

// The save dialog until a name is settled: false when cancelled.
bool choose_new_file(t_project* x, symbol* category, char* name, short* folder, t_fourcc* type, symbol** kind)
{
    t_fourcc types[] = {kJsonType, kTextType};
    // Set once, outside the loop, so that after a "No" the dialog opens again with the name the
    // user last typed.
    std::snprintf(name, MAX_FILENAME_CHARS, "%s", "New File.kivpat");
    for (;;) {
        // Starts in the category's folder, or in the project folder when no category is given and
        // the project has a real one. With 0 the dialog keeps its own starting folder.
        short start = category ? project_getpathforcategory(x, category)
                               : (project_has_realfolder(x, true) ? project_getprojectfolder_impl(x, 1) : 0);
        if (start)
            saveasdialog_pathset(start, 1);
        dialog_setkey(kNewFileKey);
        *type = types[0];
        // The project may go while the panel waits (its window closed).
        const kiv::toolkit::WatchedObject alive(&x->ob);
        if (saveasdialog_extended(name, folder, type, types, 2) != 0 || !alive.get())
            return false;
        *kind = nullptr;
        // A name of no known kind still goes on, as kind "file", which add_new_file writes as an
        // empty file.
        if (filekind_getname_fromfilename(name, *type, kind) != 0 || !*kind)
            *kind = gensym("file");
        // A file aimed at the project folder itself goes to its kind's category folder.
        symbol* kindcategory = project_category_forkind(*kind);
        if (*folder == project_getprojectfolder_impl(x, 1) && kindcategory)
            if (const short sub = project_getpathforcategory(x, kindcategory))
                *folder = sub;
        // Tested after the folder may have been switched to the category's, so the question is
        // about the place the file will really go.
        if (!path_exists(*folder, name))
            return true;
        char question[512];
        std::snprintf(question, sizeof question, "File exists for category '%s'.",
                      kindcategory ? kindcategory->name : "unknown");
        const long answer = jdialog_showtext(question, "Would you like to overwrite?", kOverwriteQuestion, nullptr);
        // The question waits for the user as well, so the project may have gone here too, and its
        // answer no longer counts.
        if (!alive.get())
            return false;
        if (answer == 1)
            return true;
        // Answer 2, "No", goes round for another name; Cancel or closing the box ends the command.
        if (answer != 2)
            return false;
    }
}

// The order matters: the file must exist before it is added, and the path cache is rebuilt in
// between so the project can find it by name.
t_dataspec* add_new_file(t_project* x, symbol* category, object* patcher)
{
    char name[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    t_fourcc type = 0;
    symbol* kind = nullptr;
    if (!choose_new_file(x, category, name, &folder, &type, &kind))
        return nullptr;
    if (writes_a_patcher(kind) ? !write_patcher(name, folder, patcher) : !make_empty_file(name, folder, type)) {
        object_error(nullptr, "could not create file %s", name);
        return nullptr;
    }
    project_pathcache_rebuild(x);
    t_dataspec* item = nullptr;
    if (project_add_file(x, name, folder, nullptr, &item) != 1 || !item)
        return nullptr;
    project_organize_setup(x, 0);
    project_open_dataspec_vis(x, item, 1);
    // A new patcher opens unlocked, ready for editing. document may still be null after opening,
    // hence the test.
    if (writes_a_patcher(kind) && item->document)
        if (object* view = jpatcher_get_firstview(item->document))
            object_attr_setlong(view, gensym("locked"), 0);
    qelem_set(x->update);
    return item;
}

// Compares addresses only and never reads through x, so it may be asked about a project already
// freed.
bool still_loaded(t_project* x)
{
    t_linklist* list = project_loaded_list();
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        if (linklist_getindex(list, i) == x)
            return true;
    return false;
}

void do_reload_deferred(t_project* x, symbol*, long, atom*)
{
    // The project may have gone before its turn came.
    if (still_loaded(x))
        project_do_reload(x);
}

}  // namespace

t_dataspec* project_do_add_newfile(t_project* x, symbol* category, object* patcher)
{
    return x ? add_new_file(x, category, patcher) : nullptr;
}

// The first lookup only tells whether the template exists; its file name and folder are not used.
// The loaded patcher is written only if the chosen name is of a patcher kind, and it is freed here
// in either case.
t_dataspec* project_add_templatepatcher(t_project* x, symbol* templatename)
{
    char filename[MAX_PATH_CHARS] = "";
    short folder = 0;
    if (!x || !templatename || templates_find(templatename, filename, &folder) != 0)
        return nullptr;
    object* loaded = reinterpret_cast<object*>(templates_load_quiet(templatename));
    if (!loaded)
        return nullptr;
    t_dataspec* item = add_new_file(x, gensym("patchers"), loaded);
    object_free(loaded);
    return item;
}

t_project* project_do_reload(t_project* x)
{
    if (!x || !x->name)
        return nullptr;
    // Documents close before anything is freed. One that refuses stops the iteration with a
    // nonzero result, and the project stays loaded, though documents closed before it remain
    // closed.
    if (x->openpatchers > 0 && project_iterate_specs(x, &project_itfn_closeall, nullptr) != 0)
        return nullptr;
    // Name and folder are copied first because x is gone after object_free. If loading then fails,
    // the result is null and no old project is left to return to.
    const std::string filename = std::string(x->name->name) + ".kivproj";
    const short folder = x->folder;
    object_free(x);
    return project_load(filename.c_str(), folder);
}

// Deferring lets the caller finish its work with x before x is freed.
void project_reload_later(t_project* x)
{
    if (x)
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&do_reload_deferred)), nullptr, 0, nullptr);
}
