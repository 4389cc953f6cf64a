// Surfaces from image files and from the bytes of image files.
#include <cstring>

#include "imagefile/image_gate.h"
#include "imagefile/imagefile.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/post.h"
#include "kiv/text.h"
#include "surface/surface.h"
#include "kiv/juce_text.h"

namespace kiv::graphics {

// Two steps must both succeed: the folder and file name are resolved to a path, then that path is
// conformed to the native style. The second step runs only if the first returned 0, so name is
// never read after a failed lookup.
std::string native_file_name(short path, const char* filename, bool potential)
{
    char name[MAX_PATH_CHARS];
    char native[MAX_PATH_CHARS];
    const short err = potential ? path_topotentialname(path, filename, name, 0) : path_topathname(path, filename, name);
    if (err != 0 || path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0)
        return {};
    return native;
}

t_jsurface* surface_from_image(const juce::Image& image)
{
    return image.isValid() ? new _jsurface(image) : nullptr;
}

t_jsurface* movie_first_frame(const char*)
{
    // The video family does not exist on this platform: there is never a movie reader to ask.
    return nullptr;
}

}  // namespace kiv::graphics

using namespace kiv::graphics;

t_jsurface* jgraphics_image_surface_create_from_file(const char* filename, short path)
{
    if (path == 0 || filename == nullptr)
        return nullptr;
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, filename, sizeof name);
    // Files in collectives are read from a temporary copy.
    short read_path = path;
    // Path 0 has already been turned away, so what is not copied here is a negative path, and its
    // file is read in place.
    const bool temporary = path > 0;
    if (temporary) {
        char temp_name[MAX_FILENAME_CHARS] = "";
        if (path_copytotempfile(path, name, &read_path, temp_name) != 0) {
            error("jgraphics_image_surface_create_from_file: unable to write temp file");
            return nullptr;
        }
        // From here on name and read_path both denote the copy, so the lookup and the deletion
        // below act on it and not on the caller's file.
        strncpy_zero(name, temp_name, sizeof name);
    }
    t_jsurface* result = nullptr;
    const std::string native = native_file_name(read_path, name, false);
    if (!native.empty()) {
        const juce::File file(kiv::utf8_string(native.c_str()));
        juce::MemoryBlock bytes;
        juce::Image image;
        // A file that cannot be loaded leaves the image invalid and so takes the same branch as
        // bytes the decoder refuses.
        if (file.loadFileAsData(bytes))
            image = decode_image_bytes(bytes.getData(), bytes.getSize(), "jgraphics_image_surface_create_from_file");
        if (image.isValid()) {
            if (!image.hasAlphaChannel())
                image = image.convertedToFormat(juce::Image::ARGB);
            result = surface_from_image(image);
        } else {
            result = movie_first_frame(native.c_str());
        }
    }
    // No return lies between the copy and this point, so the copy is removed whether or not
    // decoding worked. A return added in between would leave it on disk.
    if (temporary)
        path_deletefile(name, read_path);
    return result;
}

t_jsurface* jgraphics_image_surface_create_from_filedata(const void* data, unsigned long datalen)
{
    if (data == nullptr || datalen == 0)
        return nullptr;
    // The image is wrapped in the format the decoder chose, without the conversion to ARGB that
    // images from files get.
    return surface_from_image(decode_image_bytes(data, datalen, "jgraphics_image_surface_create_from_filedata"));
}
