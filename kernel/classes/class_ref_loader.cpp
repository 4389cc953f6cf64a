// The class reference loader: each newly registered box class name is handed to the
// application's reference pages on the main thread, at most one queue throttle of names per
// queue run.
#include <deque>
#include <mutex>

#include "classes/class_register.h"
#include "kiv/qelem.h"
#include "objects/app_interfaces.h"

namespace kiv::objects {

namespace {

struct RefLoader {
    std::mutex lock;
    std::deque<symbol*> names;
    t_qelem* queue = nullptr;
};

std::mutex g_loader_lock;
RefLoader* g_loader = nullptr;
// Set while the queue function hands a name over (main thread only).
bool g_announcing = false;

void run(void* arg)
{
    auto* loader = static_cast<RefLoader*>(arg);
    long throttle = 0;
    sched_setqueuethrottle(-1, &throttle);
    if (throttle < 1)
        throttle = 1;
    for (long done = 0; done < throttle; ++done) {
        symbol* name = nullptr;
        {
            std::lock_guard<std::mutex> hold(loader->lock);
            if (loader->names.empty())
                return;
            name = loader->names.front();
            loader->names.pop_front();
        }
        g_announcing = true;
        kivcore_object_refpage_get_class_info_fromclassname(name);
        g_announcing = false;
    }
    std::lock_guard<std::mutex> hold(loader->lock);
    if (!loader->names.empty())
        qelem_set(loader->queue);
}

}  // namespace

void class_ref_loader_add(symbol* classname)
{
    std::lock_guard<std::mutex> hold(g_loader_lock);
    if (!g_loader) {
        auto* made = new RefLoader;
        made->queue = qelem_new(made, &run);
        if (!made->queue) {
            delete made;
            return;
        }
        g_loader = made;
    }
    {
        std::lock_guard<std::mutex> names(g_loader->lock);
        g_loader->names.push_back(classname);
    }
    qelem_set(g_loader->queue);
}

bool class_ref_loader_announcing()
{
    return g_announcing;
}

void class_ref_loader_shutdown()
{
    std::lock_guard<std::mutex> hold(g_loader_lock);
    if (!g_loader)
        return;
    qelem_free(g_loader->queue);
    delete g_loader;
    g_loader = nullptr;
}

}  // namespace kiv::objects
