// The File Preferences table box "fpviewer": columns #, Name, Path, Subfolders and (for a
// project) Embedded over the slots; edits go to the slot owner or the global search path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "filepreferences/fp_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "paramswindow/table_box.h"
#include "tablewindows/table_window.h"

namespace kiv::app::filepreferences {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
namespace tw = kiv::app::tablewindow;

// Set only once registration succeeds; it also guards fpviewer_initclass against registering
// twice.
kivclass* s_fpviewer_class = nullptr;
constexpr int kCheckBoxCell = 1;
constexpr int kLabelCell = 2;
constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

// A row handle is the slot number held in a pointer and is not to be dereferenced: slot 3 is the
// pointer value 3. Since slots start at 1, no row is null.
t_atom_long slot_of(void* row)
{
    return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(row));
}

void* row_of(t_atom_long slot)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(slot));
}

t_filepreferences* controller(t_fpviewer* x)
{
    return reinterpret_cast<t_filepreferences*>(x->owner);
}

// Asks for the current slot count instead of x->rows, because the table can still show rows for
// slots that are gone until fpviewer_updatepaths runs.
bool in_range(t_fpviewer* x, void* row)
{
    const t_atom_long s = slot_of(row);
    return s >= 1 && s <= slots_of(x).count();
}

// An owner handles the edit in its own methods, so the rows are matched against its slots again.
// Global edits rewrite one existing slot and skip this.
void refresh_after_edit(t_fpviewer* x)
{
    if (!slots_of(x).global())
        fpviewer_updatepaths(x);
}

void make_dataview(t_fpviewer* x)
{
    jcolor_getcolor(gensym("kivwindow_posttext"), &x->textcolor, nullptr);
    // A row height that is zero or negative falls back to 14.
    x->dv = pw::table_box_dataview(reinterpret_cast<object*>(x), x->rowheight > 0 ? x->rowheight : 14);
    if (!x->dv)
        return;
    jdataview_setcanselectmultiple(x->dv, 1);
    tw::use_box_font(x->dv, reinterpret_cast<object*>(x));
    tw::show_header_clues(x->dv);
    struct Column {
        const char* name;
        const char* label;
        t_atom_long width, least, most;
        bool hideable, numeric, clue;
    };
    // This is read once, while the columns are built, so the controller must be set as owner, with
    // its flag, before the view is made.
    const bool embedded = x->owner && controller(x)->showincludeincollective;
    for (const Column& c : {Column{"slot", "#", 35, 20, 100, false, true, true},
                            Column{"name", "Name", 120, 35, 250, true, false, false},
                            Column{"path", "Path", 350, 35, 1000, false, false, false},
                            Column{"recursive", "Subfolders", 60, 20, 100, false, true, true},
                            Column{"includeincollective", "Embedded", 60, 20, 100, false, true, false}}) {
        if (std::strcmp(c.name, "includeincollective") == 0 && !embedded)
            continue;
        t_jcolumn* col = tw::add_column(x->dv, c.name, c.label, c.width, c.least, c.most, c.hideable);
        if (!col)
            continue;
        jcolumn_setnumeric(col, c.numeric ? 1 : 0);
        if (c.clue)
            jcolumn_setcellcluemsg(col, gensym("cellclue"));
        // The message names are built from the column name: "recursive" gives
        // "recursive_rowcomponent" and "recursive_setvalue". They must match the names added in
        // fpviewer_initclass, so renaming a column means renaming its methods there. The "slot"
        // column is display only and gets neither.
        const std::string component = std::string(c.name) + "_rowcomponent";
        const std::string value = std::string(c.name) + "_setvalue";
        if (std::strcmp(c.name, "slot") != 0) {
            jcolumn_setrowcomponentmsg(col, gensym(component.c_str()));
            jcolumn_setvaluemsg(col, gensym(value.c_str()), nullptr, nullptr);
        }
        if (std::strcmp(c.name, "path") == 0)
            jcolumn_setcelltextcolormsg(col, gensym("getcelltextcolor"));
    }
    // The last column is the one that autosizes: "Embedded" when it is present, otherwise
    // "Subfolders".
    if (t_jcolumn* last = jdataview_getnthcolumn(x->dv, jdataview_getnumcolumns(x->dv) - 1))
        jcolumn_setautosize(last, 1);
}

// The extra setup step is empty because the owner is needed first; the data view is made later by
// fpviewer_makedataview.
void* fpviewer_new(symbol*, t_atom_long argc, atom* argv)
{
    return pw::table_box_new<t_fpviewer>(s_fpviewer_class, argc, argv, [](t_fpviewer*) {});
}

void fpviewer_free(t_fpviewer* x)
{
    pw::table_box_free(x);
}

// Serves only the number, name and path columns. For other columns or a row out of range the
// buffer is left as it was; the check box columns get their state from getcellvalue.
void getcelltext(t_fpviewer* x, symbol* column, void* row, char* text, t_atom_long maxlen)
{
    if (!in_range(x, row))
        return;
    const Slots slots = slots_of(x);
    const t_atom_long slot = slot_of(row);
    if (column == gensym("slot")) {
        char n[32];
        std::snprintf(n, sizeof n, "%ld", static_cast<long>(slot));
        tw::copy_cell_text(n, text, maxlen);
    } else if (column == gensym("name")) {
        tw::copy_cell_text(slots.label(slot)->name, text, maxlen);
    } else if (column == gensym("path")) {
        tw::copy_cell_text(slots.path(slot)->name, text, maxlen);
    }
}

void getcellvalue(t_fpviewer* x, symbol* column, void* row, t_atom_long* argc, atom* argv)
{
    // argc works both ways: it comes in as the room in argv, which must be at least 1, and goes
    // out as the number of atoms written, 0 when there is no value.
    if (!argc || !argv || *argc < 1 || !in_range(x, row)) {
        if (argc)
            *argc = 0;
        return;
    }
    const Slots slots = slots_of(x);
    const t_atom_long slot = slot_of(row);
    *argc = 1;
    // Without an answer from the owner, a slot counts as recursive but not embedded. Flags of 257
    // (256 + 1) tick both boxes, and flags of 1 tick only "Subfolders".
    if (column == gensym("recursive"))
        atom_setlong(argv, (slots.flags(slot, kSlotRecursive) & kSlotRecursive) ? 1 : 0);
    else if (column == gensym("includeincollective"))
        atom_setlong(argv, (slots.flags(slot, 0) & kSlotEmbedded) ? 1 : 0);
    else if (column == gensym("slot"))
        atom_setlong(argv, slot);
    else
        *argc = 0;
}

// Paints the path red when the owner reports the slot as not valid; otherwise the colour passed in
// is left alone. Global slots count as valid, so they are not painted.
void getcelltextcolor(t_fpviewer* x, symbol* column, void* row, t_jrgba* color)
{
    if (color && column == gensym("path") && in_range(x, row) && !slots_of(x).valid(slot_of(row)))
        *color = t_jrgba{0.8, 0, 0, 1};
}

void getcellfiletypes(t_fpviewer* x, symbol* column, void* row, t_atom_long* count, t_fourcc** types, char* flag)
{
    // Cleared before the checks, so every early return, including a failed allocation, reports no
    // types. On success the new array is handed to the caller and is not freed here.
    if (count)
        *count = 0;
    if (!count || !types || column != gensym("path") || !in_range(x, row) || slots_of(x).readonly(slot_of(row)))
        return;
    *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(sizeof(t_fourcc)));
    if (!*types)
        return;
    (*types)[0] = kFolderType;
    *count = 1;
    if (flag)
        *flag = 0;
}

void textcolor(t_fpviewer* x, t_jrgba* color)
{
    if (color)
        *color = x->textcolor;
}

void set_component(int* kind, t_atom_ulong* options, int k, t_atom_ulong o)
{
    if (kind)
        *kind = k;
    if (options)
        *options = o;
}

// Out of range and read-only rows get kind 0 in place of the label cell, so the choice follows the
// same test as editable_slot.
void name_rowcomponent(t_fpviewer* x, symbol*, void* row, int* kind, t_atom_ulong* options, symbol**)
{
    const bool writable = in_range(x, row) && !slots_of(x).readonly(slot_of(row));
    set_component(kind, options, writable ? kLabelCell : 0, writable ? 1 : 0);
}

void path_rowcomponent(t_fpviewer* x, symbol*, void* row, int* kind, t_atom_ulong* options, symbol**)
{
    const bool writable = in_range(x, row) && !slots_of(x).readonly(slot_of(row));
    set_component(kind, options, writable ? kLabelCell : 0, writable ? 25 : 0);
}

// The check box is given for read-only rows as well, so that their state still shows. Edits there
// are held off by the disabled row and by editable_slot.
void switch_rowcomponent(t_fpviewer*, symbol*, void*, int* kind, t_atom_ulong* options, symbol**)
{
    set_component(kind, options, kCheckBoxCell, 0);
}

// The slot of an edit, or 0 when it is refused (out of range or read-only).
t_atom_long editable_slot(t_fpviewer* x, void* row)
{
    // 0 can stand for a refusal because slot numbers start at 1.
    return in_range(x, row) && !slots_of(x).readonly(slot_of(row)) ? slot_of(row) : 0;
}

// A value that is missing or not a symbol gives null, which makes the name and path setters ignore
// the edit.
symbol* symbol_arg(t_atom_long argc, atom* argv)
{
    return argc >= 1 && argv && atom_gettype(argv) == atomtype_symbol ? atom_getsym(argv) : nullptr;
}

void name_setvalue(t_fpviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    const t_atom_long slot = editable_slot(x, row);
    if (symbol* s = symbol_arg(argc, argv); slot && s) {
        slots_of(x).set_label(slot, s);
        refresh_after_edit(x);
    }
}

void path_setvalue(t_fpviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    const t_atom_long slot = editable_slot(x, row);
    if (symbol* s = symbol_arg(argc, argv); slot && s) {
        // For the global list, set_path also swaps the old folder for the new one on the search
        // path, so no further step is needed here.
        slots_of(x).set_path(slot, s);
        refresh_after_edit(x);
    }
}

void recursive_setvalue(t_fpviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    const t_atom_long slot = editable_slot(x, row);
    if (!slot || argc < 1 || !argv)
        return;
    const Slots slots = slots_of(x);
    const t_atom_long flags = slots.flags(slot, kSlotRecursive);
    // Only the recursive bit changes. Flags of 257 become 256 when the box is cleared and 257
    // again when it is ticked, so the embedded bit is kept.
    slots.set_flags(slot, (flags & ~kSlotRecursive) | (atom_getlong(argv) != 0 ? kSlotRecursive : 0));
    refresh_after_edit(x);
}

void includeincollective_setvalue(t_fpviewer* x, symbol*, void* row, t_atom_long argc, atom* argv)
{
    const t_atom_long slot = editable_slot(x, row);
    if (!slot || argc < 1 || !argv)
        return;
    const Slots slots = slots_of(x);
    const t_atom_long flags = slots.flags(slot, 0);
    const bool embedded = atom_getlong(argv) != 0;
    // The same masking for the embedded bit: flags of 1 become 257 when ticked, and go back to 1
    // when cleared.
    slots.set_flags(slot, (flags & ~kSlotEmbedded) | (embedded ? kSlotEmbedded : 0));
    // "Subfolders" can be changed only while the slot is not embedded. fpviewer_addrow sets this
    // for new rows, but a refresh with an unchanged count merely redraws, so the cell has to be
    // switched here.
    if (x->dv)
        jdataview_enablecell(x->dv, gensym("recursive"), row, embedded ? 0 : 1);
    refresh_after_edit(x);
}

// Added for both "selected" and "unselected", so the controller is told to refresh its commands
// whichever way the selection changes.
void selection_changed(t_fpviewer* x)
{
    if (x->owner)
        object_method(x->owner, gensym("refreshcommands"));
}

void nothing(t_fpviewer*) {}

constexpr const char* kFpClueTopic = "filepreferenceswindow";

void columnclue(t_fpviewer*, t_jcolumn* column, void*, symbol** name, char** text, char* ismessage)
{
    tw::header_clue(kFpClueTopic, column, name, text, ismessage);
}

void cellclue(t_fpviewer*, symbol* column, void*, symbol** name, char** text, char* ismessage)
{
    tw::cell_clue(kFpClueTopic, column, name, text, ismessage);
}

t_kiv_err fpviewer_notify(t_fpviewer*, symbol*, symbol*, void*, void*)
{
    return 0;
}

}  // namespace

t_fpviewer* as_fpviewer(object* box)
{
    return tw::table_box_of<t_fpviewer>(box, "fpviewer");
}

// A null box or one without a controller falls back to the global search path. Slots holds just
// the owner pointer and no slot data, so making a new one for each use is cheap and reads current
// values.
Slots slots_of(t_fpviewer* x)
{
    t_filepreferences* c = x ? controller(x) : nullptr;
    return Slots(c ? c->owner : nullptr);
}

// Call this after the owner is set. Later calls do nothing once the view exists, and a failed
// creation is left unregistered so that another call can try again.
void fpviewer_makedataview(t_fpviewer* x)
{
    if (!x->dv) {
        make_dataview(x);
        if (x->dv)
            pw::table_box_register(reinterpret_cast<object*>(x), x->dv);
    }
}

// The row has to be added before it can be enabled or shown. x->rows is not changed here;
// fpviewer_updatepaths sets it after its loop.
void fpviewer_addrow(t_fpviewer* x, t_atom_long slot)
{
    if (!x->dv)
        return;
    const Slots slots = slots_of(x);
    jdataview_addrow(x->dv, row_of(slot));
    jdataview_enablerow(x->dv, row_of(slot), slots.readonly(slot) ? 0 : 1);
    jdataview_showrow(x->dv, row_of(slot));
    if (!slots.global())
        jdataview_enablecell(x->dv, gensym("recursive"), row_of(slot), (slots.flags(slot, 0) & kSlotEmbedded) ? 0 : 1);
}

// x->rows stands for rows 1 to x->rows, so this suits the last slot, the case in which
// Slots::remove returns true. Deleting that row and lowering the count together keeps the next
// update from deleting it twice.
void fpviewer_deleterow(t_fpviewer* x, t_atom_long slot)
{
    if (x->dv && slot >= 1 && slot <= x->rows) {
        jdataview_deleterow(x->dv, row_of(slot));
        --x->rows;
    }
}

void fpviewer_updatepaths(t_fpviewer* x)
{
    if (!x->dv)
        return;
    const t_atom_long n = slots_of(x).count();
    // Rows are added or deleted only at the end: going from 6 to 8 slots adds rows 7 and 8, and
    // going back deletes 8, then 7. With equal counts every row is redrawn, since names, paths or
    // flags may differ.
    if (x->rows < n) {
        for (t_atom_long s = x->rows + 1; s <= n; ++s)
            fpviewer_addrow(x, s);
    } else if (x->rows > n) {
        for (t_atom_long s = x->rows; s > n; --s)
            jdataview_deleterow(x->dv, row_of(s));
    } else {
        for (t_atom_long s = 1; s <= n; ++s)
            jdataview_redrawrow(x->dv, row_of(s));
    }
    x->rows = n;
}

std::vector<t_atom_long> fpviewer_selected(t_fpviewer* x)
{
    std::vector<t_atom_long> out;
    void** rows = x->dv ? jdataview_getselectedrows(x->dv) : nullptr;
    // The list ends at a null entry, which cannot be mistaken for a row because no slot is 0.
    for (void** r = rows; r && *r; ++r)
        out.push_back(slot_of(*r));
    // The array itself is released here; the slot numbers were copied out by value.
    sysmem_freeptr(rows);
    return out;
}

t_kiv_err fpviewer_initclass()
{
    if (s_fpviewer_class)
        return 0;
    kivclass* c = tw::new_table_box_class<t_fpviewer>("fpviewer", as_method(&fpviewer_new), as_method(&fpviewer_free),
                                                      "0.95 0.95 0.95 1.", "14");
    if (!c)
        return -1;
    // Ties the "owner" attribute to the field by its offset, so setting the attribute stores the
    // controller that slots_of and selection_changed use.
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0x200, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_fpviewer, owner))));
    // atomtype_cant methods get raw C arguments with no type checking, so each handler's
    // parameters must match exactly what its caller passes.
    auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&fpviewer_notify, "notify");
    add(&getcelltext, "getcelltext");
    add(&getcellvalue, "getcellvalue");
    add(&getcelltextcolor, "getcelltextcolor");
    add(&getcellfiletypes, "getcellfiletypes");
    add(&columnclue, "columnclue");
    add(&cellclue, "cellclue");
    add(&textcolor, "textcolor");
    add(&name_rowcomponent, "name_rowcomponent");
    add(&path_rowcomponent, "path_rowcomponent");
    // Both check box columns share one handler, but each needs its own entry because the message
    // name is built from the column name.
    add(&switch_rowcomponent, "recursive_rowcomponent");
    add(&switch_rowcomponent, "includeincollective_rowcomponent");
    add(&name_setvalue, "name_setvalue");
    add(&path_setvalue, "path_setvalue");
    add(&recursive_setvalue, "recursive_setvalue");
    add(&includeincollective_setvalue, "includeincollective_setvalue");
    add(&nothing, "doubleclick");
    add(&selection_changed, "selected");
    add(&selection_changed, "unselected");
    // Stored last, so a failed registration leaves it null and a later call starts afresh.
    s_fpviewer_class = tw::register_table_box_class(c);
    return s_fpviewer_class ? 0 : -1;
}

}  // namespace kiv::app::filepreferences
