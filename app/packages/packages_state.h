// The package module's state and the helpers its files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "packages/packages.h"

namespace kiv::app::packages {

// File types of package content.
constexpr uint32_t kJsonType = 0x4a534f4e;      // 'JSON'
constexpr uint32_t kTextType = 0x54455854;      // 'TEXT'
constexpr uint32_t kBinaryType = 0x6b697662;    // 'kivb'
constexpr uint32_t kExternalType = 0x694c6158;  // 'iLaX'
constexpr uint32_t kArchiveType = 0x6a617220;   // 'jar '
// Package names are cut to this many bytes less one.
constexpr size_t kMaxName = 512;
// How deep folders of packages are walked.
constexpr int kMaxDepth = 16;

struct State {
    std::string root_names[2] = {"Q52:/packages/", "./packages/"};
    bool roots_set = false;
    short app_root = PACKAGES_NO_FOLDER;
    short second_root = PACKAGES_NO_FOLDER;
    // Where packages are installed: no folder unless a path text is given, and then a root of
    // its own too.
    std::string user_folder_name;
    short user_folder = PACKAGES_NO_FOLDER;
    std::vector<short> roots;
    t_dictionary* table = nullptr;
    t_dictionary* prefs = nullptr;  // "kivpackages.json", read on first use
    std::map<short, symbol*> path_package;
    std::map<symbol*, std::vector<short>> package_paths;
    std::map<symbol*, symbol*>* logical = nullptr;  // only during a rebuild
    t_dictionary* translation = nullptr;            // folder name -> info, set once
    bool started = false;
    bool suspended = false;
    bool in_startup = true;
    std::set<symbol*> removed;  // packages removed in this run
    object* watcher = nullptr;
    object* packages_object = nullptr;
    bool quittask = false;
};

State& state();
// Not in safe mode and not suspended.
bool active();
// The text of a symbol or string entry, or null.
const char* text_entry(t_dictionary* d, const char* key);
t_atom_long long_entry(t_dictionary* d, const char* key, t_atom_long def);
t_dictionary* dictionary_entry(t_dictionary* d, const char* key);
// fn(key, the entry's dictionary or null) for each entry in order, until fn answers false.
void each_entry(t_dictionary* d, const std::function<bool(symbol*, t_dictionary*)>& fn);
// fn(name, type) for each item of the folder in its order, until fn answers false.
void each_item(short folder, short openflags, short takeflags, const std::function<bool(const char*, uint32_t)>& fn);
// The translation's info of the package name, or null.
t_dictionary* translation_info(symbol* name);
// The table's info of the name, or null.
t_dictionary* info_of(symbol* name);
// The first key of the table equal to the name ignoring case, or null.
symbol* key_ignoring_case(symbol* name);
// The package's own folder ("vol"), or 0.
short vol_of(t_dictionary* info);
// Reads "package-info.json" of the folder; null when there is none or it does not parse.
t_dictionary* read_info(short folder);
// The package preferences, read on first use (an empty dictionary when unreadable).
t_dictionary* prefs();
void write_prefs();
// Resolves the roots once and makes the "packages" object and the watcher.
void set_up_roots();
// Makes the "packages" object once.
void make_packages_object();
// Forgets the path caches of the package (removing each cached folder from the search path).
void uncache_paths(symbol* package);
// Sends "package_changed" to the package manager when one is bound.
void notify_manager();
// Stops and starts again the watchers of the roots, around moves and deletions in them.
void watchers_stop();
void watchers_start();
// Runs the install and removal list left for this start (inside packages_startup).
void run_install_list();
// Frees the whole module state (a quit task).
void reset(void*);

}  // namespace kiv::app::packages
