// The table box of the Parameters window ("param_hub_windata"): its class, its data view and
// columns, the rows' enabled state and what it hears from the hub and the data view.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcolor.h"
#include "kiv/jstacking.h"
#include "kiv/param_windows.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/params_window_internal.h"
#include "paramswindow/table_box.h"

namespace kiv::editor::paramswindow {

namespace {

using kiv::objects::as_method;

// Shows parameters as rows of a data view and keeps rows, cells and sort order in step with them.
// Creating the box makes the view and its columns; rows then come in bulk through windata_addrows
// or singly through hub messages. Each added row has its enabled state worked out from the table's
// disabled flag and from the parameter. Notifications lead to the smallest fitting update, from
// one cell to the whole set of rows. The view pointer may be null, when it could not be made or
// has been freed, so functions working on it check it first. This class pointer stays null until
// registration succeeds.
kivclass* s_windata_class = nullptr;

// Each flag is a bit of its own, so a column's flags are joined with "|": numeric, sortable,
// hideable and shown give 1 + 2 + 4 + 64 = 71. Two of the "No" flags and kNotDraggable switch off
// something a column otherwise gets.
enum ColumnFlags : unsigned {
    kNumeric = 1,
    kSortable = 2,
    kHideable = 4,
    kNotDraggable = 8,
    kNoTextColour = 16,
    kNoAutosize = 32,
    kShown = 64,
};

// The widths are handled differently in add_columns: a width of 0 or a negative minwidth leaves
// its setter uncalled, while maxwidth is always passed on.
struct ColumnDef {
    const char* name;
    const char* label;
    int kind;
    long options;
    int width;  // 0: the data view's default
    int minwidth;  // -1: none
    int maxwidth;
    unsigned flags;
};

// The columns in creation order: kind 1 check box, 2 text, 5 menu.
constexpr ColumnDef kColumns[] = {
    {"tool", "", 5, 13, 21, 21, 21, kNotDraggable | kNoTextColour | kNoAutosize | kShown},
    {"parameter_order", "#", 2, 0, 30, -1, 9999, kNumeric | kSortable | kHideable | kShown},
    {"parameter_linknames", "L", 1, 0, 20, 20, 20, kNumeric | kHideable | kNoTextColour | kNoAutosize},
    {"parameter_longname", "Name", 2, 0, 100, -1, 9999, kSortable | kShown},
    {"parameter_scriptname", "Scripting Name", 2, 0, 100, -1, 9999, kSortable | kHideable},
    {"parameter_shortname", "Short Name", 2, 0, 80, -1, 9999, kSortable | kHideable | kShown},
    {"parameter_type", "Type", 5, 0, 50, -1, 9999, kSortable | kHideable | kShown},
    {"parameter_range", "Range", 2, 0, 60, -1, 9999, kSortable | kHideable | kShown},
    {"parameter_modmode", "Mod Mode", 5, 0, 80, -1, 9999, kSortable | kHideable},
    {"parameter_modrange", "Mod Range", 2, 0, 80, -1, 9999, kSortable | kHideable},
    {"parameter_invisible", "Visibility", 5, 0, 70, -1, 9999, kSortable | kHideable | kShown},
    {"parameter_unitstyle", "Unit Style", 5, 0, 70, -1, 9999, kSortable | kHideable | kShown},
    {"parameter_units", "Custom Units", 2, 0, 70, -1, 9999, kSortable | kHideable},
    {"parameter_exponent", "Exponent", 2, 0, 60, -1, 9999, kSortable | kHideable},
    {"parameter_steps", "Steps", 2, 0, 0, -1, 9999, kNumeric | kSortable | kHideable},
    {"parameter_speedlim", "Speedlim", 2, 0, 0, -1, 9999, kNumeric | kSortable | kHideable},
    {"parameter_defer", "D", 1, 0, 20, 20, 20, kNumeric | kHideable | kNoTextColour},
    {"parameter_annotation_name", "Info Title", 2, 0, 100, 20, 9999, kSortable | kHideable},
    {"parameter_info", "Info", 2, 0, 100, 20, 9999, kSortable | kHideable},
    {"parameter_initial_enable", "I", 1, 0, 20, 20, 20, kNumeric | kHideable | kNoTextColour | kNoAutosize | kShown},
    {"parameter_initial", "Initial Value", 2, 0, 80, -1, 9999, kNumeric | kSortable | kHideable | kShown},
    {"parameter_arvoval", "Lin Value", 2, 0, 70, -1, 9999, kNumeric | kSortable | kHideable},
    {"parameter_kivval", "Value", 2, 0, 100, -1, 9999, kNumeric | kSortable | kHideable | kNotDraggable | kShown},
};

// The attributes whose cells follow the parameter's display rules.
constexpr const char* kEnabledColumns[] = {
    "parameter_type", "parameter_initial_enable", "parameter_initial", "parameter_range", "parameter_unitstyle",
    "parameter_units", "parameter_exponent", "parameter_steps", "parameter_modmode", "parameter_modrange",
    "parameter_arvoval", "parameter_speedlim", "parameter_defer", "parameter_linknames", "parameter_invisible",
    "parameter_kivval", "parameter_annotation_name", "parameter_info",
};

// "parameter_order" becomes "order", "tool" stays.
std::string message_stem(const char* column)
{
    const std::string s = column;
    const std::string prefix = "parameter_";
    // Searching backwards from position 0 can match only at the very start, so a prefix further
    // inside the name is left alone.
    return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
}

void add_columns(t_param_hub_windata* x)
{
    // The order of the table is the order in which the columns are created. A column the view
    // refuses is skipped and the others are still added.
    for (const ColumnDef& def : kColumns) {
        t_jcolumn* c = jdataview_addcolumn(x->dv, sym(def.name), nullptr);
        if (!c)
            continue;
        jcolumn_setlabel(c, gensym_tr(def.label));
        // The stem gives each column its own message names: "parameter_type" asks for
        // "type_rowcomponent" and sends "type_setvalue". Renaming a column therefore means
        // renaming the methods that answer these messages.
        const std::string stem = message_stem(def.name);
        jcolumn_setrowcomponentmsg(c, sym((stem + "_rowcomponent").c_str()));
        jcolumn_setvaluemsg(c, sym((stem + "_setvalue").c_str()), nullptr, nullptr);
        if (def.width > 0)
            jcolumn_setwidth(c, def.width);
        if (def.minwidth >= 0)
            jcolumn_setminwidth(c, def.minwidth);
        jcolumn_setmaxwidth(c, def.maxwidth);
        jcolumn_setnumeric(c, (def.flags & kNumeric) ? 1 : 0);
        jcolumn_setsortable(c, (def.flags & kSortable) ? 1 : 0);
        jcolumn_sethideable(c, (def.flags & kHideable) ? 1 : 0);
        jcolumn_setdraggable(c, (def.flags & kNotDraggable) ? 0 : 1);
        jcolumn_setautosize(c, (def.flags & kNoAutosize) ? 0 : 1);
        // Columns without this message, such as the check boxes, do not ask the table for a text
        // colour.
        if (!(def.flags & kNoTextColour))
            jcolumn_setcelltextcolormsg(c, sym("getcelltextcolor"));
        jcolumn_setcellcluemsg(c, sym("cellclue"));
        // The order column is sorted by the table's own "order_sort" method instead of the view's
        // usual comparison.
        if (stem == "order")
            jcolumn_setcustomsort(c, sym("order_sort"));
        if (stem == "tool")
            jcolumn_setcustompaint(c, sym("tool_paint"));
        // Set for hidden columns too, so they exist from the start and can be shown later without
        // being created.
        jcolumn_setvisible(c, (def.flags & kShown) ? 1 : 0);
    }
}

void make_dataview(t_param_hub_windata* x)
{
    x->dv = table_box_dataview(reinterpret_cast<object*>(x), x->rowheight);
    if (!x->dv)
        return;
    jdataview_setshowcolumnheadercaptions(x->dv, 1);
    jdataview_setautosizerightcolumn(x->dv, 1);
    // Setting column visibility can make the view send "visibilitychanged". The flag makes
    // windata_notify ignore it while the columns are still being built.
    x->initializing = 1;
    add_columns(x);
    x->initializing = 0;
}

void* windata_new(symbol*, t_atom_long argc, atom* argv)
{
    return table_box_new<t_param_hub_windata>(s_windata_class, argc, argv, &make_dataview);
}

void windata_free(t_param_hub_windata* x)
{
    // The layout used for the tool column belongs to this box and is released before the shared
    // table clean-up ends the box's life.
    if (x->toollayout)
        jtextlayout_destroy(x->toollayout);
    x->toollayout = nullptr;
    table_box_free(x);
}

// The attribute has a setter because storing the flag is not enough: the rows must be enabled or
// disabled again. No atoms, or a zero, mean not disabled; any other number becomes 1.
void set_disabled(t_param_hub_windata* x, void*, t_atom_long ac, atom* av)
{
    windata_setdisabled(x, ac > 0 && av && atom_getlong(av) ? 1 : 0);
}

// The data of "param_modify" is cast to this record, so the order and types of its fields must
// match what the sender passes.
struct ModifyRecord {
    object* parameter;
    symbol* name;
    void* attr;
};

// Resorts only when the view is sorted by the given column; an id of 0 means there is no sort
// column. Changing "parameter_units" while sorted by "parameter_range" leaves the rows where they
// are.
void resort_if(t_param_hub_windata* x, symbol* column)
{
    if (const t_atom_long id = jdataview_getsortcolumn(x->dv))
        if (jdataview_id2colname(x->dv, id) == column)
            jdataview_resort(x->dv);
}

// Chooses the update by how far the change reaches: the whole row, the cells whose enabled state
// may depend on it, or a single cell. The sort check comes last and is made whichever branch was
// taken.
void param_modified(t_param_hub_windata* x, const ModifyRecord* r)
{
    if (!r || !r->parameter || !r->name)
        return;
    const std::string name = r->name->name;
    if (name == "parameter_bogus") {
        // This attribute alone decides, with the disabled flag, whether the row as a whole is
        // enabled.
        windata_enable_row(x, r->parameter);
    } else if (name == "parameter_linknames") {
        // The cell redrawn is the long name's, not the one of the changed attribute.
        jdataview_redrawcell(x->dv, sym("parameter_longname"), r->parameter);
    } else if (name == "parameter_type" || name == "parameter_modmode" || name == "parameter_initial_enable" ||
               name == "parameter_unitstyle" || name == "parameter_invisible") {
        // These settings can change which other cells apply to the parameter, so all cells with
        // display rules are worked out again.
        windata_enable_cells(x, r->parameter);
    } else {
        // The column bears the attribute's name, so asking the attribute for it finds the cell.
        // Without an attribute nothing is redrawn, but the sort check still follows.
        auto* column = r->attr ? static_cast<symbol*>(object_method(r->attr, sym("getname"))) : nullptr;
        if (column)
            jdataview_redrawcell(x->dv, column, r->parameter);
    }
    resort_if(x, r->name);
}

t_kiv_err windata_notify(t_param_hub_windata* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // What the box sends about itself is left to the common box handling; the rest of the method
    // deals with the hub and the data view.
    if (sender == x)
        return jbox_notify(&x->box, s, msg, sender, data);
    // Handled before the check for a missing view, so other senders are still detached after the
    // view is gone. Clearing dv makes the later calls return early instead of using a freed view.
    if (msg == sym("free")) {
        object_detach_byptr(x, sender);
        if (sender == x->dv)
            x->dv = nullptr;
        return 0;
    }
    if (!x->dv)
        return 0;
    if (msg == sym("param_modify")) {
        param_modified(x, static_cast<const ModifyRecord*>(data));
    } else if (msg == sym("param_valuechanged")) {
        // The message is not tied to a row here, so both value columns are redrawn in full.
        jdataview_redrawcolumn(x->dv, sym("parameter_arvoval"));
        jdataview_redrawcolumn(x->dv, sym("parameter_kivval"));
    } else if (msg == sym("param_remove")) {
        jdataview_deleterow(x->dv, data);
    } else if (msg == sym("param_add")) {
        // For adding and removing, the data is the parameter itself, which also serves as the
        // row's identity in the view. The row has to exist before its state can be set, and the
        // sort comes last to move it to its place.
        auto* p = static_cast<object*>(data);
        jdataview_addrow(x->dv, p);
        windata_enable_row(x, p);
        windata_enable_cells(x, p);
        jdataview_resort(x->dv);
    } else if (msg == sym("visibilitychanged") && sender == x->dv && !x->initializing) {
        // A column that has just appeared needs its cells' enabled state, so all rows are
        // refreshed before the box passes the news on to its own listeners.
        windata_enable_rows(x);
        object_notify(x, sym("visibilitychanged"), nullptr);
    }
    return 0;
}

void add_attributes(kivclass* c)
{
    class_addattr(c, attr_offset_new("dv", sym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_hub_windata, dv))));
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_hub_windata, rowheight))));
    class_attr_addattr_parse(c, "rowheight", "default", sym("atom"), 0, "18");
    class_addattr(c, attr_offset_new("disabled", sym("char"), 0, nullptr, as_method(&set_disabled),
                                     static_cast<t_atom_long>(offsetof(t_param_hub_windata, disabled))));
    class_addattr(c, attr_offset_new("floatprecision", sym("char"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_hub_windata, floatprecision))));
}

}  // namespace

t_param_hub_windata* as_windata(object* o)
{
    // Gives null for a null object, for one of another class, and for any object before the class
    // is registered.
    return o && s_windata_class && object_class(o) == s_windata_class ? reinterpret_cast<t_param_hub_windata*>(o)
                                                                        : nullptr;
}

void windata_enable_cells(t_param_hub_windata* x, object* param)
{
    if (!x->dv || !param)
        return;
    // A cell is enabled only if the table is not disabled and the display rules allow that column
    // for the parameter. The tool, order and three name columns are not in the list, so their
    // cells are not touched here.
    for (const char* column : kEnabledColumns)
        jdataview_enablecell(x->dv, sym(column), param,
                             !x->disabled && param_window_display_enabled(param, sym(column)) ? 1 : 0);
}

void windata_enable_row(t_param_hub_windata* x, object* param)
{
    // Needs both a table that is not disabled and a "parameter_bogus" of 0. The cells have their
    // own state, which is why callers adding a row set both.
    if (x->dv && param)
        jdataview_enablerow(x->dv, param, !x->disabled && object_attr_getlong(param, sym("parameter_bogus")) == 0);
}

void windata_enable_rows(t_param_hub_windata* x)
{
    if (!x->dv)
        return;
    // Row numbers start again at 0 in each section, so a row is found by its section and index
    // together.
    for (t_atom_long s = 0, sections = jdataview_numsections(x->dv); s < sections; ++s) {
        t_jdataview_section* section = jdataview_getnthsection(x->dv, s);
        for (t_atom_long i = 0, n = jdataview_section_getnumrows(x->dv, section); i < n; ++i) {
            auto* row = static_cast<object*>(jdataview_id2row(x->dv, section, i));
            windata_enable_row(x, row);
            windata_enable_cells(x, row);
        }
    }
}

// The flag is stored first because the refresh reads it for each row and cell.
void windata_setdisabled(t_param_hub_windata* x, char disabled)
{
    x->disabled = disabled;
    windata_enable_rows(x);
}

void windata_addrows(t_param_hub_windata* x, t_atom_long count, object** params)
{
    if (!x->dv)
        return;
    // A null array adds nothing, and null entries in it are passed over. Rows are not sorted here,
    // unlike the one added by "param_add".
    for (t_atom_long i = 0; params && i < count; ++i) {
        if (!params[i])
            continue;
        jdataview_addrow(x->dv, params[i]);
        windata_enable_row(x, params[i]);
        windata_enable_cells(x, params[i]);
    }
}

t_kiv_err param_hub_windata_initclass()
{
    // A repeated call succeeds without registering the class a second time.
    if (s_windata_class)
        return 0;
    kivclass* c = class_new("param_hub_windata", as_method(&windata_new), as_method(&windata_free),
                            sizeof(t_param_hub_windata), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    add_attributes(c);
    class_addmethod(c, as_method(&windata_notify), "notify", atomtype_cant, 0);
    table_box_addmethods<t_param_hub_windata>(c);
    windata_add_cell_methods(c);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    // A class that could not be registered is freed here, and the pointer stays null so that a
    // later call can try again.
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration; from now on windata_new has a class to build from and
    // as_windata can recognise its boxes.
    s_windata_class = c;
    return 0;
}

}  // namespace kiv::editor::paramswindow
