// The folder a class was loaded from: its "filevolume" entry.
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/symbol.h"

extern "C" {

// Keeps a class's folder number as a pointer-sized value under "filevolume" in its extra table; 0
// stands for no folder, so class_setpath refuses it and class_getpath returns it when nothing is
// stored.
KIV_EXPORT short class_getpath(kivclass* c)
{
    if (!c)
        return 0;
    return static_cast<short>(reinterpret_cast<t_ptr_int>(class_extra_lookup(c, gensym("filevolume"))));
}

KIV_EXPORT t_kiv_err class_setpath(kivclass* c, short path)
{
    if (!c)
        return -1;
    if (!path)
        return -2;
    return class_extra_storeflags(c, gensym("filevolume"), reinterpret_cast<void*>(static_cast<t_ptr_int>(path)),
                                  HASHTAB_FLAG_DATA) == 0
               ? 0
               : -1;
}

}  // extern "C"
