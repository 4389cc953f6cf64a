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
    // The parameter of a box object; the shared parameter state at shutdown.
    virtual void object_parameter_alloc(object* x) { (void)x; }
    virtual void parameter_free() {}

    // Non-zero when the object is a box of the patcher model.
    virtual short isnewex(object* x) { (void)x; return 0; }
    // The object a box holds, or null.
    virtual object* jbox_get_object(object* box) { (void)box; return nullptr; }

    // Theme colours of the box dictionary applied to a dynamic-colour object.
    virtual void object_dynamiccolor_postprocess(object* x, void* dictionary) { (void)x; (void)dictionary; }
    // Prototype dictionaries of box classes.
    virtual void class_buildprototype(kivclass* c) { (void)c; }
    virtual void* class_cloneprototype(kivclass* c) { (void)c; return nullptr; }
    // Adds the class's default values for the keys the dictionary lacks.
    virtual void dictionary_copyunique_defaults(void* dictionary, kivclass* c) { (void)dictionary; (void)c; }
    // Style attributes and dynamic colours.
    virtual long attribute_isstyleattr(void* attr) { (void)attr; return 0; }
    virtual void class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, long flags)
    {
        (void)c; (void)attrname; (void)flags;
    }

    // Opens and fronts the patcher view that holds the object.
    virtual void object_reveal(object* x, long flag) { (void)x; (void)flag; }
    // Redraws the watchpoint markers; releases the overdrive lock of message tracing.
    virtual void wiretap_redraw() {}
    virtual void kiv_unlockoverdrive() {}
    // Reference-page class information; none in this system.
    virtual void* object_refpage_get_class_info_fromclassname(symbol* name) { (void)name; return nullptr; }

    // The project of the current event, or null.
    virtual object* event_getproject() { return nullptr; }
    // The object under the mouse: a box's object, or the patcher of a patcher view; or null.
    virtual object* jmouse_getobject() { return nullptr; }
    // The path id of the installed package whose name equals the name ignoring case, or 0.
    virtual short packages_getpackagepath_caseinsensitive(symbol* name) { (void)name; return 0; }

    // The names of the folders packages keep under the support folder, ended by a null
    // entry; or null.
    virtual const char* const* packages_getsearchpaths() { return nullptr; }
    // Adds the packages' folders to the search path.
    virtual void packages_path_build() {}
    // 1 when the program runs as a standalone application, else 0.
    virtual short single_check() { return 0; }
    // Loads the file as a message file, sending its messages; 0 or an error. Default: the
    // kernel reads the file as message text and evaluates it.
    virtual short primload(const char* name, short path);
    // Sets the loader's old-atom reading switch; the previous value.
    virtual long loader_setdisablesetoldreadatom(long flag) { (void)flag; return 0; }
    // Refreshes the file preferences shown to the user.
    virtual void filepreferences_update() {}
    // Popups beside a box: a new popper, freeing it, and a text to show from any thread.
    virtual void* popup_new() { return nullptr; }
    virtual void popup_free(void* popper) { (void)popper; }
    virtual void popup_show(void* popper, object* x, const char* text) { (void)popper; (void)x; (void)text; }
};

// Installs the core interface (null uninstalls); the caller keeps ownership.
void set_core_interface(CoreInterface* core);
CoreInterface* core_interface();

}  // namespace kiv

// Forwards to the installed core interface. Without one the line goes to the log only,
// at the level the console's logging would use (info, warn for warnings, error for
// errors and bugs), trailing line ends removed.
void kivcore_object_poststring(object* source, long kind, long flags, const char* text);

// Forward to the installed core interface; without one they do nothing and answer 0 or null.
// kivcore_isnewex and kivcore_jbox_get_object ask the patcher interface when the core
// interface answers 0 or null.
void kivcore_class_parameter_init(kivclass* c);
void kivcore_object_parameter_alloc(object* x);
void kivcore_parameter_free();
short kivcore_isnewex(object* x);
object* kivcore_jbox_get_object(object* box);
void kivcore_object_dynamiccolor_postprocess(object* x, void* dictionary);
void kivcore_class_buildprototype(kivclass* c);
void* kivcore_class_cloneprototype(kivclass* c);
void kivcore_dictionary_copyunique_defaults(void* dictionary, kivclass* c);
long kivcore_attribute_isstyleattr(void* attr);
void kivcore_class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, long flags);
void kivcore_object_reveal(object* x, long flag);
void kivcore_wiretap_redraw();
void kivcore_kiv_unlockoverdrive();
void* kivcore_object_refpage_get_class_info_fromclassname(symbol* name);
object* kivcore_event_getproject();
object* kivpatcher_jmouse_getobject();
short kivcore_packages_getpackagepath_caseinsensitive(symbol* name);
const char* const* kivcore_packages_getsearchpaths();
void kivcore_packages_path_build();
short kivcore_single_check();
// Without an interface the kernel's own message-file load.
short kivcore_primload(const char* name, short path);
long kivcore_loader_setdisablesetoldreadatom(long flag);
void kivcore_filepreferences_update();
void* kivcore_popup_new();
void kivcore_popup_free(void* popper);
void kivcore_popup_show(void* popper, object* x, const char* text);

// The kernel's message-file load: reads the file as message text and evaluates it; 0, or
// -1 when it cannot be read.
short kiv_message_file_load(const char* name, short path);
