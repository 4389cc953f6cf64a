// Shared parts of the inspector box's files.
#pragma once

#include <cstdint>

#include "kiv/jinspector_box.h"

namespace kiv::editor::inspector {

// True while the box exists (and, with a serial, is still the box that had it).
bool box_alive(const t_jinspector* x, std::uint64_t serial);
std::uint64_t box_serial(const t_jinspector* x);
void make_dataview(t_jinspector* x);
void apply_columns(t_jinspector* x);
void attach_lists(t_jinspector* x);
void detach_lists(t_jinspector* x);
void add_cell_methods(kivclass* c);
void inspector_value_endchange(t_jinspector* x, symbol* colname, t_attreditor* row);
t_kiv_err inspector_notify(t_jinspector* x, symbol* s, symbol* msg, void* sender, void* data);

}  // namespace kiv::editor::inspector
