// The search-path step of a patcher's save.
#pragma once

#include "kiv/jpatcher.h"

namespace kiv::patcher {

// After the file was written: with the application's "savesingletons" setting on, outside a
// project and for anything but a snippet, the file joins the search path; when it was not
// found there before (and is not a settings file) the patcher's error bar tells the user.
void add_saved_file_to_searchpath(t_jpatcher* x, const char* name, short path);

}  // namespace kiv::patcher
