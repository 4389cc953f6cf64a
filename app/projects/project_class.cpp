// The internal class "project": creation with its refusals, freeing, device marks, and the
// class's start-up and quit steps.
#include <cstddef>
#include <cstring>
#include <strings.h>
#include <string>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"
#include "projects/project_fileusage.h"
#include "projects/project_pathslots.h"
#include "projects/project_file.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_model.h"
#include "projects/project_window.h"

using kiv::objects::as_method;

namespace {

// Registers the class "project" and supplies its constructor, destructor, item lookup and device
// queries. project_init has to run first: it fills the category table and registers the class, and
// until then project_new returns null. A project's items sit in a dictionary of category
// dictionaries, so adding and finding go by category first and item name second. The destructor
// keeps the lookup lock until its very end, because freeing the items takes it. Shutdown frees the
// loaded projects before the category table.
kivclass* s_project_class = nullptr;

std::string home_folder()
{
    char text[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(path_userfolder(), "", text) != 0)
        return {};
    std::string home = text;
    // The size test keeps a lone "/" from being stripped to an empty string.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

// The home folder, a folder whose last component is empty (a root) or "Desktop" cannot hold
// a project.
bool inappropriate(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    if (f == home_folder())
        return true;
    // After trimming, "/a/Desktop/" ends in "Desktop" and is refused, while "/a/Desktop/Song"
    // passes. For "/" the cut is 0 and the last component is empty, so it is refused too. The
    // comparison is case-sensitive.
    const size_t cut = f.find_last_of('/');
    const std::string last = cut == std::string::npos ? f : f.substr(cut + 1);
    return last.empty() || last == "Desktop";
}

symbol* conformed(symbol* name)
{
    // Only a name with a byte of 0x80 or above is conformed; a plain ASCII name comes back as the
    // same symbol, and so does one whose conversion fails. The cast matters because char may be
    // signed, and the test would then never be true.
    for (const char* p = name->name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            char* out = nullptr;
            if (kivstring_conform(name->name, long(std::strlen(name->name)), &out, nullptr) == 1 && out) {
                symbol* s = gensym(out);
                sysmem_freeptr(out);
                return s;
            }
            break;
        }
    return name;
}

void update_fn(t_project* x)
{
    // The viewbox may be null, and then there is nothing to refresh.
    if (x->viewbox)
        object_method(x->viewbox, gensym("refresh"));
}

void free_items(t_project* x)
{
    // This walk reaches the records through the dictionary, so it has to come before the
    // dictionary itself is freed.
    if (x->items)
        project_iterate_specs(x, &project_itfn_free, nullptr);
    // One hold covers both freeing the dictionary and clearing the pointer, so a thread that takes
    // the lock cannot pick up a pointer to a freed dictionary.
    project_lookup_hold hold(x);
    if (x->items)
        object_free(x->items);
    x->items = nullptr;
}

}  // namespace

bool project_location_refused(const char* name, const char* folder)
{
    if (!inappropriate(folder ? folder : ""))
        return false;
    const char* n = name ? name : "";
    object_error(nullptr, "The project '%s' appears to have been moved to an inappropriate location (%s).", n, folder);
    object_error(nullptr, "Please put the %s.kivproj file back in its original enclosing folder and try again.", n);
    return true;
}

namespace {

void* project_new_method(symbol* name, t_atom_long folder, t_atom_long flags)
{
    const short vol = short(folder);
    // Only a real folder id is resolved and checked; 0 and PROJECT_NO_FOLDER go straight to the
    // name test. The refusals all come before object_alloc, so they leave nothing to undo.
    if (vol && vol != PROJECT_NO_FOLDER) {
        char text[MAX_PATH_CHARS] = "";
        if (path_toabsolutesystempath(vol, "", text) != 0)
            return nullptr;
        if (project_location_refused(name ? name->name : "", text))
            return nullptr;
    }
    if (!name || !name->name[0]) {
        object_warn(nullptr, "a project without a name is like a day without sunshine. fatal.");
        return nullptr;
    }
    auto* x = static_cast<t_project*>(object_alloc(s_project_class));
    if (!x)
        return nullptr;
    // Recursive, so a thread already inside a project_lookup_hold can enter another one for the
    // same project without deadlocking itself.
    systhread_mutex_new(&x->lookuplock, SYSTHREAD_MUTEX_RECURSIVE);
    // Paired with eventcontext_end at the bottom; a return added in between would leave the
    // context open.
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x);
    x->folder = vol;
    project_setup_itemdict(x, 0);
    x->name = conformed(name);
    x->preferlocal = 1;
    x->autoorganize = 1;
    x->savedautoorganize = 1;
    x->showdependencies = 1;
    x->viewrect[2] = 300;
    x->viewrect[3] = 500;
    x->browsertext = gensym("");
    x->devpath = gensym(".");
    x->noautoopen = (flags & PROJECT_FLAG_NOAUTOOPEN) ? 1 : 0;
    x->nodatabase = (flags & PROJECT_FLAG_NODATABASE) ? 1 : 0;
    x->update = qelem_new(x, reinterpret_cast<t_qelem_fn>(reinterpret_cast<void (*)()>(&update_fn)));
    systime_datetime(&x->created);
    x->modified = x->created;
    // Registers under the conformed name, so x->name has to be set before this.
    object_register_unique(gensym("nobox"), x->name, x);
    x->searchpath = linklist_new();
    linklist_flags(x->searchpath, 4);
    if (vol != PROJECT_NO_FOLDER) {
        project_searchpath_addself(x);
        // The project file is read by the loader.
    }
    // Builds the cache only if the steps above have not already left one.
    if (!x->pathcache)
        project_pathcache_rebuild(x);
    // Cleared last, so that filling the search path during creation does not count as a change to
    // it.
    x->searchpathchanged = 0;
    eventcontext_end();
    return x;
}

void project_free_method(t_project* x)
{
    // Raised before anything is torn down, so that code called from the steps below can tell the
    // project is going away.
    x->freeing = 1;
    // Closes openings still under way; the loop ends only because each project_opening_end lowers
    // openingdepth.
    while (x->openingdepth > 0)
        project_opening_end(x);
    project_filewatchers_free(x);
    project_forget_pending_free(x);
    project_loaded_remove(x);
    if (x->openactions)
        sysmem_freeptr(x->openactions);
    x->openactions = nullptr;
    if (object* search = x->searchwindow) {
        // Detached and cleared before it is freed, so nothing that runs during the free can reach
        // the window through the project.
        object_detach_byptr(x, search);
        x->searchwindow = nullptr;
        object_free(search);
    }
    project_window_free(x);
    free_items(x);
    project_pathcache_free(x);
    if (x->searchpath)
        object_free(x->searchpath);
    x->searchpath = nullptr;
    if (x->update)
        qelem_free(x->update);
    x->update = nullptr;
    // Has to stay after free_items, which takes this lock.
    if (x->lookuplock)
        systhread_mutex_free(x->lookuplock);
    x->lookuplock = nullptr;
}

}  // namespace

kivclass* project_class(void)
{
    return s_project_class;
}

t_project* project_new(symbol* name, short folder, t_atom_long flags)
{
    if (!s_project_class)
        return nullptr;
    // The folder and flags travel as integers widened to pointer size, matching the two
    // t_atom_long parameters of project_new_method. The result is null when the constructor
    // refuses.
    return static_cast<t_project*>(object_new_imp(gensym("nobox"), gensym("project"), name,
                                                  reinterpret_cast<void*>(t_atom_long(folder)),
                                                  reinterpret_cast<void*>(flags), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr));
}

long project_isproject(void* x)
{
    // object_isnogood is asked before object_class, so a bad object is never asked for its class.
    return x && s_project_class && !object_isnogood(x) && object_class(x) == s_project_class ? 1 : 0;
}

// Looks for an owner object of class "arvoowner" first and for the plain mark second. The mark may
// be stored as null, so its presence is reported through flag. The flag is only ever raised here,
// so the caller has to zero it first.
void* project_get_device(t_project* x, char* flag)
{
    if (!x || !x->parentpatcher)
        return nullptr;
    void* device = nullptr;
    if (object_obex_lookup(x->parentpatcher, gensym("##plugdevice##"), &device) == 0 && device &&
        object_classname(device) == gensym("arvoowner"))
        return device;
    void* mark = nullptr;
    if (object_obex_lookup(x->parentpatcher, gensym("##aqvd##"), &mark) == 0) {
        if (flag)
            *flag = 1;
        return mark;
    }
    return nullptr;
}

long project_is_device(t_project* x)
{
    char flag = 0;
    // The call on the left sets flag before the right side reads it, so a null mark still counts
    // as a device.
    return project_get_device(x, &flag) || flag ? 1 : 0;
}

long project_is_frozendevice(t_project* x, object** collective)
{
    if (!x || !project_is_device(x))
        return 0;
    // parentpatcher is known to be set here, since project_is_device answers 0 without it. The
    // caller's collective is written only when the answer is 1.
    object* coll = jpatcher_get_collective(x->parentpatcher);
    if (!coll)
        return 0;
    if (collective)
        *collective = coll;
    return 1;
}

t_dataspec* project_additem(t_project* x, symbol* category, symbol* name, short path, long local)
{
    t_dictionary* inner = nullptr;
    if (!x || !x->items || dictionary_getdictionary(x->items, category, reinterpret_cast<object**>(&inner)) != 0 ||
        !inner || !name)
        return nullptr;
    // Made before the old entry is touched, so a failure here leaves the existing item in place.
    t_dataspec* spec = project_init_dataspec(nullptr, name, nullptr, 1, local, 0, path);
    if (!spec)
        return nullptr;
    object* old = nullptr;
    // Adding a name that is already there replaces its record: the old one leaves the dictionary
    // under the lookup lock and only then is freed. Pointers to it held elsewhere are dead
    // afterwards.
    if (dictionary_getobject(inner, name, &old) == 0) {
        project_chuck_item(x, inner, name);
        project_free_dataspec(x, reinterpret_cast<t_dataspec*>(old));
    }
    dictionary_appendobject_flags(inner, name, reinterpret_cast<object*>(spec), DICTIONARY_FLAG_DATA);
    return spec;
}

t_dataspec* project_finditem(t_project* x, symbol* category, const char* name)
{
    t_dictionary* inner = nullptr;
    if (!x || !x->items || !name ||
        dictionary_getdictionary(x->items, category, reinterpret_cast<object**>(&inner)) != 0 || !inner)
        return nullptr;
    object* spec = nullptr;
    if (dictionary_getobject(inner, gensym(name), &spec) == 0)
        return reinterpret_cast<t_dataspec*>(spec);
    // No exact match, so the keys are compared ignoring case. With "Kick.wav" and "kick.WAV" both
    // stored, "KICK.wav" gets whichever comes first in key order.
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(inner, &n, &keys);
    t_dataspec* found = nullptr;
    for (long k = 0; k < n && !found; ++k)
        if (strcasecmp(keys[k]->name, name) == 0 && dictionary_getobject(inner, keys[k], &spec) == 0)
            found = reinterpret_cast<t_dataspec*>(spec);
    if (keys)
        dictionary_freekeys(inner, n, keys);
    return found;
}

std::vector<std::pair<symbol*, t_dataspec*>> project_category_entries(t_dictionary* inner)
{
    std::vector<std::pair<symbol*, t_dataspec*>> out;
    long n = 0;
    symbol** keys = nullptr;
    if (!inner || dictionary_getkeys_ordered(inner, &n, &keys) != 0)
        return out;
    for (long k = 0; k < n; ++k) {
        object* spec = nullptr;
        if (dictionary_getobject(inner, keys[k], &spec) == 0 && spec)
            out.emplace_back(keys[k], reinterpret_cast<t_dataspec*>(spec));
    }
    if (keys)
        dictionary_freekeys(inner, n, keys);
    return out;
}

void project_foreach_item(t_project* x, void (*fn)(t_dataspec* spec, void* data), void* data)
{
    if (!x || !x->items)
        return;
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i) {
        t_dictionary* inner = nullptr;
        if (dictionary_getdictionary(x->items, cats[i], reinterpret_cast<object**>(&inner)) != 0 || !inner)
            continue;
        // The loop runs over a copied list, so fn may take its own item out of the dictionary. It
        // must not free a later record of the same category, because the copy still points to it.
        for (const auto& entry : project_category_entries(inner))
            fn(entry.second, data);
    }
}

t_dataspec* project_finditem_anywhere(t_project* x, const char* name)
{
    long count = 0;
    symbol* const* cats = project_categories(&count);
    // The category order decides between equal names: one found in both "media" and "data" gives
    // the "media" item.
    for (long i = 0; i < count; ++i)
        if (t_dataspec* spec = project_finditem(x, cats[i], name))
            return spec;
    return nullptr;
}

t_kiv_err project_init(void)
{
    // Folder ids of an earlier run of the kernel in this process name nothing now.
    project_defaultfolders_forget();
    // Runs before the early return because project_shutdown frees the category table but leaves
    // the class pointer set; a later project_init then only has to refill the table.
    project_categories_init();
    if (s_project_class)
        return KIV_ERR_NONE;
    kivclass* c = class_new("project", as_method(&project_new_method), as_method(&project_free_method),
                            sizeof(t_project), nullptr, atomtype_cant, 0);
    if (!c)
        return KIV_ERR_GENERIC;
    project_class_addmethods(c);
    project_class_addpathslots(c);
    project_class_addfileusage(c);
    project_class_addattributes(c);
    project_file_addmethods(c);
    project_items_addmethods(c);
    project_class_addmodel(c);
    project_class_addcommands(c);
    project_window_addmethods(c);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return KIV_ERR_GENERIC;
    }
    // Set only once registration has succeeded, so project_new and project_isproject never see a
    // half-built class.
    s_project_class = c;
    return KIV_ERR_NONE;
}

void project_shutdown(void)
{
    // The projects still loaded go before their shared tables.
    while (t_linklist* loaded = project_loaded_list()) {
        // Index 0 is taken every time, because freeing a project removes it from the loaded list
        // through its destructor.
        auto* x = static_cast<t_project*>(linklist_getindex(loaded, 0));
        // A list without a first project would keep the loop turning, so it is left here.
        if (!x) {
            project_loaded_remove(nullptr);
            break;
        }
        object_free(x);
    }
    project_categories_free();
    project_clean_defaultpath(0);
    project_clean_defaultpath(1);
}
