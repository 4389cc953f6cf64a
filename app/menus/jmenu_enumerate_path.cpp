// Menus filled from a folder's entries or from a callback, the records that map a chosen item
// back to its file, and the folder watchers that fill such menus again when the folder changes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/filewatcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "menus/jmenu_enumerate_path.h"
#include "menus/jmenu_internal.h"

using namespace kiv::app::menus;

// Lists a folder or a callback's texts as enumerated items of a command and refills them when a
// watched folder changes. Listing first clears the command's old items and their generated
// submenus, then adds an item per accepted entry and recurses into sub-folders on request. Each
// new item's id becomes the key under which its record goes into the caller's hash table, and the
// lookup functions read it back from there. A watcher remembers its command by name and, on a
// change, clears the command's items everywhere before running the general enumeration for each of
// its menus.
struct _jenum {
    object ob;
    t_fourcc type;
    symbol* name;
    short path;
    void* extra;
};

struct _jmenu_pathwatcher {
    object ob;
    symbol* command;  // looked up by name: the command may be defined again
    short path;
    void* data;
    t_filewatcher* watcher;
};

namespace {

kivclass* s_jenum_class = nullptr;
kivclass* s_watcher_class = nullptr;

// Size shared by the item texts, the submenu ids and the buffer handed to the data callback.
constexpr size_t kEnumTextSize = 512;

// The table is keyed by pointers, so the number itself is cast to one. The result is no real
// symbol and must not be dereferenced.
symbol* enum_key_of(t_atom_long id)
{
    return reinterpret_cast<symbol*>(static_cast<uintptr_t>(id));
}

// Registered as the class's free method, so object_free on a watcher also ends its file watcher.
void pathwatcher_cleanup(t_jmenu_pathwatcher* x)
{
    if (x->watcher != nullptr)
        filewatcher_free(x->watcher);
    x->watcher = nullptr;
}

// Frees a generated menu after the menus generated inside it.
void free_generated_menu(t_jmenuobj* menu, t_jcommand* command, std::set<t_jmenuobj*>& seen)
{
    // Two guards: the seen set stops menus that contain each other from recursing forever, and the
    // live set skips pointers to menus already freed.
    if (menu == nullptr || !seen.insert(menu).second || tables().menus.count(menu) == 0)
        return;
    for (t_jmenuitem* item : items_of(menu))
        if (item->kind == JMENUITEM_SUBMENU && item->command == command && item->submenu != nullptr)
            free_generated_menu(item->submenu, command, seen);
    // Checked again because freeing the inner menus may have taken this one along.
    if (tables().menus.count(menu) != 0) {
        jmenu_clearcommands(menu, command);
        jmenu_free(menu);
    }
}

// The generated submenus of the command's items in the menu.
std::vector<t_jmenuobj*> generated_menus_in(t_jmenuobj* menu, const t_jcommand* command)
{
    std::vector<t_jmenuobj*> out;
    for (t_jmenuitem* item : items_of(menu))
        if (item->kind == JMENUITEM_SUBMENU && item->command == command && item->submenu != nullptr)
            out.push_back(item->submenu);
    return out;
}

// Removes the command's enumerated items (and the submenus made for them) from the menu, or
// from every menu that shows the command.
void clear_enumerated_items(t_jmenuobj* menu, t_jcommand* command)
{
    std::vector<t_jmenuobj*> targets;
    if (menu != nullptr) {
        targets.push_back(menu);
    } else {
        targets = menus_of(command->menus);
        for (t_jmenuobj* m : menus_of(command->enummenus))
            targets.push_back(m);
    }
    for (t_jmenuobj* m : targets) {
        // Freeing the generated menus of an earlier target may have freed this one too.
        if (tables().menus.count(m) == 0)
            continue;
        // Collected before the clearing, which removes the items through which these submenus are
        // reached.
        const std::vector<t_jmenuobj*> generated = generated_menus_in(m, command);
        jmenu_clearcommands(m, command);
        // Starting with the host menu in the set keeps a generated menu that leads back to it from
        // freeing it.
        std::set<t_jmenuobj*> seen{m};
        for (t_jmenuobj* g : generated)
            free_generated_menu(g, command, seen);
    }
}

bool type_accepted(t_fourcc type, const t_fourcc* types, short count)
{
    // An empty list accepts everything; this is how a typemask of 0 lists every type.
    if (count == 0)
        return true;
    for (short i = 0; i < count; ++i)
        if (types[i] == type)
            return true;
    return false;
}

void add_file_entry(t_jmenuobj* menu, t_jcommand* command, t_fourcc type, const char* name, short path, long flags,
               const t_fourcc* types, short count, t_hashtab* table)
{
    char text[kEnumTextSize];
    // Three bytes stay in reserve for the dots: at most 508 characters and a terminator are
    // written here, and "..." brings that to 511 characters plus terminator, exactly 512.
    std::snprintf(text, sizeof text - 3, "%s", name);
    // The suffix must go before the dots are added, while it still ends the text.
    if (flags & 2)
        fileformat_stripsuffix(text, types, count);
    if (flags & 4)
        std::strcat(text, "...");
    const t_atom_long id = jmenu_addenum2(menu, command, text, nullptr);
    // The record keeps the full file name, not the shortened or dotted item text, so the file can
    // be found again from it.
    if (table != nullptr && id != 0)
        hashtab_store(table, enum_key_of(id), jenum_new(type, name, path, nullptr));
}

// What the caller asks for of a record.
void copy_record(const t_jenum* record, unsigned int* type, char* name, short* path, void** extra)
{
    // The caller's buffer must hold MAX_FILENAME_CHARS; a null output pointer means that the value
    // is not wanted.
    if (name != nullptr)
        std::snprintf(name, MAX_FILENAME_CHARS, "%s", record->name->name);
    if (type != nullptr)
        *type = record->type;
    if (path != nullptr)
        *path = record->path;
    if (extra != nullptr)
        *extra = record->extra;
}

}  // namespace

void jmenu_enumerate_initclass(void)
{
    using kiv::objects::as_method;
    s_jenum_class = class_new("jenum", nullptr, nullptr, sizeof(t_jenum), nullptr, 0);
    class_register(gensym("nobox"), s_jenum_class);
    s_watcher_class = class_new("jmenu_pathwatcher", nullptr, as_method(&pathwatcher_cleanup),
                                sizeof(t_jmenu_pathwatcher), nullptr, 0);
    class_addmethod(s_watcher_class, as_method(&jmenu_pathwatcher_filechanged), "filechanged", atomtype_cant, 0);
    // Registered so that the kernel frees it with the others.
    class_register(gensym("nobox"), s_watcher_class);
}

t_jenum* jenum_new(unsigned int type, const char* name, short path, void* extra)
{
    if (s_jenum_class == nullptr)
        return nullptr;
    auto* x = static_cast<t_jenum*>(object_alloc(s_jenum_class));
    x->type = type;
    // Interned, so that the search by file name can compare symbol pointers.
    x->name = gensym(name != nullptr ? name : "");
    x->path = path;
    x->extra = extra;
    return x;
}

t_kiv_err jmenu_enumerate_path(t_jmenuobj* menu, t_jcommand* cmd, short path, long flags, t_jmenu_filefilter filter,
                               long typemask, t_hashtab* table, const char* suffix)
{
    return jmenu_enumerate_path_ext(menu, cmd, path, flags, filter, nullptr, typemask, table, suffix);
}

namespace {

// open: the folders being listed, outermost first; a link back to one of them is not followed.
t_kiv_err enumerate_folder(t_jmenuobj* menu, t_jcommand* cmd, short path, long flags, t_jmenu_filefilter filter,
                           t_jmenu_filefilter folderfilter, long typemask, t_hashtab* table, const char* suffix,
                           std::vector<short>& open)
{
    if (cmd == nullptr)
        return KIV_ERR_INVALID_PTR;
    // Runs before the menu is checked: a null menu with a valid command clears the command's items
    // from all its menus and then returns the error. With a menu given, only that menu is cleared.
    if (!(flags & 8))
        clear_enumerated_items(menu, cmd);
    if (menu == nullptr)
        return KIV_ERR_INVALID_PTR;
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    if (typemask != 0)
        typelist_make(types, typemask, &count);
    t_folderstate* folder = path_openfolder(path);
    if (folder == nullptr)
        return KIV_ERR_GENERIC;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS] = "";
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (name[0] == '.')
            continue;
        // A filter rejects with nonzero. Folders pass through the same test, so an accepted folder
        // becomes an item of its own, apart from any submenu made below.
        if (type_accepted(type, types, count) && !(filter != nullptr && filter(type, name, path) != 0))
            add_file_entry(menu, cmd, type, name, path, flags, types, count, table);
        if (!(flags & 1) || type != FILEFORMAT_FOLDER_TYPE ||
            (folderfilter != nullptr && folderfilter(type, name, path) != 0))
            continue;
        char id[kEnumTextSize];
        // Folder "drums" inside path 12 with suffix "kit" gives "enumeratepath_drums_kit_12". The
        // parent's path number keeps folders of the same name in different places apart.
        std::snprintf(id, sizeof id, "enumeratepath_%s_%s_%d", name, suffix != nullptr ? suffix : "", path);
        short subpath = 0;
        const bool found = path_getpath(path, name, &subpath) == 0 && subpath != 0;
        // Decided before any menu is freed or made, so a link back to an open folder has no
        // effect.
        if (found && std::find(open.begin(), open.end(), subpath) != open.end())
            continue;
        // A menu left under this id by an earlier run goes first, with its nested menus, so that
        // the id can be used anew.
        if (t_jmenuobj* old = jmenu_lookup(gensym(id))) {
            std::set<t_jmenuobj*> seen;
            free_generated_menu(old, cmd, seen);
        }
        symbol* none = empty();
        t_jmenuobj* sub =
            jmenu_new(gensym(id), gensym(name), none, none, none, none, none, none, 0, 3, 0, nullptr);
        if (sub == nullptr || !found)
            continue;
        // The push and pop bracket the recursion, so the list holds ancestors only: the same
        // folder may appear in two separate branches but not inside itself.
        open.push_back(subpath);
        enumerate_folder(sub, cmd, subpath, flags, filter, folderfilter, typemask, table, suffix, open);
        open.pop_back();
        // Attached after filling, when it is known whether the folder gave any items; an empty one
        // gets no entry in the menu.
        if (linklist_getsize(sub->items) > 0)
            jmenu_addsubmenu(menu, sub, cmd);
    }
    path_closefolder(folder);
    return 0;
}

}  // namespace

t_kiv_err jmenu_enumerate_path_ext(t_jmenuobj* menu, t_jcommand* cmd, short path, long flags,
                                   t_jmenu_filefilter filter, t_jmenu_filefilter folderfilter, long typemask,
                                   t_hashtab* table, const char* suffix)
{
    // The starting folder counts as open, so links back to it are caught as well.
    std::vector<short> open{path};
    return enumerate_folder(menu, cmd, path, flags, filter, folderfilter, typemask, table, suffix, open);
}

t_kiv_err jmenu_enumerate_data(t_jmenuobj* menu, t_jcommand* cmd, void*, t_jmenu_datafn fn, long arg,
                               t_hashtab* table)
{
    // All three pointers are checked before the clearing, so a bad call leaves the existing items
    // alone.
    if (menu == nullptr || cmd == nullptr || fn == nullptr)
        return KIV_ERR_INVALID_PTR;
    clear_enumerated_items(menu, cmd);
    char text[kEnumTextSize] = "";
    void* ptr = nullptr;
    for (long i = 0; fn(i, arg, text, &ptr); ++i) {
        // The callback may fill all 512 bytes, so the last one is forced to be the terminator.
        text[kEnumTextSize - 1] = '\0';
        const t_atom_long id = jmenu_addenum2(menu, cmd, text, nullptr);
        // The callback's pointer is stored as it is, without a record around it, whereas the file
        // lookups below read table values as records.
        if (table != nullptr && id != 0)
            hashtab_store(table, enum_key_of(id), ptr);
        // Reset each turn, so a callback that leaves one unset does not pass on the previous
        // item's value.
        text[0] = '\0';
        ptr = nullptr;
    }
    return 0;
}

t_kiv_err jmenu_enumerate_getfile(t_hashtab* table, long id, unsigned int* type, char* name, short* path,
                                  void** extra)
{
    void* value = nullptr;
    if (table == nullptr)
        return KIV_ERR_INVALID_PTR;
    // On failure the outputs stay untouched. A key that is present with a null value gives the
    // generic error.
    if (const t_kiv_err err = hashtab_lookup(table, enum_key_of(id), &value); err != 0 || value == nullptr)
        return err != 0 ? err : KIV_ERR_GENERIC;
    copy_record(static_cast<const t_jenum*>(value), type, name, path, extra);
    return 0;
}

t_kiv_err jmenu_enumerate_getfilebyname(t_hashtab* table, symbol* filename, unsigned int* type, char* name,
                                        short* path, void** extra)
{
    if (table == nullptr)
        return KIV_ERR_INVALID_PTR;
    void* value = nullptr;
    // Compares pointers, not characters, so the wanted name must be an interned symbol.
    const auto same_name = [](void* entry, void* wanted) -> t_atom_long {
        return static_cast<const t_jenum*>(entry)->name == wanted ? 1 : 0;
    };
    if (hashtab_findfirst(table, &value, same_name, filename) != 0 || value == nullptr)
        return -1;
    copy_record(static_cast<const t_jenum*>(value), type, name, path, extra);
    return 0;
}

t_jmenu_pathwatcher* jmenu_pathwatcher_new(t_jcommand* cmd, short path, void* data)
{
    if (cmd == nullptr || s_watcher_class == nullptr)
        return nullptr;
    auto* x = static_cast<t_jmenu_pathwatcher*>(object_alloc(s_watcher_class));
    x->command = cmd->message;
    x->path = path;
    x->data = data;
    // Only created here; notification begins when the caller starts it, as jcommand_watchpath
    // does.
    x->watcher = filewatcher_new(x, path, nullptr);
    return x;
}

void jmenu_pathwatcher_free(t_jmenu_pathwatcher* x)
{
    if (x != nullptr)
        object_free(x);
}

void jmenu_pathwatcher_filechanged(t_jmenu_pathwatcher* x)
{
    // A change that arrives while updates are inhibited is dropped here, not queued.
    if (x == nullptr || tables().inhibited)
        return;
    t_jcommand* command = jcommand_lookup(x->command);
    if (command == nullptr || is_empty(command->enummsg))
        return;
    // A null menu means all the command's menus, so this one call comes before the loop; inside
    // it, it would wipe menus already refilled.
    clear_enumerated_items(nullptr, command);
    for (t_jmenuobj* menu : menus_of(command->enummenus))
        jmenu_enumerate(menu, command);
}

t_kiv_err jcommand_watchpath(t_jcommand* cmd, short path, void* data)
{
    t_jmenu_pathwatcher* x = jmenu_pathwatcher_new(cmd, path, data);
    // Also catches a null command, for which no watcher is made, before its fields are used below.
    if (x == nullptr)
        return KIV_ERR_GENERIC;
    if (x->watcher != nullptr)
        filewatcher_start(x->watcher);
    // The field is declared as an object but holds a linked list of watchers, made on first use;
    // each reader has to cast it back.
    if (cmd->pathwatcher == nullptr)
        cmd->pathwatcher = reinterpret_cast<object*>(linklist_new());
    linklist_append(reinterpret_cast<t_linklist*>(cmd->pathwatcher), x);
    return 0;
}

long jcommand_iswatchingpath(t_jcommand* cmd, short path)
{
    if (cmd == nullptr || cmd->pathwatcher == nullptr)
        return 0;
    auto* list = reinterpret_cast<t_linklist*>(cmd->pathwatcher);
    for (t_atom_long i = 0; i < linklist_getsize(list); ++i)
        if (static_cast<const t_jmenu_pathwatcher*>(linklist_getindex(list, i))->path == path)
            return 1;
    return 0;
}
