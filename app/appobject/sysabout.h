// The About window: a small locked patcher with the version, a button that copies the support
// information to the clipboard, the legal notice and a background picture, kept by one About
// object at a time.
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

struct t_sysabout {
    object ob;
    object* patcher;
    object* second;
};

// Builds the About patcher (not shown) into the About object; 0, or -1.
t_kiv_err sysabout_makepatcher(t_sysabout* about);
// A new About object with a new patcher, kept as the instance; null when it cannot be made.
t_sysabout* sysabout_new();
void sysabout_free(t_sysabout* about);
// The instance, or null.
t_sysabout* sysabout_instance();
// "about": shows the About window, building it when there is none.
void sysabout_show();
// The About patcher's text: the version line and the legal notice.
const char* sysabout_versiontext();
const char* sysabout_legaltext();

}  // namespace kiv::app
