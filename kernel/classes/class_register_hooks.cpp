// Registration hooks: functions that the application keeps under a class name and that a
// class's set-up runs, in the order they were added, just before it registers the class.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/class.h"

namespace {

struct Hooks {
    std::mutex lock;
    std::map<std::string, std::vector<class_registration_hook>> by_name;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err register_class_registration_hook(const char* classname, class_registration_hook fn)
{
    if (!classname || !fn)
        return -2;
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    h.by_name[classname].push_back(fn);
    return 0;
}

KIV_EXPORT void run_class_registration_with_name(kivclass* c, const char* name)
{
    if (!name)
        return;
    std::vector<class_registration_hook> found;
    {
        Hooks& h = hooks();
        std::lock_guard<std::mutex> guard(h.lock);
        auto it = h.by_name.find(name);
        if (it == h.by_name.end())
            return;
        found = it->second;
    }
    // Run outside the lock: a hook may add hooks or set up other classes.
    for (class_registration_hook fn : found)
        fn(c);
}

KIV_EXPORT void run_class_registration(kivclass* c)
{
    if (c && c->name)
        run_class_registration_with_name(c, c->name->name);
}

}  // extern "C"
