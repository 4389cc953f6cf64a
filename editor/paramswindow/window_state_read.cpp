// Reading the Parameters window's kept layout from its stored dictionary. The file is outside
// data: entries of other shapes are left out and the defaults stay.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "paramswindow/window_state.h"

namespace kiv::editor::paramswindow {

namespace {

// Checks a stored dictionary piece by piece and copies what fits into a WindowState. Rectangle,
// columns and sort are judged separately, so a bad one does not discard the others. The result
// holds only numbers and symbols, no pointers into the dictionary, so the caller can free that as
// soon as window_state_from_dictionary returns.
bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// The result still belongs to d and is not to be freed. The class is compared before the cast,
// since another kind of object could be stored under the key.
t_dictionary* sub_dictionary(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (dictionary_getdictionary(d, gensym(key), &o) != 0 || !o || object_classname(o) != gensym("dictionary"))
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

// The window system's coordinates are 16-bit: a window reaches no farther.
constexpr double kWindowReach = 32767;

// Four numbers with a positive size, within the window system's reach.
bool read_rect(t_dictionary* d, double rect[4])
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym("rect"), &ac, &av) != 0 || ac != 4 || !av)
        return false;
    // Values are collected in a local array, so a fault in the last number does not leave rect
    // half changed.
    double r[4];
    for (int i = 0; i < 4; ++i) {
        if (!is_number(av + i))
            return false;
        r[i] = atom_getfloat(av + i);
        // A NaN compares false with any limit, so it needs the isfinite test. A left edge of -200
        // passes, 40000 does not.
        if (!std::isfinite(r[i]) || std::fabs(r[i]) > kWindowReach)
            return false;
    }
    if (r[2] <= 0 || r[3] <= 0)
        return false;
    for (int i = 0; i < 4; ++i)
        rect[i] = r[i];
    return true;
}

void read_columns(t_dictionary* state, WindowState& out)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(state, gensym("columns"), &ac, &av) != 0 || !av)
        return;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != atomtype_object)
            continue;
        auto* o = static_cast<object*>(atom_getobj(av + i));
        if (!o || object_classname(o) != gensym("dictionary"))
            continue;
        auto* entry = reinterpret_cast<t_dictionary*>(o);
        symbol* name = nullptr;
        atom w;
        // Unfit entries are skipped and the rest keep their order, which window_state_apply uses
        // as display order. The width must be a whole number: 80 is taken, 80.5 is not.
        if (dictionary_getsym(entry, gensym("name"), &name) != 0 || !name || name == gensym("") ||
            dictionary_getatom(entry, gensym("width"), &w) != 0 || atom_gettype(&w) != atomtype_long)
            continue;
        out.columns.push_back({name, atom_getlong(&w)});
    }
}

}  // namespace

WindowState window_state_from_dictionary(t_dictionary* d)
{
    WindowState out;
    if (!d)
        return out;
    out.has_rect = read_rect(d, out.rect);
    t_dictionary* state = sub_dictionary(d, "state");
    if (!state)
        return out;
    // Set even if no column is usable. Without a "state" dictionary it stays false, and window_new
    // leaves the table's columns alone.
    out.has_state = true;
    read_columns(state, out);
    symbol* column = nullptr;
    atom direction;
    // Column and direction count only together; with either unfit, sortcolumn stays null and no
    // sort is applied.
    if (dictionary_getsym(state, gensym("sortcolumn"), &column) == 0 && column && column != gensym("") &&
        dictionary_getatom(state, gensym("sortdirection"), &direction) == 0 && atom_gettype(&direction) == atomtype_long) {
        out.sortcolumn = column;
        out.sortdirection = atom_getlong(&direction);
    }
    return out;
}

}  // namespace kiv::editor::paramswindow
