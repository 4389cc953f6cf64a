// "parameter_window.json": the Parameters window's rectangle and column layout, read and
// written in the preferences folder. The file is outside data: entries of the wrong shape are
// skipped and the defaults stay.
#include <algorithm>
#include <utility>

#include "kiv/atom.h"
#include "kiv/json.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "paramswindow/params_window_internal.h"

namespace kiv::editor::paramswindow {

namespace {

// Turns the window's rectangle and column layout into a dictionary and moves such dictionaries to
// and from a file in the preferences folder. Saving goes through window_state_to_dictionary and
// then window_state_write; loading through window_state_read, whose result still has to be checked
// entry by entry. The caller owns the dictionaries returned and frees them.
constexpr const char* kFileName = "parameter_window.json";

}  // namespace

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
    // If the second dictionary cannot be made, the rectangle alone is still returned, to be kept
    // without a layout.
    if (!state)
        return d;
    const t_atom_long n = dv ? jdataview_getnumcolumns(dv) : 0;
    if (n > 0) {
        // Visible columns in display order.
        std::vector<std::pair<t_atom_long, t_jcolumn*>> shown;
        for (t_atom_long i = 0; i < n; ++i) {
            t_jcolumn* c = jdataview_getnthcolumn(dv, i);
            // Hidden columns are not stored; their absence is what keeps them hidden when the
            // layout is applied.
            if (c && jcolumn_getvisible(c))
                shown.emplace_back(jdataview_column2visibleindex(dv, c), c);
        }
        // The data view's own numbering need not be the display order. With A at visible index 2,
        // B hidden, C at 0 and D at 1, the stored order is C, D, A.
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
        // An id of 0 counts as unsorted, and then neither sort key is written.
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
