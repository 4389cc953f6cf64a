// The File Preferences controller and its table box, shared by their files.
#pragma once

#include <vector>

#include "filepreferences/fp_slots.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

namespace kiv::app::filepreferences {

struct t_fpviewer;

struct t_filepreferences {
    object ob;
    object* patcher;  // the window's patcher, or null
    t_fpviewer* viewer;
    object* owner;    // the slot owner; null for the global search path
    symbol* title;
    char showincludeincollective;
};

// The table box "fpviewer": a data view whose rows are the slot numbers (1 to n).
struct t_fpviewer {
    t_jbox box;
    object* owner;  // the controller
    t_jdataview* dv;
    double brgba[4];
    double frgba[4];
    double frgba2[4];
    double rowheight;
    t_jrgba textcolor;
    t_atom_long rows;
};

t_kiv_err fpviewer_initclass();
t_fpviewer* as_fpviewer(object* box);
Slots slots_of(t_fpviewer* x);
// Adds the slot's row: enabled unless read-only, scrolled into view, "Subfolders" enabled
// (with an owner) only while the slot is not embedded.
void fpviewer_addrow(t_fpviewer* x, t_atom_long slot);
// Rows added, deleted from the end or redrawn to match the slot count.
void fpviewer_updatepaths(t_fpviewer* x);
// The selected slots in order.
std::vector<t_atom_long> fpviewer_selected(t_fpviewer* x);
void fpviewer_deleterow(t_fpviewer* x, t_atom_long slot);
// The data view, made once the box has its owner (the columns depend on it).
void fpviewer_makedataview(t_fpviewer* x);

}  // namespace kiv::app::filepreferences
