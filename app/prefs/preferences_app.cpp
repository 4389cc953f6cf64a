/*
 * Forwards two C entry points: one declares the default preferences on a class, the other applies
 * them to the application object.
 */
#include "prefs/preferences.h"

#include "appobject/app_object.h"
#include "prefs/preference_defaults.h"

extern "C" {

void preferences_kivclass(kivclass* c)
{
    kiv::app::declare_preference_defaults(c);
}

void preferences_defaults(void)
{
    kiv::app::apply_preference_defaults(kiv::app::app_object());
}

}  // extern "C"
