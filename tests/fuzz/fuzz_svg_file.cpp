// Fuzz target of SVG files: the bytes as a file, a collective's file or a resource gives them.
#include "fuzz_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_svg();
    kiv::fuzz::draw_svg(kiv::graphics::svg_from_text(kiv::graphics::markup_text(reinterpret_cast<const char*>(data), size)));
    return 0;
}
