// Atom arrays for callers that may or may not bring their own storage.
#include <limits>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace {

// A kernel block of n atoms (n above 0), or null; a count whose byte size does not fit in 64
// bits is reported as the allocator reports a failure.
atom* new_atoms(long n)
{
    constexpr long most = std::numeric_limits<long>::max() / static_cast<long>(sizeof(atom));
    if (n > most) {
        // The byte count itself is beyond 64 bits: reported at its saturated value.
        cpost("sysmem_newptr: unable to allocate block of size %lld!\n",
              std::numeric_limits<long long>::max());
        return nullptr;
    }
    return reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err atom_alloc(long* count, atom** array, char* allocated)
{
    if (*count && *array) {
        if (allocated)
            *allocated = 0;
        return KIV_ERR_NONE;
    }
    *count = 0;
    atom* block = new_atoms(1);
    *array = block;
    if (!block)
        return KIV_ERR_OUT_OF_MEMORY;
    if (allocated)
        *allocated = 1;
    *count = 1;
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_alloc_array(long n, long* count, atom** array, char* allocated)
{
    if (*count && *array) {
        if (allocated)
            *allocated = 0;
        if (*count < n)
            return KIV_ERR_GENERIC;
        *count = n;
        return KIV_ERR_NONE;
    }
    *count = 0;
    atom* block = n > 0 ? new_atoms(n) : nullptr;
    *array = block;
    if (!block)
        return KIV_ERR_OUT_OF_MEMORY;
    if (allocated)
        *allocated = 1;
    *count = n;
    return KIV_ERR_NONE;
}

KIV_EXPORT atom* atom_dynamic_start(const atom* local, long localcount, long needed)
{
    if (needed <= 0 || needed <= localcount)
        return const_cast<atom*>(local);
    return new_atoms(needed);
}

KIV_EXPORT void atom_dynamic_end(const atom* local, atom* used)
{
    if (used && used != local)
        sysmem_freeptr(used);
}

}  // extern "C"
