/*
 * Connects the application object's window-menu messages to the interface layer, which lists the
 * windows and selects the chosen one.
 */
#include "appobject/app_window_menus.h"

#include "kiv/atom.h"
#include "menus/window_menus.h"

namespace kiv::app {
namespace {

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    // The cast converts no arguments, so the types given to class_addmethod must fit the handler's
    // real signature.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void app_listwindows(object*, t_jmenuobj* menu, t_jcommand* cmd)
{
    interface_listwindows(menu, cmd);
}

// An enumerated item's message: its text, its command id, then its value.
void app_window(object*, symbol*, long ac, atom* av)
{
    // The value is the second atom, so shorter messages are ignored.
    if (ac >= 2 && av != nullptr)
        interface_selectwindow_fromcmd(atom_getlong(av + 1));
}

}  // namespace

void add_window_menu_messages(kivclass* c)
{
    class_addmethod(c, as_method(&app_listwindows), "listwindows", atomtype_cant, 0);
    for (const char* selector : {"window", "subwindow", "subwindow2"})
        class_addmethod(c, as_method(&app_window), selector, atomtype_gimme, 0);
}

}  // namespace kiv::app
