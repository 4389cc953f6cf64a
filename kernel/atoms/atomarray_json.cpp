// Atom arrays: JSON text and blob forms, through the JSON layer's installed functions.
#include <atomic>
#include <cstring>
#include <utility>

#include "dictionary/dictionary_nesting.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "atoms/atom_internal.h"
#include "atoms/atomarray_internal.h"
#include "atoms/atomarray_json_seam.h"

namespace kiv::atomarrays {

namespace {

// The release store and the acquire load below form a pair: a thread that sees the pointer also
// sees the function table as it was filled in before being installed.
std::atomic<const json_functions*> g_json{nullptr};

// The text when no writer can be made.
constexpr const char kEmptyArrayText[] = "[ ]";

}  // namespace

void set_json_functions(const json_functions* functions)
{
    g_json.store(functions, std::memory_order_release);
}

const json_functions* get_json_functions()
{
    return g_json.load(std::memory_order_acquire);
}

}  // namespace kiv::atomarrays

using namespace kiv::atomarrays;

extern "C" {

// On success the handle passes to the caller. On failure *h is left untouched, and a handle the
// writer made anyway is freed here.
t_kiv_err atomarray_serializeblob(t_atomarray* x, t_handle* h)
{
    if (!x || !h)
        return -1;
    const json_functions* json = get_json_functions();
    if (!json || !json->write_atom)
        return -1;
    atom a;
    atom_setobj(&a, x);
    t_handle out = nullptr;
    t_kiv_err err = json->write_atom(&a, &out);
    if (err == 0)
        *h = out;
    else if (out)
        sysmem_freehandle(out);
    return err;
}

// Parses the text into a second array, exchanges the contents of the two and frees the second one
// with what x held before. The length is not used; the reader gets the text alone.
t_kiv_err atomarray_deserializeblob(t_atomarray* x, t_atom_long length, const char* text)
{
    (void)length;
    const json_functions* json = get_json_functions();
    if (!json || !json->read_atom || !text)
        return -1;
    atom parsed{};
    t_kiv_err err = json->read_atom(text, &parsed);
    // Text that holds no array leaves the array as it is and fails.
    void* o = parsed.a_type == atomtype_object ? parsed.a_w.w_obj : nullptr;
    // A reader can report 0 for text that is no array, such as a plain number, so -1 stands in for
    // the missing error.
    if (!o || object_isnogood(o))
        return err ? err : -1;
    if (object_classname(o) != gensym("atomarray")) {
        // The parsed object belongs to this function, so one of another class has to be freed
        // before leaving.
        object_free(o);
        return err ? err : -1;
    }
    auto other = static_cast<t_atomarray*>(o);
    {
        array_lock lock(x, array_lock::write);
        // Atoms kept inside an object cannot change hands by swapping pointers: x would point into
        // other, which is freed below. Both arrays therefore need a separate block first, and a
        // failure here comes before any exchange.
        if (own_block(x) != 0 || own_block(other) != 0) {
            object_free(other);
            return -4;
        }
        // Both lists are collected before the swap, while each array still has its own atoms.
        kiv::data::held_containers mine, theirs;
        mine.add_leaving(x->count, x->atoms);
        theirs.add(other->count, other->atoms);
        kiv::data::nest_move(x, other, mine);
        kiv::data::nest_move(other, x, theirs);
        std::swap(x->count, other->count);
        std::swap(x->atoms, other->atoms);
        std::swap(x->capacity, other->capacity);  // keeps each block with its own capacity
        // Whether the held objects are freed goes with them.
        const t_atom_ulong owns = ATOMARRAY_FLAG_OWNS_OBJECTS;
        // The flag must travel with the atoms. If x owned its objects and the parsed array did
        // not, other leaves with the flag set and x without it.
        const t_atom_ulong x_owns = x->flags & owns;
        x->flags = (x->flags & ~owns) | (other->flags & owns);
        other->flags = (other->flags & ~owns) | x_owns;
        for (t_atom_long i = 0; i < x->count; ++i)
            string_toatom(&x->atoms[i]);
    }
    // Done after the lock's scope has closed. The reader's result is returned even when it is not
    // 0, so an error code does not prove that x is unchanged.
    object_free(other);
    return err;
}

// The caller gets its own block to free, ending in a null that the length does not count. Without
// a writer, or when writing fails, the text is "[ ]" with length 3.
t_kiv_err atomarray_getvaluetext(t_atomarray* x, t_atom_long* length, char** text)
{
    if (!x || !length || !text)
        return -1;
    const char* written = kEmptyArrayText;
    t_atom_long size = static_cast<t_atom_long>(sizeof kEmptyArrayText - 1);
    t_handle out = nullptr;
    const json_functions* json = get_json_functions();
    if (json && json->write_atom) {
        array_lock lock(x, array_lock::read);
        // A registered array is kept alive while the writer holds it.
        symbol* name_space = nullptr;
        symbol* name = nullptr;
        const bool retained = object_findregisteredbyptr(&name_space, &name, x) == 0 && object_retain(x) == 0;
        atom a;
        atom_setobj(&a, x);
        if (json->write_atom(&a, &out) == 0 && out) {
            written = *out;
            // The handle may be larger than its text, so the length stops at the first null, and
            // at the handle's end if there is none.
            size = static_cast<t_atom_long>(strnlen(*out, static_cast<size_t>(sysmem_handlesize(out))));
        }
        if (retained)
            object_release(x);
    }
    // written points to the constant or into the handle freed below, so the text has to be copied
    // out first.
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(size) + 1);
    if (block) {
        std::memcpy(block, written, static_cast<size_t>(size));
        block[size] = 0;
    }
    if (out)
        sysmem_freehandle(out);
    *text = block;
    *length = block ? size : 0;
    return block ? 0 : -4;
}

}  // extern "C"
