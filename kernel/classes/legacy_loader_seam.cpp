/*
 * Opens a shared object, finds its entry function and runs it between c_setup and c_install, so
 * what the entry defines belongs to the definition opened for the class name. Failures before
 * c_setup close the library again. After that point the handle is kept, because the entry's code
 * lives in the library.
 */
#include "classes/legacy_loader_seam.h"

#include <dlfcn.h>

#include <cstring>

#include "kiv/legacy.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace kiv::objects {

namespace {

using entry_fn = void (*)(void*);

const char* base_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

t_kiv_err legacy_loader_install(const char* file_path, symbol* classname, short path_id)
{
    if (!file_path || !classname || !classname->name)
        return -2;
    void* handle = dlopen(file_path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read, so it is called a single time and the result kept.
        const char* why = dlerror();
        cpost("external %s: %s", file_path, why ? why : "cannot be opened");
        return -1;
    }
    void* entry = dlsym(handle, "ext_main");
    if (!entry)
        entry = dlsym(handle, "main");
    if (!entry) {
        cpost("external %s: no entry point", file_path);
        dlclose(handle);
        return -1;
    }
    cpost("loading external %s", file_path);
    auto ctor = reinterpret_cast<messlist*>(sysmem_newptrclear(sizeof(messlist)));
    if (!ctor) {
        dlclose(handle);
        return -1;
    }
    ctor->selector = classname;
    const char* file = base_name(file_path);
    c_setup(ctor, classname, path_id, file);
    reinterpret_cast<entry_fn>(entry)(handle);
    check_alias(file, classname->name);
    c_install(nullptr);
    // The list was only needed while the definition was open.
    sysmem_freeptr(ctor);
    return 0;
}

}  // namespace kiv::objects
