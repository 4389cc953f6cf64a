// The kernel's view of the application: fifteen interfaces that the application implements
// and installs before any other kernel call. The kernel keeps one pointer to each and
// reaches the application only through the forwarders. The declaration order of each
// class is its slot order and binds both sides; an operation without a kernel caller is
// still declared so that the slots after it keep their numbers.
//
// Every operation has a body answering what the kernel does without an application
// (nothing, 0, null, or "not found"); until a setter runs, and after a setter is handed
// null, the pointer holds an instance with only these bodies, so a forwarder never meets
// a null pointer.
#pragma once

#include <cstdarg>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/types.h"

struct _midi_eventnotification;

class kivcore_interface {
public:
    virtual t_atom_long attribute_isstyleattr(object* attr);                                    // 0
    virtual t_kiv_err class_buildprototype(kivclass* c);                                        // 1
    virtual t_dictionary* class_cloneprototype(kivclass* c);                                    // 2
    virtual t_kiv_err class_parameter_init(kivclass* c);                                        // 3
    virtual t_kiv_err dictionary_copyunique_defaults(t_dictionary* d, kivclass* c);             // 4
    // The project of the current event through the argument (null: none).
    virtual t_kiv_err event_getproject(object** project);                                       // 5
    // 0 when a collective being loaded holds the file.
    virtual short event_locatefile_collectiveload(char* name, short* path, t_fourcc* type,
                                                  const t_fourcc* typelist, short numtypes);    // 6
    virtual t_kiv_err external_load(char* filename, short path, symbol* classname);             // 7
    virtual void filepreferences_update();                                                      // 8
    // Non-zero when the object is a box of the patcher model; the object a box holds.
    virtual short isnewex(object* box);                                                         // 9
    virtual object* jbox_get_object(object* box);                                               // 10
    virtual void loadbang_clearqueue();                                                         // 11
    virtual void loadbang_dequeue();                                                            // 12
    // Sets the loader's old-atom reading switch; the previous value.
    virtual t_atom_long loader_setdisablesetoldreadatom(t_atom_long flag);                      // 13
    virtual void loader_setpath(t_fourcc type, short path);                                     // 14
    virtual void kiv_unlockoverdrive(void* x, t_atom_long n);                                   // 15
    virtual void object_consolepurge(object* x);                                                // 16
    virtual t_kiv_err object_parameter_alloc(object* x);                                        // 17
    // One console line of the kind (0 post, 1 error, 2 warning, 3 bug) with its line flags,
    // named after the source object (null: no source). Without an application: the log.
    virtual void object_poststring(object* source, t_atom_long kind, t_atom_long flags,
                                   const char* text);                                           // 18
    virtual t_dictionary* object_refpage_get_class_info_fromclassname(symbol* classname);       // 19
    // Opens and fronts the patcher view that holds the object; the view.
    virtual object* object_reveal(object* x, t_atom_long flag);                                 // 20
    // A warning for the user; without an application it is posted as an error.
    virtual void ouchstring(const char* format, va_list args);                                  // 21
    virtual void object_error_obtrusive(object* x, const char* format, va_list args);           // 22
    // The path id of the installed package whose name equals the name ignoring case, or 0.
    virtual short packages_getpackagepath_caseinsensitive(const char* name);                    // 23
    // The folders packages keep under the support folder, ended by a null entry; or null.
    virtual const char* const* packages_getsearchpaths();                                       // 24
    virtual void packages_path_build();                                                         // 25
    virtual void packages_resume_startup();                                                     // 26
    virtual t_kiv_err packages_suspend_startup();                                               // 27
    virtual void packages_handlesupportfolder(short path);                                      // 28
    virtual void parameter_free();                                                              // 29
    virtual void parameter_map_global_midievent(_midi_eventnotification* n);                    // 30
    // Loads the file as a message file, sending its messages; 0 or an error. Without an
    // application: the kernel reads the file as message text and evaluates it.
    virtual short primload(const char* filename, short path);                                   // 31
    // 1 when the program runs as a standalone application.
    virtual short single_check();                                                               // 32
    virtual t_kiv_err textpreferences_default(short path);                                      // 33
    virtual void wiretap_redraw();                                                              // 34
    virtual void kivwindow_showoutput(object* x);                                               // 35
    // Popups beside a box: a new popper, freeing it, and a text to show from any thread.
    virtual void* popup_new();                                                                  // 36
    virtual void popup_free(void* popper);                                                      // 37
    virtual void popup_show(void* popper, object* x, const char* text);                         // 38
    virtual void kivwindowcontroller_showstandalone();                                          // 39
    virtual void kivwindowcontroller_showstandalone_frominterface();                            // 40
    virtual t_kiv_err class_attr_dynamiccolor_init(kivclass* c, symbol* attrname,
                                                   t_atom_long flags);                          // 41
    virtual void object_dynamiccolor_postprocess(object* x, t_dictionary* d);                   // 42

protected:
    ~kivcore_interface() = default;
};

// Stores the implementation (null: the kernel's own answers); the caller keeps ownership.
void kivcore_set_interface(kivcore_interface* core);

namespace kiv {

using CoreInterface = ::kivcore_interface;

// The installed core interface (never null).
CoreInterface* core_interface();
inline void set_core_interface(CoreInterface* core) { kivcore_set_interface(core); }

}  // namespace kiv

// The forwarders: each calls its slot on the installed implementation and answers its result.
t_atom_long kivcore_attribute_isstyleattr(object* attr);
t_kiv_err kivcore_class_buildprototype(kivclass* c);
t_dictionary* kivcore_class_cloneprototype(kivclass* c);
t_kiv_err kivcore_class_parameter_init(kivclass* c);
t_kiv_err kivcore_dictionary_copyunique_defaults(t_dictionary* d, kivclass* c);
// The project of the current event (slot 5), or null.
object* kivcore_event_getproject();
short kivcore_event_locatefile_collectiveload(char* name, short* path, t_fourcc* type, const t_fourcc* typelist,
                                              short numtypes);
t_kiv_err kivcore_external_load(char* filename, short path, symbol* classname);
void kivcore_filepreferences_update();
short kivcore_isnewex(object* box);
object* kivcore_jbox_get_object(object* box);
t_atom_long kivcore_loader_setdisablesetoldreadatom(t_atom_long flag);
void kivcore_loader_setpath(t_fourcc type, short path);
void kivcore_kiv_unlockoverdrive(void* x, t_atom_long n);
void kivcore_object_consolepurge(object* x);
t_kiv_err kivcore_object_parameter_alloc(object* x);
// Also hands an error line to the error subscribers.
void kivcore_object_poststring(object* source, t_atom_long kind, t_atom_long flags, const char* text);
t_dictionary* kivcore_object_refpage_get_class_info_fromclassname(symbol* classname);
object* kivcore_object_reveal(object* x, t_atom_long flag);
// The arguments after the format reach slot 21 (22) as one argument list, valid during the call.
void kivcore_ouchstring(const char* format, ...) __attribute__((format(printf, 1, 2)));
void kivcore_object_error_obtrusive(object* x, const char* format, ...) __attribute__((format(printf, 2, 3)));
short kivcore_packages_getpackagepath_caseinsensitive(const char* name);
const char* const* kivcore_packages_getsearchpaths();
void kivcore_packages_path_build();
void kivcore_packages_resume_startup();
t_kiv_err kivcore_packages_suspend_startup();
void kivcore_packages_handlesupportfolder(short path);
void kivcore_parameter_free();
void kivcore_parameter_map_global_midievent(_midi_eventnotification* n);
short kivcore_primload(const char* filename, short path);
short kivcore_single_check();
t_kiv_err kivcore_textpreferences_default(short path);
void kivcore_wiretap_redraw();
void kivcore_kivwindow_showoutput(object* x);
void* kivcore_popup_new();
void kivcore_popup_free(void* popper);
void kivcore_popup_show(void* popper, object* x, const char* text);
void kivcore_kivwindowcontroller_showstandalone();
t_kiv_err kivcore_class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, t_atom_long flags);
void kivcore_object_dynamiccolor_postprocess(object* x, t_dictionary* d);

// The kernel's message-file load: reads the file as message text and evaluates it; 0, or
// -1 when it cannot be read.
short kiv_message_file_load(const char* name, short path);
