// The unified browser's class, kinds, preferences and base addresses.
#include "browser/unibrowser.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/registry.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/stdfolders.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"

namespace kiv::app::browser {
namespace {

using kiv::objects::as_method;
namespace fs = std::filesystem;

// Keeps the state of the three browser kinds and ties it to preferences, window objects and the
// pages on disk. The table of kinds is shared: preference setters and closing windows write
// rectangles into it, and the style objects carry copies that must be refreshed with it. Base
// addresses come from searching an updates place and then the installed one, once the installed
// versions have been read. unibrowser_initclass has to run first, since it makes the styles,
// defines the preferences and does the first search. A request for a window ends in the
// constructor, which reports it to the observer and returns null.
constexpr std::size_t kUniBaseChars = 2048;
// This counts the terminating zero, so a version keeps at most 63 characters.
constexpr std::size_t kUniVersionChars = 64;

// The rectangle is x, y, width, height. The base is a file address and stays empty while no usable
// page has been found; the version is that of the installed pages.
struct UniKind {
    const char* name;
    const char* rectpref;
    const char* rectlabel;
    const char* openpref;
    const char* openlabel;
    const char* folder;
    double rect[4];
    std::string base;
    std::string version;
};

// The array does not grow or move, so pointers into it, such as a style's source or the result of
// unibrowser_rect, stay valid. The rectangles given here hold until a preference or a closing
// window replaces them.
std::array<UniKind, 3>& uni_kinds()
{
    static std::array<UniKind, 3> kinds{{
        {"docs", "unibrowser_docsrect", "Documents Browser Window Location", "unibrowser_docsopen",
         "Documents Browser Open State", "docs", {100, 100, 800, 600}, {}, {}},
        {"file", "unibrowser_filerect", "File Browser Window Location", "unibrowser_fileopen",
         "File Browser Open State", "file", {100, 100, 800, 600}, {}, {}},
        {"pman", "unibrowser_pmanrect", "Package Manager Window Location", "unibrowser_pmanopen",
         "Package Manager Open State", "package", {100, 100, 800, 600}, {}, {}},
    }};
    return kinds;
}

// With by_pref the preference names match as well, which lets one getter and one setter serve the
// three kinds: "unibrowser_filerect" and "file" lead to the same entry.
UniKind* uni_kind_named(const char* name, bool by_pref)
{
    if (!name)
        return nullptr;
    for (UniKind& k : uni_kinds())
        if (!std::strcmp(name, k.name) || (by_pref && (!std::strcmp(name, k.rectpref) || !std::strcmp(name, k.openpref))))
            return &k;
    return nullptr;
}

// The kind's style: its kind, a copy of the kind's rectangle and a reference to it.
struct t_unistyle {
    // The object header has to be the first member, because the object system treats a pointer to
    // the struct as a pointer to an object.
    object ob;
    symbol* kind;
    double rect[4];
    // Points into the table of kinds and is not owned.
    double* source;
};

kivclass* s_unibrowser_class = nullptr;
kivclass* s_unistyle_class = nullptr;
t_hashtab* s_unistyles = nullptr;
// The first style made, used for a kind that has none of its own. It is also in the table, so it
// needs no separate release.
t_unistyle* s_unistyle_default = nullptr;
unibrowser_observer_fn s_uni_observer = nullptr;
bool s_uni_versions_read = false;

// Removes the table entry, or unistyle_of could return a style that has been freed.
void unistyle_free(t_unistyle* x)
{
    if (s_unistyles && x->kind)
        hashtab_chuckkey(s_unistyles, x->kind);
}

t_unistyle* unistyle_new(UniKind& k)
{
    auto* x = static_cast<t_unistyle*>(object_alloc(s_unistyle_class));
    if (!x)
        return nullptr;
    x->kind = gensym(k.name);
    std::memcpy(x->rect, k.rect, sizeof x->rect);
    x->source = k.rect;
    return x;
}

// The result is null when no style could be made at all, so callers have to test it.
t_unistyle* unistyle_of(UniKind& k)
{
    void* found = nullptr;
    if (s_unistyles && hashtab_lookup(s_unistyles, gensym(k.name), &found) == 0 && found)
        return static_cast<t_unistyle*>(found);
    return s_unistyle_default;
}

symbol* uni_attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
}

// The caller's array is used when it has room for n atoms; otherwise a new one is allocated and
// handed over through *av. With n = 4 and *ac = 1, for example, a new array is made. The count is
// written only on success.
t_kiv_err uni_out_atoms(long n, long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    if (!*av || *ac < n) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * static_cast<std::size_t>(n))));
        if (!*av)
            return -1;
    }
    *ac = n;
    return 0;
}

t_kiv_err unibrowser_attr_getrect(object*, void* attr, long* ac, atom** av)
{
    symbol* name = uni_attr_name(attr);
    UniKind* k = uni_kind_named(name ? name->name : nullptr, true);
    // The kind is checked before the output array, so an unknown name allocates nothing.
    if (!k || uni_out_atoms(4, ac, av) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, k->rect[i]);
    return 0;
}

// Takes four numbers; further ones are ignored, and fewer change nothing and return an error.
t_kiv_err unibrowser_attr_setrect(object*, void* attr, long ac, atom* av)
{
    symbol* name = uni_attr_name(attr);
    UniKind* k = uni_kind_named(name ? name->name : nullptr, true);
    if (!k || ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; ++i)
        k->rect[i] = atom_getfloat(av + i);
    // The style holds its own copy, which would go stale if only the table were written.
    if (t_unistyle* style = unistyle_of(*k))
        std::memcpy(style->rect, k->rect, sizeof style->rect);
    return 0;
}

t_kiv_err unibrowser_attr_getopen(object*, void* attr, long* ac, atom** av)
{
    symbol* name = uni_attr_name(attr);
    if (uni_out_atoms(1, ac, av) != 0)
        return -1;
    // The value is 0 for a name found in the table and -1 for any other; no window is consulted.
    atom_setlong(*av, name && uni_kind_named(name->name, true) ? 0 : -1);
    return 0;
}

// Matches the argument list defer_low calls back with. The kind travels in the symbol argument,
// and the address is left empty.
void uni_deferred_new(object*, symbol* kind, long, atom*)
{
    unibrowser_newbrowser(gensym(""), kind);
}

// A zero or missing value does nothing and still counts as success, so restoring a closed state
// opens no window. Any other value requests a browser of the attribute's kind, with "docs" for a
// name that is neither of the two tested.
t_kiv_err unibrowser_attr_setopen(object* x, void* attr, long ac, atom* av)
{
    if (ac < 1 || !av || !atom_getlong(av))
        return 0;
    symbol* name = uni_attr_name(attr);
    const char* kind = "docs";
    if (name && !std::strcmp(name->name, "unibrowser_fileopen"))
        kind = "file";
    else if (name && !std::strcmp(name->name, "unibrowser_pmanopen"))
        kind = "pman";
    // The request is queued, so the browser is not created inside the preference setter.
    defer_low(x, as_method(&uni_deferred_new), gensym(kind), 0, nullptr);
    return 0;
}

// The answer of no web engine: the request is noted and no window is made.
void* unibrowser_new(symbol*, t_atom_long ac, atom* av)
{
    // The observer gets the arguments untouched; from unibrowser_newbrowser they are the address
    // and then the kind.
    if (s_uni_observer)
        s_uni_observer(static_cast<long>(ac), av);
    return nullptr;
}

void unibrowser_free(t_unibrowser* x)
{
    // Detaching comes first so that the server and the web view no longer notify a browser that is
    // being torn down.
    if (x->server)
        object_detach_byptr(x, x->server);
    if (x->webview)
        object_detach_byptr(x, x->webview);
    // The window's last place becomes the kind's rectangle, which the preference getter and
    // unibrowser_rect report from then on.
    if (UniKind* k = uni_kind_named(x->kind ? x->kind->name : nullptr, false)) {
        k->rect[0] = x->rect.x;
        k->rect[1] = x->rect.y;
        k->rect[2] = x->rect.width;
        k->rect[3] = x->rect.height;
        if (t_unistyle* style = unistyle_of(*k))
            std::memcpy(style->rect, k->rect, sizeof style->rect);
    }
    // The field is cleared before the patcher is freed. A "free" notice arriving during that call
    // then fails the sender test in unibrowser_notify, and the browser is not freed a second time.
    if (object* p = x->patcher) {
        x->patcher = nullptr;
        object_free(p);
    }
}

// Does nothing until both the server and the web view exist. It runs on a port change and again at
// the end of a load, so a call that came too early is made up for.
void uni_send_port(t_unibrowser* x)
{
    if (x->server && x->webview)
        object_method(x->webview, gensym("port"), object_attr_getlong(x->server, gensym("port")));
}

void unibrowser_notify(t_unibrowser* x, symbol* s, symbol* msg, void* sender, void* data)
{
    (void)s;
    // Here the patcher is going away by itself. Clearing the field keeps unibrowser_free from
    // freeing it again, and object_free comes last because x must not be touched after it.
    if (msg == gensym("free") && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        if (x->view)
            object_detach_byptr(x, x->view);
        x->patcher = nullptr;
        object_free(x);
    } else if (msg == gensym("attr_modified")) {
        symbol* attr = uni_attr_name(data);
        if (attr == gensym("rect") && sender == x->view) {
            // Starting from null makes the call allocate the array, hence the release below, which
            // also covers a result of fewer than four numbers.
            long ac = 0;
            atom* av = nullptr;
            if (object_attr_getvalueof(x->view, gensym("rect"), &ac, &av) == 0 && ac >= 4) {
                x->rect = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
                // The web view is placed relative to the view, so only the size carries over: a
                // view at 100, 50 of 800 by 600 gives 0, 0, 800, 600.
                t_rect r{0, 0, x->rect.width, x->rect.height};
                if (x->webview)
                    jbox_set_rect_for_view(x->webview, x->view, &r);
            }
            if (av)
                sysmem_freeptr(av);
        } else if (attr == gensym("port")) {
            uni_send_port(x);
        }
    } else if (msg == gensym("onloadend")) {
        // The page that has just loaded may not know the port yet, so it is sent before the view
        // is selected.
        uni_send_port(x);
        if (x->view)
            object_method(x->view, gensym("select"));
    }
}

// The flag is 0 for the listed editing commands and 1 for others. The returned value is
// independent of it and comes from object_commandenabled.
t_kiv_err unibrowser_updatecommand(t_unibrowser* x, symbol* command, t_atom_long* flag)
{
    static const char* const off[] = {"cut", "copy", "paste", "selectall", "clr", "redo", "undo"};
    if (flag) {
        *flag = 1;
        for (const char* name : off)
            if (command == gensym(name))
                *flag = 0;
    }
    return static_cast<t_kiv_err>(object_commandenabled(x, command));
}

void* uni_webview_call(t_unibrowser* x, const char* message)
{
    return x->webview ? object_method(x->webview, gensym(message)) : nullptr;
}

void* cmd_uni_forward(t_unibrowser* x, symbol*, void*, void*, void*) { return uni_webview_call(x, "forward"); }
void* cmd_uni_back(t_unibrowser* x, symbol*, void*, void*, void*) { return uni_webview_call(x, "back"); }
void* cmd_uni_findnext(t_unibrowser* x, symbol*, void*, void*, void*) { return uni_webview_call(x, "findnextclicked"); }
void* cmd_uni_findprev(t_unibrowser* x, symbol*, void*, void*, void*) { return uni_webview_call(x, "findprevclicked"); }

// The arguments go on unchanged to the view, not to the web view, yet both must exist.
void* cmd_uni_find(t_unibrowser* x, symbol*, void* ac, void* av, void*)
{
    if (x->webview && x->view)
        object_method(x->view, gensym("rawfind"), ac, av);
    return nullptr;
}

// The search is repeated first, so pages that were added or replaced since the last one are picked
// up.
void* cmd_uni_home(t_unibrowser* x, symbol*, void*, void*, void*)
{
    unibrowser_getbasepaths();
    if (x->webview)
        object_method(x->webview, gensym("read"), gensym(unibrowser_basepath(x->kind)));
    return nullptr;
}

t_atom_long en_uni_forward(t_unibrowser* x, symbol*)
{
    // Only the low byte of the answer counts, so 0x100 would read as no. Without a web view the
    // result is 0 and no message is sent.
    return x->webview && reinterpret_cast<t_atom_long>(object_method(x->webview, gensym("canforward"))) & 0xff;
}

t_atom_long en_uni_back(t_unibrowser* x, symbol*)
{
    return x->webview && reinterpret_cast<t_atom_long>(object_method(x->webview, gensym("canback"))) & 0xff;
}

t_atom_long en_uni_always(t_unibrowser*, symbol*) { return 1; }
t_atom_long en_uni_webview(t_unibrowser* x, symbol*) { return x->webview != nullptr; }

// Finding the next or previous match depends on the view's own find state; with no view both are
// disabled.
t_atom_long en_uni_findactive(t_unibrowser* x, symbol*)
{
    return x->view ? reinterpret_cast<t_atom_long>(object_method(x->view, gensym("find_active"))) : 0;
}

// The version of a kind's folder: its "info.json"'s "version", or empty.
std::string uni_folder_version(const fs::path& folder)
{
    // Passing an error code keeps the filesystem check from throwing; a folder that cannot be read
    // counts as having no version.
    std::error_code ec;
    if (!fs::is_regular_file(folder / "info.json", ec))
        return {};
    t_dictionary* d = nullptr;
    std::string version;
    const std::string name = folder.string();
    short path = 0;
    if (path_frompathname(name.c_str(), &path, nullptr) == 0 && dictionary_read("info.json", path, &d) == 0 && d) {
        symbol* v = nullptr;
        if (dictionary_getsym(d, gensym("version"), &v) == 0 && v)
            version.assign(v->name, strnlen(v->name, kUniVersionChars - 1));
    }
    // Tested apart from the read's result, so a dictionary is released even when the version in it
    // was missing.
    if (d)
        object_free(d);
    return version;
}

// The folder "unibrowser" of a place, in its "8.6.4" folder when it has one; empty when missing.
fs::path uni_pages_folder(const char* place)
{
    // An empty place would otherwise turn into a path relative to the current directory.
    if (!place || !place[0])
        return {};
    std::error_code ec;
    fs::path folder(place);
    if (fs::is_directory(folder / "8.6.4", ec))
        folder /= "8.6.4";
    folder /= "unibrowser";
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

// Clearing comes before the folder check, so a missing installed folder leaves the versions empty
// and keeps no old ones.
void uni_read_versions(const char* installed)
{
    for (UniKind& k : uni_kinds())
        k.version.clear();
    const fs::path pages = uni_pages_folder(installed);
    if (pages.empty())
        return;
    for (UniKind& k : uni_kinds())
        k.version = uni_folder_version(pages / k.folder);
}

// Fills only bases that are still empty, so the first place with a usable page wins. A folder that
// fails a test is passed over, which leaves its kind open to the next place searched.
void uni_base_from(const char* place)
{
    const fs::path pages = uni_pages_folder(place);
    if (pages.empty())
        return;
    for (UniKind& k : uni_kinds()) {
        if (!k.base.empty())
            continue;
        const fs::path folder = pages / k.folder;
        std::error_code ec;
        if (!fs::is_regular_file(folder / "index.html", ec))
            continue;
        const std::string version = uni_folder_version(folder);
        // Pages without a readable version cannot be compared with the installed ones, so they are
        // not used.
        if (version.empty())
            continue;
        // Same or newer than the installed version (an unreadable version counts as equal).
        if (versioncmp(k.version.c_str(), version.c_str()) < 0)
            continue;
        const std::string index = (folder / "index.html").string();
        char conformed[MAX_PATH_CHARS] = "";
        if (path_nameconform(index.c_str(), conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
            continue;
        // Encoding can turn one byte into three, as a space becomes "%20". A path of 10 bytes
        // therefore gets 31, the last for the terminating zero.
        std::vector<char> encoded(std::strlen(conformed) * 3 + 1, 0);
        if (charset_urlencode(conformed, encoded.data()) != 0)
            continue;
        const std::string base = std::string("file://") + encoded.data();
        // An address of 2048 characters or more is not stored, and the base stays empty.
        if (base.size() < kUniBaseChars)
            k.base = base;
    }
}

// A path that cannot be resolved gives an empty text, which uni_pages_folder takes as no place.
std::string uni_folder_name(short path)
{
    char name[MAX_PATH_CHARS] = "";
    return path_toabsolutesystempath(path, "", name) == 0 ? std::string(name) : std::string();
}

}  // namespace
}  // namespace kiv::app::browser

using namespace kiv::app::browser;

extern "C" {

// There is one observer at a time; setting another replaces it, and null stops the reports.
void unibrowser_setobserver(unibrowser_observer_fn fn)
{
    s_uni_observer = fn;
}

// A null address becomes the empty symbol and a null kind becomes "docs", so the constructor gets
// two symbols in either case.
void unibrowser_newbrowser(symbol* url, symbol* kind)
{
    atom av[2];
    atom_setsym(av, url ? url : gensym(""));
    atom_setsym(av + 1, kind ? kind : gensym("docs"));
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, av);
}

// The order matters. Bases are cleared because uni_base_from skips filled ones, versions are read
// before they are compared, and updates are searched first so that a usable update is preferred to
// the installed page.
void unibrowser_findbasepaths(const char* updates, const char* installed)
{
    for (UniKind& k : uni_kinds())
        k.base.clear();
    uni_read_versions(installed);
    uni_base_from(updates);
    uni_base_from(installed);
}

void unibrowser_getbasepaths(void)
{
    // Either place stays empty when its folder cannot be found, and the search goes on with the
    // other.
    std::string updates;
    short prefs = 0;
    if (preferences_path(nullptr, 0, &prefs) == 0) {
        const std::string folder = uni_folder_name(prefs);
        if (!folder.empty())
            updates = (fs::path(folder) / "Updates").string();
    }
    std::string installed;
    short docs = 0;
    if (path_sysnameinpath("docs", &docs) == 0)
        installed = uni_folder_name(docs);
    // The versions are copied because unibrowser_findbasepaths reads them anew. The search
    // compares against the new values, and the copies are put back afterwards by index, so
    // unibrowser_version keeps reporting those of the first search.
    std::vector<std::string> versions;
    for (UniKind& k : uni_kinds())
        versions.push_back(k.version);
    unibrowser_findbasepaths(updates.c_str(), installed.c_str());
    // The versions are read once a run.
    if (s_uni_versions_read) {
        for (std::size_t i = 0; i < versions.size(); ++i)
            uni_kinds()[i].version = versions[i];
    }
    s_uni_versions_read = true;
}

// The pointer belongs to the kind's string, so a later search can invalidate it. A null or unknown
// kind gives an empty text.
const char* unibrowser_basepath(symbol* kind)
{
    UniKind* k = uni_kind_named(kind ? kind->name : nullptr, false);
    return k ? k->base.c_str() : "";
}

const char* unibrowser_version(symbol* kind)
{
    UniKind* k = uni_kind_named(kind ? kind->name : nullptr, false);
    return k ? k->version.c_str() : "";
}

// This is the live rectangle of four numbers, not a copy, so later changes show through it. An
// unknown kind gives null.
const double* unibrowser_rect(symbol* kind)
{
    UniKind* k = uni_kind_named(kind ? kind->name : nullptr, false);
    return k ? k->rect : nullptr;
}

void unibrowser_initclass(void)
{
    // A repeated call would otherwise replace the style table and define the preferences again.
    if (class_findbyname(gensym("nobox"), gensym("unibrowser")))
        return;
    kivclass* c = class_new("unibrowser", as_method(&unibrowser_new), as_method(&unibrowser_free), sizeof(t_unibrowser),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&unibrowser_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&unibrowser_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addcommand(c, as_method(&cmd_uni_forward), as_method(&en_uni_forward), nullptr, "browser_fwd");
    class_addcommand(c, as_method(&cmd_uni_back), as_method(&en_uni_back), nullptr, "browser_back");
    class_addcommand(c, as_method(&cmd_uni_find), as_method(&en_uni_always), nullptr, "find");
    class_addcommand(c, as_method(&cmd_uni_findnext), as_method(&en_uni_findactive), nullptr, "findnext");
    class_addcommand(c, as_method(&cmd_uni_findprev), as_method(&en_uni_findactive), nullptr, "findprev");
    class_addcommand(c, as_method(&cmd_uni_home), as_method(&en_uni_webview), nullptr, "browser_home");
    class_addattr(c, attr_offset_new("view", gensym("object"), 0, nullptr, nullptr, offsetof(t_unibrowser, view)));
    // A class that cannot be registered is freed here, before any style or preference refers to
    // it.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_unibrowser_class = c;
    s_unistyles = hashtab_new(0);
    for (const char* name : {"docs", "file", "pman", "clr", "selectall", "port", "onloadend"})
        gensym(name);
    // Styles are allocated directly in unistyle_new, so the class needs a free method but no
    // constructor.
    s_unistyle_class = class_new("unistyle", nullptr, as_method(&unistyle_free), sizeof(t_unistyle), nullptr, 0);
    s_unistyle_default = nullptr;
    for (UniKind& k : uni_kinds()) {
        t_unistyle* style = s_unistyle_class ? unistyle_new(k) : nullptr;
        if (!style)
            continue;
        hashtab_store(s_unistyles, style->kind, style);
        if (!s_unistyle_default)
            s_unistyle_default = style;
    }
    // The preferences follow the styles, so their setters find a style to refresh.
    for (UniKind& k : uni_kinds()) {
        preferences_define(k.rectpref, "atom", k.rectlabel, "rect", "", 0, as_method(&unibrowser_attr_getrect),
                           as_method(&unibrowser_attr_setrect), 0);
        preferences_define(k.openpref, "long", k.openlabel, nullptr, "", 0, as_method(&unibrowser_attr_getopen),
                           as_method(&unibrowser_attr_setopen), 0);
    }
    // With the flag cleared, the search below keeps the versions it reads, and later searches
    // restore those.
    s_uni_versions_read = false;
    unibrowser_getbasepaths();
}

void unibrowser_communicator_initclass(void) {}

void unibrowser_communicator_shutdown(void) {}

}  // extern "C"
