// Named resources: files in the application's resources folder or in a bundle's.
#include <cstring>

#include "imagefile/imagefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/juce_text.h"

using namespace kiv::graphics;

namespace {

// The folder of the bundle's resources; for no bundle, the application's resources folder.
juce::File resources_folder(const t_bundle* bundle)
{
    if (bundle != nullptr)
        return juce::File(kiv::utf8_string(bundle_getpath(bundle)))
            .getChildFile("Contents")
            .getChildFile("Resources");
    // If the support folder has no native path, an empty File goes back, which
    // jgraphics_get_resource_data tests for before it looks up names.
    const std::string support = native_file_name(path_getsupportpath(), "", false);
    return support.empty() ? juce::File() : juce::File(kiv::utf8_string(support.c_str()));
}

// The file's bytes in a new kernel block; false when it cannot be read.
bool read_whole(const juce::File& file, void** data, unsigned long* size)
{
    // The outputs are written only after both the read and the allocation have succeeded, so a
    // failed candidate leaves them untouched for the next one.
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
        return false;
    char* block = sysmem_newptr(bytes.getSize());
    if (block == nullptr)
        return false;
    std::memcpy(block, bytes.getData(), bytes.getSize());
    *data = block;
    *size = static_cast<unsigned long>(bytes.getSize());
    return true;
}

}  // namespace

// Returns 0 whether or not a resource was found. A miss leaves the outputs as they were, so a
// caller must set the data pointer to null beforehand and test it afterwards. A block that does
// come back belongs to the caller.
long jgraphics_get_resource_data(const t_bundle* bundle, const char* resname, long extcount, symbol** exts,
                                 void** data, unsigned long* datasize)
{
    if (resname == nullptr || data == nullptr || datasize == nullptr || *resname == '\0')
        return 0;
    const juce::File folder = resources_folder(bundle);
    if (folder == juce::File())
        return 0;
    const juce::String name = kiv::utf8_string(resname);
    // The order of the extensions decides: with png and jpg, "logo" is tried as logo.png, then
    // logo.jpg, then plain logo. Null entries are skipped, and a null list goes straight to the
    // plain name.
    for (long i = 0; exts != nullptr && i < extcount; ++i)
        if (exts[i] != nullptr &&
            read_whole(folder.getChildFile(name + "." + kiv::utf8_string(exts[i]->name)), data, datasize))
            return 0;
    read_whole(folder.getChildFile(name), data, datasize);
    return 0;
}

t_jsurface* jgraphics_image_surface_create_from_resource(const t_bundle* bundle, const char* resname)
{
    symbol* exts[] = {gensym("png"), gensym("jpg")};
    void* data = nullptr;
    unsigned long size = 0;
    jgraphics_get_resource_data(bundle, resname, 2, exts, &data, &size);
    if (data == nullptr)
        return nullptr;
    t_jsurface* surface = jgraphics_image_surface_create_from_filedata(data, size);
    // The decoder's stream reads this block in place, so it can be freed only once the surface has
    // been made.
    sysmem_freeptr(data);
    return surface;
}
