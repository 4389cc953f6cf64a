// Fuzz target of SVG markup given as text (a patch's "setsvg", a script's string): the text ends
// at its first 0 byte, as a C string does.
#include <string>

#include "fuzz_svg.h"
#include "kiv/juce_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_svg();
    const std::string text(reinterpret_cast<const char*>(data), size);
    kiv::fuzz::draw_svg(kiv::graphics::svg_from_text(kiv::utf8_string(text.c_str())));
    return 0;
}
