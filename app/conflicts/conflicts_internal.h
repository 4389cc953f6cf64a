// The Conflicts window's controller and table box, shared by their two files.
#pragma once

#include "kiv/collective.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/object.h"

namespace kiv::app::conflicts {

struct t_rcviewer;

struct t_resolveconflicts {
    object ob;
    object* patcher;  // the window's patcher
    t_rcviewer* viewer;
    object* device;   // the device patcher
    t_xpcoll* coll;   // its collective
};

// The table box "rcviewer": a data view whose rows are the conflicts' numbers (1 to n).
struct t_rcviewer {
    t_jbox box;
    object* owner;  // the controller
    t_jdataview* dv;
    double brgba[4];
    double frgba[4];
    double frgba2[4];
    double rowheight;
    t_atom_long rows;
};

t_kiv_err rcviewer_initclass();
// The box as a table box, or null.
t_rcviewer* as_viewer(object* box);
// Rows added, deleted from the end or redrawn to match the conflicts; then re-sorted.
void update_rows(t_rcviewer* x);
// The entry of the first selected row, or null.
t_xpcentry* selected_entry(t_rcviewer* x);
// The controller's collective (null for anything else).
t_xpcoll* editor_collective(object* editor);

}  // namespace kiv::app::conflicts
