// Shared pieces of moving, sizing and snapping boxes: the rectangle a gesture edits, pixel
// alignment, spans, the aspect-ratio rule and the patcher controller calls of a gesture.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "kiv/jtypes.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;

// "presentation_rect" in presentation mode, else "patching_rect".
symbol* gesture_rect_attr(const PatcherComponent& pc);
// A canvas coordinate (or size) on a whole device pixel; with "integercoordinates" on, then a
// whole canvas unit, halves away from zero.
double pixel_align(const PatcherComponent& pc, double v);
double round_half_away_from_zero(double v);
// The span of the boxes' rectangles in the view; empty when none can be read.
juce::Rectangle<double> boxes_span(const PatcherComponent& pc, const std::vector<object*>& boxes);
std::vector<atom> box_atoms(const std::vector<object*>& boxes);
// Whether the view maps parameters (no box moves then).
bool mapping_enabled(const PatcherComponent& pc);
// A start property of a box view; fallback when it has none.
double start_property(const juce::Component* c, const juce::Identifier& id, double fallback);
// Shows or hides the cord and sizing handles while boxes move (one held by the mouse stays).
void set_drag_layer_children_visible(PatcherComponent& pc, bool visible);

// Edges moved by a sizing mode (0 top-left ... 7 left; above 7 none).
bool mode_moves_left(long mode);
bool mode_moves_top(long mode);
bool mode_moves_right(long mode);
bool mode_moves_bottom(long mode);

// Adjusts the edges to keep the aspect ratio of start; an axis whose start extent is 0 keeps
// its edges.
void constrain_aspect_ratio(long mode, double& left, double& top, double& right, double& bottom, const t_rect& start);

// The gesture's undo transaction, through the patcher's controller (none: nothing happens).
void gesture_begin_transaction(const PatcherComponent& pc, const std::string& name);
void gesture_begin_transaction_localized(const PatcherComponent& pc, const char* key);
void gesture_end_transaction(const PatcherComponent& pc, bool cancel);
void gesture_record_box(const PatcherComponent& pc, object* box, symbol* which, t_rect start, double startFontSize);
void gesture_move_line(const PatcherComponent& pc, object* line, bool firstStep, double dx, double dy);

// "%s %s" from the translated action and the "things" word for one box or several.
std::string move_transaction_name(const char* action, size_t count);

}  // namespace kiv::patcherview
