/*
 * Opens the inspector on the application object for both messages; savesingletonspref then has
 * that window select a row. No window pointer is kept here, so closing finds the window again
 * through its client, the application object.
 */
#include "appobject/app_preferences_window.h"

#include "appobject/app_object.h"
#include "appobject/app_object_record.h"
#include "kiv/atom.h"
#include "kiv/jinspector_controller.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// The inspector window on the application object (the one already open comes to the front).
object* preferences_window(object* app)
{
    if (singleinspector_initclass() != 0)
        return nullptr;
    atom a;
    atom_setobj(&a, app);
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("singleinspector"), 1, &a));
}

void app_preferences(object* app)
{
    preferences_window(app);
}

void app_savesingletonspref(object* app)
{
    // A null window, as when the inspector class can't be made, skips the selection.
    if (object* window = preferences_window(app))
        object_method(window, gensym("selectrow"), gensym("savesingletons"));
}

}  // namespace

void add_preferences_window_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_preferences), "preferences", 0);
    class_addmethod(c, app_method(&app_savesingletonspref), "savesingletonspref", 0);
}

// Must run while the application object still exists, since the lookup starts from it.
void preferences_window_free()
{
    if (object* app = app_object())
        if (object* window = singleinspector_forclient(app))
            object_free(window);
}

}  // namespace kiv::app
