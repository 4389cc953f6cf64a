// The video family's matrix information record, as far as an image buffer reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/symbol.h"

namespace kiv::graphics::imagebuffer {

struct MatrixInfo {
    int64_t flags;
    symbol* type;  // "char" for bytes
    int64_t reserved;
    int64_t dimcount;
    int64_t dim[32];
    int64_t dimstride[32];  // bytes; dimstride[1] is the row stride
    int64_t planecount;
};
static_assert(offsetof(MatrixInfo, type) == 8 && offsetof(MatrixInfo, dimcount) == 24 &&
              offsetof(MatrixInfo, dim) == 32 && offsetof(MatrixInfo, dimstride) == 288 &&
              offsetof(MatrixInfo, planecount) == 544 && sizeof(MatrixInfo) == 552);

}  // namespace kiv::graphics::imagebuffer
