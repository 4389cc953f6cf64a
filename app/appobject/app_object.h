// The application object: the one instance bound to the symbol "kiv", through which patches,
// files and links reach the application (font map, shortcuts, loadbang suspension, the
// remote-object server, the MIDI port layer's settings, colour themes, quitting).
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

// Makes the class (once) and the instance and binds "kiv" to it. 0, or -1 when the class or
// the instance cannot be made.
int app_object_init();
// Unbinds "kiv" and frees the instance.
void app_object_free();
// The instance, or null before app_object_init.
object* app_object();
// The class "kiv", or null before app_object_init first made it.
kivclass* app_object_class();
// "exportimage": exports a picture of a named patcher's first view.
void app_exportimage(object* app, symbol* s, long ac, atom* av);

}  // namespace kiv::app
