// What the Parameters table answers its data view about cells: text, values, menus, colours,
// editability, clues and sorting; and the edits, which go to the patcher controller as undoable
// parameter attribute changes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/obex.h"
#include "kiv/param_owner.h"
#include "kiv/param_windows.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "paramswindow/params_window_internal.h"

namespace kiv::editor::paramswindow {

namespace {

using kiv::objects::as_method;

// N is deduced from the array argument, so callers pass a name table alone and the scan always
// covers its full length.
template <size_t N>
bool one_of(symbol* s, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [s](const char* n) { return is(s, n); });
}

// Columns shared by both stored types; stored_row_shows adds kBlobColumns on top of these for type
// 3 only.
constexpr const char* kFileColumns[] = {"parameter_longname", "parameter_kivval", "parameter_order",
                                        "parameter_linknames", "parameter_initial_enable", "parameter_initial"};
constexpr const char* kBlobColumns[] = {"parameter_shortname", "parameter_invisible", "parameter_path"};
constexpr const char* kNumericColumns[] = {"parameter_order",   "parameter_linknames", "parameter_steps",
                                           "parameter_speedlim", "parameter_defer",     "parameter_initial_enable",
                                           "parameter_initial", "parameter_arvoval",   "parameter_kivval"};

// The code is an index into the type labels of coded_labels: 0 Float, 1 Int, 2 Enum, 3 Blob, 4
// File.
t_atom_long type_of(object* p)
{
    return object_attr_getlong(p, sym("parameter_type"));
}

// Splits rows in two: Float, Int and Enum rows show their attributes in full, while other types go
// through stored_row_shows.
bool valued_type(t_atom_long type)
{
    return type >= 0 && type <= 2;
}

// Whether a Blob or File row shows the column.
bool stored_row_shows(t_atom_long type, symbol* column)
{
    // The type is checked only for the extra Blob columns, so callers test valued_type first; a
    // Float row asked here would be answered from the shared list.
    return one_of(column, kFileColumns) || (type == 3 && one_of(column, kBlobColumns));
}

// Copies the attribute into a vector so that callers have nothing to free. An empty result stands
// for both a failed read and an attribute without atoms.
std::vector<atom> attr_atoms(object* p, symbol* column)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    std::vector<atom> out;
    // A negative count is clamped to zero, because a range ending before its start would be
    // undefined behaviour.
    if (object_attr_getvalueof(p, column, &ac, &av) == 0 && av)
        out.assign(av, av + std::max<t_atom_long>(ac, 0));
    // Runs on the failure path too, so a buffer handed back along with an error code is still
    // released.
    sysmem_freeptr(av);
    return out;
}

// A true precise drops the two-decimal flag; windata_celltext passes the window's floatprecision
// setting here.
std::string atoms_text(const std::vector<atom>& atoms, bool precise)
{
    if (atoms.empty())
        return "";
    // Size 0 and a null pointer leave the buffer to atom_gettext, which is why the text is copied
    // into a string and then freed here.
    long size = 0;
    char* text = nullptr;
    const long flags = ATOM_GETTEXT_NONE | (precise ? 0 : ATOM_GETTEXT_PRECISION_2);
    if (atom_gettext(static_cast<long>(atoms.size()), const_cast<atom*>(atoms.data()), &size, &text, flags) != 0 ||
        !text)
        return "";
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// Entries of a dictionary value: a pattrstorage owner counts its stored slots.
t_atom_long entry_count(object* p, t_dictionary* d)
{
    object* owner = param_window_owner(p);
    if (owner && object_classname(owner) == sym("pattrstorage")) {
        // The slots sit two levels down, under "pattrstorage" and then "slots". If either
        // dictionary is missing the count is 0, not the entry count of the outer dictionary.
        object* inner = nullptr;
        object* slots = nullptr;
        if (dictionary_getdictionary(d, sym("pattrstorage"), &inner) != 0 || !inner ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(inner), sym("slots"), &slots) != 0 || !slots)
            return 0;
        return dictionary_getentrycount(reinterpret_cast<t_dictionary*>(slots));
    }
    return dictionary_getentrycount(d);
}

// Returns null for a non-object atom, a null object and an object of another class alike, so a
// caller that must tell these apart has to look at the atom itself, as windata_celltext does.
t_dictionary* dictionary_of(const atom* a)
{
    if (atom_gettype(a) != atomtype_object)
        return nullptr;
    auto* o = static_cast<object*>(atom_getobj(a));
    return o && object_classname(o) == sym("dictionary") ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

// The controller of the patcher that holds the parameter's owner; null without one.
t_jpatchercontroller* controller_of(object* p)
{
    object* owner = param_window_owner(p);
    void* patcher = nullptr;
    // A parameter without an owner, or an owner outside a patcher, gives null; setvalue then drops
    // the edit.
    if (!owner || object_obex_lookup(owner, sym("#P"), &patcher) != 0 || !patcher)
        return nullptr;
    return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(static_cast<object*>(patcher)));
}

// Enabled flags of a menu from the owner's enum-enabled list of the attribute; false without one.
bool enabled_from_owner(object* p, symbol* column, std::vector<char>& enabled)
{
    object* owner = param_window_owner(p);
    object* valueof = owner ? static_cast<object*>(object_attr_get(owner, sym("valueof"))) : nullptr;
    t_atom_long ac = 0;
    atom* av = nullptr;
    // On this path the flags are left untouched, so defaults the caller has already filled in
    // remain in force.
    if (!valueof || object_attr_getenumenabled(valueof, column, &ac, &av) != 0 || !av || ac <= 0) {
        sysmem_freeptr(av);
        return false;
    }
    // The vector must already have one entry per label. A shorter owner list disables the rest:
    // with 5 labels and 3 flags, entries 3 and 4 become 0.
    for (size_t i = 0; i < enabled.size(); ++i)
        enabled[i] = static_cast<t_atom_long>(i) < ac && atom_getlong(av + i) != 0;
    sysmem_freeptr(av);
    return true;
}

// "tool" paints a badge: a filled circle with a white "p".
void tool_paint(t_param_hub_windata* x, object* pv, symbol*, object* p, t_atom_long, t_atom_long, double width,
                double height)
{
    auto* g = static_cast<t_jgraphics*>(pv ? patcherview_get_jgraphics(pv) : nullptr);
    if (!g || !p)
        return;
    // The badge is placed from the shorter side, so it stays at the top left of a wide cell: with
    // a side of 20 the 13 by 13 circle starts at 2, 2.
    const double s = std::min(width, height);
    if (object_attr_getlong(p, sym("parameter_bogus")) != 0)
        jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 1);
    else
        jgraphics_set_source_rgba(g, 0.23921568627450981, 0.6431372549019608, 0.7098039215686275, 1);
    jgraphics_ellipse(g, s / 2 - 8, s / 2 - 8, 13, 13);
    jgraphics_fill(g);
    // The text layout is built on the first paint and kept in the window data, so later paints
    // only draw it. The font is needed just for the set call and is destroyed straight after.
    if (!x->toollayout) {
        x->toollayout = jtextlayout_create();
        t_jfont* font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_ITALIC, JGRAPHICS_FONT_WEIGHT_BOLD, 10);
        if (x->toollayout && font)
            jtextlayout_set(x->toollayout, "p", font, s / 2 - 5, s / 2 - 10, 20, 20,
                            static_cast<t_jgraphics_text_justification>(9), static_cast<t_jgraphics_textlayout_flags>(1));
        if (font)
            jfont_destroy(font);
        t_jrgba white{1, 1, 1, 1};
        if (x->toollayout)
            jtextlayout_settextcolor(x->toollayout, &white);
    }
    if (x->toollayout)
        jtextlayout_draw(x->toollayout, g);
}

void getcelltext(t_param_hub_windata* x, symbol* column, object* p, char* text, t_atom_long maxlen)
{
    if (!text || maxlen <= 0)
        return;
    // A null row gives empty text. snprintf cuts the string to maxlen - 1 characters and still
    // terminates it.
    const std::string s = p ? windata_celltext(x, column, p) : "";
    std::snprintf(text, static_cast<size_t>(maxlen), "%s", s.c_str());
}

void getcellvalue(t_param_hub_windata* x, symbol* column, object* p, t_atom_long* count, atom* out)
{
    if (!count || !out)
        return;
    // The count works both ways: it brings in the room in the output array and carries back the
    // number of atoms written. It is zeroed first so that each early return reports nothing.
    const t_atom_long room = *count;
    *count = 0;
    if (room <= 0 || !p)
        return;
    const t_atom_long type = type_of(p);
    // Coded columns answer with the translated label instead of the number, so a parameter_type of
    // 1 gives the symbol for "Int". A code outside the label list gives the empty symbol.
    if (is_coded(column)) {
        const std::vector<const char*>& labels = coded_labels(column);
        const t_atom_long code = object_attr_getlong(p, column);
        atom_setsym(out, code >= 0 && code < static_cast<t_atom_long>(labels.size()) ? gensym_tr(labels[code]) : sym(""));
        *count = 1;
        return;
    }
    if (valued_type(type) || stored_row_shows(type, column)) {
        std::vector<atom> atoms = attr_atoms(p, column);
        // A dictionary held by a stored row is replaced by one symbol such as "3 entries", so the
        // object itself is not handed to the view.
        if (!valued_type(type) && !atoms.empty())
            if (t_dictionary* d = dictionary_of(&atoms[0])) {
                char text[64];
                std::snprintf(text, sizeof text, "%lld entries", static_cast<long long>(dictionary_getentrycount(d)));
                atoms.assign(1, atom{});
                atom_setsym(&atoms[0], sym(text));
            }
        // Extra atoms are dropped when the value is longer than the caller's array.
        const auto n = std::min<t_atom_long>(room, static_cast<t_atom_long>(atoms.size()));
        std::copy(atoms.begin(), atoms.begin() + n, out);
        *count = n;
    }
    // Reached for an empty attribute and for a column that a stored row does not show. The room
    // check above guarantees space for this one atom, so past that check a cell always has a
    // value.
    if (*count == 0) {
        if (one_of(column, kNumericColumns))
            atom_setlong(out, 0);
        else
            atom_setsym(out, sym("empty"));
        *count = 1;
    }
    (void)x;
}

void getcellmenu(t_param_hub_windata*, symbol* column, object* p, t_atom_long* count, atom* items, char** flags,
                 t_atom_long*)
{
    if (!count)
        return;
    // As in getcellvalue, the count is capacity on entry and length on return. Flags are cleared
    // before the early return, so the caller never reads a stale pointer.
    const t_atom_long room = *count;
    *count = 0;
    if (flags)
        *flags = nullptr;
    if (!p || !items)
        return;
    const CellMenu menu = windata_cellmenu(column, p);
    const auto n = std::min<t_atom_long>(room, static_cast<t_atom_long>(menu.items.size()));
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(items + i, menu.items[static_cast<size_t>(i)]);
    *count = n;
    // The flag array comes from sysmem_newptr and passes to the caller, one char per item. If the
    // allocation fails, the items still stand and the flags stay null.
    if (flags && n > 0) {
        *flags = sysmem_newptr(n);
        if (*flags)
            std::copy(menu.enabled.begin(), menu.enabled.begin() + n, *flags);
    }
}

t_atom_long getcelleditable(t_param_hub_windata* x, symbol* column, object* p)
{
    // getcelltextcolor tests the same condition, so the two must change together or a greyed cell
    // could accept edits.
    return !x->disabled && param_window_display_enabled(p, column) ? 1 : 0;
}

void getcelltextcolor(t_param_hub_windata* x, symbol* column, object* p, t_jrgba* colour)
{
    // For an editable cell the colour is left as the caller set it; only a disabled window or
    // column overrides it.
    if (!colour || (!x->disabled && param_window_display_enabled(p, column)))
        return;
    jcolor_getcolor(sym("inspector_disabled_text"), colour, nullptr);
}

void* getrowobject(t_param_hub_windata*, void* row)
{
    // The view's row handle is the parameter object itself, which is why the other cell methods
    // can take it directly as their object argument.
    return row;
}

// Highlights the parameter's box when its patcher view is showing.
void selectedrow(t_param_hub_windata*, object* p)
{
    object* owner = param_window_owner(p);
    void* box = nullptr;
    void* patcher = nullptr;
    // Both the box and its patcher are needed: the patcher leads to the view, and the box is what
    // gets tinged. windata_tool_action calls this with null window data, so the first argument
    // must stay unused.
    if (!owner || object_obex_lookup(owner, sym("#B"), &box) != 0 || !box ||
        object_obex_lookup(owner, sym("#P"), &patcher) != 0 || !patcher)
        return;
    // Only the first view is considered; if it is hidden, nothing is highlighted.
    object* view = jpatcher_get_firstview(static_cast<object*>(patcher));
    if (!view || !patcherview_get_visible(view))
        return;
    atom a;
    atom_setobj(&a, box);
    // The integers are widened to t_atom_long and cast to pointers so that each argument of the
    // untyped call has pointer width.
    object_method(view, sym("tinge"), reinterpret_cast<void*>(t_atom_long{1}), &a, nullptr,
                  reinterpret_cast<void*>(t_atom_long{0}), reinterpret_cast<void*>(t_atom_long{1}),
                  reinterpret_cast<void*>(t_atom_long{0}));
}

// The hover help of a header: looked up under the category and the column's name.
void columnclue(t_param_hub_windata*, t_jcolumn* column, void*, symbol** category, char** key, char* lookup)
{
    if (category)
        *category = sym("paramswindow");
    // The key points into the column's name symbol and is not a copy, unlike the text that
    // cellclue allocates.
    if (key)
        *key = column ? const_cast<char*>(jcolumn_getname(column)->name) : nullptr;
    if (lookup)
        *lookup = 1;
}

void cellclue(t_param_hub_windata*, symbol* column, void*, symbol** category, char** text, char* ismessage, char*)
{
    if (category)
        *category = sym("paramswindow");
    // The buffer holds the column name plus its terminator and is handed to the caller. After a
    // failed allocation the text is null.
    if (text && column) {
        *text = sysmem_newptr(static_cast<long>(std::strlen(column->name) + 1));
        if (*text)
            std::strcpy(*text, column->name);
    }
    if (ismessage)
        *ismessage = 0;
}

// order_sort receives just two rows and no window data, so sortdata leaves the direction here for
// it. It is one value for the whole process, holding whatever sortdata set last.
t_atom_long s_sort_direction = 1;

struct SortRecord {
    t_jcolumn* column;
    t_atom_long direction;
};

void sortdata(t_param_hub_windata* x, symbol*, const SortRecord* record)
{
    // A null record means that sorting is off: the flag is cleared and the direction falls back to
    // 1. The direction is also mirrored into the window's sortrecord.
    x->has_sort = record ? 1 : 0;
    s_sort_direction = record ? record->direction : 1;
    x->sortrecord[1] = s_sort_direction;
}

t_atom_long order_sort(object* a, object* b)
{
    const t_atom_long oa = object_attr_getlong(a, sym("parameter_order"));
    const t_atom_long ob = object_attr_getlong(b, sym("parameter_order"));
    // Rows compare by parameter_order first; equal orders fall back to a byte-wise comparison of
    // long names, with a missing name counted as empty.
    bool before = oa < ob;
    if (oa == ob) {
        symbol* na = object_attr_getsym(a, sym("parameter_longname"));
        symbol* nb = object_attr_getsym(b, sym("parameter_longname"));
        before = std::strcmp(na ? na->name : "", nb ? nb->name : "") < 0;
    }
    // Direction 0 inverts the answer: for orders 2 and 5 the comparison is true, so 1 is returned
    // normally and 0 when reversed.
    return s_sort_direction == 0 ? !before : before;
}

void rowcomponent(t_param_hub_windata*, symbol* column, object*, int* kind, long* options, symbol**)
{
    struct Kind {
        const char* column;
        int kind;
        long options;
    };
    static const Kind kKinds[] = {
        {"tool", 5, 13},           {"parameter_linknames", 1, 0}, {"parameter_type", 5, 0},
        {"parameter_modmode", 5, 0}, {"parameter_invisible", 5, 0}, {"parameter_unitstyle", 5, 0},
        {"parameter_defer", 1, 0}, {"parameter_initial_enable", 1, 0},
    };
    // Columns absent from the table keep kind 2 and options 0, so only exceptions need an entry in
    // kKinds.
    int k = 2;
    long o = 0;
    for (const Kind& e : kKinds)
        if (is(column, e.column)) {
            k = e.kind;
            o = e.options;
        }
    if (kind)
        *kind = k;
    if (options)
        *options = o;
}

void setvalue(t_param_hub_windata*, symbol* column, object* p, t_atom_long ac, atom* av)
{
    if (!p || !column)
        return;
    // For the tool column the value is a menu index, not data to store. Missing atoms become -1,
    // which matches no action.
    if (is(column, "tool")) {
        windata_tool_action(p, ac > 0 && av ? atom_getlong(av) : -1);
        return;
    }
    // Turns what the view sent into what the attribute stores, for example a menu label into its
    // code. A column that windata_edit_atoms does not know yields no atoms.
    std::vector<atom> atoms = windata_edit_atoms(column, ac, av);
    t_jpatchercontroller* c = controller_of(p);
    symbol* longname = object_attr_getsym(p, sym("parameter_longname"));
    // The controller addresses the parameter by its long name, so an edit without a name or a
    // controller is dropped silently.
    if (!c || !longname)
        return;
    jpatchercontroller_setparameterattr(c, longname, column, static_cast<t_atom_long>(atoms.size()), atoms.data());
}

}  // namespace

std::string windata_celltext(const t_param_hub_windata* x, symbol* column, object* p)
{
    const t_atom_long type = type_of(p);
    if (is(column, "tool"))
        return "";
    if (valued_type(type)) {
        // Valued rows show labels for coded columns; a code beyond the label list shows as blank
        // instead of indexing outside it.
        if (is_coded(column)) {
            const std::vector<const char*>& labels = coded_labels(column);
            const t_atom_long code = object_attr_getlong(p, column);
            return code >= 0 && code < static_cast<t_atom_long>(labels.size()) ? gensym_tr(labels[code])->name : "";
        }
        return atoms_text(attr_atoms(p, column), x->floatprecision != 0);
    }
    // Must come before the stored_row_shows test, because parameter_type is in neither column list
    // and would otherwise be blank for Blob and File rows.
    if (is(column, "parameter_type"))
        return gensym_tr(type == 3 ? "Blob" : "File")->name;
    if (!param_window_owner(p) || !stored_row_shows(type, column))
        return "";
    const std::vector<atom> atoms = attr_atoms(p, column);
    // A null object reads "empty", and a dictionary is summarised by its entry count. Any other
    // object falls through to the plain atom text below.
    if (!atoms.empty() && atom_gettype(&atoms[0]) == atomtype_object) {
        t_dictionary* d = dictionary_of(&atoms[0]);
        if (!atom_getobj(&atoms[0]))
            return "empty";
        if (d) {
            const t_atom_long n = entry_count(p, d);
            if (n == 1)
                return gensym_tr("1 entry")->name;
            char text[64];
            // The format comes from the translation table, so each translation must keep exactly
            // one %ld to match the long argument.
            std::snprintf(text, sizeof text, gensym_tr("%ld entries")->name, static_cast<long>(n));
            return text;
        }
    }
    return atoms_text(atoms, x->floatprecision != 0);
}

CellMenu windata_cellmenu(symbol* column, object* p)
{
    // Items and enabled flags run in parallel. A column without a menu returns both empty.
    CellMenu menu;
    const t_atom_long type = type_of(p);
    // Sizes the flags to match the labels, all enabled, so it has to run before any branch writes
    // to menu.enabled by index.
    const auto labels_of = [&](const std::vector<const char*>& labels) {
        for (const char* l : labels)
            menu.items.push_back(gensym_tr(l));
        menu.enabled.assign(menu.items.size(), 1);
    };
    if (is(column, "parameter_type")) {
        // With parameter_type_enable at 0 there is no menu; 1 enables Float, Int and Enum; 2 adds
        // Blob; 3 leaves Blob alone. File stays listed but disabled in each case.
        const t_atom_long enable = object_attr_getlong(p, sym("parameter_type_enable"));
        if (enable == 0)
            return menu;
        labels_of(coded_labels(column));
        for (int i = 0; i < 3; ++i)
            menu.enabled[i] = enable != 3;
        menu.enabled[3] = enable > 1;
        menu.enabled[4] = 0;
    } else if (is(column, "parameter_unitstyle")) {
        labels_of(coded_labels(column));
        // The result is ignored on purpose: without an owner list every unit style stays enabled.
        enabled_from_owner(p, column, menu.enabled);
    } else if (is(column, "parameter_modmode")) {
        labels_of(coded_labels(column));
        // Without an owner list, Float rows may pick any mode, Int rows only None (0) and Absolute
        // (4), and other types none.
        if (!enabled_from_owner(p, column, menu.enabled))
            for (size_t i = 0; i < menu.enabled.size(); ++i)
                menu.enabled[i] = type == 0 || (type == 1 && (i == 0 || i == 4));
    } else if (is(column, "parameter_invisible")) {
        labels_of(coded_labels(column));
        // "Automated and Stored" is offered only to Float, Int and Enum rows; the other two
        // choices stay enabled for all types.
        menu.enabled[0] = valued_type(type);
    } else if (is(column, "tool")) {
        // The positions are the indices that windata_tool_action tests, and the separator takes up
        // index 1. Inserting or moving an entry means changing that function too.
        labels_of({"Reveal in Patcher", "-", "Set to Initial Value", "Update Initial Value"});
        menu.enabled[1] = 0;
        menu.enabled[2] = !attr_atoms(p, sym("parameter_initial")).empty();
    }
    return menu;
}

void windata_tool_action(object* p, t_atom_long index)
{
    object* owner = param_window_owner(p);
    if (index == 0) {
        // Reveal reuses the row selection handler, which needs no window data.
        selectedrow(nullptr, p);
    } else if (index == 2) {
        const std::vector<atom> initial = attr_atoms(p, sym("parameter_initial"));
        // Sends the stored initial atoms to the owner's "valueof" attribute, but only while the
        // initial value is enabled and not empty.
        if (owner && object_attr_getlong(p, sym("parameter_initial_enable")) && !initial.empty())
            object_attr_setvalueof(owner, sym("valueof"), static_cast<long>(initial.size()),
                                   const_cast<atom*>(initial.data()));
    } else if (index == 3 && owner) {
        // With the initial value already enabled, the current value is copied into it; otherwise
        // this only switches the enable attribute on.
        if (object_attr_getlong(p, sym("parameter_initial_enable")))
            object_parameter_current_to_initial(owner);
        else
            object_attr_setlong(p, sym("parameter_initial_enable"), 1);
    }
}

void windata_add_cell_methods(kivclass* c)
{
    // The methods have differing C signatures, so each is cast to the generic method type and
    // registered as atomtype_cant.
    const auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&getcelltext, "getcelltext");
    add(&getcellvalue, "getcellvalue");
    add(&getcellmenu, "getcellmenu");
    add(&getcelleditable, "getcelleditable");
    add(&getcelltextcolor, "getcelltextcolor");
    add(&getrowobject, "getrowobject");
    add(&selectedrow, "selectedrow");
    add(&columnclue, "columnclue");
    add(&cellclue, "cellclue");
    add(&order_sort, "order_sort");
    add(&sortdata, "sortdata");
    add(&tool_paint, "tool_paint");
    // Each stem yields two method names, such as "order_rowcomponent" and "order_setvalue", bound
    // to the same two functions, which tell columns apart by their symbol argument.
    for (const char* stem : {"tool", "order", "linknames", "longname", "scriptname", "shortname", "type", "range",
                             "modmode", "modrange", "invisible", "unitstyle", "units", "exponent", "steps",
                             "speedlim", "defer", "annotation_name", "info", "initial_enable", "initial",
                             "arvoval", "kivval"}) {
        add(&rowcomponent, (std::string(stem) + "_rowcomponent").c_str());
        add(&setvalue, (std::string(stem) + "_setvalue").c_str());
    }
}

}  // namespace kiv::editor::paramswindow
