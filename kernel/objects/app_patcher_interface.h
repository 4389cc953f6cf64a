// The patcher-side interfaces of the kernel-to-application bridge: the patcher library's
// calls into the application (kivpatcher_interface), the patcher window's state
// (interface_jpatcher) and the patcher controller's undoable edits
// (interface_jpatchercontroller). Slot order is declaration order; see app_interfaces.h.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/types.h"

// Pointers to these types are all the interfaces need, so their layouts can change without
// touching this header. Repeating a declaration such as _jbox, which app_interfaces_ui.h also has,
// is legal.
struct _fillspec;
struct _jbox;
struct _jgraphics;
struct _jpatcher;
struct _jpatchercontroller;
struct _jpath;

// Calls the patcher library makes into the application, from mouse and drawing helpers to
// templates and a text dialog. The methods are not pure, so an implementation overrides what it
// supports and inherits neutral answers for the rest. New methods belong at the end, since an
// insertion would renumber the later slots.
class kivpatcher_interface {
public:
    // Can be null, and is when no application is attached.
    virtual object* jmouse_getobject();                                                          // 0
    // Reads from d into the patcher, while the next slot writes from the patcher into d. The
    // signatures are identical, so only the name separates the two directions.
    virtual void jboxgroup_restorefromdictionary(object* patcher, t_dictionary* d);              // 1
    virtual void jboxgroup_appendtodictionary(object* patcher, t_dictionary* d);                 // 2
    // Box and view are both object*, so their order is not checked by the compiler.
    virtual void jbox_invalidate_layer(object* box, object* view, symbol* layer);                // 3
    // The colour comes back through out. The kernel's own version accepts a null out, but an
    // implementation isn't bound to by this signature.
    virtual void fillspec_getfillcolor_atposition(_fillspec* fill, double position, t_jrgba* out); // 4
    virtual void appbuilder_logfile_forstandalonecopy(char* filename, short path, t_fourcc type); // 5
    virtual void* packages_getserverpackages();                                                  // 6
    // Zero is what callers get when no application can look the file up.
    virtual t_atom_long snippet_file_to_dbid(const char* filename, short path);                  // 7
    virtual void templates_applyattributes(object* patcher, symbol* name);                       // 8
    // May be null, so a caller needs a path for having no default template.
    virtual object* templates_loaddefault(symbol* kind);                                         // 9
    // The filename is a non-const char*, so string literals can't be passed directly, and an
    // implementation is free to write into the buffer.
    virtual void recent_add(char* filename, short path, t_fourcc type, short flags);             // 10
    // This and the next slot let the kernel give back drawing objects whose full types it doesn't
    // know here.
    virtual void jgraphics_path_destroy(_jpath* path);                                           // 11
    virtual void jgraphics_destroy(_jgraphics* g);                                               // 12
    // 0 when the user confirmed; the text entered through result.
    virtual t_kiv_err jdialog_showtext(const char* prompt, const char* text, t_atom_long flags,
                                       const char** result);                                     // 13

protected:
    // Non-virtual and protected: implementations are destroyed by their owner through their own
    // type, and no destructor entry joins slots 0 to 13.
    ~kivpatcher_interface() = default;
};

// State kept per patcher window: messages, outlets, workspace, toolbar changes and dependencies.
// kiv::PatcherInterface derives from this class, so a method added here also becomes part of the
// patcher layer and moves the entries that class adds after it.
class interface_jpatcher {
public:
    // Shows an obtrusive message in the patcher's window; when the user clears it the
    // owner is sent "errordismissed" with the parameter.
    virtual void jpatcher_error_obtrusive_owner(_jpatcher* patcher, object* source, const char* text,
                                                object* owner, t_atom_long param, const char* linktext,
                                                const char* hyperlink, symbol* dontshowid);      // 0
    // Zero means the outlets are enabled, which is also the answer without an implementation.
    virtual char jpatcher_get_outletsdisabled(object* patcher);                                  // 1
    virtual void jpatcher_set_outletsdisabled(object* patcher, char value);                      // 2
    // The top-level patcher containing the object, or null.
    virtual object* jpatcher_get_toppatcher(object* patcher);                                    // 3
    virtual void jpatcher_workspace_jqv_restore(_jpatcher* patcher, t_hashtab* views);           // 4
    // Takes a box, where the neighbouring workspace calls take a patcher.
    virtual void jpatcher_workspace_recoveredits(_jbox* box);                                    // 5
    // Adding and removing are separate calls with no result, so the caller has to keep them
    // balanced; no count is visible through the interface.
    virtual void jpatcher_workspace_add(_jpatcher* patcher);                                     // 6
    virtual void jpatcher_workspace_remove(_jpatcher* patcher);                                  // 7
    // Writes into d; the next slot reads the same kind of data back from a dictionary.
    virtual void jpatcher_toolbarmods_appendtodictionary(_jpatcher* patcher, t_dictionary* d);   // 8
    virtual void jpatcher_toolbarmods_fromdictionary(_jpatcher* patcher, t_dictionary* d);       // 9
    // Slots 10 and 11 differ only by the ending "list" and have the same signature, so a mix-up
    // between them compiles cleanly.
    virtual void jpatcher_cleardependencies(_jpatcher* patcher);                                 // 10
    virtual void jpatcher_cleardependencylist(_jpatcher* patcher);                               // 11
    virtual void jpatcher_doappenddependencycachetodictionary(_jpatcher* patcher, t_dictionary* d,
                                                              t_atom_long flags);                // 12
    // Saving fills a dictionary that jpatcher_restoredependencies can later take. Neither reports
    // failure, so an empty dictionary may simply mean that nothing handled the call.
    virtual void jpatcher_savedependencies(_jpatcher* patcher, t_dictionary* d);                 // 13
    virtual void jpatcher_restoredependencies(_jpatcher* patcher, t_dictionary* d);              // 14

protected:
    // Kept non-virtual although kiv::PatcherInterface has a virtual destructor, so slots 0 to 14
    // hold operations only. Deletion has to go through the derived type.
    ~interface_jpatcher() = default;
};

// Every operation records its change as an undoable edit of the controller.
class interface_jpatchercontroller {
public:
    // Has no id argument, unlike the next four snapshot calls, which use one to name an existing
    // snapshot.
    virtual void jpatchercontroller_addsnapshot(_jpatchercontroller* c, object* box, t_dictionary* d,
                                                t_atom_long index);                              // 0
    virtual void jpatchercontroller_replacesnapshot(_jpatchercontroller* c, object* box, symbol* id,
                                                    t_dictionary* d);                            // 1
    // Carries both id and index, as does the move below; for the move, index is the destination.
    virtual void jpatchercontroller_deletesnapshot(_jpatchercontroller* c, object* box, symbol* id,
                                                   t_atom_long index);                           // 2
    virtual void jpatchercontroller_movesnapshot(_jpatchercontroller* c, object* box, symbol* id,
                                                 t_atom_long index);                             // 3
    // The old name travels with the new one, which gives an undoable edit what it needs to go
    // back.
    virtual void jpatchercontroller_namesnapshot(_jpatchercontroller* c, object* box, symbol* id,
                                                 symbol* oldname, symbol* newname);              // 4
    virtual void jpatchercontroller_autosavesnapshot(_jpatchercontroller* c, object* box, char value); // 5
    // Answers nonzero while inside a transaction, and 0 when no controller code is installed.
    virtual t_atom_long jpatchercontroller_insidetransaction(_jpatchercontroller* c);            // 6
    // Opens a group that wrapper_end closes. The key is given only here, so an implementation that
    // needs it at the end must remember it.
    virtual void jpatchercontroller_wrapper_begin(_jpatchercontroller* c, symbol* key);          // 7
    // Since cancel is a truth value, an ordinary finish passes 0.
    virtual void jpatchercontroller_wrapper_end(_jpatchercontroller* c, t_atom_long cancel);     // 8
    virtual void jpatchercontroller_mapping_state(_jpatchercontroller* c, t_dictionary* d);      // 9
    // Needs two dictionaries, before and after, because an undo must be able to restore the first.
    virtual void jpatchercontroller_mapping_update(_jpatchercontroller* c, t_dictionary* before,
                                                   t_dictionary* after);                         // 10
    // Mapping deletion and creation return an error code; the state and update calls above do not.
    virtual t_kiv_err jpatchercontroller_mapping_delete(_jpatchercontroller* c, t_dictionary* d,
                                                        unsigned char apply);                    // 11
    virtual t_kiv_err jpatchercontroller_mapping_create(_jpatchercontroller* c, t_dictionary* d,
                                                        unsigned char apply);                    // 12
    // The atoms at argv are counted by argc. Editing a bank takes the same list, while deleting
    // one needs only the index.
    virtual t_kiv_err jpatchercontroller_parameterbanks_newbank(_jpatchercontroller* c, object* box,
                                                                t_atom_long index, symbol* name,
                                                                t_atom_long argc, atom* argv);   // 13
    virtual t_kiv_err jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller* c, object* box,
                                                                   t_atom_long index);           // 14
    virtual t_kiv_err jpatchercontroller_parameterbanks_editbank(_jpatchercontroller* c, object* box,
                                                                 t_atom_long index, symbol* name,
                                                                 t_atom_long argc, atom* argv);  // 15

protected:
    ~interface_jpatchercontroller() = default;
};

// Store the implementation (null: the kernel's own answers); the caller keeps ownership.
void kivpatcher_set_interface(kivpatcher_interface* implementation);
// kiv::set_patcher_interface also writes this slot, so the later of the two calls decides who
// answers the interface_jpatcher_ functions.
void set_jpatcher_interface(interface_jpatcher* implementation);
void set_jpatchercontroller_interface(interface_jpatchercontroller* implementation);

namespace kiv {

// The patcher layer's own implementation of the window-state interface, with the box
// questions the kernel asks of the patcher model.
class PatcherInterface : public interface_jpatcher {
public:
    // Virtual and public here, so an owner may delete a patcher layer through this type. Uninstall
    // it first, as the stored pointers are not cleared by destruction.
    virtual ~PatcherInterface() = default;

    // Non-zero when the object is a box of the patcher model; the object the box holds, or null.
    virtual short isbox(object* x) { (void)x; return 0; }
    // Null covers both a box without an object and something that isn't a box; isbox tells the two
    // apart. The default methods agree with each other: nothing is a box, and so nothing is held.
    virtual object* box_object(object* box) { (void)box; return nullptr; }
    // Takes a box whose free waits out of its patcher now: unlisted, its names released and
    // its cords cut. Nothing for other objects.
    virtual void box_detach(object* x) { (void)x; }
};

// Installs the patcher layer's implementation, also as the window-state interface (null
// uninstalls both); the caller keeps ownership.
void set_patcher_interface(PatcherInterface* patcher);
// Null until a layer is installed and again after uninstalling. Test the result before asking a
// box question, because no fallback object is returned.
PatcherInterface* patcher_interface();

}  // namespace kiv

// These functions can be called whether or not an application is attached; the answer then comes
// from the base-class methods. Each call looks up the current implementation, so callers need not
// be told when it changes.
object* kivpatcher_jmouse_getobject();
void kivpatcher_jboxgroup_restorefromdictionary(object* patcher, t_dictionary* d);
void kivpatcher_jboxgroup_appendtodictionary(object* patcher, t_dictionary* d);
void kivpatcher_jbox_invalidate_layer(object* box, object* view, symbol* layer);
// Usable without an error check: when nothing is installed, out receives transparent black.
void kivpatcher_fillspec_getfillcolor_atposition(_fillspec* fill, double position, t_jrgba* out);
void* kivpatcher_packages_getserverpackages();
t_atom_long kivpatcher_snippet_file_to_dbid(const char* filename, short path);
void kivpatcher_templates_applyattributes(object* patcher, symbol* name);
void kivpatcher_recent_add(char* filename, short path, t_fourcc type, short flags);
void kivpatcher_jgraphics_path_destroy(_jpath* path);
void kivpatcher_jgraphics_destroy(_jgraphics* g);
// Leave the text behind result alone unless the return value is 0, as the fallback returns an
// error without setting it.
t_kiv_err kivpatcher_jdialog_showtext(const char* prompt, const char* text, t_atom_long flags, const char** result);

void interface_jpatcher_error_obtrusive_owner(_jpatcher* patcher, object* source, const char* text, object* owner,
                                              t_atom_long param, const char* linktext, const char* hyperlink,
                                              symbol* dontshowid);
char interface_jpatcher_get_outletsdisabled(object* patcher);
void interface_jpatcher_set_outletsdisabled(object* patcher, char value);
// Check for null before using the patcher returned.
object* interface_jpatcher_get_toppatcher(object* patcher);
void interface_jpatcher_workspace_jqv_restore(_jpatcher* patcher, t_hashtab* views);
void interface_jpatcher_workspace_recoveredits(_jbox* box);
void interface_jpatcher_workspace_add(_jpatcher* patcher);
void interface_jpatcher_workspace_remove(_jpatcher* patcher);
void interface_jpatcher_toolbarmods_appendtodictionary(_jpatcher* patcher, t_dictionary* d);
void interface_jpatcher_toolbarmods_fromdictionary(_jpatcher* patcher, t_dictionary* d);
void interface_jpatcher_cleardependencies(_jpatcher* patcher);
void interface_jpatcher_cleardependencylist(_jpatcher* patcher);
void interface_jpatcher_doappenddependencycachetodictionary(_jpatcher* patcher, t_dictionary* d, t_atom_long flags);
void interface_jpatcher_savedependencies(_jpatcher* patcher, t_dictionary* d);
void interface_jpatcher_restoredependencies(_jpatcher* patcher, t_dictionary* d);

// No result is returned by the snapshot functions, so a caller that must know whether the edit
// happened has to inspect the snapshots afterwards.
void interface_jpatchercontroller_addsnapshot(_jpatchercontroller* c, object* box, t_dictionary* d, t_atom_long index);
void interface_jpatchercontroller_replacesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_dictionary* d);
void interface_jpatchercontroller_deletesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index);
void interface_jpatchercontroller_movesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index);
void interface_jpatchercontroller_namesnapshot(_jpatchercontroller* c, object* box, symbol* id, symbol* oldname,
                                               symbol* newname);
// Call wrapper_end on the same controller for every begin, including paths that fail midway, where
// a nonzero cancel is the fitting argument.
void interface_jpatchercontroller_wrapper_begin(_jpatchercontroller* c, symbol* key);
void interface_jpatchercontroller_wrapper_end(_jpatchercontroller* c, t_atom_long cancel);
void interface_jpatchercontroller_mapping_state(_jpatchercontroller* c, t_dictionary* d);
void interface_jpatchercontroller_mapping_update(_jpatchercontroller* c, t_dictionary* before, t_dictionary* after);
// A returned error can mean just that no controller implementation is installed, so it shouldn't
// be read as proof that the mapping was invalid.
t_kiv_err interface_jpatchercontroller_mapping_delete(_jpatchercontroller* c, t_dictionary* d, unsigned char apply);
t_kiv_err interface_jpatchercontroller_mapping_create(_jpatchercontroller* c, t_dictionary* d, unsigned char apply);
// For an empty bank pass argc 0; otherwise argv must point to at least argc atoms, since the
// forwarder checks neither.
t_kiv_err interface_jpatchercontroller_parameterbanks_newbank(_jpatchercontroller* c, object* box, t_atom_long index,
                                                              symbol* name, t_atom_long argc, atom* argv);
t_kiv_err interface_jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller* c, object* box,
                                                                 t_atom_long index);
t_kiv_err interface_jpatchercontroller_parameterbanks_editbank(_jpatchercontroller* c, object* box,
                                                               t_atom_long index, symbol* name, t_atom_long argc,
                                                               atom* argv);
