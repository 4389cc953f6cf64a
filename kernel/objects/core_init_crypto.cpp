// syscrypto_init. OpenSSL 3 loads its error strings, ciphers and digests by itself on first
// use, so the library needs no call here. The base64 functions are published in the
// binding slots of their private symbols, through which other modules reach them by name.
#include <cstdlib>
#include <ctime>

#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "objects/core_init.h"

extern "C" void syscrypto_init(void)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    gensym("##b64_encode##")->binding = reinterpret_cast<void*>(&b64_encode);
    gensym("##b64_encode_nonl##")->binding = reinterpret_cast<void*>(&b64_encode_nonl);
    gensym("##b64_unencode##")->binding = reinterpret_cast<void*>(&b64_unencode);
    gensym("##b64_unencode_nonl##")->binding = reinterpret_cast<void*>(&b64_unencode_nonl);
}
