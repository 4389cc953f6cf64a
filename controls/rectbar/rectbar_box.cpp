// The "rectbar" box's class, its segments and their messages.
#include "rectbar/rectbar.h"

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;

namespace kiv::controls::rectbar {
namespace {

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;
// Appending stops at this count: the bar holds at most 49 segments.
constexpr int kLastAppend = 48;

// Null until rectbar_initclass has registered the class. rectbar_new gives up while it is null,
// and a second rectbar_initclass returns as soon as it is set.
kivclass* s_rectbar_class = nullptr;

void theme_rgba(const char* id, t_jrgba* out)
{
    t_jrgba off{};
    jcolor_getcolor(gensym(id), out, &off);
}

void rectbar_paint(t_rectbar* x, object* view)
{
    kiv::controls::BoxPaintContext c;
    if (kiv::controls::box_paint_context(&x->b.b_ob, view, c))
        rectbar_draw(x, c.g, c.width, c.height);
}

// Only the count is reset. The old entries stay in the arrays, out of reach because the loops over
// segments stop at count, and the next addrect writes over them.
void rectbar_clear(t_rectbar* x)
{
    x->count = 0;
    jbox_redraw(&x->b);
}

// name, left, right, optional state: 0 when absent, -1 keeps the segment's state.
void rectbar_addrect(t_rectbar* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3 || atom_gettype(argv) != atomtype_symbol)
        return;
    symbol* name = atom_getsym(argv);
    const double left = atom_getfloat(argv + 1), right = atom_getfloat(argv + 2);
    // An absent state counts as 0 for a known segment too: sending just its name and limits again
    // switches it to state 0, and -1 has to be given to move it and keep its state.
    const t_atom_long state = argc > 3 ? atom_getlong(argv + 3) : 0;
    long i = rectbar_find(x, name);
    // A known name is updated in place and keeps its index, and with it its place in the drawing
    // order. An unknown name takes the next slot at the end.
    if (i < 0) {
        // With 48 segments the test 48 > 48 fails and slot 48 is filled; with 49 it holds and the
        // message is dropped. The arrays have kMaxNames (50) slots and do not grow, so this test
        // is what keeps the writes inside them.
        if (x->count > kLastAppend)
            return;
        i = x->count++;
        x->names[i] = name;
        // The slot may still hold the state of a segment removed or cleared earlier. Without this,
        // adding a new name with state -1 would pick that old state up.
        x->states[i] = 0;
    }
    x->left[i] = left;
    x->right[i] = right;
    if (state != -1)
        x->states[i] = static_cast<char>(state);
    jbox_redraw(&x->b);
}

void rectbar_removerect(t_rectbar* x, symbol*, t_atom_long argc, atom* argv)
{
    const long i = argc > 0 ? rectbar_find(x, atom_getsym(argv)) : -1;
    if (i < 0)
        return;
    // The later segments move down one slot, so their order stays and no gap is left. With four
    // segments and i = 1, slots 2 and 3 move to 1 and 2. The four arrays have to move together, as
    // one index describes one segment in all of them.
    for (long j = i; j + 1 < x->count; ++j) {
        x->names[j] = x->names[j + 1];
        x->left[j] = x->left[j + 1];
        x->right[j] = x->right[j + 1];
        x->states[j] = x->states[j + 1];
    }
    --x->count;
    // Keeps the hovered index inside the bar: when the count drops from 3 to 2, a mouseover of 2
    // becomes -1.
    if (x->mouseover >= x->count)
        x->mouseover = -1;
    jbox_redraw(&x->b);
}

void rectbar_set(t_rectbar* x, symbol*, t_atom_long argc, atom* argv)
{
    // Both a name and a state are needed, and an unknown name is ignored rather than added. Unlike
    // in addrect, -1 has no special meaning here: it is stored, and without a state supplier
    // rectbar_draw then skips the segment.
    const long i = argc > 1 ? rectbar_find(x, atom_getsym(argv)) : -1;
    if (i < 0)
        return;
    x->states[i] = static_cast<char>(atom_getlong(argv + 1));
    jbox_redraw(&x->b);
}

void rectbar_getvalue(t_rectbar* x, symbol* name, t_atom_long* out)
{
    if (!out)
        return;
    // An unknown name answers 0, the same as a segment in state 0, so the caller cannot tell the
    // two apart.
    const long i = rectbar_find(x, name);
    *out = i < 0 ? 0 : x->states[i];
}

// A number is the id passed to the state supplier; a symbol is the box's own id, which the box
// takes from its dictionary itself, and is left alone.
t_kiv_err rectbar_setid(t_rectbar* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av && (atom_gettype(av) == atomtype_long || atom_gettype(av) == atomtype_float))
        x->id = atom_getlong(av);
    return 0;
}

void* rectbar_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    // Both conditions are checked before the allocation, so there is nothing to give back on this
    // way out.
    if (!s_rectbar_class || !d)
        return nullptr;
    auto* x = static_cast<t_rectbar*>(object_alloc(s_rectbar_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // The two theme colours below replace the first two entries. The others stay fully transparent
    // until an attribute sets them.
    for (t_jrgba& c : x->colours)
        c = t_jrgba{0, 0, 0, 0};
    theme_rgba("formatpalette_background", &x->colours[0]);
    theme_rgba("formatpalette_inherited", &x->colours[1]);
    // The arrays are allocated once at their full size. Their contents count only below x->count,
    // which is 0 until the first addrect.
    x->names = reinterpret_cast<symbol**>(sysmem_newptr(kMaxNames * sizeof(symbol*)));
    x->left = reinterpret_cast<double*>(sysmem_newptr(kMaxNames * sizeof(double)));
    x->right = reinterpret_cast<double*>(sysmem_newptr(kMaxNames * sizeof(double)));
    x->states = static_cast<char*>(sysmem_newptrclear(kMaxNames));
    x->count = 0;
    x->mouseover = -1;
    x->expand = 1;
    x->toggle = 1;
    x->playbutton = 0;
    x->showcaption = 1;
    x->normalheight = 5;
    x->gradient = 0;
    x->statesupplier = nullptr;
    x->id = 0;
    // Has to come after the defaults above: the attributes kept in the dictionary overwrite them,
    // and in the other order the defaults would wipe out the saved values.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    x->caption = static_cast<object*>(object_new(gensym("nobox"), gensym("caption")));
    return x;
}

void rectbar_free(t_rectbar* x)
{
    jbox_free(&x->b);
    sysmem_freeptr(x->names);
    sysmem_freeptr(x->left);
    sysmem_freeptr(x->right);
    sysmem_freeptr(x->states);
    // The caption was created by rectbar_new and belongs to the box. The state supplier was handed
    // in through an attribute, so it is not freed here.
    if (x->caption)
        object_free(x->caption);
}

// The attribute works directly on colours[state], four float64 values at that entry's offset, so
// the state number passed in decides which segments the colour paints.
void add_colour(kivclass* c, const char* name, int state)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, as_method(&jgraphics_attr_setrgba), 0,
                                           offsetof(t_rectbar, colours) + state * sizeof(t_jrgba)));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

// Hidden from the inspector, as the box's own id is.
constexpr long kHiddenAttr = 0x300;

// There is no getter or setter, so the type name has to fit the field at the offset: "char" for a
// char, "long" for a t_atom_long.
void add_attr(kivclass* c, const char* name, const char* type, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset)));
}

}  // namespace

long rectbar_find(const t_rectbar* x, symbol* name)
{
    // gensym gives one symbol per name, so comparing pointers compares names. rectbar_addrect
    // looks a name up here before appending, which keeps the names unique.
    for (long i = 0; i < x->count; ++i)
        if (x->names[i] == name)
            return i;
    return -1;
}

}  // namespace kiv::controls::rectbar

void rectbar_initclass()
{
    using namespace kiv::controls::rectbar;
    if (s_rectbar_class)
        return;
    kivclass* c = class_new("rectbar", as_method(&rectbar_new), as_method(&rectbar_free), sizeof(t_rectbar), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    const struct {
        method m;
        const char* name;
    } privates[] = {
        {as_method(&rectbar_paint), "paint"},
        {as_method(&rectbar_mousedown), "mousedown"},
        {as_method(&rectbar_mouseup), "mouseup"},
        {as_method(&rectbar_mousemove), "mouseenter"},
        {as_method(&rectbar_mousemove), "mousemove"},
        {as_method(&rectbar_mouseleave), "mouseleave"},
        {as_method(&rectbar_getvalue), "getvalue"},
    };
    for (const auto& m : privates)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    class_addmethod(c, as_method(&rectbar_clear), "clear", 0);
    class_addmethod(c, as_method(&rectbar_addrect), "addrect", atomtype_gimme, 0);
    class_addmethod(c, as_method(&rectbar_removerect), "removerect", atomtype_gimme, 0);
    class_addmethod(c, as_method(&rectbar_set), "set", atomtype_gimme, 0);
    // The position is the state number: state 3 is painted with "color3", and the last entry also
    // paints the play triangle. Reordering the list changes what the stored states look like.
    const char* colours[kColours] = {"bgcolor", "color", "color2", "color3", "color4", "color5", "color6", "playcolor"};
    for (int i = 0; i < kColours; ++i)
        add_colour(c, colours[i], i);
    add_attr(c, "expand", "char", offsetof(t_rectbar, expand));
    add_attr(c, "toggle", "char", offsetof(t_rectbar, toggle));
    add_attr(c, "playbutton", "char", offsetof(t_rectbar, playbutton));
    add_attr(c, "showcaption", "char", offsetof(t_rectbar, showcaption));
    add_attr(c, "normalheight", "long", offsetof(t_rectbar, normalheight));
    // The "rectbar_track" and "rectbar_click" notifications carry the view but not the segment, so
    // a listener can read the index from this attribute.
    add_attr(c, "mouseover", "long", offsetof(t_rectbar, mouseover));
    // "id" stays the box's own id (read, answered and saved as the box's); a number set through it
    // goes to the state supplier.
    class_addattr(c, attr_offset_new("id", gensym("symbol"), kHiddenAttr, nullptr, as_method(&rectbar_setid),
                                     offsetof(t_rectbar, b) + offsetof(t_jbox, b_id)));
    class_attr_addattr_parse(c, "id", "jboxattr", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "id", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "id", "invisible", gensym("long"), 0, "1");
    add_attr(c, "gradient", "float64", offsetof(t_rectbar, gradient));
    add_attr(c, "statesupplier", "object", offsetof(t_rectbar, statesupplier));
    // The default box is 6 high and the default normalheight is 5, so a hovered segment grows by
    // one pixel until the box is made taller.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 6.");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_rectbar_class = c;
}
