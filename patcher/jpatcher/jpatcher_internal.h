// Shared inside the patcher object's sources: the class, the id and global-name tables, and
// the tree steps used by several accessors.
#pragma once

#include "kiv/jpatcher.h"

namespace kiv::patcher {

kivclass* jpatcher_class();

// Process-wide tables, made by the class set-up.
void make_tables();
void make_id_table();
void make_globalname_table();
// A fresh id "pat-%ld" from the process-wide counter, entered in the id table.
symbol* enter_new_patcherid(t_jpatcher* x);
void remove_patcherid(t_jpatcher* x);
// Records x under its creation parent (set once, when x is made).
void index_creationparent(t_jpatcher* x);
// Live patchers made while x was being built no longer take it as their parent, nor the
// scheduler and prototype table x owns.
void forget_creationparent(t_jpatcher* x);

// Global patcher names: -1 when the table is gone; else 0.
t_kiv_err set_globalpatchername(t_jpatcher* x, symbol* name);
void remove_globalpatchername(t_jpatcher* x);

// The application's grid step for new patchers (15 by 15 at start).
t_pt default_gridsize();

// Every patcher shown by a box of the patcher (one level down), in box-list order.
template <class F>
void each_subpatcher(t_jpatcher* x, F&& visit);
void each_subpatcher_fn(t_jpatcher* x, void (*fn)(t_jpatcher* sub, void* arg), void* arg);

// The creation parent while it is still a live patcher, else null.
t_jpatcher* live_creationparent(t_jpatcher* x);

// Attribute table of the class.
void add_attributes(kivclass* c);
// The cord messages: "newpatchline", "connect", "disconnect", "sendpatchline".
void add_cord_messages(kivclass* c);
// "freelinesconnectedto" and "assist" for the ports of inlet and outlet boxes.
void add_port_messages(kivclass* c);
// The messages about views, showing and scaling.
void add_view_messages(kivclass* c);
// "helpname", "openparent", "pupdate", "filechanged" and the other file messages.
void add_file_messages(kivclass* c);
void fill_init();
void loading_init();

// Patcher notification to its clients (views, listeners).
void notify(t_jpatcher* x, const char* what);

}  // namespace kiv::patcher

template <class F>
void kiv::patcher::each_subpatcher(t_jpatcher* x, F&& visit)
{
    each_subpatcher_fn(
        x, [](t_jpatcher* sub, void* arg) { (*static_cast<F*>(arg))(sub); }, &visit);
}

namespace kiv::patcher {
// Live patchers: counted up by creation, down by freeing.
t_atom_long instance_count();
void count_instance(t_atom_long delta);
}  // namespace kiv::patcher

namespace kiv::patcher {
// The tree-walk and loadbang messages of the class.
void add_tree_messages(kivclass* c);
void add_loadbang_messages(kivclass* c);
// "listfiles", "collectfiles", "updatepathids".
void add_filelist_messages(kivclass* c);
// "defineattributes", "saveattributes", "holdsaqvd" and the other device messages.
void add_device_messages(kivclass* c);
// Start-up: the loadbang queue's patcher hook; the object maker's catch-all (0 or -1).
void loadbang_init();
t_kiv_err loader_init();
}  // namespace kiv::patcher

namespace kiv::patcher {
// "baglines" and the other cord-bag messages; the editing messages; "script".
void add_cordbag_messages(kivclass* c);
void add_editing_messages(kivclass* c);
void add_script_messages(kivclass* c);
}  // namespace kiv::patcher
