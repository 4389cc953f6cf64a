// The application's implementations of the kernel-to-application interfaces.
#pragma once

class kivpatcher_interface;
class interface_dialog;
class input_state_interface;
class interface_jboxview;
class interface_jed;
class interface_jfont;
class interface_jpatchercontroller;
class interface_preferences;
class interface_textfield;
class interface_xpcoll;

namespace kiv::app {

// Installs the fifteen implementations in their fixed order: the first act of start-up,
// before the kernel starts. Interfaces the application does not implement keep the
// kernel's own answers; the patcher layer installs its window-state interface when it starts.
void register_kivcore_interface();

// The implementations, one object each for the whole run.
kivpatcher_interface* patcher_library_interface();
interface_dialog* dialog_interface();
input_state_interface* input_state();
interface_jboxview* jboxview_interface();
interface_jed* jed_interface();
interface_jfont* jfont_interface();
interface_jpatchercontroller* jpatchercontroller_interface();
interface_preferences* preferences_interface();
interface_textfield* textfield_interface();
interface_xpcoll* xpcoll_interface();

}  // namespace kiv::app
