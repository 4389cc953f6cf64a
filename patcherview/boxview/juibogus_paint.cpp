// Painting of a placeholder user-interface box: an outline, diagonal lines in the placeholder
// colour and the missing class's name in parentheses, as large as fits.
#include <string>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jassist.h"
#include "kiv/jcolor.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatcherview.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
namespace {

// Paints in one pass: the registered "paint" method hands over to juibogus_paint, which draws the
// outline, then the diagonal lines, then the label. Before any text is set up, juibogus_label_size
// searches for a font size using nine tenths of the box, the same share the text layout later
// receives. A box too small for its label keeps the outline and lines and goes without text.
constexpr double kLargest = 24;
constexpr double kSmallest = 10;
constexpr double kFit = 0.9;
constexpr double kLineSpacing = 5;

// The largest whole size from 24 down to 10 at which the label is narrower and lower than the
// fitting box; 0 when none fits.
double label_size(const char* label, double width, double height)
{
    t_jfont* font = jfont_create("", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, kLargest);
    double found = 0;
    // Counting down means the first size that fits is the largest, after at most 15 measurements.
    // Without a font the loop is skipped and 0 is returned.
    for (double size = kLargest; font && size >= kSmallest; size -= 1) {
        jfont_set_font_size(font, size);
        double w = 0, h = 0;
        jfont_text_measure(font, label, &w, &h);
        if (w < width && h < height) {
            found = size;
            break;
        }
    }
    jfont_destroy(font);
    return found;
}

void juibogus_paint_method(object* box, object* view)
{
    juibogus_paint(box, view);
}

}  // namespace
}  // namespace kiv::patcherview

extern "C" {

double juibogus_label_size(const char* label, double width, double height)
{
    // For a box of 100 by 20 the label must measure less than 90 by 18.
    return kiv::patcherview::label_size(label, width * kiv::patcherview::kFit, height * kiv::patcherview::kFit);
}

void juibogus_paint(object* box, object* view)
{
    using namespace kiv::patcherview;
    auto* g = static_cast<t_jgraphics*>(patcherview_get_jgraphics(view));
    t_rect r{};
    if (!g || !box || jbox_get_rect_for_view(box, view, &r) != 0)
        return;
    const double w = r.width, h = r.height;
    const t_jrgba outline{0.8, 0.8, 0.8, 1};
    jgraphics_set_source_jrgba(g, &outline);
    // Drawn from 0, 0 because the context uses the box's own coordinates; only the size of r is
    // used.
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_stroke(g);
    t_jrgba lines{0.85, 0.3, 0.3, 1};
    t_jrgba unused{};
    jcolor_getcolor(gensym("object_bogus_color"), &lines, &unused);
    // Set after the lookup, so the lines are translucent whichever colour was found.
    lines.alpha = 0.6;
    jgraphics_set_source_jrgba(g, &lines);
    jgraphics_diagonal_line_fill(g, kLineSpacing, 0, 0, w, h);
    symbol* cls = object_attr_getsym(box, gensym("realclass"));
    const std::string label = "(" + std::string(cls && cls->name[0] ? cls->name : "juibogus") + ")";
    const double size = juibogus_label_size(label.c_str(), w, h);
    if (size <= 0)
        return;
    // Face, slant and weight must match those in label_size, or the measured size no longer tells
    // whether this text fits.
    t_jfont* font = jfont_create("", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, size);
    t_jtextlayout* layout = jtextlayout_create();
    if (font && layout) {
        // Starts a tenth in and spans nine tenths, so it ends at the box's right and bottom edges.
        jtextlayout_set(layout, label.c_str(), font, 0.1 * w, 0.1 * h, kFit * w, kFit * h,
                        static_cast<t_jgraphics_text_justification>(JGRAPHICS_TEXT_JUSTIFICATION_LEFT |
                                                                    JGRAPHICS_TEXT_JUSTIFICATION_TOP),
                        JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
        t_jrgba grey{0.4, 0.4, 0.4, 1};
        jtextlayout_settextcolor(layout, &grey);
        jtextlayout_draw(layout, g);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void jbogus_register_editor(kivclass* c)
{
    if (c)
        class_addmethod(c, kiv::objects::as_method(&kiv::patcherview::juibogus_paint_method), "paint", atomtype_cant, 0);
}

}  // extern "C"
