// The preset capture buffer lives in the binding of "_preset", so every layer can install and
// read it without linking to the others. A patcher can bind a send or receive of that name
// there too, so the binding is read as a buffer only when it is one.
#include "kiv/preset_capture.h"

#include <cstdarg>

#include "kiv/binbuf.h"
#include "objects/object_live.h"

namespace {

symbol* capture_symbol()
{
    static symbol* const s = gensym("_preset");
    return s;
}

}  // namespace

extern "C" {

KIV_EXPORT binbuf* preset_capture_get(void)
{
    static symbol* const s_binbuf = gensym("binbuf");
    void* bound = capture_symbol()->binding;
    if (!kiv::objects::live_object_usable(bound) || object_classname(bound) != s_binbuf)
        return nullptr;
    return static_cast<binbuf*>(bound);
}

KIV_EXPORT void* preset_capture_set(void* b)
{
    void* was = capture_symbol()->binding;
    capture_symbol()->binding = b;
    return was;
}

KIV_EXPORT void preset_store(const char* fmt, ...)
{
    binbuf* b = preset_capture_get();
    if (!b || !fmt)
        return;
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

KIV_EXPORT void preset_set(object* x, t_atom_long n)
{
    if (x)
        preset_store("ossl", x, object_classname(x), gensym("set"), static_cast<int>(n));
}

KIV_EXPORT void preset_int(object* x, t_atom_long n)
{
    if (x)
        preset_store("ossl", x, object_classname(x), gensym("int"), static_cast<int>(n));
}

}  // extern "C"
