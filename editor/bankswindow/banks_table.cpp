// The table box of the Parameter Banks window ("param_banks_windata"): its class, its data view
// and columns, and what it answers about cells.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bankswindow/banks_window_internal.h"
#include "paramswindow/table_box.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcolor.h"
#include "kiv/jstacking.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::editor::bankswindow {

namespace {

using kiv::objects::as_method;
using kiv::editor::paramswindow::table_box_addmethods;
using kiv::editor::paramswindow::table_box_dataview;
using kiv::editor::paramswindow::table_box_free;
using kiv::editor::paramswindow::table_box_new;

kivclass* s_windata_class = nullptr;
// Limits the names asked of the hub; with the leading "--" a menu holds at most 512 entries.
constexpr t_atom_long kMenuMax = 511;

// Slot column "param<N>" with N from 1 to 8: N - 1; else -1.
t_atom_long slot_of(symbol* column)
{
    long n = 0;
    char rest = 0;
    // The %c catches trailing text: "param3" converts one item and gives 2, "param3x" converts two
    // and gives -1. "bankname" converts none, and "param0" fails the range test.
    if (!column || std::sscanf(column->name, "param%ld%c", &n, &rest) != 1 || n < 1 || n > 8)
        return -1;
    return n - 1;
}

t_jrgba rgba(const double c[4])
{
    return t_jrgba{c[0], c[1], c[2], c[3]};
}

// Builds nine columns: index 0 becomes "bankname" with a translated label, 1 to 8 become "param1"
// to "param8", the names slot_of reads back. If no view can be made, x->dv stays null, which
// getcellvalue allows for.
void make_dataview(t_param_banks_windata* x)
{
    x->dv = table_box_dataview(reinterpret_cast<object*>(x), x->rowheight);
    if (!x->dv)
        return;
    t_jdataview* dv = x->dv;
    // Several banks are removed at once.
    jdataview_setcanselectmultiple(dv, 1);
    t_jrgba select = rgba(x->selectcolor);
    jdataview_setselectcolor(dv, &select);
    for (int i = 0; i <= 8; ++i) {
        char name[16];
        char label[16];
        std::snprintf(name, sizeof name, "param%d", i);
        std::snprintf(label, sizeof label, "%d", i);
        t_jcolumn* c = jdataview_addcolumn(dv, i == 0 ? sym("bankname") : sym(name), nullptr);
        if (!c)
            continue;
        jcolumn_setlabel(c, i == 0 ? gensym_tr("Name") : sym(label));
        // The view reaches the handlers by these message names, so they must match the names
        // registered in param_banks_windata_initclass.
        jcolumn_setrowcomponentmsg(c, sym("banks_rowcomponent"));
        jcolumn_setvaluemsg(c, sym("banks_setvalue"), nullptr, nullptr);
        jcolumn_setcelltextcolormsg(c, sym("getcelltextcolor"));
        jcolumn_setwidth(c, 100);
        jcolumn_setvisible(c, 1);
        jcolumn_setsortable(c, 1);
        jcolumn_setdraggable(c, 0);
    }
}

void* windata_new(symbol*, t_atom_long argc, atom* argv)
{
    return table_box_new<t_param_banks_windata>(s_windata_class, argc, argv, &make_dataview);
}

// The box's own notifications go on to jbox_notify, with a redraw first when an attribute changed.
// From other senders only the freeing of the data view matters.
t_kiv_err windata_notify(t_param_banks_windata* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (sender == x) {
        if (msg == sym("attr_modified"))
            jbox_redraw(&x->box);
        return jbox_notify(&x->box, s, msg, sender, data);
    }
    // The view can go before the box does. Clearing dv keeps getcellvalue from asking a freed view
    // for its column.
    if (msg == sym("free") && sender == x->dv) {
        object_detach_byptr(x, x->dv);
        x->dv = nullptr;
    }
    return 0;
}

// The owner is asked at each call, so no hub pointer is kept that could go stale. Without an owner
// the hub is null, and bank_of then finds no bank.
object* hub_of(t_param_banks_windata* x)
{
    return x->owner ? static_cast<object*>(object_method(x->owner, sym("gethub"))) : nullptr;
}

const t_param_bank* bank_of(t_param_banks_windata* x, void* row)
{
    return banks_row_bank(hub_of(x), row);
}

void getcelltext(t_param_banks_windata* x, symbol* column, void* row, char* text, t_atom_long maxlen)
{
    const t_param_bank* bank = bank_of(x, row);
    // A row without a bank shows empty text, and longer text is cut to maxlen including its
    // terminator.
    if (text && maxlen > 0)
        std::snprintf(text, static_cast<size_t>(maxlen), "%s", bank ? banks_celltext(column, bank).c_str() : "");
}

void getcellvalue(t_param_banks_windata* x, symbol* column, void* row, t_atom_long* count, atom* out)
{
    // count holds the room on entry and the number of atoms written on return, which is one here.
    if (!count || !out || *count < 1)
        return;
    *count = 1;
    const t_param_bank* bank = bank_of(x, row);
    if (symbol* s = bank ? banks_cellvalue(column, bank) : nullptr) {
        atom_setsym(out, s);
        return;
    }
    // Reached for a row without a bank or a column that is neither the name nor a slot. A numeric
    // column gets a 0 and others a symbol, so the value has the kind its column expects.
    t_jcolumn* c = x->dv ? jdataview_getnamedcolumn(x->dv, column) : nullptr;
    if (c && jcolumn_getnumeric(c))
        atom_setlong(out, 0);
    else
        atom_setsym(out, sym("empty"));
}

void getcellmenu(t_param_banks_windata* x, symbol* column, void*, t_atom_long* count, atom* items,
                 char** flags, t_atom_long*)
{
    if (!count)
        return;
    // The room must be read before count is zeroed. Zeroing it first makes each early return below
    // report an empty menu, as for the name column.
    const t_atom_long room = *count;
    *count = 0;
    if (flags)
        *flags = nullptr;
    if (!items || room <= 0 || slot_of(column) < 0)
        return;
    const std::vector<symbol*> menu = banks_slotmenu(hub_of(x));
    // Both the loop and the count stop at the room given: with room for 4 and a menu of 10, four
    // items are written and 4 is reported.
    for (size_t i = 0; i < menu.size() && static_cast<t_atom_long>(i) < room; ++i)
        atom_setsym(items + i, menu[i]);
    *count = std::min<t_atom_long>(room, static_cast<t_atom_long>(menu.size()));
}

t_atom_long getcelleditable(t_param_banks_windata*, symbol*, void*)
{
    return 1;
}

void getcelltextcolor(t_param_banks_windata* x, symbol*, void* row, t_jrgba* colour)
{
    // Only filler banks get a colour; for others the caller's colour is left as it was passed in.
    if (colour && param_bank_isfiller(bank_of(x, row)))
        jcolor_getcolor(sym("inspector_disabled_text"), colour, nullptr);
}

void* getrowobject(t_param_banks_windata*, void* row)
{
    return row;
}

void rowcomponent(t_param_banks_windata*, symbol* column, void*, int* kind, long* options, symbol**)
{
    if (kind)
        *kind = column == sym("bankname") ? 2 : 5;
    if (options)
        *options = 0;
}

void setvalue(t_param_banks_windata* x, symbol* column, void* row, t_atom_long ac, atom* av)
{
    banks_setvalue(x, column, bank_of(x, row), ac, av);
}

// The toolbar's buttons test their commands again.
void selectedrow(t_param_banks_windata* x, ...)
{
    object* view = x->owner ? static_cast<object*>(object_method(x->owner, sym("getpatcherview"))) : nullptr;
    // The method is looked up before the call, so a view that does not have it is left alone.
    if (view && zgetfn(view, sym("invalidatetoolbar")))
        object_method(view, sym("invalidatetoolbar"));
}

void columnclue(t_param_banks_windata*, t_jcolumn* column, void*, symbol** category, char** key, char* lookup)
{
    if (category)
        *category = sym("bankswindow");
    // The key points into the column's own name symbol, not at a copy, so the receiver must
    // neither change nor free it.
    if (key)
        *key = column ? const_cast<char*>(jcolumn_getname(column)->name) : nullptr;
    if (lookup)
        *lookup = 1;
}

// The offset must be that of four consecutive doubles, as the attribute is registered as 4 float64
// values. A null dflt registers no default, as for selectcolor.
void add_colour(kivclass* c, const char* name, std::size_t offset, const char* dflt)
{
    class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offset)));
    class_attr_addattr_parse(c, name, "style", sym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
    if (dflt)
        class_attr_addattr_parse(c, name, "default", sym("atom"), 0, dflt);
}

void add_attributes(kivclass* c)
{
    // These attributes work on the struct fields through their offsets, so a change to a field's
    // type needs the same change to the type named here.
    class_addattr(c, attr_offset_new("owner", sym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_banks_windata, owner))));
    class_addattr(c, attr_offset_new("dv", sym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_banks_windata, dv))));
    add_colour(c, "selectcolor", offsetof(t_param_banks_windata, selectcolor), nullptr);
    add_colour(c, "brgba", offsetof(t_param_banks_windata, brgba), "1. 1. 1. 1.");
    add_colour(c, "frgba", offsetof(t_param_banks_windata, frgba), "0.95 0.95 0.95 1.");
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_param_banks_windata, rowheight))));
    class_attr_addattr_parse(c, "rowheight", "default", sym("atom"), 0, "18");
}

}  // namespace

// Gives null for a null object, for one of another class, and for any object before the class is
// registered, so callers can test the result instead of the class.
t_param_banks_windata* as_banks_windata(object* o)
{
    return o && s_windata_class && object_class(o) == s_windata_class
               ? reinterpret_cast<t_param_banks_windata*>(o)
               : nullptr;
}

// A row is its position plus one in pointer form, so that position 0 becomes 1 and not null. It
// points at no memory: decode it with banks_row_position and do not dereference it.
void* banks_row(t_atom_long position)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(position + 1));
}

t_atom_long banks_row_position(void* row)
{
    return static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(row)) - 1;
}

const t_param_bank* banks_row_bank(object* hub, void* row)
{
    return hub ? param_hub_bankrecord_nth(hub, banks_row_position(row)) : nullptr;
}

// The first entry "--" stands for an empty slot and is there even without a hub. A null name from
// the hub also becomes "--", because callers turn the entries into symbols and need a valid one.
std::vector<symbol*> banks_slotmenu(object* hub)
{
    std::vector<symbol*> menu{sym("--")};
    std::vector<symbol*> names(static_cast<size_t>(kMenuMax));
    const t_atom_long n = hub ? param_hub_automatable_names(hub, kMenuMax, names.data()) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        menu.push_back(names[static_cast<size_t>(i)] ? names[static_cast<size_t>(i)] : sym("--"));
    return menu;
}

// The text to display; bank must not be null. An unnamed bank is counted from one, so index 2
// reads "Bank 3" where the text is untranslated.
std::string banks_celltext(symbol* column, const t_param_bank* bank)
{
    if (column == sym("bankname")) {
        symbol* name = param_bank_getname(bank);
        if (name && name->name[0])
            return name->name;
        char text[64];
        std::snprintf(text, sizeof text, gensym_tr("Bank %ld")->name, static_cast<long>(param_bank_getindex(bank) + 1));
        return text;
    }
    const t_atom_long slot = slot_of(column);
    if (slot < 0)
        return "INVALID";
    symbol* s = param_bank_getslot(bank, slot);
    return s ? s->name : "-";
}

// The value behind the cell, which differs from the shown text for an unnamed bank: index 2 gives
// the symbol "2", not "Bank 3". Null, for an unknown column, leaves the choice of a fallback to
// getcellvalue.
symbol* banks_cellvalue(symbol* column, const t_param_bank* bank)
{
    if (column == sym("bankname")) {
        symbol* name = param_bank_getname(bank);
        if (name && name->name[0])
            return name;
        char text[32];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(param_bank_getindex(bank)));
        return gensym(text);
    }
    const t_atom_long slot = slot_of(column);
    if (slot < 0)
        return nullptr;
    symbol* s = param_bank_getslot(bank, slot);
    return s ? s : sym("-");
}

// Leaves the given bank untouched: the edit goes into a copy, which is sent out with
// "bankschanged" for listeners to take over. The copy is freed right after the notification, so a
// listener must not keep the pointer.
void banks_setvalue(t_param_banks_windata* x, symbol* column, const t_param_bank* bank, t_atom_long ac, atom* av)
{
    if (!bank || x->reporting)
        return;
    // Anything but a symbol counts as no value, which clears the name or empties the slot.
    symbol* value = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    t_param_bank* copy = nullptr;
    if (column == sym("bankname")) {
        copy = param_bank_copy(bank);
        param_bank_setname(copy, value ? value : sym(""));
    } else if (const t_atom_long slot = slot_of(column); slot >= 0) {
        copy = param_bank_copy(bank);
        // The menu's "--" and an empty text are both stored as "-", the same symbol
        // banks_cellvalue gives for a slot without a name.
        const bool empty = !value || value == sym("") || value == sym("--");
        param_bank_setslot(copy, slot, empty ? sym("-") : value);
    }
    if (!copy)
        return;
    // An edit that comes back while listeners run is dropped by the test at the top, so one change
    // cannot set off a nested round of notifications.
    x->reporting = 1;
    object_notify(x, sym("bankschanged"), copy);
    x->reporting = 0;
    param_bank_freecopy(copy);
}

// Later calls return 0 at once. The static is set only after registration succeeds, so after a
// failure the class is freed, as_banks_windata keeps answering null and a new call can try again.
t_kiv_err param_banks_windata_initclass()
{
    if (s_windata_class)
        return 0;
    kivclass* c = class_new("param_banks_windata", as_method(&windata_new), as_method(&table_box_free<t_param_banks_windata>),
                            sizeof(t_param_banks_windata), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    add_attributes(c);
    // Registers handlers as atomtype_cant, which leaves their arguments unchecked: each signature
    // must fit what the sender of that message passes.
    const auto add = [c](auto fn, const char* name) { class_addmethod(c, as_method(fn), name, atomtype_cant, 0); };
    add(&windata_notify, "notify");
    table_box_addmethods<t_param_banks_windata>(c);
    add(&getcelltext, "getcelltext");
    add(&getcellvalue, "getcellvalue");
    add(&getcellmenu, "getcellmenu");
    add(&getcelleditable, "getcelleditable");
    add(&getcelltextcolor, "getcelltextcolor");
    add(&getrowobject, "getrowobject");
    add(&rowcomponent, "banks_rowcomponent");
    add(&setvalue, "banks_setvalue");
    // Selecting and unselecting share a handler, since either can change which toolbar commands
    // apply.
    add(&selectedrow, "selectedrow");
    add(&selectedrow, "unselected");
    add(&columnclue, "columnclue");
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    if (class_register(sym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_windata_class = c;
    return 0;
}

}  // namespace kiv::editor::bankswindow
