// The text layout the box sizing uses, installed by the user-interface layer.
#include "boxgeometry/boxgeometry_internal.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Holds the one shared table of layout functions, through which lay_out measures a box's text;
// lay_out fails until a table with getlayoutinfo is installed.
t_jbox_textlayout s_layout{};

}  // namespace

bool lay_out(t_jbox* b, double width, double height, TextLayout& out)
{
    if (!b || !b->b_textfield || !s_layout.getlayoutinfo)
        return false;
    out = TextLayout{};
    // Width and height go in as the proposal and are overwritten by the layout's results.
    out.width = width;
    out.height = height;
    return s_layout.getlayoutinfo(b->b_textfield, 1, &out.width, &out.height, &out.lines, &out.minwidth,
                                  &out.needed) == 0;
}

}  // namespace kiv::patcher

extern "C" {

const t_jbox_textlayout* jbox_textlayout(void)
{
    return &kiv::patcher::s_layout;
}

t_jbox_textlayout jbox_settextlayout(const t_jbox_textlayout* layout)
{
    const t_jbox_textlayout previous = kiv::patcher::s_layout;
    // Null clears the table, which makes lay_out fail again.
    kiv::patcher::s_layout = layout ? *layout : t_jbox_textlayout{};
    return previous;
}

}
