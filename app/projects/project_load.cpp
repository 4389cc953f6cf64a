// Loading projects from their folders, the list of loaded projects, open actions, new
// projects and unpacked project archives.
#include "projects/project_load.h"
#include "projects/project_window.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "projects/project_file.h"
#include "projects/project_items.h"
#include "projects/project_recent.h"
#include "shell/key_state.h"

namespace {

// Keeps a list of loaded projects bound to a global symbol and brings projects into it.
// project_load answers with a project already listed, or makes one, lists it and lets
// project_initload fill it from its file and run the open actions. project_newatpath makes the
// folder itself before listing the project, and project_unpack unpacks an archive and hands the
// result to project_load. The list exists only while it has entries: the first append makes it and
// project_loaded_remove frees it with the last one.
constexpr t_fourcc kLoadProjectType = 0x6D50726A;  // 'mPrj'
constexpr const char* kProjectSuffix = ".kivproj";

symbol* list_symbol()
{
    return gensym("##currently_open_projects##");
}

// With make false this only looks, so null means that no project is loaded. Appending code passes
// true and gets a list made and bound on the spot.
t_linklist* loaded(bool make)
{
    auto* list = static_cast<t_linklist*>(list_symbol()->binding);
    if (!list && make) {
        list = linklist_new();
        linklist_flags(list, 1);
        list_symbol()->binding = reinterpret_cast<object*>(list);
    }
    return list;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts at the first ".kivproj": "Synth.kivproj" gives "Synth", and a name without the suffix comes
// back whole.
std::string project_name_of(const char* filename)
{
    const std::string file = filename;
    const size_t at = file.find(kProjectSuffix);
    return at == std::string::npos ? file : file.substr(0, at);
}

bool load_has_folder(t_project* x)
{
    return x->folder && x->folder != PROJECT_NO_FOLDER;
}

bool load_has_name(t_project* x)
{
    if (x->name && x->name->name[0])
        return true;
    object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_has_path()): what went wrong?");
    return false;
}

void eval_text(const char* text)
{
    binbuf* b = binbuf_new();
    if (!b)
        return;
    char* copy = const_cast<char*>(text);
    if (binbuf_text(b, &copy, long(std::strlen(text))) == 0)
        binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

// The user's trash folder is made when there is none yet.
bool to_trash(const juce::File& f)
{
    // On Linux, JUCE moves files to ~/.Trash or else to this second folder and fails when neither
    // exists, so the second is made first. A failure still comes back as false, and
    // project_newatpath then gives up.
    if (!juce::File("~/.Trash").isDirectory())
        juce::File("~/.local/share/Trash/files").createDirectory();
    return f.moveToTrash();
}

}  // namespace

t_linklist* project_loaded_list(void)
{
    return loaded(false);
}

void project_loaded_remove(t_project* x)
{
    t_linklist* list = loaded(false);
    if (!list)
        return;
    // A project that isn't in the list gives a negative index and leaves the list as it is.
    const t_atom_long at = linklist_objptr2index(list, x);
    if (at >= 0)
        linklist_chuckindex(list, at);
    if (linklist_getsize(list) == 0) {
        object_free(list);
        // Without this the symbol would still point at the freed list, and the next loaded() call
        // would hand it out.
        list_symbol()->binding = nullptr;
    }
}

// Runs two sources in a fixed order: the text stored in the project, then openactions.txt from its
// folder. Either may be absent. Holding Command and Shift together skips both, which lets a user
// open a project without its actions.
void project_openactions_read(t_project* x)
{
    if (!x || !load_has_name(x) || !load_has_folder(x) || (CmdKeyDown() && ShiftKeyDown()))
        return;
    if (x->openactions && x->openactions[0])
        eval_text(x->openactions);
    char file[] = "openactions.txt";
    if (!path_exists(x->folder, file))
        return;
    binbuf* b = binbuf_new();
    if (!b)
        return;
    if (binbuf_read(b, file, x->folder, 0) == 0)
        binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

void project_initload(t_project* x)
{
    if (!x || !load_has_folder(x))
        return;
    if (!load_has_name(x))
        return;
    const std::string file = std::string(x->name->name) + kProjectSuffix;
    t_dictionary* d = nullptr;
    // A file that can't be read ends the load here, so neither the update nor the open actions
    // run.
    if (dictionary_read(file.c_str(), x->folder, &d) != 0 || !d)
        return;
    // The item dictionary has to be set up before project_deserialize fills the project. The open
    // actions come last, so they meet a project that already has its contents.
    project_setup_itemdict(x, 1);
    project_deserialize(x, d);
    object_free(d);
    qelem_set(x->update);
    project_openactions_read(x);
}

t_project* project_load(const char* filename, short folder)
{
    if (!filename || !filename[0])
        return nullptr;
    if (t_linklist* list = loaded(false))
        for (t_atom_long i = 0; i < linklist_getsize(list); ++i) {
            auto* p = static_cast<t_project*>(linklist_getindex(list, i));
            // The same project means the same file name, compared with case, in the same folder.
            // Equal names in different folders are separate projects.
            if (p && p->name && std::string(p->name->name) + kProjectSuffix == filename &&
                project_getprojectfolder_impl(p, 1) == folder) {
                object_method(p, gensym("vis"));
                return p;
            }
        }
    const std::string name = project_name_of(filename);
    char foldername[MAX_PATH_CHARS] = "";
    if (path_getname(folder, foldername, nullptr) == 0 && foldername[0]) {
        const std::string a = lower(name), b = lower(foldername);
        // One name must begin with the other, ignoring case. "Synth.kivproj" in the folder
        // "synth-1" passes because "synth-1" begins with "synth"; in "Downloads" it is refused.
        // When the folder's name can't be read, the test is skipped.
        if (a.rfind(b, 0) != 0 && b.rfind(a, 0) != 0) {
            object_error(nullptr, "project '%s' is probably not in its project folder (which should have the same name)",
                         filename);
            object_error(nullptr, "to avoid unwanted side effects, project '%s' will not be loaded.", filename);
            return nullptr;
        }
    }
    t_project* x = project_new(gensym(name.c_str()), folder, 0);
    if (!x)
        return nullptr;
    // Listed before its file is read, so open actions that look through the loaded projects find
    // this one too.
    linklist_append(loaded(true), x);
    project_initload(x);
    project_window_onload(x);
    return x;
}

t_project* project_newatpath(char* name, short folder, long flags, long replace)
{
    if (!name || !name[0] || !folder)
        return nullptr;
    if (path_exists(folder, name)) {
        if (replace) {
            // The old folder goes to the trash, never deleted outright.
            char full[MAX_PATH_CHARS] = "";
            if (path_toabsolutesystempath(folder, name, full) != 0 || !to_trash(juce::File(full)))
                return nullptr;
        } else {
            const std::string old = name;
            std::string next;
            // The empty next forces a first pass. The number goes onto the original name each
            // time, so "Synth" becomes "Synth-1", then "Synth-2", not "Synth-1-2".
            for (long n = 1; next.empty() || path_exists(folder, next.c_str()); ++n) {
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "-%ld", n);
                next = old + suffix;
            }
            object_warn(nullptr, "The project %s already exists. Using the name %s instead", old.c_str(), next.c_str());
            // Written back into the caller's buffer, because the folder, the project's symbol and
            // the project file below all take their name from it.
            std::snprintf(name, MAX_PATH_CHARS, "%s", next.c_str());
        }
    }
    short made = 0;
    if (path_createfolder(folder, name, &made) != 0 || !made)
        return nullptr;
    t_project* x = project_new(gensym(name), made, flags);
    if (!x)
        return nullptr;
    project_organize_setup(x, 0);
    linklist_append(loaded(true), x);
    const std::string file = std::string(name) + kProjectSuffix;
    recent_add(file.c_str(), made, kLoadProjectType, 0);
    return x;
}

t_project* project_unpack(const char* archive, short folder)
{
    object* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    if (!zip)
        return nullptr;
    char full[MAX_PATH_CHARS] = "";
    char dest[MAX_PATH_CHARS] = "";
    char projectfile[MAX_PATH_CHARS] = "";
    short projectfolder = 0;
    path_toabsolutesystempath(folder, archive, full);
    // The archive unpacks into the default projects folder, made when there is none yet.
    project_get_defaultpath(nullptr);
    project_getdefaultpotentialpath(dest, 0);
    const t_atom_long answer = t_atom_long(object_method(zip, gensym("unkivzip"), full, dest, projectfile,
                                                         &projectfolder));
    object_free(zip);
    if (answer != 0)
        return nullptr;
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    // Without an application object the project is opened. With openkivzip off the archive stays
    // unpacked on disk but null is returned.
    const t_atom_long open = app ? object_attr_getlong(app, gensym("openkivzip")) : 1;
    if (!open || !projectfile[0])
        return nullptr;
    t_project* x = project_load(projectfile, projectfolder);
    if (x)
        recent_add(projectfile, projectfolder, kLoadProjectType, 0);
    return x;
}
