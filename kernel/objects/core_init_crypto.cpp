// syscrypto_init. OpenSSL 3 loads its error strings, ciphers and digests by itself on first
// use, so the library needs no call here.
#include <cstdlib>
#include <ctime>

#include "objects/core_init.h"

extern "C" void syscrypto_init(void)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}
