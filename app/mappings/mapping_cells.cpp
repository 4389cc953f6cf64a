/*
 * Turns one mapping dictionary into what a table cell needs: its text, its typed value, its kind
 * and whether it can be edited. Reads go through read_row, which fills in defaults, and the
 * column's name then picks the field. menu_items doubles as the test for menu columns, since it is
 * empty for the others. Edits take the opposite path: row_with returns a changed copy and leaves
 * the row itself alone, so the caller can hand both the old and the new mapping on. Nothing is
 * kept between calls apart from the constant column and menu lists.
 */
#include "mappings/mapping_cells.h"

#include <cstdio>

#include "kiv/dataview_cell_kinds.h"
#include "kiv/jcolor.h"
#include "kiv/param_map.h"

namespace kiv::app::mappings {
namespace {

// Bits of a mapping's flags, tested one by one in cell_editable. Flags of 3 mean both: exponent
// and steps are locked, relative is open.
constexpr t_atom_long kSwitchLike = 1;
constexpr t_atom_long kMidiSource = 2;

bool is(symbol* s, const char* name)
{
    return s == gensym(name);
}

std::string format_float(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0.3f", v);
    return text;
}

// A source type counts as registered when the parameter map has a colour for it; the colour itself
// is not used.
bool registered(symbol* type)
{
    t_jrgba c{};
    return type && parameter_map_source_colour(type, &c) != 0;
}

// Whatever is neither "relative" nor "trigger" yields pickup, so callers first check that
// menu_items is not empty for the column.
t_atom_long menu_value(symbol* column, const MappingRow& r)
{
    return is(column, "relative") ? r.relative : is(column, "trigger") ? r.trigger : r.pickup;
}

}  // namespace

// A null dictionary gives a row of defaults, not an error, so callers can read any row without a
// test. The three names have no default and can be null.
MappingRow read_row(t_dictionary* d)
{
    MappingRow r;
    if (!d)
        return r;
    dictionary_getsym(d, gensym("srctype"), &r.srctype);
    dictionary_getsym(d, gensym("srcname"), &r.srcname);
    dictionary_getsym(d, gensym("dstname"), &r.dstname);
    dictionary_getdeffloat(d, gensym("min"), &r.min, 0.0);
    dictionary_getdeffloat(d, gensym("raz"), &r.raz, 1.0);
    dictionary_getdeffloat(d, gensym("scale"), &r.scale, 1.0);
    dictionary_getdeflong(d, gensym("steps"), &r.steps, 0);
    dictionary_getdeflong(d, gensym("flags"), &r.flags, 0);
    dictionary_getdeflong(d, gensym("active"), &r.active, 1);
    dictionary_getdeflong(d, gensym("relative"), &r.relative, 0);
    // "toggle" is a second key for the same setting, read only when "trigger" is absent. If
    // neither is there the mode is 0.
    if (dictionary_getlong(d, gensym("trigger"), &r.trigger) != 0)
        dictionary_getdeflong(d, gensym("toggle"), &r.trigger, 0);
    dictionary_getdeflong(d, gensym("pickup"), &r.pickup, 0);
    return r;
}

const std::vector<ColumnSpec>& columns()
{
    // The names serve as column identifiers and, for the numeric and menu columns, as dictionary
    // keys; "exponent" is the exception, kept under "scale". The labels are free to change, the
    // names are not.
    static const std::vector<ColumnSpec> list = {
        {"active", "On", 30, false, false},          {"type", "Type", 40, true, false},
        {"source", "Source", 60, false, false},      {"parameter", "Parameter", 60, false, false},
        {"min", "Min.", 50, false, true},            {"raz", "Raz.", 50, false, true},
        {"exponent", "Exponent", 50, true, true},    {"steps", "Steps", 40, true, true},
        {"relative", "Relative Mode", 70, true, true}, {"trigger", "Trigger Mode", 70, true, true},
        {"pickup", "Pickup Mode", 70, true, true},
    };
    return list;
}

// The stored setting is the index into these lists, so their order is part of the data: moving an
// item would change what existing mappings mean.
const std::vector<const char*>& menu_items(symbol* column)
{
    static const std::vector<const char*> relative = {"Off", "Tolv User / Arturia REL 2", "Arturia REL 1",
                                                      "Arturia REL 3"};
    static const std::vector<const char*> trigger = {"Toggle", "Momentary Switch", "Cycle", "Retrigger"};
    static const std::vector<const char*> pickup = {"Off", "Pickup", "Scale"};
    static const std::vector<const char*> none;
    return is(column, "relative") ? relative : is(column, "trigger") ? trigger : is(column, "pickup") ? pickup : none;
}

// The text starts as "INVALID" and is replaced when the column is known and its value can be
// shown, so each failed lookup ends the same way.
std::string cell_text(symbol* column, t_dictionary* row)
{
    std::string text = "INVALID";
    if (!row)
        return text;
    const MappingRow r = read_row(row);
    if (is(column, "active")) {
        text = std::to_string(r.active);
    } else if (is(column, "type")) {
        if (registered(r.srctype))
            text = r.srctype->name;
    } else if (is(column, "source")) {
        if (symbol* readable = r.srctype && r.srcname ? parameter_map_readablesrcname_fromsrcname(r.srctype, r.srcname)
                                                       : nullptr)
            text = readable->name;
    } else if (is(column, "parameter")) {
        if (r.dstname)
            text = r.dstname->name;
    } else if (is(column, "min") || is(column, "raz") || is(column, "exponent")) {
        text = format_float(is(column, "min") ? r.min : is(column, "raz") ? r.raz : r.scale);
    } else if (is(column, "steps")) {
        text = std::to_string(r.steps);
    } else if (!menu_items(column).empty()) {
        const auto& items = menu_items(column);
        const t_atom_long v = menu_value(column, r);
        // A trigger value of 2 shows "Cycle"; 4 is past the four items and leaves "INVALID".
        if (v >= 0 && v < static_cast<t_atom_long>(items.size()))
            text = items[static_cast<size_t>(v)];
    }
    return text;
}

// Numbers stay numbers here, unlike in cell_text. A menu column gives its stored index unchecked,
// so an index beyond the list comes back as it is while the text says "INVALID".
atom cell_value(symbol* column, t_dictionary* row)
{
    atom a;
    atom_setsym(&a, gensym("INVALID"));
    if (!row)
        return a;
    const MappingRow r = read_row(row);
    if (is(column, "active"))
        atom_setlong(&a, r.active ? 1 : 0);
    else if (is(column, "type") || is(column, "source") || is(column, "parameter"))
        atom_setsym(&a, gensym(cell_text(column, row).c_str()));
    else if (is(column, "min") || is(column, "raz") || is(column, "exponent"))
        atom_setfloat(&a, is(column, "min") ? r.min : is(column, "raz") ? r.raz : r.scale);
    else if (is(column, "steps"))
        atom_setlong(&a, r.steps);
    else if (!menu_items(column).empty())
        atom_setlong(&a, menu_value(column, r));
    return a;
}

// A null row reads as flags 0: exponent and steps are then editable, relative is not.
bool cell_editable(symbol* column, t_dictionary* row)
{
    const MappingRow r = read_row(row);
    if (is(column, "type"))
        return false;
    if (is(column, "exponent") || is(column, "steps"))
        return (r.flags & kSwitchLike) == 0;
    if (is(column, "relative"))
        return (r.flags & kMidiSource) != 0;
    return true;
}

int cell_kind(symbol* column, long* options)
{
    using namespace kiv::toolkit;
    if (options)
        *options = 0;
    if (is(column, "active"))
        return kCellCheckBox;
    // Menu cells are declared as index menus to match cell_value, which supplies the item's index
    // and not its text.
    if (!menu_items(column).empty()) {
        if (options)
            *options = kMenuIndex;
        return kCellMenu;
    }
    return kCellText;
}

// The copy belongs to the caller, who has to free it. Null is returned for "active", "type",
// "source" and "parameter", which are not plain settings and take other routes in the table.
t_dictionary* row_with(t_dictionary* row, symbol* column, const atom* value)
{
    if (!row || !value)
        return nullptr;
    const bool floats = is(column, "min") || is(column, "raz") || is(column, "exponent");
    const bool longs = is(column, "steps") || !menu_items(column).empty();
    if (!floats && !longs)
        return nullptr;
    t_dictionary* copy = dictionary_new();
    dictionary_copyunique(copy, row);
    // The column shown as "exponent" is stored as "scale", the key read_row looks for.
    symbol* key = is(column, "exponent") ? gensym("scale") : column;
    if (floats)
        dictionary_appendfloat(copy, key, atom_getfloat(value));
    else
        dictionary_appendlong(copy, key, atom_getlong(value));
    // The copied row may hold the mode under "toggle"; it is removed so that the mapping does not
    // carry two values for one setting.
    if (is(column, "trigger"))
        dictionary_deleteentry(copy, gensym("toggle"));
    return copy;
}

}  // namespace kiv::app::mappings
