// "parameter_window.json": the Parameters window's rectangle and column layout, read and
// written in the preferences folder. The file is outside data: entries of the wrong shape are
// skipped and the defaults stay.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kiv/atom.h"
#include "kiv/json.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "paramswindow/params_window_internal.h"

namespace kiv::editor::paramswindow {

namespace {

constexpr const char* kFileName = "parameter_window.json";

bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

t_dictionary* sub_dictionary(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (dictionary_getdictionary(d, sym(key), &o) != 0 || !o || object_classname(o) != sym("dictionary"))
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

// Four finite numbers with a positive size.
bool read_rect(t_dictionary* d, double rect[4])
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, sym("rect"), &ac, &av) != 0 || ac != 4 || !av)
        return false;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        if (!is_number(av + i))
            return false;
        r[i] = atom_getfloat(av + i);
        if (!std::isfinite(r[i]))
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
    if (dictionary_getatoms(state, sym("columns"), &ac, &av) != 0 || !av)
        return;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != atomtype_object)
            continue;
        auto* o = static_cast<object*>(atom_getobj(av + i));
        if (!o || object_classname(o) != sym("dictionary"))
            continue;
        auto* entry = reinterpret_cast<t_dictionary*>(o);
        symbol* name = nullptr;
        atom w;
        if (dictionary_getsym(entry, sym("name"), &name) != 0 || !name || name == sym("") ||
            dictionary_getatom(entry, sym("width"), &w) != 0 || atom_gettype(&w) != atomtype_long)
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
    out.has_state = true;
    read_columns(state, out);
    symbol* column = nullptr;
    atom direction;
    if (dictionary_getsym(state, sym("sortcolumn"), &column) == 0 && column && column != sym("") &&
        dictionary_getatom(state, sym("sortdirection"), &direction) == 0 && atom_gettype(&direction) == atomtype_long) {
        out.sortcolumn = column;
        out.sortdirection = atom_getlong(&direction);
    }
    return out;
}

t_dictionary* window_state_to_dictionary(const double rect[4], t_jdataview* dv)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    atom r[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(r + i, rect[i]);
    dictionary_appendatoms(d, sym("rect"), 4, r);
    t_dictionary* state = dictionary_new();
    if (!state)
        return d;
    const t_atom_long n = dv ? jdataview_getnumcolumns(dv) : 0;
    if (n > 0) {
        // Visible columns in display order.
        std::vector<std::pair<t_atom_long, t_jcolumn*>> shown;
        for (t_atom_long i = 0; i < n; ++i) {
            t_jcolumn* c = jdataview_getnthcolumn(dv, i);
            if (c && jcolumn_getvisible(c))
                shown.emplace_back(jdataview_column2visibleindex(dv, c), c);
        }
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<atom> columns(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            t_dictionary* entry = dictionary_new();
            dictionary_appendsym(entry, sym("name"), jcolumn_getname(shown[i].second));
            dictionary_appendlong(entry, sym("width"), jcolumn_getwidth(shown[i].second));
            atom_setobj(&columns[i], entry);
        }
        dictionary_appendatoms(state, sym("columns"), static_cast<long>(columns.size()), columns.data());
        if (const t_atom_long id = jdataview_getsortcolumn(dv))
            if (t_jcolumn* c = jdataview_id2column(dv, id)) {
                dictionary_appendsym(state, sym("sortcolumn"), jcolumn_getname(c));
                dictionary_appendlong(state, sym("sortdirection"), jcolumn_getsortdirection(c));
            }
    }
    dictionary_appenddictionary(d, sym("state"), reinterpret_cast<object*>(state));
    return d;
}

t_dictionary* window_state_read()
{
    short path = 0;
    if (preferences_path(nullptr, 0, &path) != 0)
        return nullptr;
    t_dictionary* d = nullptr;
    if (dictionary_read(kFileName, path, &d) != 0)
        return nullptr;
    return d;
}

void window_state_write(t_dictionary* d)
{
    short path = 0;
    if (!d || preferences_path(nullptr, 1, &path) != 0)
        return;
    dictionary_write(d, kFileName, path);
}

}  // namespace kiv::editor::paramswindow
