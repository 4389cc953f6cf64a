/* Stands in for the audio engine: counts the calls of its entry point and says each, and its
   unloading, on standard output. Built without the entry point when NO_ENTRY_POINT is defined. */
#include <stdio.h>

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int zuk_stub_calls = 0;
EXPORTED long zuk_stub_argument = -1;

#ifndef NO_ENTRY_POINT
EXPORTED long z_sysinit(long argument)
{
    ++zuk_stub_calls;
    zuk_stub_argument = argument;
    printf("z_sysinit %ld\n", argument);
    fflush(stdout);
    return 0;
}
#endif

/* Unloading says so, to show when the program releases the engine. */
__attribute__((destructor)) static void zuk_stub_released(void)
{
    printf("audio lib released\n");
    fflush(stdout);
}
