// The file database as the single files added by the user see it. The database layer
// installs the hooks; without it nothing is recorded: adds and removes answer -1 and no file
// is a user entry.
#pragma once

namespace kiv::files {

struct FileDatabaseHooks {
    short (*addfile)(const char* name, long flags) = nullptr;
    short (*removefile)(const char* name) = nullptr;
    // User entries: single files the user put on the search path.
    void (*user_add)(const char* name) = nullptr;
    void (*user_remove)(const char* name) = nullptr;
    long (*user_exists)(const char* name) = nullptr;
    void (*transaction_start)(long flag) = nullptr;
    void (*transaction_end)() = nullptr;
};

// Installs the hooks (null: every default); the caller keeps the record alive.
void set_file_database_hooks(const FileDatabaseHooks* hooks);
const FileDatabaseHooks& file_database_hooks();

}  // namespace kiv::files
