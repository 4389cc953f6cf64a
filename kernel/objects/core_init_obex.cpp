// obex_init and obex_shutdown: the object layer's part of start-up and shutdown.
#include <mutex>

#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/backgroundtask.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/obfile.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/sched.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/toolfile.h"
#include "kiv/xmltree.h"
#include "classes/class_internal.h"
#include "classes/class_register.h"
#include "objects/obex_tester.h"
#include "objects/object_sched_seam.h"
#include "registry/registry_internal.h"

namespace {

std::mutex s_obex_mutex;
// Set on the first obex_init and never cleared, so the classes and symbols are made once per
// process.
bool s_obex_started = false;
t_kiv_err s_obex_result = 0;

// Symbols the object layer compares against; made once here.
constexpr const char* kObjectLayerSymbols[] = {
    "willfree", "default", "object_clone", "methods", "stdargs", "all",
    "time", "#S", "stylenames", "parentstyle", "##fresh_#B##",
};

// The kernel's own classes and tables, in the order they are set up.
void init_kernel_classes()
{
    kiv::objects::method_object_class();
    atomarray_init();
    attr_init();
    scheduler_init();
    reg_object_init();
    object_reference_initclass();
    string_initclass();
    dictionary_initclass();
    xmltree_init();
    obex_tester_initclass();
    toolfile_initclass();
    symobject_initclass();
    obfile_init();
}

}  // namespace

extern "C" {

// Does its work on the first call and returns the stored result on later ones, including a stored
// failure, which is not retried. The mutex is held throughout, so a second thread waits until the
// classes exist.
t_kiv_err obex_init(void)
{
    std::lock_guard<std::mutex> hold(s_obex_mutex);
    if (s_obex_started)
        return s_obex_result;
    s_obex_started = true;
    // Ends the phase that start() opened by passing false. It comes before the first class is set
    // up, so objects made from here on belong to a started layer.
    kiv::objects::object_layer_set_started(true);
    // Failure is assumed until the last step, so each early return below leaves -1 for later
    // callers without setting it again.
    s_obex_result = -1;
    rand_setseed(0);

    kiv::objects::mess_nonmethod();
    kiv::objects::mess_freemethod();
    kiv::objects::mess_attr_getdump();
    kiv::objects::mess_attr_set();
    for (const char* text : kObjectLayerSymbols)
        gensym(text);

    linklist_initclass();
    hashtab_initclass();
    // The namespaces and then the registered object tables have to exist before
    // init_kernel_classes runs. If either fails, no kernel class is set up, and the -1 makes
    // start() give up.
    if (class_namespace_init() != 0) {
        error("couldn't make class namespace");
        return -1;
    }
    if (reg_object_tables_init() != 0) {
        error("couldn't make registered object namespace");
        return -1;
    }
    init_kernel_classes();
    s_obex_result = 0;
    return 0;
}

void obex_shutdown(void)
{
    backgroundtask_terminate();
}

}
