// The labels of the table's coded columns and the values its edits store.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/params_window_internal.h"

namespace kiv::editor::paramswindow {

namespace {

// Taking an initializer_list lets the branches of windata_edit_atoms spell their column names in
// place.
bool in(symbol* s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (is(s, n))
            return true;
    return false;
}

}  // namespace

// A label's position is the code stored in the attribute, so reordering or inserting labels
// changes what existing values mean. The lists are static because callers hold references to them.
const std::vector<const char*>& coded_labels(symbol* column)
{
    static const std::vector<const char*> types = {"Float", "Int", "Enum", "Blob", "File"};
    static const std::vector<const char*> units = {"Int",   "Float",     "Time (ms)", "Frequency (Hz)",
                                                   "Loudness (dB)", "Percent (%)", "Pan", "Semitone",
                                                   "Midi Note", "Custom", "Native (Type)"};
    static const std::vector<const char*> modes = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
    static const std::vector<const char*> visibility = {"Automated and Stored", "Stored Only", "Hidden"};
    static const std::vector<const char*> none;
    if (is(column, "parameter_type"))
        return types;
    if (is(column, "parameter_unitstyle"))
        return units;
    if (is(column, "parameter_modmode"))
        return modes;
    if (is(column, "parameter_invisible"))
        return visibility;
    return none;
}

bool is_coded(symbol* column)
{
    // An empty label list is what marks a column as uncoded, so adding labels for a column makes
    // it coded everywhere.
    return !coded_labels(column).empty();
}

t_atom_long code_of_label(symbol* column, symbol* label)
{
    const std::vector<const char*>& labels = coded_labels(column);
    // Labels are compared as translated symbols by pointer, which matches how windata_cellmenu
    // builds its items.
    for (size_t i = 0; label && i < labels.size(); ++i)
        if (gensym_tr(labels[i]) == label)
            return static_cast<t_atom_long>(i);
    // An unknown or null label falls back to "Native (Type)" (10) for unit styles and to the first
    // label for other columns.
    return is(column, "parameter_unitstyle") ? 10 : 0;
}

std::vector<atom> windata_edit_atoms(symbol* column, t_atom_long ac, const atom* av)
{
    // Guards each read of av below, so an edit without atoms becomes empty, zero or a default code
    // depending on the column.
    const bool has = ac > 0 && av;
    std::vector<atom> out(1);
    if (in(column, {"parameter_longname", "parameter_scriptname", "parameter_shortname", "parameter_range",
                    "parameter_kivval", "parameter_modrange", "parameter_initial", "parameter_info",
                    "parameter_annotation_name"})) {
        // These columns keep their atoms unchanged, however many there are; without input the
        // range is empty and so is the result.
        out.assign(av, has ? av + ac : av);
    } else if (in(column, {"parameter_order", "parameter_linknames", "parameter_initial_enable", "parameter_steps",
                           "parameter_defer"})) {
        atom_setlong(&out[0], has ? atom_getlong(av) : 0);
    } else if (in(column, {"parameter_arvoval", "parameter_exponent", "parameter_speedlim"})) {
        atom_setfloat(&out[0], has ? atom_getfloat(av) : 0);
    } else if (is(column, "parameter_units")) {
        symbol* s = has ? atom_getsym(av) : nullptr;
        atom_setsym(&out[0], s ? s : gensym(""));
    } else if (is_coded(column)) {
        // Only a symbol can name a label; an atom of another type is passed on as null and gets
        // the fallback code.
        symbol* s = has && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
        atom_setlong(&out[0], code_of_label(column, s));
    } else {
        // Drops the preset atom, so an unlisted column returns an empty vector and not a blank
        // value.
        out.clear();
    }
    return out;
}

}  // namespace kiv::editor::paramswindow
