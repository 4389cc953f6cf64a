// kiv_objects_init: the built-in classes in their fixed order, then the rest of the objects
// layer (connections, the MIDI byte boxes, follow), checked by name.
#include "kiv/objects.h"

#include <initializer_list>

#include "events/event_classes.h"
#include "follow/follow.h"
#include "init/internals_steps.h"
#include "keyboard/keyboard_classes.h"
#include "kiv/connections.h"
#include "kiv/ipcwrapper.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/patchercontrol.h"
#include "kiv/sysmidi_layer.h"
#include "midiboxes/midiboxes.h"
#include "numbers/number_classes.h"
#include "pvar/pvar.h"

namespace {

// The object maker gets the creator names when the kernel makes it.
const bool s_creators = register_class_registration_hook("#N", &qnew_register_internals) == 0;

bool all_registered(const char* name_space, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (!class_findbyname(gensym(name_space), gensym(name)))
            return false;
    return true;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err kiv_objects_init(void)
{
    if (!s_creators)
        return -1;
    // The MIDI port layer comes before the MIDI classes of the fixed order.
    sysmidi_createinstance();
    kiv_internals_init();
    // Connections and the remote-object server ("nobox" classes).
    kivremote_init();
    kiv::seq::follow_initclass();
    // float and swap would otherwise be made by their first box; made here, boxes made by
    // class name find them too.
    kiv::objects::float_initclass();
    kiv::objects::swap_initclass();
    fontmap_init();
    // The message connection, HTTP requests and the patcher-control boxes; the patcher answers
    // "path" through the current thispatcher.
    ipcwrapper_initclass();
    jurl_initclass();
    thispatcher_initclass();
    pcontrol_initclass();
    t_jpatcher_hooks patcher_hooks = *jpatcher_hooks();
    patcher_hooks.thispatcher_getoutlet2 = &thispatcher_getoutlet2;
    jpatcher_sethooks(&patcher_hooks);
    // The box that bangs once its patcher is loaded, and the one standing for a named box of its
    // patcher.
    loadbang_initclass();
    pvar_initclass();
    // The keyboard boxes close the internals step.
    key_initclass();
    keyup_initclass();
    // Key presses are announced to the listeners of the global event notifier.
    if (global_eventnotifier_init() != 1)
        return -1;
    const bool made =
        all_registered("box", {"abs", "accum", "bag", "bangbang", "change", "error", "expr", "gate", "grab", "if",
                               "int", "pack", "print", "random", "receive", "route", "messfilt", "select", "send",
                               "value", "midiformat", "midiparse", "seq", "follow", "trigger", "unpack", "switch",
                               "stripnote", "active", "closebang", "freebang", "savebang", "key", "keyup",
                               "thispatcher", "pcontrol", "loadbang", "pvar", "notein", "noteout", "ctlin", "ctlout",
                               "midiin", "midiout", "rtin", "sysexin"}) &&
        all_registered("nobox", {"through", "ipcwrapper", "jurl"});
    return made ? 0 : -1;
}

}  // extern "C"
