// The "projectsave" object behind the Duplicate Project bar.
#pragma once

#include <cstdint>
#include <string>

#include "projects/project.h"

// "<name> Copy", then "<name> Copy 1", "<name> Copy 2" ...: the first that names no folder in
// the project's default folder.
std::string projectsave_proposename(t_project* x);
// A new bar client shown in the frame (a PatcherFrameComponent, or null); null when asked less
// than a second (now, in milliseconds) after the last bar disappeared.
object* projectsave_new(object* patcher, void* frame, symbol* command, t_project* project, int64_t now);
// The bar in the project window's frame (none without a window, or within a second of the last).
object* projectsave_show(t_project* project, symbol* command);
// Records when a bar disappeared.
void projectsave_setdisappeared(int64_t when);

KIV_BEGIN_C
t_kiv_err projectsave_initclass(void);
KIV_END_C
