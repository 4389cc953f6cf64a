// Fuzz target of the byte-order file object's reading: the input's first bytes are a script of
// read messages, counts and positions; the rest is the file they read. Every answer must be
// well formed (arrays of whole items, symbols, strings) and no read may pass the file's end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/kernel.h"
#include "objects/app_interfaces.h"

namespace {

// Console lines are dropped: bad numbers and refusals are expected here.
class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

// Set once at start-up; each input then overwrites the file at this path, so an earlier input's
// bytes never remain.
std::string g_file;

constexpr size_t kScript = 12;
// Picked by a step's low four bits modulo the twelve names, so 12 to 15 fall on the first four
// again.
constexpr const char* kMessages[] = {"readbytes",   "readchars",   "readint16",  "readint32",
                                     "readfloat32", "readfloat64", "readstring", "readline",
                                     "readtext",    "position",    "eof",        "open"};
// Sixteen entries, one for each value of a step's high four bits, so the index needs no range
// check.
constexpr t_atom_long kCounts[] = {0, 1, 2, 3, 7, 16, 513, -1, 1 << 20, INT64_MAX, INT64_MIN, 4, 5, 6, 8, 100};
constexpr const char* kOrders[] = {"native", "big", "little", "other"};

// Takes over the answer: an object is freed here, so the caller must not use it afterwards.
void check_answer(const atom& rv, t_ptr_uint length)
{
    if (rv.a_type != atomtype_object)
        return;
    void* o = rv.a_w.w_obj;
    if (object_classname(o) == gensym("atomarray")) {
        auto a = static_cast<t_atomarray*>(o);
        // An array holds at least one item, and each item takes at least one byte of the file, so
        // the count can't exceed the file's length.
        if (a->count < 1 || static_cast<t_ptr_uint>(a->count) > length)
            std::abort();
    }
    object_free(o);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/kiv_fuzz_bytefile_XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    // Static, so that the pointer handed over stays valid after this function returns.
    static SilentCore core;
    kiv::set_core_interface(&core);
    if (kiv_core_init(6) != 0)
        std::abort();
    g_file = std::string(folder) + "/input.bin";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An input of 20 bytes gives 12 steps and an 8-byte file; one of 5 bytes gives 5 steps and an
    // empty file.
    const size_t script = size < kScript ? size : kScript;
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > script)
        std::fwrite(data + script, 1, size - script, f);
    // Closing flushes the buffered bytes, so the object opened below sees the whole file.
    std::fclose(f);
    const t_ptr_uint length = size - script;

    atom args[2];
    atom_setsym(args, gensym(g_file.c_str()));
    atom_setsym(args + 1, gensym("read"));
    void* x = object_new_typed(gensym("nobox"), gensym("obfile"), 2, args);
    if (!x || object_attr_getlong(x, gensym("isopen")) != 1)
        std::abort();
    for (size_t i = 0; i < script; ++i) {
        const uint8_t step = data[i];
        const char* message = kMessages[(step & 0x0F) % std::size(kMessages)];
        atom count;
        atom_setlong(&count, kCounts[step >> 4]);
        // The first step only sets the byte order, from its low two bits; the reads after it
        // depend on that.
        if (i == 0) {
            object_attr_setsym(x, gensym("byteorder"), gensym(kOrders[step & 3]));
        } else if (!std::strcmp(message, "position") || !std::strcmp(message, "eof")) {
            if (!std::strcmp(message, "position"))
                object_attr_setvalueof(x, gensym(message), 1, &count);
            // The value compared is the file's length, which must stay the same wherever the
            // position was just set, even from a negative or huge count.
            if (object_attr_getlong(x, gensym("eof")) != static_cast<t_atom_long>(length))
                std::abort();
        } else {
            atom rv;
            // High bits of zero send the message without an argument. For example, 0x52 sends
            // readint16 with a count of 16, and 0x02 sends it bare.
            object_method_typed(x, gensym(message), step >> 4 ? 1 : 0, &count, &rv);
            check_answer(rv, length);
        }
    }
    object_free(x);
    return 0;
}
