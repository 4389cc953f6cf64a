// The patcher forwarders of the kernel-to-application interfaces: the kernel knows
// patchers only through these slots, which the patcher layer installs.
#pragma once

#include "kiv/types.h"

namespace kiv {

class PatcherInterface {
public:
    virtual ~PatcherInterface() = default;

    // The top-level patcher containing the object, or null.
    virtual object* get_toppatcher(object* x) = 0;
    // The patcher's outlets-disabled byte.
    virtual char get_outletsdisabled(object* patcher) = 0;
    virtual void set_outletsdisabled(object* patcher, char value) = 0;
    // Shows an obtrusive message in the top-most patcher window with a view; when the user
    // clears it the listener is sent "errordismissed" with the parameter.
    virtual void error_obtrusive_owner(object* patcher, object* owner, const char* text,
                                       object* listener, void* parameter, const char* linktext,
                                       const char* link, long id) = 0;
    // Non-zero when the object is a box of the patcher model; the object the box holds, or null.
    virtual short isbox(object* x) { (void)x; return 0; }
    virtual object* box_object(object* box) { (void)box; return nullptr; }
    // Takes a box whose free waits out of its patcher now: unlisted, its names released and
    // its cords cut. Nothing for other objects.
    virtual void box_detach(object* x) { (void)x; }
};

// Installs the patcher interface (null uninstalls); the caller keeps ownership.
void set_patcher_interface(PatcherInterface* patcher);
PatcherInterface* patcher_interface();

}  // namespace kiv

// Forward to the installed patcher interface; without one: null, 0, nothing.
object* interface_jpatcher_get_toppatcher(object* x);
char interface_jpatcher_get_outletsdisabled(object* patcher);
void interface_jpatcher_set_outletsdisabled(object* patcher, char value);
void interface_jpatcher_error_obtrusive_owner(object* patcher, object* owner, const char* text,
                                              object* listener, void* parameter,
                                              const char* linktext, const char* link, long id);
