// The application shell as the menu bar reaches it: its installed handlers and the
// application object's menu update.
#pragma once

#include "kiv/jm.h"

namespace kiv::toolkit {

class KivMenuModel;

// The installed handlers; each call does nothing when its handler is not installed.
struct MenuShell {
    t_jm_shell handlers{};

    void process(t_atom_long id, object* front) const
    {
        if (handlers.process != nullptr)
            handlers.process(id, front);
    }
    void showcmdclue(t_atom_long id) const
    {
        if (handlers.showcmdclue != nullptr)
            handlers.showcmdclue(id);
    }
    void clearclue() const
    {
        if (handlers.clearclue != nullptr)
            handlers.clearclue();
    }
    void inhibitupdates(long on) const
    {
        if (handlers.inhibitupdates != nullptr)
            handlers.inhibitupdates(on);
    }
};

const MenuShell& menu_shell();

// Sends the application object (bound to "kiv") "updatemenu" with the menu, when it has it.
void application_update_menu(t_jm* menu);

// A model being deleted is no longer current nor installed.
void forget_menu_model(KivMenuModel* model);

}  // namespace kiv::toolkit
