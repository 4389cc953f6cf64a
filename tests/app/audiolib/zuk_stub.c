/* Stands in for the audio engine: counts the calls of its entry point and says each, and its
   unloading, on standard output. Built without the entry point when NO_ENTRY_POINT is defined.
   With DEVICE_CLASSES defined its entry point also lists the audio device types, asks for an
   unknown type, and queries a wrapper of the first type, as the engine does. */
#include <stdio.h>

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int zuk_stub_calls = 0;
EXPORTED long zuk_stub_argument = -1;

#ifdef DEVICE_CLASSES
/* The few calls of the plug-in interface the engine makes, bound when the program loads it. */
typedef struct symbol {
    const char* name;
    void* binding;
} symbol;
symbol* gensym(const char* text);
void* object_new(symbol* name_space, symbol* classname, ...);
void* object_method(void* x, symbol* selector, ...);
void object_free(void* x);
void sysmem_freeptr(void* block);

static void list_devices(void)
{
    symbol* nobox = gensym("nobox");
    void* typelist = object_new(nobox, gensym("jaw_typelist"));
    symbol** types = NULL;
    long count = 0;
    object_method(typelist, gensym("gettypes"), &types, &count);
    printf("audio device types:");
    for (long i = 0; i < count; ++i)
        printf(" %s", types[i]->name);
    printf("\n");
    object_free(typelist);
    printf("Nope: %s\n", object_new(nobox, gensym("jaudiowrapper"), (void*)0, gensym("Nope")) ? "made" : "none");
    void* wrapper = object_new(nobox, gensym("jaudiowrapper"), (void*)0, gensym(""));
    if (!wrapper)
        return;
    symbol** names = NULL;
    long n = 0;
    double rate = 0;
    long size = 0;
    object_method(wrapper, gensym("getdevicenames"), (long)1, &names, &n);
    object_method(wrapper, gensym("getdefaultsamplerate"), &rate);
    object_method(wrapper, gensym("getdefaultvectorsize"), &size);
    printf("first type: output list starts with %s, %ld names; default rate %.0f\n", n > 0 ? names[0]->name : "-", n,
           rate);
    sysmem_freeptr(names);
    object_free(wrapper);
    fflush(stdout);
}
#endif

#ifndef NO_ENTRY_POINT
EXPORTED long z_sysinit(long argument)
{
    ++zuk_stub_calls;
    zuk_stub_argument = argument;
    printf("z_sysinit %ld\n", argument);
    fflush(stdout);
#ifdef DEVICE_CLASSES
    list_devices();
#endif
    return 0;
}
#endif

/* Unloading says so, to show when the program releases the engine. */
__attribute__((destructor)) static void zuk_stub_released(void)
{
    printf("audio lib released\n");
    fflush(stdout);
}
