// Fuzz target of the PNG gate and the toolkit's PNG reader behind it.
#include "fuzz_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kiv::fuzz::decode_image(data, size);
}
