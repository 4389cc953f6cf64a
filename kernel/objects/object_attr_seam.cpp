/*
 * Answers every call of the seam with a fixed failure, null for objects and -1 for values and
 * sends, and leaves the caller's output pointers unwritten.
 */
#include "objects/object_attr_seam.h"

namespace kiv::objects {

void* attr_seam_new_parse(const char*, symbol*, t_atom_long, const char*)
{
    return nullptr;
}

void* attr_seam_new_format(const char*, symbol*, t_atom_long, const char*, va_list)
{
    return nullptr;
}

void* attr_seam_get(void*, symbol*)
{
    return nullptr;
}

t_kiv_err attr_seam_getvalueof(void*, symbol*, t_atom_long*, atom**)
{
    return -1;
}

t_kiv_err outlet_seam_anything(void*, symbol*, t_atom_long, atom*)
{
    return -1;
}

}  // namespace kiv::objects
