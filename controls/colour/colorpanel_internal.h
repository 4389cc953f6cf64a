// Pieces the colour panel's files share.
#pragma once

#include "kiv/jcolorpanel.h"
#include "kiv/symbol.h"

namespace kiv::controls::colour {

// The notification names, interned once.
struct PanelSymbols {
    symbol* colorchanged;
    symbol* paneldetaching;
    symbol* panelattaching;
    symbol* colormouseup;
    symbol* free;
};
const PanelSymbols& panel_symbols();

// Whether the left mouse button is down; replaceable for tests (null restores the toolkit's
// real-time state). Returns the previous reader.
using button_reader = bool (*)();
button_reader set_left_button_reader(button_reader reader);
bool left_button_down();

// Arms the panel's tracking timer (made on first use) at 100 ms and sets tracking.
void tracking_start(t_colorpanel* x);
// Stops the timer when tracking and clears tracking.
void tracking_stop(t_colorpanel* x);
// One tick of the tracking timer: when armed and the button is up, disarms and notifies
// "colormouseup".
void tracking_tick(t_colorpanel* x);

// Notifies "paneldetaching" to the target, detaches it and clears the target.
void release_target(t_colorpanel* x);

// A colour picked with no target: applied to the front patcher window's selection.
void apply_to_selection(t_colorpanel* x, const t_jrgba* color);

void colorproxy_initclass();
void colorselector_initclass();

}  // namespace kiv::controls::colour
