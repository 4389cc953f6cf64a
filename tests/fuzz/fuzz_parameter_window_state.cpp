// Fuzzes the reader of the Parameters window's kept layout: the input is the text of a
// "parameter_window.json". Every input must be read or refused cleanly, and what is kept must
// have the shapes the window relies on.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "paramswindow/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    t_dictionary* d = nullptr;
    if (!kiv::fuzz::input_as_file(data, size, "parameter_window.json", &path, &name[0]) ||
        dictionary_read(name, path, &d) != 0 || !d)
        return 0;
    const kiv::editor::paramswindow::WindowState state = kiv::editor::paramswindow::window_state_from_dictionary(d);
    object_free(d);
    if (state.has_rect && !(state.rect[2] > 0 && state.rect[3] > 0))
        std::abort();
    // A kept rectangle stays within the window system's 16-bit coordinates.
    for (const double v : state.rect)
        if (!(std::fabs(v) <= 32767))
            std::abort();
    for (const kiv::editor::paramswindow::ColumnState& c : state.columns)
        if (!c.name || !c.name->name[0])
            std::abort();
    if (state.sortcolumn && !state.sortcolumn->name[0])
        std::abort();
    return 0;
}
