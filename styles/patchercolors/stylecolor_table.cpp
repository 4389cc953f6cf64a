// The sixteen style colours with their labels, inspector icons and factory values.
#include <iterator>

#include "kiv/jstylecolors.h"
#include "kiv/symbol.h"

namespace {

// Components run from 0 to 1: the first red, 0.2901960784313726, is 74 / 255. A null icon means
// that no preview is set. The rows are not in the order in which the patcher class defines its
// colours, so match them by name and not by index.
const t_stylecolor kTable[] = {
    {"bgcolor", "Object Background Color", "rect_fill", {0.2901960784313726, 0.30980392156862746, 0.30196078431372547, 1}},
    {"color", "Object Color", nullptr, {0.803921568627451, 0.8980392156862745, 0.9098039215686274, 1}},
    {"elementcolor", "Object Element Color", "circle_frame", {0.3764705882352941, 0.3843137254901961, 0.4, 1}},
    {"accentcolor", "Object Accent Color", "horizontal_lines", {0.49019607843137253, 0.4980392156862745, 0.5176470588235295, 1}},
    {"selectioncolor", "Object Selection Color", "rect_fill", {0.8156862745098039, 0.8588235294117647, 0.34901960784313724, 1}},
    {"textcolor", "Comment Text Color", "text_letter", {0, 0, 0, 1}},
    {"darkcolor", "Dark Color", nullptr, {0, 0, 0, 1}},
    {"textcolor_inverse", "Object Text Color", "text_letter", {0.9215686274509803, 0.9176470588235294, 0.9333333333333333, 1}},
    {"lightcolor", "Light Color", nullptr, {0.9215686274509803, 0.9176470588235294, 0.9333333333333333, 1}},
    {"patchlinecolor", "Patchline Color", "diagonal_line", {0.65, 0.65, 0.65, 0.9}},
    {"clearcolor", "Comment Background Color", "rect_fill", {1, 1, 1, 0}},
    {"locked_bgcolor", "Locked Patcher Background Color", "rect_fill", {0.88, 0.88, 0.86, 1}},
    {"bubble_outlinecolor", "Bubble Outline Color", "circle_frame", {0.75, 0.75, 0.75, 1}},
    {"bubble_bgcolor", "Bubble Background Color", "circle_fill", {1, 1, 1, 1}},
    {"stripecolor", "Background Stripe Color", "rect_fill", {0.30980392156862746, 0.3176470588235294, 0.30980392156862746, 1}},
    {"editing_bgcolor", "Unlocked Patcher Background Color", "rect_fill", {0.88, 0.88, 0.86, 1}},
};

}  // namespace

extern "C" {

// The count may be null when only the rows are wanted. The table is static, so the pointer stays
// valid and must not be freed.
const t_stylecolor* stylecolor_table(long* count)
{
    if (count)
        *count = static_cast<long>(std::size(kTable));
    return kTable;
}

// Compares symbols by address, which works because gensym gives equal strings the same symbol. A
// null or unknown name gives null, which callers have to allow for.
const t_stylecolor* stylecolor_lookup(symbol* name)
{
    for (const t_stylecolor& c : kTable)
        if (name && gensym(c.name) == name)
            return &c;
    return nullptr;
}

}  // extern "C"
