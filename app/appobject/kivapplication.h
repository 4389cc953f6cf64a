// The "kivapplication" object: the one instance that owns the three main-thread handlers,
// follows the "eventinterval" and "refreshrate" attributes of the application object and runs
// nested dispatch loops for the message debugger ("run", ended by "quit").
#pragma once

#include "kiv/object.h"

extern "C" {
// Redraws per second; a nonzero "refreshrate" of the application object sets it.
extern double g_kiv_flushrate;
}

namespace kiv::app {

class MainThreadEventHandler;

// The triggers the kernel calls from any thread; nothing while there is no instance.
void kivapplication_triggerscheddequeue();
void kivapplication_triggersysqelemdequeue();
void kivapplication_triggerschedpoll();
// Installs the three triggers in the kernel.
void kivapplication_installtriggers();

// Makes the class (once) and the instance, binds "kivapplication" to it, attaches it to the
// application object, sets the intervals from its attributes and asks for one deferred-queue
// and one redraw run. 0, or -1 when it cannot be made.
int kivapplication_init();
// Forgets the instance (triggers then do nothing), then frees it with its handlers.
void kivapplication_free();
object* kivapplication_instance();

// The real quit's last step: asks the program's loop (and the toolkit) to quit.
void kivapplication_finishquit(long unused);

// The handlers of the instance (tests): queue, redraw queue, scheduler poll; null when none.
MainThreadEventHandler* kivapplication_handler(int which);
// Every handler is idle (or there is no instance).
bool kivapplication_idle();
// The nested "run" depth.
long kivapplication_depth();

// The menu bar comes with the menu model; until then installing it does nothing.
void jmenu_startup();
// The web-view quit hook: calls back at once with 0 (there is no web view).
void kiv_cef_preparetoquit(void (*callback)(long));
// The web-view shutdown hook: nothing to shut down.
long kiv_cef_shutdown();

}  // namespace kiv::app
