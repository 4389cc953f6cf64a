/* Read-only bytes that place the seed object's later segments, dynamic table and section headers
   past the first block the checks read, so that the fuzzed reads cross from block to block. */
#include "kiv/kernel.h"

KIV_EXPORT const char fuzz_seed_padding[40 * 1024] = {1};
