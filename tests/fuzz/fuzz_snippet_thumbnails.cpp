// Fuzzes the photo grid's reading of a snippet file's thumbnail: the input is the file's text,
// whose patcher's "snippetinfo" may hold an image as base64. What decodes is a whole image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "browser/photogrid_snippet.h"
#include "fuzz_support.h"
#include "kiv/jgraphics.h"
#include "kiv/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (!kiv::fuzz::input_as_file(data, size, "thumb.kivsnip", &path, &name[0]))
        return 0;
    if (t_jsurface* surface = kiv::app::browser::photogrid_snippet_surface(name, path)) {
        if (jgraphics_image_surface_get_width(surface) <= 0 || jgraphics_image_surface_get_height(surface) <= 0)
            std::abort();
        jgraphics_surface_destroy(surface);
    }
    return 0;
}
