/* Preloaded into a test program, this refuses to load libcurl, as on a system without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

void* dlopen(const char* name, int flags)
{
    static void* (*next)(const char*, int);
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (name && strstr(name, "libcurl"))
        return NULL;
    return next(name, flags);
}
