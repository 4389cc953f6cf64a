/*
 * Connects the kernel to the patcher side of the application through three replaceable interfaces,
 * each held in its own slot. Small accessors turn a slot into a reference, and the forwarders
 * below make one virtual call on it per request. Where nothing is installed, or an implementation
 * leaves a method alone, the base-class bodies give neutral answers: null, zero, an error code or
 * no action. The patcher layer is also kept in a separate atomic pointer, because its extra box
 * questions aren't part of the interface in the slot. Installing that layer fills both places.
 */
#include "objects/app_patcher_interface.h"
#include "objects/app_interface_slot.h"

#include <atomic>

namespace {

// Constant-initialized like the atomic below them, so registration from another file's static
// constructor finds the slots ready.
constinit kiv::InterfaceSlot<kivpatcher_interface> g_kivpatcher;
constinit kiv::InterfaceSlot<interface_jpatcher> g_jpatcher_interface;
constinit kiv::InterfaceSlot<interface_jpatchercontroller> g_jpatchercontroller_interface;
// Keeps the derived type that the jpatcher slot loses; the box questions of PatcherInterface can't
// be reached through an interface_jpatcher pointer. Null means no layer is installed, and there is
// no fallback object behind it.
std::atomic<kiv::PatcherInterface*> g_patcher_layer{nullptr};

// The accessors fetch the slot anew on every call and dereference without a test, relying on it to
// supply the fallback object. Don't keep the reference across a setter call, or later calls will
// still reach the previous implementation.
kivpatcher_interface& patcher_lib() { return *g_kivpatcher.get(); }
interface_jpatcher& jpatcher() { return *g_jpatcher_interface.get(); }
interface_jpatchercontroller& controller() { return *g_jpatchercontroller_interface.get(); }

}  // namespace

void kivpatcher_set_interface(kivpatcher_interface* implementation) { g_kivpatcher.set(implementation); }
// Changes the slot alone. Called after kiv::set_patcher_interface, it redirects the
// interface_jpatcher_ forwarders while kiv::patcher_interface() goes on returning the earlier
// layer.
void set_jpatcher_interface(interface_jpatcher* implementation) { g_jpatcher_interface.set(implementation); }

void set_jpatchercontroller_interface(interface_jpatchercontroller* implementation)
{
    g_jpatchercontroller_interface.set(implementation);
}

void kiv::set_patcher_interface(PatcherInterface* patcher)
{
    // Release order pairs with the acquire load in patcher_interface(): a thread that sees the new
    // pointer also sees everything written to the object before it was installed. The store
    // doesn't wait for calls already running, so the owner must keep the old layer alive until
    // they have returned.
    g_patcher_layer.store(patcher, std::memory_order_release);
    // The pointer converts to its interface_jpatcher base, and null stays null, so one call with
    // null clears both places. The two stores are separate steps, and another thread can briefly
    // see the new layer here while the slot still holds the old one.
    set_jpatcher_interface(patcher);
}

kiv::PatcherInterface* kiv::patcher_interface()
{
    // Returns the raw pointer, null included. Callers must test it, unlike callers of the
    // forwarders.
    return g_patcher_layer.load(std::memory_order_acquire);
}

// The kernel's own answers.

object* kivpatcher_interface::jmouse_getobject() { return nullptr; }
// Restoring and appending are both dropped, so a dictionary is neither read nor changed and the
// caller is not told.
void kivpatcher_interface::jboxgroup_restorefromdictionary(object*, t_dictionary*) {}
void kivpatcher_interface::jboxgroup_appendtodictionary(object*, t_dictionary*) {}
void kivpatcher_interface::jbox_invalidate_layer(object*, object*, symbol*) {}

void kivpatcher_interface::fillspec_getfillcolor_atposition(_fillspec*, double, t_jrgba* out)
{
    // The function returns nothing, so out is the caller's only result. Writing four zeros gives a
    // defined, fully transparent colour instead of whatever the variable held before; a null out
    // is accepted and skipped.
    if (out)
        *out = t_jrgba{0., 0., 0., 0.};
}

void kivpatcher_interface::appbuilder_logfile_forstandalonecopy(char*, short, t_fourcc) {}
// Null stands for no packages, so callers have to test the pointer before using it.
void* kivpatcher_interface::packages_getserverpackages() { return nullptr; }
// Zero is the answer for any file, whatever its name and path.
t_atom_long kivpatcher_interface::snippet_file_to_dbid(const char*, short) { return 0; }
void kivpatcher_interface::templates_applyattributes(object*, symbol*) {}
// A null template is a normal outcome here, and the caller needs its own way to go on without one.
object* kivpatcher_interface::templates_loaddefault(symbol*) { return nullptr; }
void kivpatcher_interface::recent_add(char*, short, t_fourcc, short) {}
// The path and the graphics context are left untouched, since only the application's drawing code
// would know how to release them.
void kivpatcher_interface::jgraphics_path_destroy(_jpath*) {}
void kivpatcher_interface::jgraphics_destroy(_jgraphics*) {}
// Any answer other than 0 means the user did not confirm. The result pointer is not written, so it
// must not be read after this error.
t_kiv_err kivpatcher_interface::jdialog_showtext(const char*, const char*, t_atom_long, const char**) { return KIV_ERR_GENERIC; }

void interface_jpatcher::jpatcher_error_obtrusive_owner(_jpatcher*, object*, const char*, object*, t_atom_long,
                                                        const char*, const char*, symbol*)
{
}

// The fallback pair keeps no state: after setting 1, asking again still gives 0, so outlets always
// read as enabled without an implementation.
char interface_jpatcher::jpatcher_get_outletsdisabled(object*) { return 0; }
void interface_jpatcher::jpatcher_set_outletsdisabled(object*, char) {}
// Null is also the regular answer for an object outside any patcher, so callers need one check for
// both cases.
object* interface_jpatcher::jpatcher_get_toppatcher(object*) { return nullptr; }
// The workspace, toolbar and dependency fallbacks do nothing and report nothing. Passed
// dictionaries and tables come back exactly as they went in.
void interface_jpatcher::jpatcher_workspace_jqv_restore(_jpatcher*, t_hashtab*) {}
void interface_jpatcher::jpatcher_workspace_recoveredits(_jbox*) {}
void interface_jpatcher::jpatcher_workspace_add(_jpatcher*) {}
void interface_jpatcher::jpatcher_workspace_remove(_jpatcher*) {}
void interface_jpatcher::jpatcher_toolbarmods_appendtodictionary(_jpatcher*, t_dictionary*) {}
void interface_jpatcher::jpatcher_toolbarmods_fromdictionary(_jpatcher*, t_dictionary*) {}
void interface_jpatcher::jpatcher_cleardependencies(_jpatcher*) {}
void interface_jpatcher::jpatcher_cleardependencylist(_jpatcher*) {}
void interface_jpatcher::jpatcher_doappenddependencycachetodictionary(_jpatcher*, t_dictionary*, t_atom_long) {}
void interface_jpatcher::jpatcher_savedependencies(_jpatcher*, t_dictionary*) {}
void interface_jpatcher::jpatcher_restoredependencies(_jpatcher*, t_dictionary*) {}

// Snapshot edits have no return value, so without a controller implementation they vanish silently
// and the caller can't tell that no snapshot was changed.
void interface_jpatchercontroller::jpatchercontroller_addsnapshot(_jpatchercontroller*, object*, t_dictionary*,
                                                                  t_atom_long)
{
}

void interface_jpatchercontroller::jpatchercontroller_replacesnapshot(_jpatchercontroller*, object*, symbol*,
                                                                      t_dictionary*)
{
}

void interface_jpatchercontroller::jpatchercontroller_deletesnapshot(_jpatchercontroller*, object*, symbol*,
                                                                     t_atom_long)
{
}

void interface_jpatchercontroller::jpatchercontroller_movesnapshot(_jpatchercontroller*, object*, symbol*,
                                                                   t_atom_long)
{
}

void interface_jpatchercontroller::jpatchercontroller_namesnapshot(_jpatchercontroller*, object*, symbol*, symbol*,
                                                                   symbol*)
{
}

void interface_jpatchercontroller::jpatchercontroller_autosavesnapshot(_jpatchercontroller*, object*, char) {}
// Stays 0 even between wrapper_begin and wrapper_end, because the fallback versions of those two
// record nothing.
t_atom_long interface_jpatchercontroller::jpatchercontroller_insidetransaction(_jpatchercontroller*) { return 0; }
void interface_jpatchercontroller::jpatchercontroller_wrapper_begin(_jpatchercontroller*, symbol*) {}
void interface_jpatchercontroller::jpatchercontroller_wrapper_end(_jpatchercontroller*, t_atom_long) {}
void interface_jpatchercontroller::jpatchercontroller_mapping_state(_jpatchercontroller*, t_dictionary*) {}
void interface_jpatchercontroller::jpatchercontroller_mapping_update(_jpatchercontroller*, t_dictionary*, t_dictionary*)
{
}

t_kiv_err interface_jpatchercontroller::jpatchercontroller_mapping_delete(_jpatchercontroller*, t_dictionary*,
                                                                          unsigned char)
{
    // Mapping edits do return a code, so here a missing controller shows up as an error, in
    // contrast to the silent snapshot calls.
    return KIV_ERR_GENERIC;
}

t_kiv_err interface_jpatchercontroller::jpatchercontroller_mapping_create(_jpatchercontroller*, t_dictionary*,
                                                                          unsigned char)
{
    return KIV_ERR_GENERIC;
}

t_kiv_err interface_jpatchercontroller::jpatchercontroller_parameterbanks_newbank(_jpatchercontroller*, object*,
                                                                                  t_atom_long, symbol*, t_atom_long,
                                                                                  atom*)
{
    // The bank calls fail before looking at their arguments, so an index or atom list is not
    // checked on this path and argv is never read.
    return KIV_ERR_GENERIC;
}

t_kiv_err interface_jpatchercontroller::jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller*, object*,
                                                                                     t_atom_long)
{
    return KIV_ERR_GENERIC;
}

t_kiv_err interface_jpatchercontroller::jpatchercontroller_parameterbanks_editbank(_jpatchercontroller*, object*,
                                                                                   t_atom_long, symbol*, t_atom_long,
                                                                                   atom*)
{
    return KIV_ERR_GENERIC;
}

// The forwarders.

object* kivpatcher_jmouse_getobject() { return patcher_lib().jmouse_getobject(); }

void kivpatcher_jboxgroup_restorefromdictionary(object* patcher, t_dictionary* d)
{
    // Both arguments go on as given, with no null test, so any such rule belongs to the installed
    // implementation.
    patcher_lib().jboxgroup_restorefromdictionary(patcher, d);
}

void kivpatcher_jboxgroup_appendtodictionary(object* patcher, t_dictionary* d)
{
    patcher_lib().jboxgroup_appendtodictionary(patcher, d);
}

void kivpatcher_jbox_invalidate_layer(object* box, object* view, symbol* layer)
{
    patcher_lib().jbox_invalidate_layer(box, view, layer);
}

void kivpatcher_fillspec_getfillcolor_atposition(_fillspec* fill, double position, t_jrgba* out)
{
    // Without an implementation the caller gets 0, 0, 0, 0 in out for every position, so the
    // colour can be used without checking whether the application is attached.
    patcher_lib().fillspec_getfillcolor_atposition(fill, position, out);
}

void* kivpatcher_packages_getserverpackages() { return patcher_lib().packages_getserverpackages(); }

t_atom_long kivpatcher_snippet_file_to_dbid(const char* filename, short path)
{
    return patcher_lib().snippet_file_to_dbid(filename, path);
}

void kivpatcher_templates_applyattributes(object* patcher, symbol* name)
{
    patcher_lib().templates_applyattributes(patcher, name);
}

void kivpatcher_recent_add(char* filename, short path, t_fourcc type, short flags)
{
    patcher_lib().recent_add(filename, path, type, flags);
}

void kivpatcher_jgraphics_path_destroy(_jpath* path) { patcher_lib().jgraphics_path_destroy(path); }
void kivpatcher_jgraphics_destroy(_jgraphics* g) { patcher_lib().jgraphics_destroy(g); }

t_kiv_err kivpatcher_jdialog_showtext(const char* prompt, const char* text, t_atom_long flags, const char** result)
{
    // The text comes back through result as a const pointer. Read it only when the return value is
    // 0; this layer neither copies nor frees it.
    return patcher_lib().jdialog_showtext(prompt, text, flags, result);
}

void interface_jpatcher_error_obtrusive_owner(_jpatcher* patcher, object* source, const char* text, object* owner,
                                              t_atom_long param, const char* linktext, const char* hyperlink,
                                              symbol* dontshowid)
{
    // Source and owner are separate objects: source is passed along with the message, while owner
    // is the one told when it is cleared. Both are plain object pointers, so swapping them would
    // compile without complaint.
    jpatcher().jpatcher_error_obtrusive_owner(patcher, source, text, owner, param, linktext, hyperlink, dontshowid);
}

char interface_jpatcher_get_outletsdisabled(object* patcher) { return jpatcher().jpatcher_get_outletsdisabled(patcher); }

// Pairs with the getter above through the same slot. Replacing the implementation between the two
// means the getter asks an object that never received the value.
void interface_jpatcher_set_outletsdisabled(object* patcher, char value)
{
    jpatcher().jpatcher_set_outletsdisabled(patcher, value);
}

object* interface_jpatcher_get_toppatcher(object* patcher) { return jpatcher().jpatcher_get_toppatcher(patcher); }

void interface_jpatcher_workspace_jqv_restore(_jpatcher* patcher, t_hashtab* views)
{
    // The table is passed by pointer and stays the caller's as far as this layer is concerned;
    // nothing here copies or frees it.
    jpatcher().jpatcher_workspace_jqv_restore(patcher, views);
}

void interface_jpatcher_workspace_recoveredits(_jbox* box) { jpatcher().jpatcher_workspace_recoveredits(box); }
void interface_jpatcher_workspace_add(_jpatcher* patcher) { jpatcher().jpatcher_workspace_add(patcher); }
void interface_jpatcher_workspace_remove(_jpatcher* patcher) { jpatcher().jpatcher_workspace_remove(patcher); }

void interface_jpatcher_toolbarmods_appendtodictionary(_jpatcher* patcher, t_dictionary* d)
{
    jpatcher().jpatcher_toolbarmods_appendtodictionary(patcher, d);
}

void interface_jpatcher_toolbarmods_fromdictionary(_jpatcher* patcher, t_dictionary* d)
{
    jpatcher().jpatcher_toolbarmods_fromdictionary(patcher, d);
}

void interface_jpatcher_cleardependencies(_jpatcher* patcher) { jpatcher().jpatcher_cleardependencies(patcher); }
void interface_jpatcher_cleardependencylist(_jpatcher* patcher) { jpatcher().jpatcher_cleardependencylist(patcher); }

void interface_jpatcher_doappenddependencycachetodictionary(_jpatcher* patcher, t_dictionary* d, t_atom_long flags)
{
    // The flags go through uninterpreted, so their meaning is fixed by the implementation alone.
    jpatcher().jpatcher_doappenddependencycachetodictionary(patcher, d, flags);
}

void interface_jpatcher_savedependencies(_jpatcher* patcher, t_dictionary* d)
{
    jpatcher().jpatcher_savedependencies(patcher, d);
}

void interface_jpatcher_restoredependencies(_jpatcher* patcher, t_dictionary* d)
{
    jpatcher().jpatcher_restoredependencies(patcher, d);
}

void interface_jpatchercontroller_addsnapshot(_jpatchercontroller* c, object* box, t_dictionary* d, t_atom_long index)
{
    // The controller pointer is an ordinary argument, not the object being called. The call is
    // made on the installed interface, which can serve many controllers.
    controller().jpatchercontroller_addsnapshot(c, box, d, index);
}

void interface_jpatchercontroller_replacesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_dictionary* d)
{
    controller().jpatchercontroller_replacesnapshot(c, box, id, d);
}

void interface_jpatchercontroller_deletesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index)
{
    // Takes an identifier as well as an index, and both are passed without checking that they name
    // the same snapshot.
    controller().jpatchercontroller_deletesnapshot(c, box, id, index);
}

void interface_jpatchercontroller_movesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index)
{
    controller().jpatchercontroller_movesnapshot(c, box, id, index);
}

void interface_jpatchercontroller_namesnapshot(_jpatchercontroller* c, object* box, symbol* id, symbol* oldname,
                                               symbol* newname)
{
    // Id, old name and new name share the type symbol*, so the compiler can't catch them in the
    // wrong order. Keep the sequence in step with the virtual method.
    controller().jpatchercontroller_namesnapshot(c, box, id, oldname, newname);
}

void interface_jpatchercontroller_wrapper_begin(_jpatchercontroller* c, symbol* key)
{
    // No count of open wrappers is kept at this level, so matching each begin with an end, also on
    // early returns, is the caller's job.
    controller().jpatchercontroller_wrapper_begin(c, key);
}

void interface_jpatchercontroller_wrapper_end(_jpatchercontroller* c, t_atom_long cancel)
{
    // A nonzero cancel asks for the wrapped edits to be dropped and zero for them to be kept; this
    // layer passes the value on without acting on it.
    controller().jpatchercontroller_wrapper_end(c, cancel);
}

void interface_jpatchercontroller_mapping_state(_jpatchercontroller* c, t_dictionary* d)
{
    controller().jpatchercontroller_mapping_state(c, d);
}

void interface_jpatchercontroller_mapping_update(_jpatchercontroller* c, t_dictionary* before, t_dictionary* after)
{
    // The state before comes first and the state after second. Both are t_dictionary*, so
    // reversing them would still compile and would describe the opposite change.
    controller().jpatchercontroller_mapping_update(c, before, after);
}

t_kiv_err interface_jpatchercontroller_mapping_delete(_jpatchercontroller* c, t_dictionary* d, unsigned char apply)
{
    // The apply byte goes through unchanged and is not reduced to 0 or 1.
    return controller().jpatchercontroller_mapping_delete(c, d, apply);
}

t_kiv_err interface_jpatchercontroller_mapping_create(_jpatchercontroller* c, t_dictionary* d, unsigned char apply)
{
    return controller().jpatchercontroller_mapping_create(c, d, apply);
}

t_kiv_err interface_jpatchercontroller_parameterbanks_newbank(_jpatchercontroller* c, object* box, t_atom_long index,
                                                              symbol* name, t_atom_long argc, atom* argv)
{
    // Argc and argv travel as a pair and aren't checked against each other; argc must not exceed
    // the number of atoms that argv points to.
    return controller().jpatchercontroller_parameterbanks_newbank(c, box, index, name, argc, argv);
}

t_kiv_err interface_jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller* c, object* box,
                                                                 t_atom_long index)
{
    return controller().jpatchercontroller_parameterbanks_deletebank(c, box, index);
}

t_kiv_err interface_jpatchercontroller_parameterbanks_editbank(_jpatchercontroller* c, object* box,
                                                               t_atom_long index, symbol* name, t_atom_long argc,
                                                               atom* argv)
{
    // Takes the same arguments as newbank, but index refers to a bank to be changed. The two calls
    // differ only in the method name, so take care when copying one from the other.
    return controller().jpatchercontroller_parameterbanks_editbank(c, box, index, name, argc, argv);
}
