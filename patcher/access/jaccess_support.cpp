// Conversions shared by the accessors.
#include "access/jaccess_support.h"

namespace kiv::patcher::access {

// Reads and writes rectangles, colours and pairs of doubles as named attributes of an object. A
// null object gives -1 before any attribute call; otherwise the name becomes a symbol and the
// call's code is passed back, except that get_pair makes its own from the count read.
t_kiv_err get_rect(object* x, const char* name, t_rect* out)
{
    if (!out || !x)
        return -1;
    return object_attr_get_rect(x, sym(name), out);
}

t_kiv_err set_rect(object* x, const char* name, const t_rect* r)
{
    if (!x || !r)
        return -1;
    return object_attr_set_rect(x, sym(name), r);
}

t_kiv_err get_color(object* x, const char* name, t_jrgba* out)
{
    if (!out || !x)
        return -1;
    return object_attr_getcolor(x, sym(name), out);
}

t_kiv_err set_color(object* x, const char* name, const t_jrgba* c)
{
    if (!x || !c)
        return -1;
    return object_attr_setcolor(x, sym(name), c);
}

t_kiv_err get_pair(object* x, const char* name, double* a, double* b)
{
    double v[2] = {0, 0};
    if (!x || object_attr_getdouble_array(x, sym(name), 2, v) != 2)
        return -1;
    // Reached only with both values read; a null pointer skips its half.
    if (a)
        *a = v[0];
    if (b)
        *b = v[1];
    return 0;
}

t_kiv_err set_pair(object* x, const char* name, double a, double b)
{
    if (!x)
        return -1;
    const double v[2] = {a, b};
    return object_attr_setdouble_array(x, sym(name), 2, v);
}

}  // namespace kiv::patcher::access
