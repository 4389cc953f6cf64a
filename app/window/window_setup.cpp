#include "window/window_setup.h"

#include "frame/patcher_frame_component.h"
#include "kiv/autocompletion.h"
#include "kiv/jboxgroup.h"
#include "kiv/kivdebug.h"
#include "kiv/symbol.h"
#include "kiv/patcherview_neighbours.h"
#include "menus/box_menu_items.h"
#include "menus/jmenu.h"
#include "menus/tabmenu.h"
#include "window/kiv_look_and_feel.h"
#include "window/kiv_top_level_window.h"

namespace kiv::app {
namespace {

bool s_headless = false;

}  // namespace

void set_headless(bool headless)
{
    s_headless = headless;
}

bool is_headless()
{
    return s_headless;
}

void install_window_services()
{
    auto& n = patcherview::neighbours();
    n.make_look_and_feel = []() -> juce::LookAndFeel* { return new KivLookAndFeel(); };
    n.patcher_look_and_feel = []() -> juce::LookAndFeel* { return PatcherLookAndFeel::instance(); };
    if (!s_headless)
        install_window_factory();
    patcherview::install_box_autocompletion();
    install_patcher_frame();
    // The view's parents menu and reference item.
    n.menu_add_item = [](void* menu, void* command, const char* text, t_atom_long on) {
        jmenu_addenum3(static_cast<t_jmenuobj*>(menu), static_cast<t_jcommand*>(command), text, nullptr, static_cast<long>(on));
    };
    n.menu_command_settext = [](symbol* command, const char* text) { jmenu_command_settext(command, text); };
    n.menu_command_setstate = [](symbol* command, t_atom_long state) {
        jmenu_command_setstate(command, static_cast<long>(state));
    };
    // The tab menu and menus popped up for a view's window.
    n.tabmenu_popup = &tabmenu_popup;
    n.tabmenu_result = &tabmenu_result;
    n.menu_popup = [](void* menu, object* window, t_atom_long x, t_atom_long y) {
        jmenu_popup(static_cast<t_jmenuobj*>(menu), window, static_cast<long>(x), static_cast<long>(y), nullptr);
    };
    n.menu_lookup = [](symbol* id) -> void* { return jmenu_lookup(id); };
    // Circle and inlet menus of boxes.
    install_box_menu_items();
    // Box groups: a new view shows its patcher's groups; a press on a grouped box finds its group.
    n.attach_boxgroups = &jboxgroup_attach_patcherview;
    n.boxgroup_boxes_forbox = &jboxgroup_boxes_forbox;
    // The view count goes to the debug values.
    n.publish_debug_long = [](const char* name, t_atom_long value) { kivdebug_setformat(gensym(name), "l", value); };
}

}  // namespace kiv::app
