// Shared by the box geometry sources: the rectangle a kind names and the text layout of a box.
#pragma once

#include "kiv/jboxgeometry.h"

namespace kiv::patcher {

// The stored rectangle the kind names; null for any symbol but the two kinds.
t_rect* rect_of(t_jbox* b, symbol* kind);
bool is_presentation(symbol* kind);
symbol* patching_kind();
symbol* presentation_kind();

struct TextLayout {
    double width = 0;
    double height = 0;
    t_atom_long lines = 0;
    double minwidth = 0;
    double needed = 0;
};

// The box's text laid out at the size; false without a text field or a layout.
bool lay_out(t_jbox* b, double width, double height, TextLayout& out);

// A font size raised to the smallest stored size, 4 (not-a-number included).
inline double least_font_size(double size)
{
    return size >= 4 ? size : 4;
}

// Sets the rectangle of the kind keeping what the arguments leave out.
void apply_rect(t_jbox* b, symbol* kind, const t_rect& r);

}  // namespace kiv::patcher
