// Typed call forms whose atoms come from text, a binbuf, an attribute, an object's value or
// a format: the list is built, the method called and the list freed.
#include <cstdarg>

#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/methodforms.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "classes/method_forms_internal.h"

namespace kiv::objects {

// With no fn the selector goes through object_method_typed. Otherwise fn is called directly, s is
// handed to it as its selector argument, and the word it returns is read as the error code.
t_kiv_err TypedTarget::call(long ac, atom* av) const
{
    if (!fn)
        return object_method_typed(x, s, ac, av, rv);
    return reinterpret_cast<t_kiv_err>(call_method_gimme_result(fn, x, s, ac, av, rv));
}

}  // namespace kiv::objects

using kiv::objects::TypedTarget;

namespace {

// Fills an empty list with fill(&count, &atoms), calls the target and frees what was made.
template <class Fill>
t_kiv_err call_built(const TypedTarget& t, Fill fill)
{
    // Both start out empty, so a fill that does nothing, as for a null text or source, still leads
    // to a call with no atoms.
    long ac = 0;
    atom* av = nullptr;
    fill(&ac, &av);
    // Keeps count and pointer in step: a method must not be told of atoms that are not there.
    if (!av)
        ac = 0;
    const t_kiv_err err = t.call(ac, av);
    // The list lives only as long as the call, so a method that wants the atoms later has to copy
    // them.
    if (av)
        sysmem_freeptr(av);
    return err;
}

t_kiv_err parse_form(const TypedTarget& t, const char* text)
{
    return call_built(t, [&](long* ac, atom** av) {
        if (text)
            atom_setparse(ac, av, text);
    });
}

t_kiv_err binbuf_form(const TypedTarget& t, binbuf* b)
{
    return call_built(t, [&](long* ac, atom** av) { atom_setbinbuf(ac, av, b); });
}

t_kiv_err attrval_form(const TypedTarget& t, symbol* attrname, void* source)
{
    // A null source or attribute name does not stop the call; the method then gets an empty list.
    return call_built(t, [&](long* ac, atom** av) {
        if (source && attrname)
            object_attr_getvalueof(source, attrname, ac, av);
    });
}

t_kiv_err objval_form(const TypedTarget& t, void* source)
{
    return call_built(t, [&](long* ac, atom** av) {
        if (source)
            object_getvalueof(source, ac, av);
    });
}

// The argument list is walked once, inside the fill; starting and ending it is left to the
// variadic caller.
t_kiv_err format_form(const TypedTarget& t, const char* fmt, va_list args)
{
    return call_built(t, [&](long* ac, atom** av) { atom_setformat_va(ac, av, fmt, args); });
}

}  // namespace

extern "C" {

// The null first member selects dispatch by selector; the call_method forms below put their
// function there.
KIV_EXPORT t_kiv_err object_method_parse(void* x, symbol* s, const char* text, atom* rv)
{
    return parse_form({nullptr, x, s, rv}, text);
}

KIV_EXPORT t_kiv_err object_method_binbuf(void* x, symbol* s, binbuf* b, atom* rv)
{
    return binbuf_form({nullptr, x, s, rv}, b);
}

KIV_EXPORT t_kiv_err object_method_attrval(void* x, symbol* s, symbol* attrname, void* source, atom* rv)
{
    return attrval_form({nullptr, x, s, rv}, attrname, source);
}

KIV_EXPORT t_kiv_err object_method_objval(void* x, symbol* s, void* source, atom* rv)
{
    return objval_form({nullptr, x, s, rv}, source);
}

// rv comes before the format here, unlike in the other forms, because the variable arguments must
// follow the last named parameter.
KIV_EXPORT t_kiv_err object_method_format(void* x, symbol* s, atom* rv, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const t_kiv_err err = format_form({nullptr, x, s, rv}, fmt, args);
    va_end(args);
    return err;
}

// The atoms belong to the caller and are not freed here.
KIV_EXPORT t_kiv_err call_method_typed(method fn, void* x, symbol* s, long ac, atom* av, atom* rv)
{
    if (!fn)
        return -2;
    return TypedTarget{fn, x, s, rv}.call(ac, av);
}

// A null fn has to be refused before the target is built, since TypedTarget would take it as a
// request to dispatch by selector and call some other method.
KIV_EXPORT t_kiv_err call_method_parse(method fn, void* x, symbol* s, const char* text, atom* rv)
{
    return fn ? parse_form({fn, x, s, rv}, text) : -2;
}

KIV_EXPORT t_kiv_err call_method_binbuf(method fn, void* x, symbol* s, binbuf* b, atom* rv)
{
    return fn ? binbuf_form({fn, x, s, rv}, b) : -2;
}

KIV_EXPORT t_kiv_err call_method_attrval(method fn, void* x, symbol* s, symbol* attrname, void* source, atom* rv)
{
    return fn ? attrval_form({fn, x, s, rv}, attrname, source) : -2;
}

KIV_EXPORT t_kiv_err call_method_objval(method fn, void* x, symbol* s, void* source, atom* rv)
{
    return fn ? objval_form({fn, x, s, rv}, source) : -2;
}

KIV_EXPORT t_kiv_err call_method_format(method fn, void* x, symbol* s, atom* rv, const char* fmt, ...)
{
    // Tested before va_start, so this early return owes no va_end.
    if (!fn)
        return -2;
    va_list args;
    va_start(args, fmt);
    const t_kiv_err err = format_form({fn, x, s, rv}, fmt, args);
    va_end(args);
    return err;
}

}  // extern "C"
