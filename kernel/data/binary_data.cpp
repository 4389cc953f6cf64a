// Binary data in dictionaries: [count, tag, string of the encoded bytes].
#include <cstring>
#include <string>

#include "data/text64.h"
#include "kiv/atom.h"
#include "kiv/binarydata.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"

namespace {

// Counts above this would overflow the text size.
constexpr t_atom_long kMaxBytes = t_atom_long(1) << 56;

}  // namespace

extern "C" {

void atomarray_initdecodingtable(void) {}

t_kiv_err binarydata_appendtodictionary(const void* bytes, t_atom_long n, symbol* key, symbol* type,
                                        t_dictionary* d)
{
    // Null bytes are accepted only with a count of 0.
    if (!key || !d || n < 0 || n > kMaxBytes || (!bytes && n > 0))
        return -1;
    const std::string text =
        n > 0 ? kiv::text64::encode(static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(n)) : "";
    t_string* s = string_new(text.c_str());
    if (!s)
        return -1;
    atom av[3];
    // The count is stored because the decoder must be told how many bytes to make; the text's
    // length gives just an upper bound.
    atom_setlong(&av[0], n);
    atom_setsym(&av[1], type ? type : gensym(""));
    atom_setobj(&av[2], s);
    t_atomarray* arr = atomarray_new(3, av);
    if (!arr) {
        // No array took the string over, so it is still ours to free.
        object_free(s);
        return -1;
    }
    atomarray_flags(arr, 1);
    return dictionary_appendatomarray(d, key, reinterpret_cast<object*>(arr)) == 0 ? 0 : -1;
}

t_kiv_err atomarray_decodebinarydata(t_atomarray* x, char** bytes, t_atom_long* n, symbol** type)
{
    if (bytes)
        *bytes = nullptr;
    if (n)
        *n = 0;
    if (type)
        *type = nullptr;
    // The results are cleared before this test, so a failure leaves null and 0 in those that were
    // given.
    if (!x || !bytes || !n || !type)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    if (atomarray_copyatoms(x, &ac, &av) != 0 || ac < 3 || !av) {
        sysmem_freeptr(av);
        return -1;
    }
    const t_atom_long count = atom_getlong(&av[0]);
    void* s = atom_getobj(&av[2]);
    symbol* tag = atom_getsym(&av[1]);
    // This frees the copied list of atoms, not the string s they point to, which is read below.
    sysmem_freeptr(av);
    if (count <= 0 || !s || object_classname(s) != gensym("string"))
        return -1;
    const char* text = string_getptr(static_cast<t_string*>(s));
    const std::string_view chars = text ? text : "";
    // The stored count is held against what the text can carry before memory is asked for, so a
    // short text with a huge count allocates nothing.
    if (static_cast<std::size_t>(count) > kiv::text64::max_bytes(chars.size()))
        return -1;
    auto block = static_cast<unsigned char*>(static_cast<void*>(sysmem_newptrclear(count)));
    if (!block)
        return -1;
    // The results are set after a successful decode; the block is then the caller's to free with
    // sysmem_freeptr.
    if (!kiv::text64::decode(chars, block, static_cast<std::size_t>(count))) {
        sysmem_freeptr(block);
        return -1;
    }
    *bytes = reinterpret_cast<char*>(block);
    *n = count;
    *type = tag;
    return 0;
}

}  // extern "C"
