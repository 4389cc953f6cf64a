/*
 * Supplies the text box class used for clues, with one way to set and read its text. When a
 * "comment" class is registered its name is used; otherwise a small box class is registered that
 * paints a single text from its attributes. The text functions tell the two apart by whether the
 * box has a text field, so callers need not know which one they hold. clue_comment_class has to
 * run before a box is created, since it is what registers the substitute.
 */
#include "docs/clue_comment.h"

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/symbol.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

constexpr const char* kStandIn = "jclue_comment";
constexpr t_atom_ulong kFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH;

// The box header must stay first, because the object is handled as a t_jbox and as a plain object.
// The other fields are reached through the attribute offsets given at registration.
struct t_cluecomment {
    t_jbox b;
    symbol* text;
    symbol* fontname;
    double fontsize;
    t_atom_long fontface;
    double textcolor[4];
    double bgcolor[4];
};

kivclass* s_comment_class = nullptr;

void* cluecomment_new(symbol*, t_atom_long argc, atom* argv)
{
    // The box is built from a dictionary, so creation without one gives null.
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_comment_class || !d)
        return nullptr;
    auto* x = static_cast<t_cluecomment*>(object_alloc(s_comment_class));
    if (!x)
        return nullptr;
    const bool made = jbox_new(&x->b, kFlags, argc, argv) == 0;
    x->b.b_firstin = &x->b.b_ob;
    // Defaults come before attr_dictionary_process, so that values in the dictionary override
    // them.
    x->text = gensym("");
    x->fontname = gensym("DejaVu Sans");
    x->fontsize = 12;
    // Without an alpha of 1 the text would be drawn fully transparent unless the dictionary gave a
    // colour.
    x->textcolor[3] = 1;
    attr_dictionary_process(x, d);
    // The box is announced as ready only after its attributes are in place, and only if jbox_new
    // succeeded.
    if (made)
        jbox_ready(&x->b);
    return x;
}

void cluecomment_free(t_cluecomment* x)
{
    jbox_free(&x->b);
}

void cluecomment_paint(t_cluecomment* x, object* view)
{
    kiv::controls::BoxPaintContext c;
    if (!kiv::controls::box_paint_context(&x->b.b_ob, view, c))
        return;
    const t_jrgba bg{x->bgcolor[0], x->bgcolor[1], x->bgcolor[2], x->bgcolor[3]};
    // With an alpha of 0 nothing is filled and whatever lies behind the box shows through.
    if (bg.alpha > 0) {
        jgraphics_set_source_jrgba(c.g, &bg);
        jgraphics_rectangle(c.g, 0, 0, c.width, c.height);
        jgraphics_fill(c.g);
    }
    if (!x->text || !x->text->name[0])
        return;
    // Only the lowest bit of fontface is used: 1 and 3 give bold, 0 and 2 normal. A size of zero
    // or less becomes 12.
    t_jfont* font = jfont_create(x->fontname ? x->fontname->name : "", JGRAPHICS_FONT_SLANT_NORMAL,
                                 x->fontface & 1 ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL,
                                 x->fontsize > 0 ? x->fontsize : 12);
    t_jtextlayout* layout = jtextlayout_create();
    t_jrgba fg{x->textcolor[0], x->textcolor[1], x->textcolor[2], x->textcolor[3]};
    // Leaves a margin of 2 at the sides and 1 at top and bottom, so a box of 100 by 20 has 96 by
    // 18 for its text.
    jtextlayout_set(layout, x->text->name, font, 2, 1, c.width - 4, c.height - 2,
                    static_cast<t_jgraphics_text_justification>(JGRAPHICS_TEXT_JUSTIFICATION_LEFT |
                                                                JGRAPHICS_TEXT_JUSTIFICATION_TOP),
                    static_cast<t_jgraphics_textlayout_flags>(0));
    jtextlayout_settextcolor(layout, &fg);
    jtextlayout_draw(layout, c.g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// A size of 1 makes a plain attribute; a larger one makes an array stored in place, such as the
// four doubles of a colour. The field's type must match the type name given.
void add(kivclass* c, const char* name, const char* type, size_t offset, long size = 1)
{
    void* attr = size == 1 ? attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset))
                           : attr_offset_array_new(name, gensym(type), size, 0, nullptr, nullptr, 0,
                                                   static_cast<long>(offset));
    class_addattr(c, attr);
}

}  // namespace

const char* clue_comment_class()
{
    if (class_findbyname(gensym("box"), gensym("comment")))
        return "comment";
    // Once per kernel run: a kernel started again has no classes.
    if (s_comment_class && class_getifloaded(gensym("box"), gensym(kStandIn)) == s_comment_class)
        return kStandIn;
    kivclass* c = class_new(kStandIn, as_method(&cluecomment_new), as_method(&cluecomment_free),
                            static_cast<t_atom_long>(sizeof(t_cluecomment)), nullptr, atomtype_gimme, 0);
    if (!c)
        return kStandIn;
    // Asks for creation with a dictionary, which cluecomment_new requires.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kFlags);
    class_addmethod(c, as_method(&cluecomment_paint), "paint", atomtype_cant, 0);
    add(c, "text", "symbol", offsetof(t_cluecomment, text));
    add(c, "fontname", "symbol", offsetof(t_cluecomment, fontname));
    add(c, "fontsize", "float64", offsetof(t_cluecomment, fontsize));
    add(c, "fontface", "long", offsetof(t_cluecomment, fontface));
    add(c, "textcolor", "float64", offsetof(t_cluecomment, textcolor), 4);
    add(c, "bgcolor", "float64", offsetof(t_cluecomment, bgcolor), 4);
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return kStandIn;
    }
    // Set after registration, since cluecomment_new makes nothing while this is null.
    s_comment_class = c;
    return kStandIn;
}

void clue_comment_settext(object* box, const char* text)
{
    if (!box)
        return;
    // A box with a text field keeps its text there. The substitute has none and paints its "text"
    // attribute, so it is set directly and a redraw is requested.
    if (jbox_get_textfield(box)) {
        jbox_settext(reinterpret_cast<t_jbox*>(box), text);
        return;
    }
    object_attr_setsym(box, gensym("text"), gensym(text ? text : ""));
    jbox_redraw(reinterpret_cast<t_jbox*>(box));
}

// Answers a symbol in every case, an empty one when there is no box or no text, so callers need no
// null test.
symbol* clue_comment_gettext(object* box)
{
    if (!box)
        return gensym("");
    if (object* field = jbox_get_textfield(box)) {
        char* text = nullptr;
        object_method(field, gensym("gettextptr"), &text, nullptr);
        // gensym keeps its own copy of the characters, so the result does not depend on the
        // field's buffer.
        return gensym(text ? text : "");
    }
    symbol* s = object_attr_getsym(box, gensym("text"));
    return s ? s : gensym("");
}

}  // namespace kiv::app::docs
