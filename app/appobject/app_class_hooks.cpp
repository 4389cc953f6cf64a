// The registration hooks of the class "kiv": each adds the methods or attributes of one part of
// the application when the class registers, in the order of the table.
#include "appobject/app_class_hooks.h"

#include <mutex>

#include "appobject/app_keycommands.h"
#include "appobject/app_menu_commands.h"
#include "appobject/app_menu_state.h"
#include "appobject/app_supportinfo.h"
#include "appobject/app_object_record.h"
#include "database/kivdb.h"
#include "extras/extras.h"
#include "appobject/sysabout.h"
#include "appobject/support_info.h"
#include "kiv/jmagnifier.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

void db_reset(object*)
{
    kivdb_reset();
}

void userdb_reset(object*)
{
    kivdb_user_singleton_drop();
}

void userdb_purge(object*)
{
    kivdb_user_singleton_purge();
}

void userdb_resetvalidated(object*)
{
    userdb_reset_validatedexterns();
}

void kivobj_register_kivdb(kivclass* c)
{
    class_addmethod(c, app_method(&db_reset), "db.reset", 0);
    class_addmethod(c, app_method(&userdb_reset), "userdb.reset", 0);
    class_addmethod(c, app_method(&userdb_purge), "userdb.purge", 0);
    class_addmethod(c, app_method(&userdb_resetvalidated), "userdb.resetvalidated", 0);
}

void magnifier_message(object*)
{
    magnifier_toggle();
}

// The menu-command messages that exist so far: the key commands and the magnifier.
void kivobj_register_interface(kivclass* c)
{
    class_addmethod(c, app_method(&magnifier_message), "magnifier", 0);
    add_keycommand_messages(c);
    add_menu_commands(c);
    add_menu_state_messages(c);
}

// A menu command: its arguments (the item's id) are not used.
void about_message(object*, symbol*, long, atom*)
{
    sysabout_show();
}

// The support-information record with its messages, and the About window.
void kivobj_register_kivgui(kivclass* c)
{
    supportinfo_makerecord();
    add_supportinfo_messages(c);
    class_addmethod(c, app_method(&about_message), "about", atomtype_gimme, 0);
}

// Recent items add their messages here as they are built.
void kivobj_register_recent(kivclass*) {}

// "buildcollective" (documented) and "lowprioritycollectives".
void kivobj_register_collective(kivclass* c)
{
    ::kivobj_register_collective(c);
    app_method_setundocumented(c, "buildcollective", "0");
}

// Skin files are listed nowhere.
void listskinfiles(object*) {}

void kivobj_register_defaults(kivclass* c)
{
    class_addmethod(c, app_method(&listskinfiles), "listskinfiles", 0);
}

const KivClassHook kHooks[] = {
    {"preferences_kivclass", &preferences_kivclass},
    {"kivobj_register_kivdb", &kivobj_register_kivdb},
    {"kivobj_register_interface", &kivobj_register_interface},
    {"kivobj_register_kivgui", &kivobj_register_kivgui},
    {"kivobj_register_recent", &kivobj_register_recent},
    {"kivobj_register_collective", &kivobj_register_collective},
    {"kivobj_register_defaults", &kivobj_register_defaults},
};

std::once_flag s_registered;

}  // namespace

std::span<const KivClassHook> kiv_class_hooks()
{
    return kHooks;
}

void register_kiv_class_hooks()
{
    std::call_once(s_registered, [] {
        for (const KivClassHook& h : kHooks)
            register_class_registration_hook("kiv", h.fn);
    });
}

}  // namespace kiv::app
