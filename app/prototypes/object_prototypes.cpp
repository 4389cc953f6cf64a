// The prototype table: class name -> the class's prototypes and folders, gathered from the
// "object-prototypes" folders and answered by name.
#include "prototypes/object_prototypes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/folders.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/text.h"

namespace {

constexpr const char* kFolderName = "object-prototypes";
constexpr const char* kDictionaryMark = ".kivproto";
// Folders named so are groups of class folders.
constexpr const char* kGroups[] = {"kiv", "k4a"};

// The prototypes stand in the order found, no two with the same name. The folders are the roots
// given to prototype_update, without 0 or duplicates; they are kept because each update scans all
// of them again.
struct ClassRecord {
    symbol* classname;
    std::vector<t_protorec> prototypes;
    std::vector<short> folders;
};

// Until prototype_init5 fills types, type_count is 0 and only names holding ".kivproto" count as
// prototype files.
struct Table {
    bool set_up = false;
    std::vector<ClassRecord> classes;
    t_fourcc types[TYPELIST_SIZE]{};
    short type_count = 0;
};

Table s_table;
object* s_sink = nullptr;
// The class outlives prototype_free: it is registered once per process, and a later
// prototype_init5 makes its new sink from it.
kivclass* s_sink_class = nullptr;
std::once_flag s_sink_once;

// Messages sent to "#XXX" while prototype files are read go nowhere.
void sink_anything(object*, symbol*, long, atom*) {}

void make_sink_class()
{
    kivclass* c = class_new("protoxxx", nullptr, nullptr, sizeof(object), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&sink_anything)), "anything",
                    atomtype_gimme, 0);
    // When registration fails the class is freed and s_sink_class stays null. prototype_init5 then
    // goes on without binding "#XXX", and the once flag keeps it from trying again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_sink_class = c;
}

ClassRecord* find_class(symbol* classname)
{
    for (ClassRecord& r : s_table.classes)
        if (r.classname == classname)
            return &r;
    return nullptr;
}

bool is_group(const char* name)
{
    for (const char* g : kGroups)
        if (std::strcmp(name, g) == 0)
            return true;
    return false;
}

bool is_prototype_file(const char* name, t_fourcc type)
{
    if (std::strstr(name, kDictionaryMark))
        return true;
    for (short i = 0; i < s_table.type_count; ++i)
        if (s_table.types[i] == type)
            return true;
    return false;
}

// The name without its suffix is the key, and the first file found under it wins: once
// "big.kivproto" has given "big", another file that strips to "big" is dropped, whatever its
// folder. This also lets prototype_update scan the same folders repeatedly without doubling
// entries.
void add_file(ClassRecord& r, const char* filename, short folder)
{
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, filename, sizeof name);
    // ".kivproto" is no registered suffix: cut it by hand, the others as the registry knows them.
    if (char* mark = std::strstr(name, kDictionaryMark); mark && mark[std::strlen(kDictionaryMark)] == 0)
        *mark = 0;
    else
        fileformat_stripsuffix(name, s_table.types, s_table.type_count);
    symbol* proto = gensym(name);
    for (const t_protorec& p : r.prototypes)
        if (p.name == proto)
            return;
    r.prototypes.push_back({gensym(filename), proto, folder});
}

// A linked folder may lead back up the tree or into a large one elsewhere: only real subfolders
// are read.
bool is_linked_folder(short folder, const char* name)
{
    char path[MAX_PATH_CHARS];
    struct stat st {};
    // lstat looks at the link itself, where stat would report its target. An entry whose path or
    // state cannot be read counts as linked, so it is not entered.
    return path_toabsolutesystempath(folder, name, path) != 0 || ::lstat(path, &st) != 0 || S_ISLNK(st.st_mode);
}

// Each folder once: a folder's path id is the same by whatever name it is reached.
void find_files(ClassRecord& r, short folder, int depth, std::vector<short>& seen)
{
    // The class folder is depth 0, so folders down to depth 16 are read and deeper ones are left
    // out.
    if (depth > 16 || std::find(seen.begin(), seen.end(), folder) != seen.end())
        return;
    seen.push_back(folder);
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    // Subfolders are noted first and entered after this folder is closed, so the recursion holds
    // no more than one folder open. It also means a file here beats one of the same name further
    // down.
    std::vector<std::string> subfolders;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, FOLDER_NEXT_SNIFF)) {
        if (type == FILEFORMAT_FOLDER_TYPE && !is_linked_folder(folder, name))
            subfolders.emplace_back(name);
        else if (is_prototype_file(name, type))
            add_file(r, name, folder);
    }
    path_closefolder(state);
    for (const std::string& sub : subfolders) {
        short inner = 0;
        if (path_getpath(folder, sub.c_str(), &inner) == 0 && inner)
            find_files(r, inner, depth + 1, seen);
    }
}

std::vector<std::pair<std::string, short>> subfolders_of(short folder)
{
    std::vector<std::pair<std::string, short>> out;
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return out;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        short sub = 0;
        if (type == FILEFORMAT_FOLDER_TYPE && path_getpath(folder, name, &sub) == 0 && sub)
            out.emplace_back(name, sub);
    }
    path_closefolder(state);
    return out;
}

// The prototype folders: the program's own, then the user's (packages would follow; this
// program keeps its user's prototypes in its user folder). Each once.
std::vector<short> prototype_folders()
{
    // The order decides between equal names: the program's folder is gathered first, so its
    // prototype of a class hides the user's of the same name.
    std::vector<short> out;
    const auto add = [&out](short f) {
        if (f && std::find(out.begin(), out.end(), f) == out.end())
            out.push_back(f);
    };
    short own = 0;
    if (path_sysnameinpath(kFolderName, &own) == 0)
        add(own);
    short user = 0;
    // Only read: a missing user folder (or Documents) is not made.
    if (const short folder = path_finduserkivfolder(); folder && path_getpath(folder, kFolderName, &user) == 0)
        add(user);
    return out;
}

// A given class is searched alone, with no fallback to others. With a null class the records are
// tried in the order they were made. The result points into a record's vector, so an update or
// prototype_free can invalidate it.
const t_protorec* lookup(symbol* classname, symbol* name)
{
    if (!name)
        return nullptr;
    if (classname) {
        ClassRecord* r = find_class(classname);
        if (!r)
            return nullptr;
        for (const t_protorec& p : r->prototypes)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    for (const ClassRecord& r : s_table.classes)
        for (const t_protorec& p : r.prototypes)
            if (p.name == name)
                return &p;
    return nullptr;
}

}  // namespace

extern "C" {

void prototype_update(symbol* classname, short folder)
{
    if (!classname)
        return;
    ClassRecord* r = find_class(classname);
    if (!r) {
        s_table.classes.push_back({classname, {}, {}});
        // Taken after push_back, which may move the records. The pointer holds through the scan
        // below, since find_files adds to this record and not to the class list.
        r = &s_table.classes.back();
    }
    if (folder && std::find(r->folders.begin(), r->folders.end(), folder) == r->folders.end())
        r->folders.push_back(folder);
    // One list serves all roots of this call, so a folder reached from two of them is read once.
    // Being new each time, it lets a later update read everything again; entries of files deleted
    // since then stay.
    std::vector<short> seen;
    for (short f : r->folders)
        find_files(*r, f, 0, seen);
}

void prototype_gather(short folder)
{
    for (const auto& [name, sub] : subfolders_of(folder)) {
        if (is_group(name.c_str())) {
            // Groups are opened one level only: "kiv/toggle" gives the class "toggle", while a
            // folder "k4a/kiv" would give a class named "kiv".
            for (const auto& [inner_name, inner] : subfolders_of(sub))
                prototype_update(gensym(inner_name.c_str()), inner);
        } else {
            prototype_update(gensym(name.c_str()), sub);
        }
    }
}

void prototype_init5(void)
{
    if (s_table.set_up)
        return;
    const std::vector<short> folders = prototype_folders();
    if (folders.empty())
        return;
    std::call_once(s_sink_once, make_sink_class);
    if (s_sink_class && !s_sink) {
        s_sink = static_cast<object*>(object_alloc(s_sink_class));
        gensym("#XXX")->binding = s_sink;
    }
    s_table.set_up = true;
    // Must come before the gathering: is_prototype_file and add_file both read this list.
    typelist_make(s_table.types, TYPELIST_PATCHERS, &s_table.type_count);
    // The program's own folder is no place to look for patchers by name.
    prototype_gather(folders.front());
    path_remove(&g_path_pathlist_search, folders.front(), 1);
    for (size_t i = 1; i < folders.size(); ++i)
        prototype_gather(folders[i]);
    const t_prototype_source source{&prototype_getdictionary, &prototype_getbinbuf};
    jpatchercontroller_setprototypesource(&source);
}

void prototype_free(void)
{
    if (s_sink) {
        // Unbound before the sink is freed, so the symbol does not keep a dead object. A binding
        // that has since been replaced is left alone.
        if (gensym("#XXX")->binding == s_sink)
            gensym("#XXX")->binding = nullptr;
        object_free(s_sink);
        s_sink = nullptr;
    }
    if (s_table.set_up)
        jpatchercontroller_setprototypesource(nullptr);
    s_table = Table{};
}

const t_protorec* prototype_getnamed(symbol* classname, symbol* name)
{
    return classname ? lookup(classname, name) : nullptr;
}

t_kiv_err prototype_getdictionary(symbol* classname, symbol* name, t_dictionary** d)
{
    if (!d)
        return -1;
    *d = nullptr;
    const t_protorec* p = lookup(classname, name);
    if (!p)
        return -1;
    if (!std::strstr(p->filename->name, kDictionaryMark))
        return -1;
    // The table does not notice when a file is deleted, so its presence is checked at the time of
    // use.
    if (!path_exists(p->folder, p->filename->name))
        return -1;
    return dictionary_read(p->filename->name, p->folder, d);
}

t_kiv_err prototype_getbinbuf(symbol* classname, symbol* name, binbuf** b)
{
    if (!b)
        return -1;
    *b = nullptr;
    const t_protorec* p = classname ? lookup(classname, name) : nullptr;
    if (!p)
        return -1;
    char filename[2048];
    strncpy_zero(filename, p->filename->name, sizeof filename);
    *b = binbuf_new();
    if (!*b)
        return -1;
    const t_kiv_err err = binbuf_read(*b, filename, p->folder, 1);
    // A failed read frees the buffer, so the caller gets either a filled buffer or null.
    if (err != 0) {
        freeobject(reinterpret_cast<object*>(*b));
        *b = nullptr;
    }
    return err;
}

}  // extern "C"
