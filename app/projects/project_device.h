/* The device-project constructors: a project embedded in a device patcher (folder 0x7FFF, no
   auto-open). Main thread only. */
#pragma once

#include "projects/project.h"

struct _dictionary;

KIV_BEGIN_C

/* The project of the device patcher's stored dictionary, named by its "##devicename##"; null
   without a name (with a warning) or without both arguments. */
t_project* project_newfrompatcherdictionary(object* patcher, struct _dictionary* d);
/* A project of the name for the device patcher (may be null), its window kept hidden. */
t_project* project_newfromdevicepatcher(symbol* name, object* patcher);
/* The patcher embeds the project and becomes its item; 0. */
long project_embed_in_existing_patcher(t_project* x, object* patcher);

KIV_END_C
