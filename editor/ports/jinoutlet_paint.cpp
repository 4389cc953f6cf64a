// What an inlet or outlet box paints: its background, the triangle of its kind and, when the
// box is wide enough, the number of the port it stands for.
#include <string>

#include "kiv/symbol.h"
#include "ports/ports_internal.h"

namespace kiv::editor {
namespace {

// Narrower boxes show the triangle only.
constexpr double kNumberedWidth = 14;
// Centred horizontally and vertically.
constexpr long kCentred = 36;

}  // namespace

PortPaint port_paint(t_jinoutlet* x, double width, double height)
{
    const PortKind& kind = kind_of(x);
    const t_atom_long index = jinoutlet_refreshindex(x);
    PortPaint paint{};
    paint.background = t_rect{0, 0, width, height};
    for (int i = 0; i < 3; ++i)
        paint.triangle[i] = t_pt{kind.triangle[i].x * width, kind.triangle[i].y * height};
    paint.theme_triangle = kind.inlet && x->cool;
    paint.tricolor = x->tricolor;
    paint.numbered = width >= kNumberedWidth;
    if (!paint.numbered)
        return paint;
    paint.text = index ? std::to_string(index) : kind.zero_text;
    paint.text_rect = t_rect{0.2 * width, kind.text_top * width, 0.6 * width, 0.5 * width};
    paint.font_size = 0.4 * width;
    paint.font_name = x->enclosing ? x->enclosing->fontname : nullptr;
    paint.justification = kCentred;
    return paint;
}

}  // namespace kiv::editor
