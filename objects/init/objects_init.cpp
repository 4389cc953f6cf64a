// kiv_objects_init: makes and registers the built-in box classes, in one list.
#include "kiv/objects.h"

#include <initializer_list>

#include "boxes/box_classes.h"
#include "numbers/number_classes.h"
#include "operators/operator_classes.h"
#include "routing/routing_classes.h"
#include "console/console_classes.h"
#include "regex/kivpcre.h"
#include "kiv/connections.h"
#include "follow/follow.h"
#include "midiboxes/midiboxes.h"
#include "seq/seq_classes.h"
#include "flow/flow_classes.h"
#include "sendreceive/named_classes.h"
#include "fanout/fanout_classes.h"
#include "events/event_classes.h"
#include "keyboard/keyboard_classes.h"

extern "C" {

KIV_EXPORT t_kiv_err kiv_objects_init(void)
{
    kiv::objects::expr_initclass();
    kiv::objects::ifthen_initclass();
    kiv::objects::random_initclass();
    // Operators, number stores and transforms, route and select.
    kiv::objects::operators_initclass();
    kiv::objects::numbers_initclass();
    kiv::objects::routing_initclass();
    // Connections and the remote-object server ("nobox" classes).
    kivremote_init();
    // Named messages and the routing and collection boxes.
    kiv::objects::bag_initclass();
    kiv::objects::bangbang_initclass();
    kiv::objects::gate_initclass();
    kiv::objects::grab_initclass();
    kiv::objects::pack_initclass();
    kiv::objects::receive_initclass();
    kiv::objects::send_initclass();
    kiv::objects::through_initclass();
    kiv::objects::value_initclass();
    static symbol* const s_box = gensym("box");
    for (const char* name : {"expr", "if", "random"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    // The console boxes and the regular-expression class.
    kiv::console::error_initclass();
    kiv::console::print_initclass();
    if (kiv::regex::kivpcre_init() != 0)
        return -1;
    for (const char* name : {"error", "print"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    // MIDI byte boxes and the sequencers.
    kiv::objects::midiformat_initclass();
    kiv::objects::midiparse_initclass();
    kiv::seq::seq_initclass();
    kiv::seq::follow_initclass();
    for (const char* name : {"midiformat", "midiparse", "seq", "follow"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    for (const char* name : {"bag", "bangbang", "gate", "grab", "pack", "receive", "send", "value"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    if (!class_findbyname(gensym("nobox"), gensym("through")))
        return -1;
    // Fan-out and switching boxes, patcher event boxes, keyboard boxes and the font map.
    trigger_initclass();
    unpack_initclass();
    switch_initclass();
    stripnote_initclass();
    active_initclass();
    closebang_initclass();
    freebang_initclass();
    savebang_initclass();
    key_initclass();
    keyup_initclass();
    // Key presses are announced to the listeners of the global event notifier.
    if (global_eventnotifier_init() != 1)
        return -1;
    fontmap_init();
    for (const char* name : {"trigger", "unpack", "switch", "stripnote", "active", "closebang", "freebang",
                             "savebang", "key", "keyup"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    return 0;
}

}  // extern "C"
