// The chooser's rows as the data view asks for them: painting, cell text, row colours, focus
// and the drag object of a row whose text names a file.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/filekind.h"
#include "kiv/jbridges.h"
#include "kiv/jfont.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/object_live.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

// Answers the data view's questions about a row and describes a row that is dragged out. The view
// passes a row as a one-based number in a pointer; the callbacks that read an item check it
// against the list under ItemLock, since the list may have changed after the rows were built. A
// row whose text names a known kind of file gets an object of this type, which keeps the index and
// the chooser and looks the name up when asked. chooserdrag_initclass has to register the class
// before such an object can be made.
struct t_chooserdrag {
    object ob;
    t_atom_long index;
    // Not owned and possibly already freed; dragged_name checks it before use.
    t_chooser* chooser;
    symbol* dragrole;
};

// Null until chooserdrag_initclass succeeds, and until then no row gives a drag object.
kivclass* s_drag_class = nullptr;

t_jgraphics* view_graphics(object* view)
{
    return view ? static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics"))) : nullptr;
}

void fill_rect(t_jgraphics* g, const t_jrgba& c, double w, double h)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
}

t_jgraphics_text_justification justification_of(t_atom_long j)
{
    switch (j) {
    case 0:
        return static_cast<t_jgraphics_text_justification>(33);
    case 1:
        return static_cast<t_jgraphics_text_justification>(36);
    case 2:
        return static_cast<t_jgraphics_text_justification>(34);
    default:
        return static_cast<t_jgraphics_text_justification>(32);
    }
}

void chooser_paintitem(t_chooser* x, object* view, symbol*, void* row, t_atom_long selected, t_atom_long,
                       double w, double h)
{
    t_jgraphics* g = view_graphics(view);
    if (!g)
        return;
    // Kept for preview_click, which works out the button's area from the height last painted.
    x->rowheight = h;
    const t_atom_long r = reinterpret_cast<t_atom_long>(row);
    const t_atom_long j = object_attr_getlong(x, gensym("textjustification"));
    // With useselectioncolor off, the fill for a selected row is fully transparent.
    if (selected)
        fill_rect(g, x->useselectioncolor ? x->selectioncolor : t_jrgba{0, 0, 0, 0}, w, h);
    else
        fill_rect(g, r % 2 ? x->stripecolor : x->bgcolor, w, h);
    std::string text;
    {
        ItemLock lock(x);
        // The background is painted already, so a row without an item shows as blank.
        if (r < 1 || r > static_cast<t_atom_long>(x->items->size()))
            return;
        text = (*x->items)[static_cast<size_t>(r - 1)].text;
    }
    // Must come before margin_eff is read below, because measure_font sets it.
    if (x->measurepending)
        measure_font(x);
    t_jfont* font = jbox_createfont(&x->box.b_ob);
    if (!font)
        return;
    const double margin = x->margin_eff;
    double shift = 0;
    if (x->preview) {
        draw_preview(x, g, x->textcolor, r - 1 == x->previewrow, margin, h);
        // With h = 20 and a margin of 5 the text starts at 29 and is w - 34 wide, which leaves 5
        // free on the right.
        shift = 1.2 * h;
    }
    t_jtextlayout* layout = jtextlayout_create();
    jtextlayout_set(layout, text.c_str(), font, margin + shift, 0, w - (2 * margin + shift), h, justification_of(j),
                    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    jtextlayout_settextcolor(layout, &x->textcolor);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void chooser_getcelltext(t_chooser* x, symbol*, void* row, char* text, t_atom_long size)
{
    if (!text || size <= 0)
        return;
    const t_atom_long r = reinterpret_cast<t_atom_long>(row);
    text[0] = 0;
    ItemLock lock(x);
    if (r >= 1 && r <= static_cast<t_atom_long>(x->items->size())) {
        const std::string& s = (*x->items)[static_cast<size_t>(r - 1)].text;
        // size counts the ending zero: a buffer of 8 takes at most 7 bytes. A row out of range
        // leaves the empty string set above.
        const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
        std::memcpy(text, s.data(), n);
        text[n] = 0;
    }
}

void chooser_getrowcolor(t_chooser* x, void*, t_atom_long odd, t_jrgba* color)
{
    if (color)
        *color = odd ? x->bgcolor : x->stripecolor;
}

void chooser_focus(t_chooser* x, object* view, bool on)
{
    x->focus = on ? 1 : 0;
    if (x->dv)
        jdataview_repaintforview(x->dv, view);
}

void chooser_focusgained(t_chooser* x, object* view)
{
    chooser_focus(x, view, true);
}

void chooser_focuslost(t_chooser* x, object* view)
{
    chooser_focus(x, view, false);
}

void* chooser_getrowobject(t_chooser* x, void* row)
{
    const t_atom_long i = reinterpret_cast<t_atom_long>(row) - 1;
    symbol* kind = nullptr;
    {
        ItemLock lock(x);
        if (i < 0 || i >= static_cast<t_atom_long>(x->items->size()))
            return nullptr;
        // The kind is looked up from the item's text; a text that gives none yields no drag
        // object.
        if (filekind_getname_fromfilename((*x->items)[static_cast<size_t>(i)].text.c_str(), 0, &kind) != 0)
            kind = nullptr;
    }
    if (!kind || kind == gensym("") || !s_drag_class)
        return nullptr;
    auto* d = static_cast<t_chooserdrag*>(object_alloc(s_drag_class));
    if (!d)
        return nullptr;
    d->index = i;
    d->chooser = x;
    d->dragrole = kind;
    return d;
}

// The dragged row's file: its full path in a box with a prefix folder, else its text; empty
// once the row or the box is gone (a drag may outlive the box it came from).
symbol* dragged_name(t_chooserdrag* d)
{
    t_chooser* x = d->chooser;
    // The live test has to come first, since object_class would otherwise read a box that may be
    // gone.
    if (!kiv::objects::live_object_usable(x) || object_class(x) != chooser_class())
        return gensym("");
    ItemLock lock(x);
    if (d->index < 0 || d->index >= static_cast<t_atom_long>(x->items->size()))
        return gensym("");
    // The reference points into the vector, so the symbol is made before the lock is left.
    const Item& item = (*x->items)[static_cast<size_t>(d->index)];
    return gensym(x->prefixpath ? full_path(x, item).c_str() : item.text.c_str());
}

// Answers through the pointer, as the drag's readers ask every dragged object.
void* chooserdrag_getname(t_chooserdrag* d, symbol** name)
{
    symbol* s = dragged_name(d);
    if (name)
        *name = s;
    return s;
}

void chooserdrag_dropaction(t_chooserdrag*) {}

}  // namespace

void measure_font(t_chooser* x)
{
    t_jfont* font = jbox_createfont(&x->box.b_ob);
    double width = 0;
    double height = 0;
    if (font) {
        jfont_text_measure(font, "", &width, &height);
        jfont_destroy(font);
    }
    // A margin of 0 means one taken from the font: a text height of 16 gives a margin of 12 and,
    // further down, rows 25 high, both cut to whole numbers.
    x->margin_eff = x->margin ? static_cast<double>(x->margin) : std::floor(0.8 * height);
    if (x->dv && height > 0)
        jdataview_setheight(x->dv, static_cast<t_atom_long>(1.6 * height));
    // Cleared even when no font could be made, so that painting does not measure again until the
    // flag is set anew.
    x->measurepending = 0;
}

void add_row_methods(kivclass* c)
{
    class_addmethod(c, as_method(&chooser_paintitem), "paintitem", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooser_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooser_getrowcolor), "getrowcolor", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooser_getrowobject), "getrowobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooser_focusgained), "focusgained", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooser_focuslost), "focuslost", atomtype_cant, 0);
}

void chooserdrag_initclass()
{
    if (s_drag_class)
        return;
    kivclass* c = class_new("chooserdrag", nullptr, nullptr, sizeof(t_chooserdrag), nullptr, 0);
    class_addmethod(c, as_method(&chooserdrag_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&chooserdrag_dropaction), "dropaction", atomtype_cant, 0);
    // Neither a getter nor a setter is given; the attribute reaches the field by its offset.
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(t_chooserdrag, dragrole))));
    // On failure the class is freed and s_drag_class stays null, so a later call can try again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_drag_class = c;
}

}  // namespace kiv::controls::chooser
