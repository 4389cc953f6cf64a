// Fuzzes the readers of compressed text (marked and headless), binary data in dictionaries and
// signed dictionary text. The first byte picks the reader; the rest is its input, given
// without a terminating NUL. Every input must be read or refused cleanly; what was written
// must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/compressed_text.h"
#include "fuzz_support.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/binarydata.h"
#include "kiv/compression.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/signedtext.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

constexpr std::size_t kCap = 1 << 20;
constexpr const char* kPublic =
    "5,a5e690ae50977fc560b8c9867dfaffe15ec0072f5cb15240a0ba61e36561594262d543b98f194f2a5383c716ba12e42fe5fdf500c1646b"
    "66b99552b0ee08ee51";

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void compressed(const std::vector<char>& in, bool headless)
{
    const t_atom_long n = static_cast<t_atom_long>(in.size());
    t_handle h = sysmem_newhandle(0);
    if (headless)
        kiv::compression::decompress_headless(in.data(), n, h, kCap);
    else
        kiv::compression::decompress_marked(in.data(), n, h, kCap);
    // Written text reads back as the bytes.
    if ((headless ? compression_compressjson_headless(in.data(), n, h) : compression_compressjson(in.data(), n, h)) != 0)
        fail("compressing failed");
    const std::string text(*h);
    const t_kiv_err err = headless ? compression_decompressjson_headless(text.c_str(), text.size(), h)
                                   : compression_decompressjson(text.c_str(), text.size(), h);
    if (err != 0 || sysmem_handlesize(h) != n + 1 || std::string(*h, in.size()) != std::string(in.begin(), in.end()))
        fail("compressed text did not read back");
    sysmem_freehandle(h);
}

void binary(const std::vector<char>& in)
{
    // Count from the first bytes, text from the rest.
    if (in.size() < 2)
        return;
    const t_atom_long count = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
    const std::string text(in.begin() + 2, in.end());
    atom av[3];
    atom_setlong(&av[0], count);
    atom_setsym(&av[1], gensym("t"));
    atom_setobj(&av[2], string_new(text.c_str()));
    t_atomarray* arr = atomarray_new(3, av);
    atomarray_flags(arr, 1);
    char* bytes = nullptr;
    t_atom_long n = 0;
    symbol* tag = nullptr;
    if (atomarray_decodebinarydata(arr, &bytes, &n, &tag) == 0 && n != count)
        fail("decoded count differs");
    sysmem_freeptr(bytes);
    object_free(arr);

    t_dictionary* d = dictionary_new();
    binarydata_appendtodictionary(in.data(), static_cast<t_atom_long>(in.size()), gensym("k"), gensym("t"), d);
    object* stored = nullptr;
    dictionary_getatomarray(d, gensym("k"), &stored);
    if (atomarray_decodebinarydata(reinterpret_cast<t_atomarray*>(stored), &bytes, &n, &tag) != 0 ||
        std::string(bytes, static_cast<std::size_t>(n)) != std::string(in.begin(), in.end()))
        fail("binary data did not read back");
    sysmem_freeptr(bytes);
    object_free(d);
}

void signed_text(const std::vector<char>& in, bool wrap)
{
    std::string text(in.begin(), in.end());
    if (wrap) {
        // The input as the blob inside, so that the length field and the key are reached.
        t_handle h = sysmem_newhandle(0);
        compression_compressjson(in.data(), static_cast<t_atom_long>(in.size()), h);
        text = *h;
        sysmem_freehandle(h);
    }
    t_dictionary* d = nullptr;
    jcrypto_signedtexttodictionary(kPublic, text.data(), static_cast<t_atom_long>(wrap ? text.size() : in.size()), &d);
    if (d)
        object_free(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_dictionaries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // An exact-size copy: reading past it is caught.
    const std::vector<char> in(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
    switch (data[0] % 5) {
    case 0:
        compressed(in, false);
        break;
    case 1:
        compressed(in, true);
        break;
    case 2:
        binary(in);
        break;
    case 3:
        signed_text(in, false);
        break;
    default:
        signed_text(in, true);
        break;
    }
    return 0;
}
