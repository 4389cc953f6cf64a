// The user-interface set-up of start-up: every user-interface class in a fixed order, the
// standalone version mark, the application's start-up folders.
#pragma once

#include <cstddef>

#include "kiv/export.h"
#include "kiv/symbol.h"
#include "kiv/types.h"

namespace kiv::app {

// One step of jpatcher_api_init: its name in the log and what it does.
struct UiSetupStep {
    const char* name;
    void (*run)();
};

// The steps in their order.
const UiSetupStep* ui_setup_steps(size_t* count);
// Runs every step once, each between "-> name()" and "<- name(): ms" in the log; later calls
// do nothing until jpatcher_api_reset (the program's shutdown).
void jpatcher_api_init();
void jpatcher_api_reset();

// Adds 0x4000 to the version number when standalone is set.
void mark_standalone_version(bool standalone);
// The version mark of a program that runs as a standalone application.
void get_kivversion();

// Runs every file of the start-up folder of that name in the support folder, else in the
// application's folder: nothing when there is none.
void startup_load(const char* foldername);

}  // namespace kiv::app

extern "C" {
// The box's scripting name through name; -1 for a null box or result pointer.
KIV_EXPORT short patcher_boxname(object* patcher, object* box, symbol** name);
}
