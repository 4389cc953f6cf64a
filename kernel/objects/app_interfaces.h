// The kernel's view of the application: abstract interfaces that the application
// implements and installs before any other kernel call. The kernel keeps one pointer
// to each and reaches them only through the kivcore_... forwarders.
#pragma once

#include "kiv/class.h"
#include "kiv/types.h"

namespace kiv {

// The core interface: what the kernel asks of the application shell.
class CoreInterface {
public:
    virtual ~CoreInterface() = default;

    // One console line of the kind (0 post, 1 error, 2 warning, 3 bug) with its line flags,
    // named after the source object (null: no source). Queues it for the console and logs it.
    virtual void object_poststring(object* source, long kind, long flags, const char* text) = 0;

    // Sets up parameter support for a box class that answers "getvalueof" and "setvalueof".
    virtual void class_parameter_init(kivclass* c) { (void)c; }
};

// Installs the core interface (null uninstalls); the caller keeps ownership.
void set_core_interface(CoreInterface* core);
CoreInterface* core_interface();

}  // namespace kiv

// Forwards to the installed core interface. Without one the line goes to the log only,
// at the level the console's logging would use (info, warn for warnings, error for
// errors and bugs), trailing line ends removed.
void kivcore_object_poststring(object* source, long kind, long flags, const char* text);

// Forwards to the installed core interface; nothing without one.
void kivcore_class_parameter_init(kivclass* c);
