// The application object's file, link and named-object messages ("openfile", "openfilefront",
// "closefile", "deeplink", "openprojecturl", "reveal", "sendtonamed" and the rest).
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

void add_file_messages(kivclass* c);
// The patcher opened under a front name by "openfilefront", while it is open; else null.
object* app_openfront(symbol* name);
// Frees the downloader and the table of fronted patchers, which the application object stops
// listening to (the program's end).
void app_files_free(object* app);

}  // namespace kiv::app
