// The registration hooks of the class "kiv": each adds the methods or attributes of one part of
// the application when the class registers, in the order of the table.
#include "appobject/app_class_hooks.h"

#include <mutex>

#include "appobject/app_keycommands.h"
#include "appobject/app_object_record.h"
#include "appobject/sysabout.h"
#include "appobject/support_info.h"
#include "kiv/jmagnifier.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"

namespace kiv::app {
namespace {

// The file database has no engine: resetting or purging it has nothing to do.
void kivdb_nothing(object*) {}

void kivobj_register_kivdb(kivclass* c)
{
    for (const char* selector : {"db.reset", "userdb.reset", "userdb.purge", "userdb.resetvalidated"})
        class_addmethod(c, app_method(&kivdb_nothing), selector, 0);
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
}

void about_message(object*)
{
    sysabout_show();
}

// The support-information record and the About window; recent items, collectives and skin
// files add their messages here as they are built.
void kivobj_register_kivgui(kivclass* c)
{
    supportinfo_makerecord();
    class_addmethod(c, app_method(&about_message), "about", 0);
}
void kivobj_register_recent(kivclass*) {}
void kivobj_register_collective(kivclass*) {}
void kivobj_register_defaults(kivclass*) {}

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
