// Removing installed packages, and backing up a replaced copy that the user modified: the
// folder is moved to "Packages (removed)" and archived there on a thread of its own.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "packages/packages_install.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

void schedule_removal(symbol* name);

namespace {

constexpr long kRemoveLogLevel = 2;
constexpr const char* kBackupFolder = "Packages (removed)";

// The folder holding the folder, and the folder's own name.
bool remove_parent_of(short folder, short* parent, std::string& name)
{
    char full[MAX_PATH_CHARS] = "";
    if (!folder || path_toabsolutesystempath(folder, "", full) != 0)
        return false;
    std::filesystem::path p(full);
    if (!p.has_filename())
        p = p.parent_path();
    name = p.filename().string();
    char item[MAX_FILENAME_CHARS] = "";
    return !name.empty() && path_frompathname((p.parent_path().string() + "/").c_str(), parent, item) == 0 && *parent;
}

void forget_package(symbol* name)
{
    State& s = state();
    packages_enablepackage_internal(name, -1, 0);
    s.removed.insert(name);
    if (s.table)
        dictionary_deleteentry(s.table, name);
    notify_manager();
}

// Whether the folder holds an item of the name, a link included.
bool backup_name_taken(short folder, const char* name)
{
    char full[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(folder, name, full) != 0)
        return true;
    std::error_code ec;
    return std::filesystem::symlink_status(full, ec).type() != std::filesystem::file_type::not_found;
}

// The backup thread's record: it owns the zip object and the moved folder.
struct BackupRecord {
    object* zip;
    std::string moved;    // the package folder in the backup folder
    std::string archive;  // the archive's path in the backup folder, without suffix
};

void write_backup(BackupRecord* r)
{
    t_datetime now{};
    systime_datetime(&now);
    char date[64] = "";
    sysdateformat_formatdatetime(&now, 0, 0, date, sizeof date);
    for (char* c = date; *c; ++c)
        if (std::isblank(static_cast<unsigned char>(*c)) || std::ispunct(static_cast<unsigned char>(*c)))
            *c = '_';
    // Named to the minute: an archive of an earlier backup in that minute keeps its name.
    std::string dest = r->archive + "_" + date;
    std::error_code taken;
    for (int n = 2; std::filesystem::symlink_status(dest + ".kivpack", taken).type() !=
                    std::filesystem::file_type::not_found;
         ++n)
        dest = r->archive + "_" + date + "_" + std::to_string(n);
    const bool archived = object_method(r->zip, gensym("zipext"), r->moved.c_str(), dest.c_str(), ".kivpack") == nullptr;
    object_free(r->zip);
    // The folder goes last: once it is gone the thread touches nothing of the program's.
    std::error_code ec;
    if (archived)
        std::filesystem::remove_all(r->moved, ec);
    delete r;
}

}  // namespace

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

long packages_removepackage(symbol* name)
{
    State& s = state();
    t_dictionary* info = name ? info_of(name) : nullptr;
    const short folder = vol_of(info);
    if (!info || !long_entry(info, "removable", 0) || !folder)
        return -1;
    if (!s.in_startup) {
        packages_enablepackage_internal(name, 0, 0);
        if (packages_needsrestart(folder)) {
            schedule_removal(name);
            kivlogger_log(nullptr, kRemoveLogLevel, "package installer: scheduling for deletion on restart\n");
            forget_package(name);
            return 1;
        }
    }
    short parent = 0;
    std::string own;
    if (!remove_parent_of(folder, &parent, own))
        return -1;
    watchers_stop();
    const bool deleted = path_deletefolder(parent, own.c_str()) == 0;
    watchers_start();
    // A failure leaves the table as the last rebuild made it.
    if (!deleted)
        return -1;
    forget_package(name);
    return 0;
}

t_kiv_err packages_backup_package(short folder, const char* name)
{
    short package = 0;
    if (!name || path_getpath(folder, name, &package) != 0 || !package)
        return 0;
    short parent = 0;
    short backups = 0;
    std::string own;
    if (!remove_parent_of(folder, &parent, own) || path_createfolder(parent, kBackupFolder, &backups) != 0)
        backups = path_desktopfolder();
    short moved = 0;
    // A move replaces what has the name there: an earlier backup not yet archived, or a folder
    // of the user's on the desktop.
    if (!backups || backup_name_taken(backups, name) || path_movefolder(package, backups, name, &moved) != 0 ||
        !moved) {
        // The user's changes are kept where they are: the install does not go on.
        object_error(nullptr, "could not move old package %s out of the way when updating", name);
        return -1;
    }
    auto* record = new BackupRecord;
    char full[MAX_PATH_CHARS] = "";
    record->zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    path_toabsolutesystempath(moved, "", full);
    record->moved = full;
    path_toabsolutesystempath(backups, name, full);
    record->archive = full;
    // Without the zip class the backup stays a folder.
    if (!record->zip) {
        delete record;
        return 0;
    }
    std::thread(&write_backup, record).detach();
    return 0;
}

}  // extern "C"
