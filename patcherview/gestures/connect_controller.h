// The patcher controller's undoable cord edits and transactions, reached by its methods.
#pragma once

#include <vector>

#include "kiv/object.h"

namespace kiv::patcherview {

class PatcherComponent;

object* controller_of(PatcherComponent& pc);
void begin_transaction(PatcherComponent& pc, const char* key);
void end_transaction(PatcherComponent& pc);
// Drops the open transaction; with runUndo its undo list runs first.
void cancel_transaction(PatcherComponent& pc, bool runUndo);
void rename_transaction(PatcherComponent& pc, const char* key);
// The view the following controller commands come from; null clears it.
void set_controller_view(PatcherComponent& pc, bool thisView);
// Whether the cord got plugged into the box's port.
bool complete_connection(PatcherComponent& pc, object* line, object* box, long index);
void remove_lines(PatcherComponent& pc, const std::vector<object*>& lines);
void move_segment(PatcherComponent& pc, object* line, bool firstStep, long segment, double dx, double dy);
void remove_segment(PatcherComponent& pc, object* line, long segment);

}  // namespace kiv::patcherview
