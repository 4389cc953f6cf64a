/*
 * Routes calls from the kernel to the application through one replaceable interface object, and
 * defines what happens when no application has installed one. The forwarders ask core() for the
 * current object on each call, so kivcore_set_interface takes effect from the next call on. The
 * default bodies mostly do nothing and return a neutral value; the exceptions write to the log,
 * ask the patcher layer or load a message file. Formatted errors go back through
 * kivcore_object_poststring, which hands the text to the interface first and to error subscribers
 * afterwards.
 */
#include "objects/app_interfaces.h"
#include "objects/app_interface_slot.h"
#include "objects/app_patcher_interface.h"

#include <cstdio>
#include <cstring>

#include "kiv/errorsub.h"
#include "kiv/post.h"
#include "log/error_subscribers.h"

namespace {

// constinit guarantees that the slot is set up before any dynamic initialisation, so static
// constructors elsewhere can already use the forwarders.
constinit kiv::InterfaceSlot<kivcore_interface> g_kivcore_interface;

// The slot falls back to the kernel's own instance and does not hold null, so the dereference
// needs no check. Fetch it anew for each call, as the installed object can change.
kivcore_interface& core()
{
    return *g_kivcore_interface.get();
}

// Bugs share the level of errors, and a kind not named here is logged as information.
long log_level_of_kind(long kind)
{
    switch (kind) {
    case POST_KIND_ERROR:
    case POST_KIND_BUG:
        return 4;  // error
    case POST_KIND_WARNING:
        return 3;  // warn
    default:
        return 2;  // info
    }
}

// Goes through the forwarder and not the default method, so that an installed implementation and
// the error subscribers get the text too. Output is cut to 2047 characters plus the terminator,
// and a null format gives an empty text.
void post_formatted(object* x, const char* format, va_list args)
{
    char text[2048];
    vsnprintf(text, sizeof text, format ? format : "", args);
    kivcore_object_poststring(x, POST_KIND_ERROR, 0, text);
}

}  // namespace

// Just the pointer is stored: the implementation stays the caller's and must outlive its
// installation. Null brings back the default bodies below.
void kivcore_set_interface(kivcore_interface* implementation)
{
    g_kivcore_interface.set(implementation);
}

// Gives the same object the forwarders use, which is the kernel's own instance while nothing is
// installed.
kiv::CoreInterface* kiv::core_interface()
{
    return g_kivcore_interface.get();
}

// The kernel's own answers.

t_atom_long kivcore_interface::attribute_isstyleattr(object*) { return 0; }
// Building reports success without making anything, and cloning then gives null, so callers of the
// clone must accept a missing prototype.
t_kiv_err kivcore_interface::class_buildprototype(kivclass*) { return KIV_ERR_NONE; }
t_dictionary* kivcore_interface::class_cloneprototype(kivclass*) { return nullptr; }
t_kiv_err kivcore_interface::class_parameter_init(kivclass*) { return KIV_ERR_NONE; }
t_kiv_err kivcore_interface::dictionary_copyunique_defaults(t_dictionary*, kivclass*) { return KIV_ERR_NONE; }

// Having no project is not an error: the pointer is cleared and the status is success.
t_kiv_err kivcore_interface::event_getproject(object** project)
{
    if (project)
        *project = nullptr;
    return KIV_ERR_NONE;
}

// Returns 1 without writing to the name, path or type.
short kivcore_interface::event_locatefile_collectiveload(char*, short*, t_fourcc*, const t_fourcc*, short) { return 1; }
// Reports an error, unlike the neutral status answers around it, because no external has been
// loaded.
t_kiv_err kivcore_interface::external_load(char*, short, symbol*) { return KIV_ERR_GENERIC; }
void kivcore_interface::filepreferences_update() {}

// A box's questions go to the patcher layer.
short kivcore_interface::isnewex(object* box)
{
    // The patcher layer may be absent; then nothing counts as a box and the answer is 0.
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->isbox(box) : 0;
}

// Null when there is no patcher layer. nametab_generalhelpforbox, for one, then falls back to the
// class of the box itself.
object* kivcore_interface::jbox_get_object(object* box)
{
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->box_object(box) : nullptr;
}

void kivcore_interface::loadbang_clearqueue() {}
void kivcore_interface::loadbang_dequeue() {}
t_atom_long kivcore_interface::loader_setdisablesetoldreadatom(t_atom_long) { return 0; }
void kivcore_interface::loader_setpath(t_fourcc, short) {}
void kivcore_interface::kiv_unlockoverdrive(void*, t_atom_long) {}
void kivcore_interface::object_consolepurge(object*) {}
t_kiv_err kivcore_interface::object_parameter_alloc(object*) { return KIV_ERR_NONE; }

// To the log, at the level the console's logging would use, trailing line ends removed.
void kivcore_interface::object_poststring(object*, t_atom_long kind, t_atom_long, const char* text)
{
    if (!text)
        return;
    // The text is const, so trimming just shortens the length: "bad arg\r\n" goes from 9 to 7. A
    // text of nothing but line ends is still logged, as an empty one.
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    // The text is passed as an argument and not as the format, so percent signs in it are printed
    // as they are. The precision of %.*s must be an int, hence the conversion.
    kivlogger_log(nullptr, log_level_of_kind(kind), "%.*s", int(n), text);
}

t_dictionary* kivcore_interface::object_refpage_get_class_info_fromclassname(symbol*) { return nullptr; }
object* kivcore_interface::object_reveal(object*, t_atom_long) { return nullptr; }

// Carries no source object, so the error is posted with a null source.
void kivcore_interface::ouchstring(const char* format, va_list args)
{
    post_formatted(nullptr, format, args);
}

// Without an application this is an ordinary error post that names its source; nothing more
// noticeable happens.
void kivcore_interface::object_error_obtrusive(object* x, const char* format, va_list args)
{
    post_formatted(x, format, args);
}

short kivcore_interface::packages_getpackagepath_caseinsensitive(const char*) { return 0; }
// Null stands for having no search paths, so callers must check it before walking the array.
const char* const* kivcore_interface::packages_getsearchpaths() { return nullptr; }
void kivcore_interface::packages_path_build() {}
void kivcore_interface::packages_resume_startup() {}
// Success here does not mean that anything was held back, and the matching resume does nothing
// either.
t_kiv_err kivcore_interface::packages_suspend_startup() { return KIV_ERR_NONE; }
void kivcore_interface::packages_handlesupportfolder(short) {}
void kivcore_interface::parameter_free() {}
void kivcore_interface::parameter_map_global_midievent(_midi_eventnotification*) {}

// Does real work without an application, by handing the file to the kernel's message file loader.
short kivcore_interface::primload(const char* filename, short path)
{
    return kiv_message_file_load(filename, path);
}

short kivcore_interface::single_check() { return 0; }
t_kiv_err kivcore_interface::textpreferences_default(short) { return KIV_ERR_NONE; }
void kivcore_interface::wiretap_redraw() {}
void kivcore_interface::kivwindow_showoutput(object*) {}
// Gives null, which the default free and show below accept because they ignore their arguments.
void* kivcore_interface::popup_new() { return nullptr; }
void kivcore_interface::popup_free(void*) {}
void kivcore_interface::popup_show(void*, object*, const char*) {}
void kivcore_interface::kivwindowcontroller_showstandalone() {}
void kivcore_interface::kivwindowcontroller_showstandalone_frominterface() {}
t_kiv_err kivcore_interface::class_attr_dynamiccolor_init(kivclass*, symbol*, t_atom_long) { return KIV_ERR_NONE; }
void kivcore_interface::object_dynamiccolor_postprocess(object*, t_dictionary*) {}

// The forwarders.

t_atom_long kivcore_attribute_isstyleattr(object* attr) { return core().attribute_isstyleattr(attr); }
t_kiv_err kivcore_class_buildprototype(kivclass* c) { return core().class_buildprototype(c); }
t_dictionary* kivcore_class_cloneprototype(kivclass* c) { return core().class_cloneprototype(c); }
t_kiv_err kivcore_class_parameter_init(kivclass* c) { return core().class_parameter_init(c); }

t_kiv_err kivcore_dictionary_copyunique_defaults(t_dictionary* d, kivclass* c)
{
    return core().dictionary_copyunique_defaults(d, c);
}

// The pointer starts as null in case an implementation reports success without writing it. With an
// error status, whatever was written is dropped.
object* kivcore_event_getproject()
{
    object* project = nullptr;
    return core().event_getproject(&project) == KIV_ERR_NONE ? project : nullptr;
}

short kivcore_event_locatefile_collectiveload(char* name, short* path, t_fourcc* type, const t_fourcc* typelist,
                                              short numtypes)
{
    return core().event_locatefile_collectiveload(name, path, type, typelist, numtypes);
}

t_kiv_err kivcore_external_load(char* filename, short path, symbol* classname)
{
    return core().external_load(filename, path, classname);
}

void kivcore_filepreferences_update() { core().filepreferences_update(); }
short kivcore_isnewex(object* box) { return core().isnewex(box); }
object* kivcore_jbox_get_object(object* box) { return core().jbox_get_object(box); }

t_atom_long kivcore_loader_setdisablesetoldreadatom(t_atom_long flag)
{
    return core().loader_setdisablesetoldreadatom(flag);
}

void kivcore_loader_setpath(t_fourcc type, short path) { core().loader_setpath(type, path); }
void kivcore_kiv_unlockoverdrive(void* x, t_atom_long n) { core().kiv_unlockoverdrive(x, n); }
void kivcore_object_consolepurge(object* x) { core().object_consolepurge(x); }
t_kiv_err kivcore_object_parameter_alloc(object* x) { return core().object_parameter_alloc(x); }

// The interface sees the text before the subscribers do, and they get it as passed in, without the
// trimming done for the log.
void kivcore_object_poststring(object* source, t_atom_long kind, t_atom_long flags, const char* text)
{
    core().object_poststring(source, kind, flags, text);
    // Bugs and warnings do not reach the subscribers. Asking first whether there are any spares
    // the name lookup on errors nobody listens to.
    if (kind == POST_KIND_ERROR && error_subscribers_any()) {
        symbol* name = post_source_name(source);
        // The source may have no name, in which case the subscribers get null for it.
        error_dispatch(source, name ? name->name : nullptr, text);
    }
}

t_dictionary* kivcore_object_refpage_get_class_info_fromclassname(symbol* classname)
{
    return core().object_refpage_get_class_info_fromclassname(classname);
}

object* kivcore_object_reveal(object* x, t_atom_long flag) { return core().object_reveal(x, flag); }

// Variable arguments cannot be passed on as they are, so the interface method takes a va_list. By
// default the text then runs through post_formatted and kivcore_object_poststring, so subscribers
// hear of it as an error.
void kivcore_ouchstring(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core().ouchstring(format, args);
    // va_end must run in the function that called va_start, whichever implementation consumed the
    // list.
    va_end(args);
}

// Same path as kivcore_ouchstring, but x is kept as the source, so subscribers can be told which
// object failed.
void kivcore_object_error_obtrusive(object* x, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core().object_error_obtrusive(x, format, args);
    va_end(args);
}

short kivcore_packages_getpackagepath_caseinsensitive(const char* name)
{
    return core().packages_getpackagepath_caseinsensitive(name);
}

const char* const* kivcore_packages_getsearchpaths() { return core().packages_getsearchpaths(); }
void kivcore_packages_path_build() { core().packages_path_build(); }
void kivcore_packages_resume_startup() { core().packages_resume_startup(); }
t_kiv_err kivcore_packages_suspend_startup() { return core().packages_suspend_startup(); }
void kivcore_packages_handlesupportfolder(short path) { core().packages_handlesupportfolder(path); }
void kivcore_parameter_free() { core().parameter_free(); }
void kivcore_parameter_map_global_midievent(_midi_eventnotification* n) { core().parameter_map_global_midievent(n); }
short kivcore_primload(const char* filename, short path) { return core().primload(filename, path); }
short kivcore_single_check() { return core().single_check(); }
t_kiv_err kivcore_textpreferences_default(short path) { return core().textpreferences_default(path); }
void kivcore_wiretap_redraw() { core().wiretap_redraw(); }
void kivcore_kivwindow_showoutput(object* x) { core().kivwindow_showoutput(x); }
void* kivcore_popup_new() { return core().popup_new(); }
// The pointer is opaque here and goes to whichever implementation is current, so a popup should be
// freed under the one that created it.
void kivcore_popup_free(void* popper) { core().popup_free(popper); }
void kivcore_popup_show(void* popper, object* x, const char* text) { core().popup_show(popper, x, text); }
void kivcore_kivwindowcontroller_showstandalone() { core().kivwindowcontroller_showstandalone(); }

// While no implementation is installed this reports success and leaves the class unchanged.
t_kiv_err kivcore_class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, t_atom_long flags)
{
    return core().class_attr_dynamiccolor_init(c, attrname, flags);
}

void kivcore_object_dynamiccolor_postprocess(object* x, t_dictionary* d)
{
    core().object_dynamiccolor_postprocess(x, d);
}
