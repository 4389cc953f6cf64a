// Drawing the text of a text field into the view's current drawing context, whose origin is
// the top-left of the text inside the box's text margins.
#include <cstring>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "textfield/textfield_internal.h"

namespace kiv::editor {
namespace {

// The owner's display colour, else its text colour, else the field's own.
t_jrgba text_colour(t_textfield* x)
{
    // This value stands when the owner offers neither the method nor the attribute.
    t_jrgba c = x->textcolor;
    object* owner = x->owner;
    if (owner && zgetfn(owner, gensym("gettextdisplaycolor")))
        object_method(owner, gensym("gettextdisplaycolor"), &c);
    else if (owner && object_attr_get(owner, gensym("textcolor")))
        object_attr_getdouble_array(owner, gensym("textcolor"), 4, &c.red);
    return c;
}

}  // namespace

// Draws nothing into the view recorded in editview, nor when the view has no context or the box no
// rectangle there. The layout is placed at 0, 0, so the caller must have moved the origin past the
// margins beforehand.
void textfield_paint(t_textfield* x, object* view)
{
    if (!x || !view || x->editview == view || !x->owner)
        return;
    auto* g = static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics")));
    t_rect r{};
    if (!g || jbox_get_rect_for_view(x->owner, view, &r) != 0)
        return;
    const double* m = x->textmargins;
    // Margins come off both sides: a box 100 wide with side margins of 5 leaves 90 for the text.
    const double w = r.width - m[0] - m[2];
    const double h = r.height - m[1] - m[3];
    const char* text = x->text;
    t_jrgba colour = text_colour(x);
    // The placeholder takes its own named colour in place of the one text_colour found.
    if (!text || !*text) {
        text = x->emptytext ? x->emptytext->name : "";
        jcolor_getcolor(gensym("toolbar_searchbar_emptytext"), &colour, nullptr);
    }
    // The text is tested again because the placeholder can itself be missing or empty.
    if (!*text || w <= 0 || h <= 0)
        return;
    t_jfont* font = create_font(x);
    t_jtextlayout* layout = jtextlayout_create();
    if (font && layout) {
        // The flags are not combined: useellipsis replaces the no-wrap flag.
        t_atom_long flags = x->wordwrap ? 0 : JGRAPHICS_TEXTLAYOUT_NOWRAP;
        if (x->useellipsis)
            flags = JGRAPHICS_TEXTLAYOUT_USEELLIPSIS;
        jtextlayout_set(layout, text, font, 0, 0, w, h,
                        static_cast<t_jgraphics_text_justification>(x->justification ? x->justification : 1),
                        static_cast<t_jgraphics_textlayout_flags>(flags));
        jtextlayout_settextcolor(layout, &colour);
        jtextlayout_draw(layout, g);
    }
    // Font and layout are created independently, so one can exist without the other and each needs
    // its own test.
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

void add_paint_method(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&textfield_paint), "paint", atomtype_cant, 0);
}

}  // namespace kiv::editor
