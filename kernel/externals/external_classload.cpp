// Loading the external that provides a class name: the file lookup, then external_load.
#include <atomic>
#include <cstring>

#include "externals/external_internal.h"
#include "kiv/nametab.h"
#include "kiv/path.h"
#include "classes/class_register.h"

namespace kiv::files {

namespace {

std::atomic<external_file_lookup_fn> s_lookup{nullptr};

}  // namespace

void external_set_file_lookup(external_file_lookup_fn fn)
{
    s_lookup.store(fn, std::memory_order_release);
}

t_kiv_err external_class_load(symbol* classname)
{
    // A class name is never a path: a patcher must not load code from anywhere it names.
    if (!classname || !classname->name || !*classname->name || std::strpbrk(classname->name, "/:\\"))
        return -1;
    external_file_lookup_fn lookup = s_lookup.load(std::memory_order_acquire);
    char filename[MAX_FILENAME_CHARS] = "";
    short path = 0;
    if ((lookup ? lookup : &kiv::objects::class_file_lookup)(classname, filename, &path) != 0)
        return -1;
    // The external is loaded as the provider of the first object name listed for its file.
    symbol* objectname = classname;
    nametab_objectname(filename, &objectname);
    return external_load(filename, path, objectname) == 0 ? 0 : -1;
}

}  // namespace kiv::files

extern "C" t_kiv_err external_loader_init(void)
{
    kiv::objects::class_file_loader_set(&kiv::files::external_class_load);
    return 0;
}
