// The package table: the scan of the roots that rebuilds it, domains and versions.
#include <strings.h>

#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

namespace {

// Rebuilds the package table from the root folders and puts the sub-folders of enabled packages on
// the search path. packages_path_build enters the family names, has scan_root read each root in
// order, adds packages known only from the translation, drops removed ones, then refills the path
// caches and sorts. Each candidate passes through append_packageinfo, which weighs it against an
// info already stored under the same name by domain and version. The helpers look names up through
// state().table, so the new table is in place before the first candidate arrives.
constexpr const char* kFamily[] = {"Kiv", "Zuk", "Vexlin", "Kiv for Arvo", "Wom"};

bool is_family(symbol* name)
{
    for (const char* f : kFamily)
        if (std::strcmp(name->name, f) == 0)
            return true;
    return false;
}

symbol* cut_name(const char* text)
{
    return gensym(std::string(text).substr(0, kMaxName - 1).c_str());
}

bool has_x64(t_dictionary* mac)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(mac, gensym("platform"), &ac, &av) != 0)
        return false;
    // One "x64" symbol anywhere in the list is enough; atoms of other types are passed over.
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(&av[i]) == atomtype_symbol && std::strcmp(atom_getsym(&av[i])->name, "x64") == 0)
            return true;
    return false;
}

// The operating-system requirement. Its "macintosh" keys are kept as packages write them; a
// minimum version names that system's numbers, so it is not compared with this one's.
bool verify_versions(symbol* name, t_dictionary* info)
{
    if (!dictionary_hasentry(info, gensym("os")))
        return true;
    // An "os" entry that is not a dictionary, or has no "macintosh" dictionary, gives null here
    // and the package is refused. Having no "os" entry at all was accepted above.
    t_dictionary* mac = dictionary_entry(dictionary_entry(info, "os"), "macintosh");
    if (!mac) {
        object_warn(nullptr, "Could not load package '%s', unsupported platform '%s'.", name->name, "macintosh");
        return false;
    }
    // Only a platform list that is present and lacks "x64" refuses the package; a missing list is
    // accepted.
    if (dictionary_hasentry(mac, gensym("platform")) && !has_x64(mac)) {
        object_warn(nullptr, "Could not load package '%s', %s architecture unsupported.", name->name, "64-bit");
        return false;
    }
    return true;
}

void add_domain(t_dictionary* info, long domain)
{
    // Domains are joined as bits, so the entry records everywhere a copy was seen: 1 joined with 4
    // gives 5, and joining 4 again leaves 5.
    dictionary_appendlong(info, gensym("domains"), long_entry(info, "domains", 0) | domain);
}

// Stores the info (which the call takes) under the name, unless a copy already there wins.
void append_packageinfo(symbol* name, t_dictionary* info, short root)
{
    State& s = state();
    const long domain = packages_pathtodomain(name, root);
    const bool application = domain == PACKAGES_DOMAIN_FAMILY || domain == PACKAGES_DOMAIN_APPLICATION;
    if (application)
        dictionary_appendlong(info, gensym("q52install"), 1);
    dictionary_appendlong(info, gensym("domain"), domain);
    dictionary_appendlong(info, gensym("removable"), domain == PACKAGES_DOMAIN_USER ? 1 : 0);
    dictionary_appendlong(info, gensym("enable"), packages_getenable(name));
    dictionary_appendsym(info, gensym("type"), gensym("package"));
    t_dictionary* existing = info_of(name);
    long domains = 0;
    if (existing) {
        domains = long_entry(existing, "domains", 0);
        // A copy from outside the application domains also gives way when the application root
        // holds a newer version of the package.
        const bool newer_app_copy =
            !application && packages_is_domain_newer_than_info(name, PACKAGES_DOMAIN_APPLICATION, info, nullptr);
        const t_atom_long held = long_entry(existing, "domain", 0);
        // The smaller domain number wins unless the new copy's domain is the active one. With 1
        // held and 2 arriving, the held info stays; if 2 is active, the new info replaces it.
        // Equal domains also replace, so the later copy wins.
        const bool held_wins = dictionary_hasentry(existing, gensym("domain")) &&
                               packages_getactivedomain(name) != domain && held < domain;
        if (newer_app_copy || held_wins) {
            // The losing copy leaves only its domain bit behind, and its info is freed because
            // this call owns it.
            add_domain(existing, domain);
            object_free(info);
            return;
        }
    }
    // The bits gathered by the replaced entry are carried over, so the new info still tells where
    // other copies are.
    dictionary_appendlong(info, gensym("domains"), domains | domain);
    dictionary_appenddictionary(s.table, name, reinterpret_cast<object*>(info));
}

void scan_root(short root)
{
    State& s = state();
    each_item(root, FOLDER_PACKAGE_AS_FOLDER, 0, [&](const char* item, uint32_t type) {
        short vol = 0;
        char full[MAX_PATH_CHARS];
        // Items that are not folders or cannot be resolved are skipped; answering true keeps the
        // scan going.
        if (type != FILEFORMAT_FOLDER_TYPE || path_getpath(root, item, &vol) != 0 || !vol ||
            path_topathname(vol, "", full) != 0)
            return true;
        t_dictionary* info = read_info(vol);
        symbol* name = gensym(item);
        // A missing or empty "name" leaves the folder name in use. A differing name is logged, and
        // the name from the info file is the one kept.
        if (const char* given = info ? text_entry(info, "name") : nullptr; given && *given) {
            if (strcasecmp(given, item) != 0) {
                kivlogger_log(nullptr, 2, "packages: package name (%s) is different from folder name (%s)\n", given,
                              item);
                t_dictionary* held = info_of(gensym(given));
                if (held && long_entry(held, "domain", 0) == packages_pathtodomain(gensym(given), root))
                    kivlogger_log(nullptr, 2, "packages: package of the same name (%s) is already installed\n", given);
            }
            // The name is interned here and so outlives info, which the translation branch below
            // frees.
            name = cut_name(given);
        }
        // Without an exact match, a key differing only in case is reused. "Foo" found after "foo"
        // therefore lands in the same entry, under the spelling seen first.
        if (!info_of(name))
            if (symbol* same = key_ignoring_case(name))
                name = same;
        if (t_dictionary* translated = translation_info(name)) {
            // The translation's copy stands in; this folder stays its base.
            if (info)
                object_free(info);
            // A clone is used because append_packageinfo takes or frees what it gets, while the
            // translation must last for later rebuilds.
            info = dictionary_clone(translated);
            dictionary_appendstring(info, gensym("basepath"), full);
            dictionary_appendlong(info, gensym("basevol"), vol);
        } else {
            if (!info) {
                object* held = nullptr;
                if (dictionary_getdictionary(s.table, name, &held) == 0 && held) {
                    // The held info is taken out of the table for reuse, since append_packageinfo
                    // will store this same dictionary again. A family folder without an info file
                    // thus keeps the "extensible" mark set in packages_path_build.
                    dictionary_chuckentry(s.table, name);
                    info = reinterpret_cast<t_dictionary*>(held);
                } else {
                    info = dictionary_new();
                    dictionary_appendsym(info, gensym("name"), name);
                }
            }
            dictionary_appendstring(info, gensym("path"), full);
            dictionary_appendlong(info, gensym("vol"), vol);
        }
        if (verify_versions(name, info))
            append_packageinfo(name, info, root);
        else
            object_free(info);
        return true;
    });
}

// A package's sub-folders join the search path when it is enabled and what it extends is too.
void add_search_paths()
{
    State& s = state();
    for (const char* const* sub = packages_getsearchpaths(); *sub; ++sub) {
        t_linklist* list = packages_createsubpathlist(*sub, 0);
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
            const auto folder = static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(list, i)));
            // The owner is known because packages_createsubpathlist has just cached each package
            // folder it listed; a folder without an owner is passed over.
            const auto owner = s.path_package.find(folder);
            if (owner == s.path_package.end() || !packages_getenable(owner->second))
                continue;
            symbol* logical = packages_getlogicalname(owner->second);
            if (logical == owner->second || packages_getenable(logical))
                path_build(&g_path_pathlist_search, folder, 1);
        }
        object_free(list);
    }
}

// Answers 1 when a may stay in front of b. "apple" against "Zebra" compares below 0 and gives 1;
// entries without a name go to the front.
t_atom_long by_name_ignoring_case(void* a, void* b)
{
    auto name_of = [](void* e) -> const char* {
        atom v;
        dictionary_entry_getvalue(static_cast<t_dictionary_entry*>(e), &v);
        if (atom_gettype(&v) != atomtype_object)
            return nullptr;
        return text_entry(reinterpret_cast<t_dictionary*>(atom_getobj(&v)), "name");
    };
    const char* x = name_of(a);
    const char* y = name_of(b);
    if (!x)
        return 1;
    if (!y)
        return 0;
    return strcasecmp(x, y) <= 0 ? 1 : 0;
}

}  // namespace

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

long packages_pathtodomain(symbol* name, short root)
{
    const State& s = state();
    // The application roots are tested first, so the family names, passed with s.app_root itself,
    // get the family domain even when that root was not resolved.
    if (root == s.app_root || root == s.second_root)
        return is_family(name) ? PACKAGES_DOMAIN_FAMILY : PACKAGES_DOMAIN_APPLICATION;
    return root == PACKAGES_NO_FOLDER || root == s.user_folder ? PACKAGES_DOMAIN_USER : PACKAGES_DOMAIN_ELSEWHERE;
}

t_dictionary* packages_getinfo_fordomain(symbol* name, long domain)
{
    const State& s = state();
    short root = 0;
    if ((domain == PACKAGES_DOMAIN_FAMILY || domain == PACKAGES_DOMAIN_APPLICATION) && s.app_root != PACKAGES_NO_FOLDER)
        root = s.app_root;
    else if (domain == PACKAGES_DOMAIN_USER || domain == PACKAGES_DOMAIN_USER_COPY)
        root = s.user_folder;  // as specified no folder: the lookup fails
    // The lookup goes by folder name inside the root. Domains not handled above leave root at 0
    // and give null. The caller owns the returned info.
    short folder = 0;
    if (!name || !root || root == PACKAGES_NO_FOLDER ||
        path_getpath(root, name->name, &folder) != 0 || !folder)
        return nullptr;
    return read_info(folder);
}

long packages_is_domain_newer_than_info(symbol* name, long domain, t_dictionary* info, t_dictionary** out)
{
    t_dictionary* copy = packages_getinfo_fordomain(name, domain);
    if (!copy)
        return 0;
    const char* theirs = text_entry(copy, "version");
    const char* ours = text_entry(info, "version");
    // A copy without a version is never newer, while an info without one loses to a copy that has
    // it.
    const bool newer = theirs && (!ours || versioncmp(ours, theirs) == 1);
    // The caller receives and must free the copy only when it is newer; otherwise it is freed here
    // and out is left untouched.
    if (newer && out) {
        dictionary_appendlong(copy, gensym("domain"), PACKAGES_DOMAIN_APPLICATION);
        *out = copy;
    } else {
        object_free(copy);
    }
    return newer ? 1 : 0;
}

void packages_path_build(void)
{
    if (!active())
        return;
    State& s = state();
    // Must run before the loops below, which use s.app_root and s.roots.
    set_up_roots();
    t_dictionary* old = s.table;
    s.table = dictionary_new();
    for (const char* f : kFamily) {
        t_dictionary* info = dictionary_new();
        dictionary_appendsym(info, gensym("name"), gensym(f));
        dictionary_appendlong(info, gensym("extensible"), 1);
        append_packageinfo(gensym(f), info, s.app_root);
    }
    for (short root : s.roots)
        scan_root(root);
    // Packages known only from the translation.
    each_entry(s.translation, [&](symbol* key, t_dictionary* info) {
        // The table is asked first, so a package found in a root is not entered a second time from
        // the translation.
        if (info && !info_of(key))
            append_packageinfo(key, dictionary_clone(info), 0);
        return true;
    });
    // Done after the scan, so a folder still on disk cannot bring a removed package back, and
    // before the search paths, so it adds none.
    for (symbol* gone : s.removed)
        dictionary_deleteentry(s.table, gone);
    // The caches must be empty before add_search_paths, because cache_recursively does not enter
    // inner folders it already finds in path_package.
    s.path_package.clear();
    s.package_paths.clear();
    std::map<symbol*, symbol*> logical;
    s.logical = &logical;
    add_search_paths();
    // The map is a local variable, so the shared pointer has to be cleared before this function
    // returns.
    s.logical = nullptr;
    dictionary_sortentries(s.table, &by_name_ignoring_case);
    if (old)
        object_free(old);
}

}  // extern "C"
