// Options the address sanitizer reads at start when the program is built with it; the
// environment's ASAN_OPTIONS still override them.
//
// Externals and drivers loaded at run time may hold dynamic TLS, which the C library takes
// from the sanitizer's own heap. The sanitizer's __tls_get_addr hook guesses the size of such a
// block from the 16 bytes before it when the block starts 16 bytes into a page; there it reads
// the heap's chunk header and records a bogus range, and the leak check at exit faults while
// scanning it. Those blocks are heap chunks the leak check reaches anyway, so the hook is off.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options(void);

extern "C" const char* __asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}
