// Fuzz target of the checks made on an external's shared object before the system loader opens
// it. The first input byte picks the form: odd, the rest is the whole file; even, the rest
// patches a small shared object built with this program: two bytes give the length the file
// is cut to (0: uncut), then each patch is a four-byte offset, a length byte and the bytes. The
// check must end, quickly, on any file, reading nothing outside it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "externals/external_internal.h"

namespace {

std::string g_seed;
int g_file = -1;
std::string g_path;

uint32_t little(const uint8_t* p, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

std::string patched(const uint8_t* data, size_t size)
{
    std::string bytes = g_seed;
    if (size < 2)
        return bytes;
    if (const uint32_t cut = little(data, 2); cut != 0)
        bytes.resize(cut % (bytes.size() + 1));
    for (size_t at = 2; at + 5 <= size && !bytes.empty();) {
        const size_t offset = little(data + at, 4) % bytes.size();
        const size_t length = data[at + 4];
        at += 5;
        for (size_t i = 0; i < length && at < size && offset + i < bytes.size(); ++i, ++at)
            bytes[offset + i] = char(data[at]);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::ifstream in(KIV_FUZZ_ELF_SEED, std::ios::binary);
    g_seed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    g_file = memfd_create("external", MFD_CLOEXEC);
    if (g_seed.empty() || g_file < 0) {
        std::fprintf(stderr, "fuzz_elf_check: no seed object at %s or no memory file\n", KIV_FUZZ_ELF_SEED);
        std::abort();
    }
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes =
        (data[0] & 1) ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : patched(data + 1, size - 1);
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        std::abort();
    kiv::files::external_executable_damage(g_path);
    return 0;
}
