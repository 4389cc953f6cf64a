// Reading the global console's rows in a test of the program's layers.
#pragma once

#include <string>

#include "console/kivwindow.h"
#include "console/postrow.h"
#include "kiv/qelem.h"

namespace kiv::test {

// How many rows of the global console read the text ("name: text" for a row with a source
// name), once the posted rows have been drained.
inline int console_count(const std::string& text)
{
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    auto* global = reinterpret_cast<kiv::app::t_kivwindow*>(kiv::app::kivwindow_global());
    if (!global)
        return 0;
    int n = 0;
    for (const kiv::app::Postrow* r : kiv::app::kivwindow_rows(global)) {
        const std::string shown = r->name && r->name->name[0] ? std::string(r->name->name) + ": " + r->text : r->text;
        n += shown == text || std::string(r->text) == text;
    }
    return n;
}

}  // namespace kiv::test
