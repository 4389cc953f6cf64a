// Image surfaces to and from Base64 text.
#include "imagefile/imagefile.h"
#include "kiv/strutil.h"
#include "kiv/sysmem.h"
#include "surface/surface.h"

using namespace kiv::graphics;

// Decodes Base64 text into a surface and encodes a surface into Base64 text, passing through image
// file bytes both ways. Reading returns null only for absent text or lack of memory; text that
// yields no image gives the missing-image surface.
t_jsurface* jgraphics_image_surface_create_from_base64(const char* base64, unsigned long datalen)
{
    if (base64 == nullptr || datalen == 0)
        return nullptr;
    char* bytes = nullptr;
    long count = 0;
    // Text that is not Base64 decodes to no bytes.
    if (b64_unencode_nonl(base64, static_cast<long>(datalen), &bytes, &count) == KIV_ERR_OUT_OF_MEMORY)
        return nullptr;
    t_jsurface* surface = count > 0 ? jgraphics_image_surface_create_from_filedata(bytes, count) : nullptr;
    sysmem_freeptr(bytes);
    return surface != nullptr ? surface : missing_image_surface();
}

// Null arguments leave the outputs untouched. Otherwise they are cleared first, so a null text
// afterwards means that encoding failed.
void jgraphics_write_image_surface_to_base64(t_jsurface* surface, long type, char** base64, long* size)
{
    if (surface == nullptr || base64 == nullptr || size == nullptr)
        return;
    *base64 = nullptr;
    *size = 0;
    juce::MemoryOutputStream encoded(1024);
    if (!surface->image.isValid() || !encode_image(surface->image, type, encoded))
        return;
    char* text = nullptr;
    long length = 0;
    if (b64_encode_nonl(static_cast<const char*>(encoded.getData()), static_cast<long>(encoded.getDataSize()), &text,
                        &length) != 0)
        return;
    *base64 = text;
    *size = length;
}
