// The map of a top-level patcher: its mapping mode and its stored mappings.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace kiv::params {

// One mapping: a source event of a type drives one parameter.
struct MapRecord {
    symbol* srctype = nullptr;
    symbol* srcname = nullptr;
    symbol* dstname = nullptr;
    double min = 0.0;
    double raz = 1.0;
    double scale = 1.0;
    long steps = 0;
    int32_t flags = 0;
    char active = 1;
    uint32_t relative = 0;
    uint32_t trigger = 0;
    uint32_t pickup = 0;
    double last = 0.0;
    char fresh = 1;
};

// Per source type, the mappings in the order they were stored.
struct MapStore {
    std::vector<std::pair<symbol*, std::vector<MapRecord>>> types;
};

struct t_parameter_map {
    object ob;
    object* patcher;
    char mapping;
    symbol* type;  // the type being learned; null while not mapping
    MapStore* store;
    t_qelem* refresh;
};

// The map of the patcher's top-level patcher; made on request.
t_parameter_map* map_of(object* patcher, bool make);
// Whether the source type is registered.
bool source_registered(symbol* type);
// After any change: the views repaint their learning focus on the main thread.
void map_changed(t_parameter_map* map);

}  // namespace kiv::params
