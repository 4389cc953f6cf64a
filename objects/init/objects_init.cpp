// kiv_objects_init: makes and registers the built-in box classes, in one list.
#include "kiv/objects.h"

#include <initializer_list>

#include "boxes/box_classes.h"
#include "flow/flow_classes.h"
#include "sendreceive/named_classes.h"

extern "C" {

KIV_EXPORT t_kiv_err kiv_objects_init(void)
{
    kiv::objects::expr_initclass();
    kiv::objects::ifthen_initclass();
    kiv::objects::random_initclass();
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
    for (const char* name : {"bag", "bangbang", "gate", "grab", "pack", "receive", "send", "value"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    if (!class_findbyname(gensym("nobox"), gensym("through")))
        return -1;
    return 0;
}

}  // extern "C"
