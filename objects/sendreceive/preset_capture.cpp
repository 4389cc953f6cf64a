// The preset capture buffer lives in the binding of a private symbol, so every layer can
// install and read it without linking to the others.
#include "kiv/preset_capture.h"

namespace {

symbol* capture_symbol()
{
    static symbol* const s = gensym("##preset_capture##");
    return s;
}

}  // namespace

extern "C" {

KIV_EXPORT binbuf* preset_capture_get(void)
{
    return static_cast<binbuf*>(capture_symbol()->binding);
}

KIV_EXPORT binbuf* preset_capture_set(binbuf* b)
{
    auto* was = static_cast<binbuf*>(capture_symbol()->binding);
    capture_symbol()->binding = b;
    return was;
}

}  // extern "C"
