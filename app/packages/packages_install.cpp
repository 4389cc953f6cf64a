// Installing a package from a folder or a packed package into the user packages folder, the info
// readers it uses, and the questions it asks of an installed copy (modified, needs a restart).
#include "packages/packages_install.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

namespace {

// Puts a package from a folder or an archive into the user packages folder, and answers whether an
// installed copy was modified or needs a restart. packages_unpack leads: it reads the info, checks
// the name, disables an installed copy, and then either defers the work to the next start or
// clears the old copy and moves the new one in while the watchers are stopped. The "installdate"
// that record_install writes is what packages_ismodified later compares file dates with, so a copy
// without it counts as unmodified.
constexpr long kInfoLevel = 2;
constexpr const char* kInstallInfoFile = "package-info.json";
// Archives are extracted here first, inside the user packages folder, then moved to their name.
constexpr const char* kStagingPrefix = ".unpacking-";
constexpr t_uint32 kRestartTypes[] = {kExternalType, kArchiveType};

object* install_new_zip()
{
    return static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
}

bool install_system_path(short folder, const char* name, std::string& out)
{
    char full[MAX_PATH_CHARS] = "";
    // Folder 0 stands for no folder and fails; a null name gives the path of the folder itself.
    // out is written only on success.
    if (!folder || path_toabsolutesystempath(folder, name ? name : "", full) != 0)
        return false;
    out = full;
    return true;
}

bool install_is_folder(short folder, const char* name, short* id)
{
    short sub = 0;
    // id is left alone on failure, so a caller's preset value survives.
    if (path_getpath(folder, name, &sub) != 0 || !sub)
        return false;
    if (id)
        *id = sub;
    return true;
}

bool zip_call(object* zip, const char* selector, const std::string& a, const std::string& b)
{
    // A null reply is taken as success. A null zip gives false, so extract_archive may call this
    // before testing the object.
    return zip && object_method(zip, gensym(selector), a.c_str(), b.c_str()) == nullptr;
}

// The packed package extracted into a new folder beside the installed packages, and its package
// folder (the staging folder itself, or the archive's top-level folder in it) moved to the name.
short extract_archive(const std::string& archive, const char* top, bool atroot, symbol* name)
{
    const short user = state().user_folder;
    const std::string staging = std::string(kStagingPrefix) + name->name;
    // Removes what an interrupted install may have left, so that old files do not mix with the new
    // ones.
    path_deletefolder(user, staging.c_str());
    short made = 0;
    std::string dest;
    if (path_createfolder(user, staging.c_str(), &made) != 0 || !install_system_path(made, "", dest))
        return 0;
    object* zip = install_new_zip();
    const bool unpacked = zip_call(zip, "unzip", archive, dest);
    if (zip)
        object_free(zip);
    short from = made;
    short installed = 0;
    // With the info at the archive's root the whole staging folder is moved. With
    // "foo-1/package-info.json", top is "foo-1", and only that folder inside the staging folder is
    // moved and takes the package's name.
    if (unpacked && (atroot || install_is_folder(made, top, &from)))
        path_movefolder(from, user, name->name, &installed);
    // Runs after success and failure alike, and clears whatever the move left behind. After a
    // failed unpack or move, installed is still 0.
    path_deletefolder(user, staging.c_str());
    return installed;
}

// "q52install" 1 and the install date into the installed copy's info.
void record_install(short folder)
{
    // The info is read again from the installed folder, so the two entries are added to the
    // package's own data. Without a readable info nothing is recorded, and the install still
    // counts.
    t_dictionary* info = read_info(folder);
    if (!info)
        return;
    t_datetime now{};
    systime_datetime(&now);
    dictionary_appendlong(info, gensym("q52install"), 1);
    dictionary_appendlong(info, gensym("installdate"), systime_datetoseconds(&now));
    dictionary_write(info, kInstallInfoFile, folder);
    object_free(info);
}

// Clears the user packages folder of the installed copy: deleted when it is ours and unchanged,
// else backed up. false when the backup failed.
bool clear_destination(symbol* name, bool q52install, bool modified)
{
    const short user = state().user_folder;
    // Both conditions are needed to delete: a copy not marked by record_install, or one changed
    // since, goes to the backup instead.
    if (!modified && q52install) {
        path_deletefolder(user, name->name);
        return true;
    }
    if (install_is_folder(user, name->name, nullptr))
        return packages_backup_package(user, name->name) == 0;
    // No folder has the name, but a plain file might, and it would stand in the way of the move.
    path_deletefile(name->name, user);
    return true;
}

// A modified item of the folder: a newer file, or a sub-folder newer itself.
bool find_modified(short folder, t_ptr_uint limit, t_ptr_uint installdate, int depth)
{
    bool found = false;
    each_item(folder, FOLDER_PACKAGE_AS_FOLDER, 0, [&](const char* item, t_uint32) {
        char full[MAX_PATH_CHARS] = "";
        path_topathname(folder, item, full);
        t_ptr_uint date = 0;
        // An item whose date cannot be read does not count as modified by itself, though a
        // folder's contents are still searched.
        const bool dated = path_getfilemoddate(item, folder, &date) == 0;
        short sub = 0;
        if (install_is_folder(folder, item, &sub)) {
            // The contents are searched before the folder's own date is tested, so the log names
            // the innermost newer item. At kMaxDepth a folder is no longer entered, but its own
            // date still counts.
            found = depth < kMaxDepth && find_modified(sub, limit, installdate, depth + 1);
            if (!found && dated && date > limit) {
                kivlogger_log(nullptr, kInfoLevel, "Modified folder %s found (mod: %llu, install: %llu\n", full,
                              static_cast<unsigned long long>(date), static_cast<unsigned long long>(installdate));
                found = true;
            }
        } else if (dated && date > limit) {
            kivlogger_log(nullptr, kInfoLevel, "Modified file %s found (mod: %llu, install: %llu\n", full,
                          static_cast<unsigned long long>(date), static_cast<unsigned long long>(installdate));
            found = true;
        }
        return !found;
    });
    return found;
}

bool types_in(short folder, const t_uint32* types, long count, int depth)
{
    // Bounds the recursion, so folders that lead back into themselves cannot keep it going
    // forever.
    if (depth > kMaxDepth)
        return false;
    bool found = false;
    each_item(folder, 0, FOLDER_NEXT_SNIFF, [&](const char* name, t_uint32 type) {
        for (long i = 0; i < count && !found; ++i)
            found = type == types[i];
        short inner = 0;
        if (!found && type == FILEFORMAT_FOLDER_TYPE && install_is_folder(folder, name, &inner))
            found = types_in(inner, types, count, depth + 1);
        // Asks for the next item only while nothing has matched; one file of a wanted type settles
        // the answer.
        return !found;
    });
    return found;
}

}  // namespace

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

// Looks for the info in the named folder, then in its direct sub-folders, where the first one with
// an info wins. For "download/foo/package-info.json" with name "download", packagefolder becomes
// "foo", so the wrapping folder is not installed. It stays 0 when no info is found. The caller
// frees the returned dictionary.
t_dictionary* packages_getpackageinfo_fromfolder(short folder, const char* name, short* packagefolder)
{
    short item = 0;
    if (packagefolder)
        *packagefolder = 0;
    if (!install_is_folder(folder, name, &item))
        return nullptr;
    short found = item;
    t_dictionary* info = read_info(item);
    if (!info)
        each_item(item, FOLDER_PACKAGE_AS_FOLDER, 0, [&](const char* sub, t_uint32) {
            short inner = 0;
            if (install_is_folder(item, sub, &inner) && (info = read_info(inner)))
                found = inner;
            return !info;
        });
    if (info && packagefolder)
        *packagefolder = found;
    return info;
}

long packages_unpack(short folder, const char* name, long replace, long record)
{
    State& s = state();
    std::string full;
    // As the program has it the user packages folder is no folder: nothing can be installed.
    if (!name || s.user_folder == PACKAGES_NO_FOLDER || !install_system_path(folder, name, full))
        return -1;
    short source = 0;
    char top[kMaxName] = "";
    long atroot = 0;
    // The two kinds of source differ in what is filled: a folder sets source, an archive sets top
    // and atroot. The move further down relies on the same flag.
    const bool from_folder = install_is_folder(folder, name, nullptr);
    t_dictionary* info = from_folder ? packages_getpackageinfo_fromfolder(folder, name, &source)
                                     : packages_getpackageinfo_fromkivpack(full.c_str(), top, &atroot);
    if (!info)
        return -1;
    const char* given = text_entry(info, "name");
    // Read now because info is freed before the restart decision is made.
    const bool forcerestart = long_entry(dictionary_entry(info, "package_extra"), "forcerestart", 0) != 0;
    if (!given || !*given) {
        kivlogger_log(nullptr, kInfoLevel, "package installer: package-info.json is missing package name. Can't extract.\n");
        object_free(info);
        return -1;
    }
    // The name becomes a folder of the user packages folder.
    if (!packages_is_single_name(given)) {
        kivlogger_log(nullptr, kInfoLevel, "package installer: package name '%s' is not a folder name. Can't extract.\n",
                      given);
        object_free(info);
        return -1;
    }
    // The name is made a symbol before info is freed, since given may point into it.
    symbol* package = gensym(given);
    object_free(info);
    t_dictionary* installed = info_of(package);
    const short installed_folder = vol_of(installed);
    // An installed copy is refused before anything changes, so that it stays enabled.
    if (installed_folder && !replace)
        return -1;
    // Both answers are taken before the copy is disabled; installed is not read after that.
    const bool q52install = long_entry(installed, "q52install", 0) != 0;
    const bool modified = installed && packages_ismodified(package);
    if (installed)
        packages_enablepackage_internal(package, 0, 0);
    // During start-up the install goes ahead at once. Otherwise a package that demands a restart,
    // or an installed copy holding a file of a restart type, is only noted for later, with the old
    // copy already disabled, and the result is 1.
    if (!s.in_startup && (forcerestart || (installed_folder && packages_needsrestart(installed_folder)))) {
        packages_unpack_defertorestart(folder, name, package->name);
        return 1;
    }
    // From here on no path may return before watchers_start, so failures only leave done at 0.
    watchers_stop();
    short done = 0;
    // If the backup fails, nothing is moved and the old copy stays where it is. With no installed
    // copy known, the destination is not cleared.
    if (!installed_folder || clear_destination(package, q52install, modified)) {
        if (from_folder)
            path_movefolder(source, s.user_folder, package->name, &done);
        else
            done = extract_archive(full, top, atroot != 0, package);
    }
    if (done) {
        if (record)
            record_install(done);
        s.removed.erase(package);
        // Only a result of 0 skips the explicit enabling; 1 (restart needed) and -1 (no package
        // preferences) both lead to it.
        if (packages_setactivedomain(package, PACKAGES_DOMAIN_USER) != 0)
            packages_enablepackage_internal(package, 1, 0);
        notify_manager();
    }
    watchers_start();
    return done ? 0 : -1;
}

long packages_ismodified(symbol* name)
{
    t_dictionary* info = name ? info_of(name) : nullptr;
    const short folder = vol_of(info);
    if (!folder || !dictionary_hasentry(info, gensym("installdate")))
        return 0;
    const auto installdate = static_cast<t_ptr_uint>(long_entry(info, "installdate", 0));
    // The five seconds leave room for the info file, which record_install writes just after taking
    // the date. With an install date of 1000, an item dated 1005 is unmodified and one dated 1006
    // is modified.
    return find_modified(folder, installdate + 5, installdate, 0) ? 1 : 0;
}

long packages_needsrestart_test(short folder, const t_uint32* types, long count)
{
    return folder && types && count > 0 && types_in(folder, types, count, 0) ? 1 : 0;
}

long packages_needsrestart(short packagefolder)
{
    if (!packagefolder)
        return 0;
    // Only the standard sub-folders are searched, so a file of a restart type elsewhere in the
    // package asks for no restart. The table ends with a null entry.
    for (const char* const* sub = packages_getsearchpaths(); *sub; ++sub) {
        short inner = 0;
        if (install_is_folder(packagefolder, *sub, &inner) &&
            packages_needsrestart_test(inner, kRestartTypes, std::size(kRestartTypes)))
            return 1;
    }
    return 0;
}

}  // extern "C"
