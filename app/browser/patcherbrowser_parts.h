/* The boxes of the patcher browser's pane: "browserpart" with the attribute "part" ("text",
   "chooser", "search", "icon", "click" or "divider"), "text" and "value". */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers "browserpart" in "box"; once a kernel run. */
void browserpart_initclass(void);

KIV_END_C
