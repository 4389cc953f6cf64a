// The table box of the Mappings window: its class, its data view and columns, and the cell
// questions and edits of the data view.
#include "mappings/mappings_table_box.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jstacking.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/param_map.h"
#include "kiv/registry.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "mappings/mapping_cells.h"
#include "mappings/mappings_window_internal.h"

namespace kiv::app::mappings {
namespace {

using kiv::objects::as_method;

// Set after the class has been registered and null until then; table_new refuses to make a box
// without it.
kivclass* s_table_class = nullptr;
// The boxes that exist now, added in table_new and removed in table_free. A deferred call looks
// its box up here before touching it.
std::unordered_set<const t_parameter_map_windata*> s_live;
constexpr t_atom_ulong kBoxFlags = 0x147;

t_jrgba rgba(const double* c)
{
    return t_jrgba{c[0], c[1], c[2], c[3]};
}

// Null while the table has no owner window; map_setvalue then ignores edits.
object* patcher_of(t_parameter_map_windata* x)
{
    auto* w = reinterpret_cast<t_parameter_map_window*>(x->owner);
    return w ? w->patcher : nullptr;
}

// The data view's row pointers are the mapping dictionaries themselves, so the cell methods can
// read them without a lookup.
t_dictionary* as_row(void* row)
{
    return static_cast<t_dictionary*>(row);
}

// Uses the box's rowheight and selectcolor, so it has to run after the attributes have been read.
// If the data view cannot be made, dv stays null and the methods that use it test for that.
void make_dataview(t_parameter_map_windata* x)
{
    x->dv = static_cast<t_jdataview*>(jdataview_new());
    if (!x->dv)
        return;
    t_jdataview* dv = x->dv;
    // The box becomes the client that answers the data view's questions. The message names given
    // to the view and its columns here therefore have to match the methods added in
    // parameter_map_windata_initclass.
    jdataview_setclient(dv, reinterpret_cast<object*>(x));
    jdataview_setcanselectmultiple(dv, 1);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    // A height of zero or less falls back to 18, and fractions are cut off: 20.7 becomes 20.
    jdataview_setheight(dv, static_cast<t_atom_long>(x->rowheight > 0 ? x->rowheight : 18));
    jdataview_setcolumnheadercluemsg(dv, gensym("columnclue"));
    t_jrgba select = rgba(x->selectcolor);
    jdataview_setselectcolor(dv, &select);
    struct Link {
        const char* attr;
        const char* colour;
    };
    for (const Link& l : {Link{"selectcolor", "inspector_selectedrow"}, Link{"rowcolor1", "inspector_background"},
                          Link{"rowcolor2", "refbar_stripe2"}, Link{"headertextcolor", "kivwindow_posttext"},
                          Link{"headerbgcolor", "inspector_header_background"},
                          Link{"headerlinecolor", "inspector_headerline"}})
        if (object_attr_dynamiccolor_supported(dv, gensym(l.attr)))
            object_attr_dynamiccolor_setname(dv, gensym(l.attr), gensym(l.colour));
    for (const ColumnSpec& spec : columns()) {
        // The untranslated name identifies the column in later messages; the translated label is
        // for display alone.
        t_jcolumn* col = jdataview_addcolumn(dv, gensym(spec.name), nullptr);
        if (!col)
            continue;
        jcolumn_setlabel(col, gensym_tr(spec.label));
        jcolumn_setwidth(col, spec.width);
        jcolumn_setsortable(col, 1);
        jcolumn_setdraggable(col, 0);
        jcolumn_setrowcomponentmsg(col, gensym("map_rowcomponent"));
        jcolumn_setvaluemsg(col, gensym("map_setvalue"), nullptr, nullptr);
        jcolumn_setcelltextcolormsg(col, gensym("getcelltextcolor"));
        jcolumn_sethideable(col, spec.hideable ? 1 : 0);
        jcolumn_setnumeric(col, spec.numeric ? 1 : 0);
        // The type column exists but starts hidden.
        if (std::strcmp(spec.name, "type") == 0)
            jcolumn_setvisible(col, 0);
    }
}

// Copies at most maxlen - 1 characters and then sets the last byte itself, because strncpy adds no
// terminator when the text is too long. With maxlen 5, "INVALID" arrives as "INVA".
void getcelltext(t_parameter_map_windata*, symbol* column, void* row, char* text, t_atom_long maxlen)
{
    if (!text || maxlen <= 0)
        return;
    const std::string s = cell_text(column, as_row(row));
    std::strncpy(text, s.c_str(), static_cast<size_t>(maxlen - 1));
    text[maxlen - 1] = 0;
}

// argc carries the room in argv on entry and the number of atoms written on return: 1, or 0 when
// there is no room.
void getcellvalue(t_parameter_map_windata*, symbol* column, void* row, t_atom_long* argc, atom* argv)
{
    if (!argc || !argv || *argc < 1) {
        if (argc)
            *argc = 0;
        return;
    }
    argv[0] = cell_value(column, as_row(row));
    *argc = 1;
}

// count is the room on entry and the number of items on return. With room for 2, the three pickup
// items are cut to 2. Columns without a menu return 0.
void getcellmenu(t_parameter_map_windata*, symbol* column, void*, t_atom_long* count, atom* items, char** enabled,
                 t_atom_long* current)
{
    const t_atom_long room = count ? *count : 0;
    if (count)
        *count = 0;
    if (enabled)
        *enabled = nullptr;
    if (current)
        *current = -1;
    if (!count || !items)
        return;
    const auto& texts = menu_items(column);
    const t_atom_long n = std::min<t_atom_long>(room, static_cast<t_atom_long>(texts.size()));
    // Items are translated but keep their order, since the item's index is the value that gets
    // stored.
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(items + i, gensym_tr(texts[static_cast<size_t>(i)]));
    *count = n;
}

// The kind is worked out into locals first, so the caller may pass null for either result.
void map_rowcomponent(t_parameter_map_windata*, symbol* column, void*, int* kind, t_atom_ulong* options, symbol**)
{
    long o = 0;
    const int k = cell_kind(column, &o);
    if (kind)
        *kind = k;
    if (options)
        *options = static_cast<t_atom_ulong>(o);
}

t_atom_long getcelleditable(t_parameter_map_windata*, symbol* column, void* row)
{
    return cell_editable(column, as_row(row)) ? 1 : 0;
}

// Cells that cannot be edited are drawn in the disabled colour. The type column is never editable
// but keeps its normal colour; for editable cells the colour passed in is left alone.
void getcelltextcolor(t_parameter_map_windata*, symbol* column, void* row, t_jrgba* color)
{
    if (color && !cell_editable(column, as_row(row)) && column != gensym("type"))
        jcolor_getcolor(gensym("inspector_disabled_text"), color, nullptr);
}

void* getrowobject(t_parameter_map_windata*, symbol*, void* row)
{
    return row;
}

// Runs from the queue, possibly after the box is gone. The s_live test has to come before any read
// through x, and the order of the condition ensures that.
void reselect_deferred(t_parameter_map_windata* x, symbol* column, short argc, atom* argv)
{
    if (argc < 3 || !argv || !s_live.count(x) || !x->owner || !x->dv)
        return;
    // Undoes the packing in reselect, where a null name travels as the empty symbol.
    auto name = [](const atom* a) { return atom_getsym(a) == gensym("") ? nullptr : atom_getsym(a); };
    MappingRow key;
    key.srctype = name(argv);
    key.srcname = name(argv + 1);
    key.dstname = name(argv + 2);
    // The row is looked up afresh by its three names, since the refilled table may hold other
    // dictionaries. If the mapping is not found, the selection stays as it is.
    if (t_dictionary* row = find_row(reinterpret_cast<t_parameter_map_window*>(x->owner), key))
        jdataview_selectcell(x->dv, column, row);
}

// The row of the edited mapping is selected again once the table has been refilled. The call
// carries the mapping's names only: a call dropped with a freed box leaves nothing to free.
void reselect(t_parameter_map_windata* x, symbol* column, t_dictionary* mapping)
{
    const MappingRow m = read_row(mapping);
    atom names[3];
    atom_setsym(names, m.srctype ? m.srctype : gensym(""));
    atom_setsym(names + 1, m.srcname ? m.srcname : gensym(""));
    atom_setsym(names + 2, m.dstname ? m.dstname : gensym(""));
    defer_low(x, as_method(&reselect_deferred), column, 3, names);
}

// Applies an edit by one of three routes: source and parameter rename an end of the mapping,
// active switches it, and the remaining settings go through row_with as an old and a new mapping.
// A successful edit is followed by a deferred reselection.
void map_setvalue(t_parameter_map_windata* x, symbol* column, void* row, t_atom_long argc, atom* argv)
{
    t_dictionary* r = as_row(row);
    object* patcher = patcher_of(x);
    if (x->applying || !r || !patcher || argc < 1 || !argv || column == gensym("type"))
        return;
    // Blocks edits that arrive while this one is being applied. No return may be added before the
    // flag is cleared at the end, or the table would ignore all later edits.
    x->applying = 1;
    const MappingRow m = read_row(r);
    if (column == gensym("source") || column == gensym("parameter")) {
        symbol* name = atom_gettype(argv) == atomtype_symbol ? atom_getsym(argv) : nullptr;
        // The last argument picks the end to change: 1 for the parameter, 0 for the source. A
        // value that is not a symbol, or a refused change, redraws the cell so that it shows the
        // stored name again.
        if (!name || parameter_map_updatesrcdst(patcher, r, name, column == gensym("parameter") ? 1 : 0) != 0) {
            if (x->dv)
                jdataview_redrawcell(x->dv, column, row);
        } else {
            // reselect needs the names the mapping has after the edit, so they are put into a
            // temporary copy.
            t_dictionary* moved = dictionary_new();
            dictionary_copyunique(moved, r);
            if (column == gensym("parameter"))
                dictionary_appendsym(moved, gensym("dstname"), name);
            else if (symbol* src = parameter_map_srcname_fromreadablename(m.srctype, name))
                dictionary_appendsym(moved, gensym("srcname"), src);
            reselect(x, column, moved);
            object_free(moved);
        }
    } else if (column == gensym("active")) {
        // The switch is addressed by source type and parameter name; any nonzero value counts as
        // on.
        if (parameter_map_active(patcher, m.srctype, m.dstname, atom_getlong(argv) != 0 ? 1 : 0) == 0)
            reselect(x, column, r);
    } else if (t_dictionary* after = row_with(r, column, argv)) {
        if (parameter_map_updatemap(patcher, r, after) == 0)
            reselect(x, column, after);
        else if (x->dv)
            jdataview_redrawcell(x->dv, column, row);
        // Freeing here is fine although the reselection is still queued, because that call holds
        // only the names.
        object_free(after);
    }
    x->applying = 0;
}

// Passes the selection on to the box's listeners by parameter name. A row without one sends
// nothing.
void selectedrow(t_parameter_map_windata* x, void* row)
{
    const MappingRow m = read_row(as_row(row));
    if (m.dstname)
        object_notify(x, gensym("selectedrow"), m.dstname);
}

void unselected(t_parameter_map_windata* x)
{
    object_notify(x, gensym("unselected"), nullptr);
}

void newpatcherview(t_parameter_map_windata* x, object* pv)
{
    if (x->dv)
        jdataview_patchervis(x->dv, pv, reinterpret_cast<object*>(x));
}

void freepatcherview(t_parameter_map_windata* x, object* pv)
{
    if (x->dv)
        jdataview_patcherinvis(x->dv, pv);
}

// The data view sizes to the container's right and bottom from the box's own origin.
t_atom_long containersizechange(t_parameter_map_windata* x, double* width, double* height, char right, char bottom,
                                double maxwidth, double maxheight)
{
    return jdataview_containersizechange(reinterpret_cast<object*>(x), width, height, right, bottom, maxwidth,
                                         maxheight);
}

// Answers with a null text for each column.
void columnclue(t_parameter_map_windata*, symbol*, symbol**, char** text)
{
    if (text)
        *text = nullptr;
}

// Changes to the box's own rowheight and selectcolor are copied to the data view, which holds its
// own values. Every notification then goes on to the standard box handling.
t_kiv_err table_notify(t_parameter_map_windata* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (sender == x && msg == gensym("attr_modified") && x->dv) {
        symbol* name = data ? static_cast<symbol*>(object_method(data, gensym("getname"))) : nullptr;
        if (name == gensym("rowheight"))
            jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
        else if (name == gensym("selectcolor")) {
            t_jrgba c = rgba(x->selectcolor);
            jdataview_setselectcolor(x->dv, &c);
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The order matters: defaults are set before the dictionary's attributes are read so that saved
// values win, the data view is made after that because it uses them, and jbox_ready comes last.
// Without a dictionary argument no box is made.
void* table_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_table_class || !d)
        return nullptr;
    auto* x = static_cast<t_parameter_map_windata*>(object_alloc(s_table_class));
    if (!x)
        return nullptr;
    s_live.insert(x);
    const double white[4] = {1, 1, 1, 1};
    const double grey[4] = {0.95, 0.95, 0.95, 1};
    std::copy(white, white + 4, x->brgba);
    std::copy(grey, grey + 4, x->frgba);
    x->rowheight = 18;
    jbox_new(&x->box, kBoxFlags, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    make_dataview(x);
    jbox_ready(&x->box);
    return x;
}

void table_free(t_parameter_map_windata* x)
{
    // Removed first, so that a reselection still in the queue finds the box gone.
    s_live.erase(x);
    jbox_free(&x->box);
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
}

// Describes four doubles starting at offset, so the field there has to be a double[4]. A null dflt
// leaves the attribute without a default, as selectcolor does.
void add_colour(kivclass* c, const char* name, std::size_t offset, const char* dflt)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offset)));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    if (dflt)
        class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, dflt);
}

}  // namespace
}  // namespace kiv::app::mappings

using namespace kiv::app::mappings;

// Can be called repeatedly: once the class exists it returns 0 without doing anything. After a
// failure s_table_class is still null, so a later call starts over.
extern "C" t_kiv_err parameter_map_windata_initclass(void)
{
    if (s_table_class)
        return 0;
    kivclass* c = class_new("parameter_map_windata", as_method(&table_new), as_method(&table_free),
                            sizeof(t_parameter_map_windata), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_parameter_map_windata, owner))));
    class_addattr(c, attr_offset_new("dv", gensym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_parameter_map_windata, dv))));
    add_colour(c, "selectcolor", offsetof(t_parameter_map_windata, selectcolor), nullptr);
    add_colour(c, "brgba", offsetof(t_parameter_map_windata, brgba), "1. 1. 1. 1.");
    add_colour(c, "frgba", offsetof(t_parameter_map_windata, frgba), "0.95 0.95 0.95 1.");
    class_addattr(c, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_parameter_map_windata, rowheight))));
    class_attr_addattr_parse(c, "rowheight", "default", gensym("atom"), 0, "18");
    // patching_rect is not added here; it comes from jbox_initclass, which therefore has to run
    // earlier.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    // These methods take raw C pointers, so they are added as atomtype_cant, which keeps them from
    // being called by ordinary typed messages.
    auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&table_notify, "notify");
    add(&getcelltext, "getcelltext");
    add(&getcellvalue, "getcellvalue");
    add(&getcellmenu, "getcellmenu");
    add(&map_rowcomponent, "map_rowcomponent");
    add(&getcelleditable, "getcelleditable");
    add(&getcelltextcolor, "getcelltextcolor");
    add(&getrowobject, "getrowobject");
    add(&map_setvalue, "map_setvalue");
    add(&selectedrow, "selectedrow");
    add(&unselected, "unselected");
    add(&newpatcherview, "newpatcherview");
    add(&freepatcherview, "freepatcherview");
    add(&columnclue, "columnclue");
    add(&containersizechange, "containersizechange");
    // A class that cannot be registered is freed here, and s_table_class is set only after
    // success, so table_new never sees a freed class.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_table_class = c;
    return 0;
}
