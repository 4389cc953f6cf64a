// The conversions every accessor shares: one value, rectangles, colours, pairs of doubles.
#pragma once

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/symbol.h"

namespace kiv::patcher::access {

// Supplies the helpers the accessors share and macros that each write out whole accessor
// functions. The one-value macros keep their symbol in a function-local static, looked up at the
// first call, and go straight to the attribute call. The rectangle and colour macros forward to
// get_rect, set_rect, get_color and set_color, which check for null and look the name up through
// sym each time they reach the attribute.
inline symbol* sym(const char* name)
{
    return gensym(name);
}

// Rectangles and colours: -1 for a null out pointer or object, else the attribute's code.
t_kiv_err get_rect(object* x, const char* name, t_rect* out);
t_kiv_err set_rect(object* x, const char* name, const t_rect* r);
t_kiv_err get_color(object* x, const char* name, t_jrgba* out);
t_kiv_err set_color(object* x, const char* name, const t_jrgba* c);
// Two doubles through the double-array calls: 0 when exactly two were read.
t_kiv_err get_pair(object* x, const char* name, double* a, double* b);
// -1 for a null object, else the attribute call's code.
t_kiv_err set_pair(object* x, const char* name, double a, double b);

}  // namespace kiv::patcher::access

// One-value getters and setters of a named attribute.
#define KIV_GET_CHAR(fn, attr) \
    char fn(object* x) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_getchar(x, s_attr); \
    }
// Like the other one-value macros, this one hands x to the attribute call without a null test.
#define KIV_SET_CHAR(fn, attr) \
    t_kiv_err fn(object* x, char c) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_setchar(x, s_attr, c); \
    }
#define KIV_GET_LONG(fn, attr) \
    t_atom_long fn(object* x) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_getlong(x, s_attr); \
    }
#define KIV_GET_DOUBLE(fn, attr) \
    double fn(object* x) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_getfloat(x, s_attr); \
    }
#define KIV_SET_DOUBLE(fn, attr) \
    t_kiv_err fn(object* x, double d) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_setfloat(x, s_attr, d); \
    }
#define KIV_GET_SYM(fn, attr) \
    symbol* fn(object* x) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_getsym(x, s_attr); \
    }
#define KIV_SET_SYM(fn, attr) \
    t_kiv_err fn(object* x, symbol* s) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return object_attr_setsym(x, s_attr, s); \
    }
// The cast is unchecked, so attr must name an attribute that holds an object.
#define KIV_GET_OBJ(fn, attr) \
    object* fn(object* x) \
    { \
        static symbol* const s_attr = kiv::patcher::access::sym(attr); \
        return static_cast<object*>(object_attr_getobj(x, s_attr)); \
    }
#define KIV_GET_RECT(fn, attr) \
    t_kiv_err fn(object* x, t_rect* r) { return kiv::patcher::access::get_rect(x, attr, r); }
// The function takes a plain pointer, but set_rect receives it as const.
#define KIV_SET_RECT(fn, attr) \
    t_kiv_err fn(object* x, t_rect* r) { return kiv::patcher::access::set_rect(x, attr, r); }
#define KIV_GET_COLOR(fn, attr) \
    t_kiv_err fn(object* x, t_jrgba* c) { return kiv::patcher::access::get_color(x, attr, c); }
#define KIV_SET_COLOR(fn, attr) \
    t_kiv_err fn(object* x, t_jrgba* c) { return kiv::patcher::access::set_color(x, attr, c); }
// Each of the two functions has its own s_attr, so the name is looked up once for the getter and
// once for the setter.
#define KIV_CHAR_PAIR(get, set, attr) KIV_GET_CHAR(get, attr) KIV_SET_CHAR(set, attr)
