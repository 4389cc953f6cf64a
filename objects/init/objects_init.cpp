// kiv_objects_init: makes and registers the built-in box classes, in one list.
#include "kiv/objects.h"

#include <initializer_list>

#include "boxes/box_classes.h"
#include "kiv/connections.h"

extern "C" {

KIV_EXPORT t_kiv_err kiv_objects_init(void)
{
    kiv::objects::expr_initclass();
    kiv::objects::ifthen_initclass();
    kiv::objects::random_initclass();
    // Connections and the remote-object server ("nobox" classes).
    kivremote_init();
    static symbol* const s_box = gensym("box");
    for (const char* name : {"expr", "if", "random"})
        if (!class_findbyname(s_box, gensym(name)))
            return -1;
    return 0;
}

}  // extern "C"
