// Shared steps of the controller's content edits: recording invocations, naming transactions,
// box lists and monikers, the preferences the edits read.
#pragma once

#include <vector>

#include "kiv/dictionary.h"
#include "kiv/sysmem.h"
#include "kiv/jpatchercontroller_edits.h"

namespace kiv::editor::controller {

// Owns a block of atoms handed out by the patcher or an attribute read.
struct AtomBlock {
    t_atom_long count = 0;
    atom* atoms = nullptr;
    AtomBlock() = default;
    AtomBlock(const AtomBlock&) = delete;
    AtomBlock& operator=(const AtomBlock&) = delete;
    ~AtomBlock()
    {
        if (atoms)
            sysmem_freeptr(atoms);
    }
    std::vector<atom> list() const { return std::vector<atom>(atoms, atoms + count); }
};

// Nonzero while undo or redo invocations run; edits then only perform.
bool replaying(t_jpatchercontroller* x);
bool recovering(t_jpatchercontroller* x);

// Opens a transaction named by the key's text in the "transactions" table.
void begin_localized(t_jpatchercontroller* x, const char* key);
// Opens a transaction named after a menu command.
void begin_command(t_jpatchercontroller* x, const char* command);

// A new invocation on the controller; takes over the objects of the atoms' object atoms.
t_invocation* make_invocation(t_jpatchercontroller* x, const char* selector, const std::vector<atom>& args);
// Appends to the open command's do list / puts in front of its undo list; the invocation is
// freed when there is no command.
void record_do(t_undoable_command* c, t_invocation* inv);
void record_undo(t_undoable_command* c, t_invocation* inv);

// The boxes (or cords) the atoms name: objects, monikers or ids; atoms naming nothing are
// left out.
std::vector<atom> resolve_boxes(t_jpatcher* p, t_atom_long argc, atom* argv);
std::vector<atom> resolve_lines(t_jpatcher* p, t_atom_long argc, atom* argv);
// One new moniker atom per box or cord.
std::vector<atom> monikers(t_jpatcher* p, const std::vector<atom>& objects);
// The "removeobjects" / "removelines" invocation naming the objects; null for none.
t_invocation* remove_invocation(t_jpatchercontroller* x, const char* selector, const std::vector<atom>& objects,
                                bool norefresh = false);
// The "newlines" invocation re-creating the cords, each with its place in the cord list; null
// for none.
t_invocation* newlines_invocation(t_jpatchercontroller* x, const std::vector<atom>& cords);
// Moves the cords made from "newlines" dictionaries (made[i] from argv[i], null when none was
// made) back to the places in the cord list the dictionaries hold.
void restore_line_places(t_jpatcher* p, t_atom_long argc, const atom* argv, const std::vector<atom>& made);

// Rectangles of a view's mode ("presentation_rect" in presentation, else "patching_rect").
symbol* rect_attr(object* view);
t_rect box_rect(object* box, symbol* which);
t_rect span_of(const std::vector<atom>& boxes, symbol* which);
// Fits the box's width to its text, for the view's rectangle (both rectangles without one).
void fix_width(object* box, object* view);
// Moves the boxes' rectangles of that kind.
void move_boxes(t_jpatcher* p, symbol* which, double dx, double dy, const std::vector<atom>& boxes);

// Edit preferences ("loadbangonpaste", "patchingmechanics", "autoconnectusesmouseposition");
// 0 until a preferences store answers. The reader is replaceable; returns the previous one.
using preference_fn = t_atom_long (*)(const char* name);
t_atom_long preference(const char* name);
preference_fn set_preference_reader(preference_fn fn);
// Whether Shift is held, from the toolkit's current modifier keys; replaceable like the
// preferences (null restores the toolkit's).
using modifier_fn = bool (*)();
bool shift_held();
modifier_fn set_shift_reader(modifier_fn fn);
// The mouse in canvas coordinates of the view, from the toolkit's pointer position; false when
// it is unknown. Replaceable (null restores the toolkit's).
using mouse_fn = bool (*)(object* view, t_pt* out);
bool mouse_in_canvas(object* view, t_pt* out);
mouse_fn set_mouse_reader(mouse_fn fn);

// Auto-connection of the first new box to the selection saved before the insertion.
void autoconnect_newobjects(t_jpatchercontroller* x, const std::vector<atom>& boxes);
// The view's selection, saved by an insertion with auto-connection.
void save_selection(t_jpatchercontroller* x);
void release_selection(t_jpatchercontroller* x);

// The box or cord a target names: a box, a box's object, a cord, a moniker or an id; or null.
object* target_of(t_jpatcher* p, const atom* a);

// Adds the objects to the view's list attribute ("selectedboxes" or "selectedlines").
void add_to_selection(object* view, const char* which, const std::vector<atom>& objects);

// Box groups around the box edits: the groups losing boxes that are about to be removed (a
// group left with fewer than two is deleted, several inside one wrapper); the groups wholly
// among copied boxes written to the copy; the groups a paste made, recorded for undo.
void groups_leave_removed_boxes(t_jpatchercontroller* x, std::vector<atom> boxes);
void append_copied_groups(t_jpatchercontroller* x, t_dictionary* d, t_atom_long count, atom* boxes);
void begin_logging_groups(t_jpatchercontroller* x);
void record_logged_groups(t_jpatchercontroller* x);

// Group edits are recorded through the controller's "boxgroup_create" / "boxgroup_delete".
void send_to_self(t_jpatchercontroller* x, const char* selector, std::vector<atom> args);

}  // namespace kiv::editor::controller

namespace kiv::editor::controller {

// Records a "setboxrect" with each box's present rectangle of that kind into the list.
void save_boxrects(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list, symbol* which,
                   const std::vector<atom>& boxes);

// The gimme methods the class registers, beside the plain functions of the public header.
t_kiv_err setboxrect_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err completeconnection_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
// (cord, first step, segment, dx, dy) and (cord, corner): the editor's segment drags.
t_kiv_err movesegment_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err removesegment_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err alignlines_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err route_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err box_switch_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err entertext_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err settext_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err replace_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err pastereplace_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err copy_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err cut_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err paste_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_kiv_err duplicate_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
t_atom_long disableoffset_method(t_jpatchercontroller* x, t_atom_long flag);
t_kiv_err pastedictobjat_method(t_jpatchercontroller* x, t_dictionary* d, double px, double py);
object* createobject_method(t_jpatchercontroller* x, t_dictionary* d, t_atom_long flags);

// Registers the edit methods on the class.
void add_edit_methods(kivclass* c);
// The clipboard and duplicate calls of the views' edit commands.
void add_view_command_methods(kivclass* c);
// The attribute edits, and the snapshot, bank, group, mapping edits.
void add_attr_edit_methods(kivclass* c);
void add_data_edit_methods(kivclass* c);

}  // namespace kiv::editor::controller
