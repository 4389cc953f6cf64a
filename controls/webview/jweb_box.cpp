// The "jweb" box: a stand-in that keeps its place in a patcher, ignores every message and
// shows that the web view is not supported.
#include "kiv/jweb.h"

#include "classes/method_call.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::controls {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kWebBoxFlags = 323;
constexpr double kPanelGrey = 0.8666667;

// The box comes first, so a pointer to this struct also serves as a pointer to its box.
struct t_cweb {
    t_jbox b;
};

// Set only after registration succeeds, so a non-null value means that boxes can be made.
kivclass* s_cweb_class = nullptr;

void cweb_paint(t_cweb* x, object* view)
{
    BoxPaintContext c;
    // Nothing is drawn when no paint context can be had for this view.
    if (box_paint_context(&x->b.b_ob, view, c))
        cweb_draw(c.g, c.width, c.height);
}

void cweb_anything(t_cweb*, symbol*, t_atom_long, atom*) {}

void* cweb_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // Without a registered class or a dictionary no box is made and the caller gets null.
    if (!s_cweb_class || !d)
        return nullptr;
    auto* x = static_cast<t_cweb*>(object_alloc(s_cweb_class));
    if (!x)
        return nullptr;
    const t_kiv_err made = jbox_new(&x->b, kWebBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    outlet_new(x, nullptr);
    // Saved attributes are applied before jbox_ready, so the box is announced with its final
    // values. A box for which jbox_new reported an error skips that last step.
    attr_dictionary_process(x, d);
    if (made == 0)
        jbox_ready(&x->b);
    object_error(&x->b.b_ob, "This version of Kiv does not support jweb");
    return x;
}

void cweb_free(t_cweb* x)
{
    jbox_free(&x->b);
}

}  // namespace

void cweb_draw(t_jgraphics* g, double w, double h)
{
    jgraphics_set_source_rgba(g, kPanelGrey, kPanelGrey, kPanelGrey, 1.0);
    // Leaves a margin of one unit on each side: a box 320 wide gets a panel of 318.
    jgraphics_rectangle(g, 1, 1, w - 2, h - 2);
    jgraphics_fill(g);
    symbol* family = systemfontsym();
    t_jfont* font = jfont_create(family ? family->name : "", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
    t_jtextlayout* layout = jtextlayout_create();
    jtextlayout_set(layout, "jweb not supported", font, 0, 0, w, h, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    t_jrgba black{0, 0, 0, 1};
    jtextlayout_settextcolor(layout, &black);
    jtextlayout_draw(layout, g);
    // The layout and the font are made anew for each paint, so both have to be released here or
    // every redraw would leak them.
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

}  // namespace kiv::controls

void cweb_getproxyurlfromfile(const char*) {}
void cweb_setremotedebuggingport(long) {}
// The setter stores nothing, so this reports 0 whatever port was set.
long cweb_getremotedebuggingport()
{
    return 0;
}

void cweb_initclass()
{
    using namespace kiv::controls;
    // A repeated call keeps the class that is already registered.
    if (s_cweb_class)
        return;
    kivclass* c = class_new("jweb", as_method(&cweb_new), as_method(&cweb_free), sizeof(t_cweb), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    // cweb_new refuses to make a box without a dictionary argument, which this flag goes with.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x100000);
    class_addmethod(c, as_method(&cweb_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&cweb_anything), "anything", atomtype_gimme, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 320. 240.");
    // A class that cannot be registered is freed and the static pointer stays null. cweb_new then
    // returns null, and a later call of this function can try again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_cweb_class = c;
}
