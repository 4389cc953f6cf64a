// Which snapping holds for the view's settings and the modifier keys.
#pragma once

namespace kiv::patcherview {

struct SnapKeys {
    bool option = false;
    bool command = false;
    bool shift = false;
};

struct SnapSettings {
    bool toGrid = false;
    bool toObjects = false;
};

// Shift while a single box moves: none. Both settings off: Option snaps to the grid and
// Command to boxes. Otherwise Command turns snapping off and Option (the toggle) inverts both.
SnapSettings effective_snap_settings(bool gridsnap, bool snaptoobjects, SnapKeys keys, bool toggle,
                                     bool movingSingleBox);

}  // namespace kiv::patcherview
