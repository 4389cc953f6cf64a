/*
 * Reads a snippet file as a dictionary, follows "patcher" and "snippetinfo" to the base64 image
 * text and decodes it; a missing step leaves the surface null.
 */
#include "browser/photogrid_snippet.h"

#include <cstring>

#include "kiv/dictionary.h"
#include "kiv/jgraphics_image.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {

t_jsurface* photogrid_snippet_surface(const char* name, short path)
{
    t_dictionary* d = nullptr;
    if (!name || dictionary_read(name, path, &d) != 0 || !d)
        return nullptr;
    t_jsurface* surface = nullptr;
    object* patcher = nullptr;
    object* info = nullptr;
    const char* image = nullptr;
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary*>(patcher), gensym("snippetinfo"), &info) == 0 &&
        info && dictionary_getstring(reinterpret_cast<t_dictionary*>(info), gensym("image"), &image) == 0 && image)
        surface = jgraphics_image_surface_create_from_base64(image, std::strlen(image));
    // Freed after decoding, as the image text was obtained from it; the nested dictionaries are
    // not freed separately.
    object_free(d);
    return surface;
}

}  // namespace kiv::app::browser
