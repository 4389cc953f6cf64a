// Kernel-internal parts of external loading: the steps of a bundle load, the failure tables
// and the hooks that other layers (or tests) install.
#pragma once

#include <string>

#include "kiv/external.h"
#include "kiv/fileformat.h"

namespace kiv::files {

// ---- the bundle on disk ----

struct ExternalBundle {
    std::string folder;      // system path of the bundle folder
    std::string executable;  // system path of its shared object
    std::string extension;   // the folder name's suffix with its dot ("" when none)
    t_fourcc type = 0;       // package type (Info.plist, else PkgInfo), 0 when none
};
// A package is a folder holding a readable Contents/Info.plist. False for anything else.
bool external_bundle_open(const char* filename, short path, ExternalBundle& out);
// True when the file is a 64-bit little-endian x86-64 ELF object; false when it is another
// machine's, or absent or unreadable.
bool external_executable_is_native(const std::string& file);
// Null when the ELF header, the program headers, the segments and the sections of the file
// all lie within its size, and the dynamic section and the tables it names are consistent
// with the loaded segments; otherwise what is wrong, for the console.
const char* external_executable_damage(const std::string& file);

// ---- the security step ----

// Whether the target flags ask for it: in the editing environment (flag 4 clear) and in the
// plug-in edition (flags 4 and 8), never in a runtime without the plug-in edition.
bool external_security_applies(t_atom_ulong flags);
// True when the bundle folder lies outside the application's support folder.
bool external_bundleload_checkvalid(const std::string& folder);
// The validity check: true when the bundle may be loaded; on false, *quarantined tells a
// refusal that removing a mark would cure (never, here).
using external_validity_fn = bool (*)(const ExternalBundle& bundle, bool* quarantined);
// The default: refuses a bundle whose executable, or any folder on the way to it, may be
// changed by another user: writable by group or others (a sticky folder owned by root
// excepted) or owned by someone other than the user or root.
bool external_validity_default(const ExternalBundle& bundle, bool* quarantined);
// Installs the check (null: the default).
void external_set_validity_check(external_validity_fn fn);
external_validity_fn external_validity_check();
// Shown once per burst of security refusals (the application's message bar); the default
// logs it. Null: the default.
using external_security_notice_fn = void (*)();
void external_set_security_notice(external_security_notice_fn fn);
// Sets the queue element that shows the notice (made on first use).
void external_security_notice_queue();

// ---- failures ----

// Records the bundle in the load-fail table and queues the table's low-priority clear;
// nothing when its absolute name cannot be formed.
void external_loadfailset(short path, const char* filename);
// True when the bundle is in the load-fail table.
bool external_loadfail_recorded(short path, const char* filename);
// Empties the load-fail table (it stays made).
void external_loadfailclear();
// Records classname -> reason in the table under listkey of the top-level patcher of the
// innermost patcher event context (kinds 2, 8, 17); *is_new is set when the class name was
// not in it yet and left alone when no context qualifies.
void external_log_loadfail_to_toplevel_patcher(symbol* listkey, symbol* classname, symbol* reason, bool* is_new);

// ---- the load ----

// external_bundleload under the given target flags.
long external_bundleload_flags(const char* filename, const char* classname, short path, t_atom_ulong flags);

// The open collectives' offer: 0 when the collective with that path id held the external and
// loaded it. The default asks the open collectives (xpcoll_extload); -1 for a folder id.
// Null: the default.
using external_collective_load_fn = long (*)(const char* filename, symbol* classname, short path);
void external_set_collective_load(external_collective_load_fn fn);
long external_collective_load(const char* filename, symbol* classname, short path);

// ---- loading by class name ----

// Finds the file that provides the class on the search path: 0 with its name (at most
// MAX_FILENAME_CHARS bytes) and folder, else non-zero. The default is the search-path lookup
// of class files (class_file_lookup). Null: the default.
using external_file_lookup_fn = long (*)(symbol* classname, char* filename, short* path);
void external_set_file_lookup(external_file_lookup_fn fn);
// What class_load runs for a name no class answers: refuses names holding a path separator,
// looks the file up and loads it with external_load.
t_kiv_err external_class_load(symbol* classname);

// ---- capture ----

// Opens the capture file for writing (truncating it); a descriptor or -1. Tests make it fail.
using redirect_open_file_fn = int (*)(const char* system_path);
void redirect_set_open_file(redirect_open_file_fn fn);  // null: the default
// Posts each non-empty line of the text as redirect_close_and_post does.
void redirect_post_text(const char* text, object* source, long kind);

}  // namespace kiv::files

// Start-up step: class_load loads externals through external_class_load. Always 0.
extern "C" t_kiv_err external_loader_init(void);
