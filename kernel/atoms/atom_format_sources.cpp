// Atom lists read from other value holders: binbufs, attributes and object values.
#include <cstring>

#include "kiv/attr.h"
#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/binbuf.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "atoms/atom_format_internal.h"

namespace {

symbol* getvalueof_sym()
{
    static symbol* const s = gensym("getvalueof");
    return s;
}

// Sends "getvalueof" with the two out pointers; the method's answer.
t_kiv_err send_getvalueof(void* obj, long* ac, atom** av)
{
    return reinterpret_cast<t_kiv_err>(
        object_method_imp(obj, getvalueof_sym(), ac, av, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

namespace kiv::atomformat {

long read_value_into(void* obj, symbol* attrname, atom* dst, long room)
{
    if (!obj || !dst || room <= 0)
        return 0;
    atom scratch[own_list_capacity];
    long n = own_list_capacity;
    atom* got = scratch;
    if (attrname)
        object_attr_getvalueof(obj, attrname, &n, &got);
    else
        send_getvalueof(obj, &n, &got);
    long k = 0;
    if (got) {
        k = n < room ? n : room;
        if (k < 0)
            k = 0;
        if (got == scratch && k > own_list_capacity)
            k = own_list_capacity;
        std::memcpy(dst, got, static_cast<size_t>(k) * sizeof(atom));
        // A source that handed out a list of its own gave it to us.
        if (got != scratch)
            sysmem_freeptr(got);
    }
    return k;
}

}  // namespace kiv::atomformat

extern "C" {

KIV_EXPORT t_kiv_err atom_setbinbuf(long* ac, atom** av, binbuf* b)
{
    if (!ac || !av)
        return 0;
    const long total = binbuf_countatoms(b);
    if (total <= 0) {
        *ac = 0;
        return 0;
    }
    long capacity = *ac;
    if (*ac == 0 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(total) * sizeof(atom)));
        if (!*av) {
            *ac = 0;
            return -1;
        }
        capacity = total;
    }
    // Caller storage holds at most its own count.
    const long n = capacity < total ? capacity : total;
    long index = 0;
    long word = 0;
    long made = 0;
    while (made < n && binbuf_getatom(b, &index, &word, *av + made) == 0)
        ++made;
    *ac = made;
    return 0;
}

KIV_EXPORT t_kiv_err atom_setattrval(long* ac, atom** av, symbol* attrname, void* obj)
{
    return object_attr_getvalueof(obj, attrname, ac, av);
}

KIV_EXPORT t_kiv_err atom_setobjval(long* ac, atom** av, void* obj)
{
    if (!ac || !av)
        return -2;
    return send_getvalueof(obj, ac, av);
}

}  // extern "C"
