// PNG and JPEG output of image surfaces: to files and to memory.
#include <cstring>

#include "imagefile/imagefile.h"
#include "imagefile/png_density.h"
#include "kiv/sysmem.h"
#include "surface/surface.h"
#include "kiv/juce_text.h"

using namespace kiv::graphics;

namespace kiv::graphics {

bool encode_image(const juce::Image& image, long type, juce::MemoryOutputStream& out)
{
    if (type == 0) {
        juce::PNGImageFormat png;
        return png.writeImageToStream(image, out);
    }
    if (type == 1) {
        juce::JPEGImageFormat jpeg;
        return jpeg.writeImageToStream(image, out);
    }
    // No encoder has run for another type, so nothing has been written to the stream.
    return false;
}

}  // namespace kiv::graphics

namespace {

bool has_image(t_jsurface* surface)
{
    return surface != nullptr && surface->image.isValid();
}

// Writes the encoded bytes to a new file beside the target and renames it over the target only
// when everything was written: a failed write leaves an existing file as it was.
long replace_file(short path, const char* filename, const void* bytes, size_t size)
{
    if (filename == nullptr)
        return -1;
    const std::string native = native_file_name(path, filename, true);
    if (native.empty())
        return -1;
    const juce::File target(kiv::utf8_string(native.c_str()));
    // The temporary file is deleted when this object goes out of scope, so the early returns below
    // leave no partial file behind.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the rename; on Windows an open handle would get
        // in the way of it.
        juce::FileOutputStream out(temp.getFile(), 32768);
        if (out.failedToOpen() || !out.write(bytes, size))
            return -1;
        // Output is buffered in 32768 bytes, so a write can appear to succeed and fail only when
        // the buffer reaches the disk. The status is therefore read after the flush.
        out.flush();
        if (out.getStatus().failed())
            return -1;
    }
    return temp.overwriteTargetFileWithTemporary() ? 0 : -1;
}

}  // namespace

long jgraphics_image_surface_writepng(t_jsurface* surface, const char* filename, short path, long dpi)
{
    if (!has_image(surface))
        return -1;
    juce::MemoryOutputStream encoded(1024);
    if (!encode_image(surface->image, 0, encoded))
        return -1;
    juce::MemoryBlock png = encoded.getMemoryBlock();
    // A dpi of 0 or less writes the file without a density. If the chunk cannot be inserted, the
    // function gives up before the target is touched.
    if (dpi > 0 && !insert_png_density(png, pixels_per_metre(static_cast<double>(dpi))))
        return -1;
    return replace_file(path, filename, png.getData(), png.getSize());
}

long jgraphics_image_surface_writejpeg(t_jsurface* surface, const char* filename, short path)
{
    if (!has_image(surface))
        return -1;
    // JPEG has no alpha channel, so an image with one is converted to a separate RGB copy; the
    // surface keeps its own pixels.
    const juce::Image rgb = surface->image.hasAlphaChannel() ? surface->image.convertedToFormat(juce::Image::RGB)
                                                             : surface->image;
    juce::MemoryOutputStream encoded(1024);
    juce::JPEGImageFormat jpeg;
    // Files are written at the highest quality, which is why this does not go through encode_image
    // and its default setting.
    jpeg.setQuality(1.0f);
    if (!jpeg.writeImageToStream(rgb, encoded))
        return -1;
    return replace_file(path, filename, encoded.getData(), encoded.getDataSize());
}

void jgraphics_write_image_surface_to_filedata(t_jsurface* surface, long type, void** data, long* size)
{
    // The outputs are cleared before any test, so every early return leaves null and 0 in
    // whichever of them the caller supplied.
    if (size != nullptr)
        *size = 0;
    if (data != nullptr)
        *data = nullptr;
    if (!has_image(surface) || data == nullptr || size == nullptr)
        return;
    juce::MemoryOutputStream encoded(1024);
    // A type other than 0 or 1 also ends here, as encode_image refuses it.
    if (!encode_image(surface->image, type, encoded) || encoded.getDataSize() == 0)
        return;
    char* block = sysmem_newptr(encoded.getDataSize());
    if (block == nullptr)
        return;
    // The encoded bytes belong to the local stream and go away with it, so the caller gets a copy
    // in a kernel block, to be released with sysmem_freeptr.
    std::memcpy(block, encoded.getData(), encoded.getDataSize());
    *data = block;
    *size = static_cast<long>(encoded.getDataSize());
}
