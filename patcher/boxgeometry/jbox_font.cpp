// Font changes keep a text box's line count and its ratio of text width to box width: measure
// before the change, store the new value, then fit the width to the measure.
#include <cstring>

#include "box/jbox_attr.h"
#include "box/jbox_internal.h"
#include "boxgeometry/boxgeometry_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// Kept in the box between the two halves of a font change.
struct Measurements {
    t_int32 lines;
    t_int32 presentation_lines;
    double ratio;
    double presentation_ratio;
    // Records whether the presentation pair was measured, so the second half fits that rectangle
    // only when there are values for it.
    char presentation;
};

symbol* key()
{
    static symbol* s = gensym("boxtextmeasurements");
    return s;
}

// The obex doesn't free the measurements; the code that takes the entry out must do so with
// sysmem_freeptr.
constexpr t_atom_long kByReference = 0x1;

Measurements* stored(t_jbox* b)
{
    void* m = nullptr;
    return object_obex_lookup(b, key(), &m) == 0 ? static_cast<Measurements*>(m) : nullptr;
}

void measure(t_jbox* b, symbol* kind, t_int32& lines, double& ratio)
{
    // The line count is written through a pointer to t_atom_long, so it goes into a local of that
    // size first and is then narrowed to the 32-bit field.
    t_atom_long n = 0;
    object_method(b, gensym("measuretext"), kind, &n, &ratio);
    lines = static_cast<t_int32>(n);
}

// The whole change: measure, store, fit, re-validate.
template <class Store>
void change_font(t_jbox* b, symbol* attrname, Store store)
{
    // The measure must see the old font, so nothing may be stored before it. For a box that isn't
    // ready, or has no "measuretext", no measurements are left and the fitting step returns at
    // once.
    jbox_prepareforfontchanges(b);
    store();
    jbox_updatesizeafterfontchanges(b);
    object_attr_touch(b, attrname);
    jbox_fontchanged(b, attrname);
}

}  // namespace

t_kiv_err set_fontname(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol)
        return -1;
    change_font(b, gensym("fontname"), [&] { b->b_fontname = atom_getsym(av); });
    return 0;
}

t_kiv_err set_fontface(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Other atom types are ignored and still reported as success, unlike in set_fontname.
    if (ac < 1 || !av || (atom_gettype(av) != atomtype_long && atom_gettype(av) != atomtype_symbol))
        return 0;
    change_font(b, gensym("fontface"), [&] {
        if (atom_gettype(av) == atomtype_long) {
            b->b_fontface = static_cast<char>(atom_getlong(av));
            return;
        }
        const char* s = atom_getsym(av)->name;
        // The named styles match the numbers a long would give: bold 1, italic 2, both 3. An
        // unknown name gives 0.
        b->b_fontface = std::strcmp(s, "bold") == 0 ? 1 : std::strcmp(s, "italic") == 0 ? 2
                      : std::strcmp(s, "bold_italic") == 0 ? 3 : 0;
    });
    return 0;
}

t_kiv_err set_fontsize(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // The limit and any conversion of the size happen there, so setting the attribute and calling
    // the function store the same value.
    jbox_setfontsize(b, atom_getfloat(av));
    return 0;
}

}  // namespace kiv::patcher

extern "C" {

void jbox_prepareforfontchanges(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b || !(b->b_state & JBOX_STATE_READY) || !zgetfn(reinterpret_cast<object*>(b), gensym("measuretext")))
        return;
    auto m = reinterpret_cast<Measurements*>(sysmem_newptrclear(sizeof(Measurements)));
    if (!m)
        return;
    measure(b, patching_kind(), m->lines, m->ratio);
    if (b->b_presentation) {
        m->presentation = 1;
        measure(b, presentation_kind(), m->presentation_lines, m->presentation_ratio);
    }
    // Measurements left by an earlier call that had no matching update are freed here; storing
    // over them would leak the block.
    if (Measurements* old = stored(b)) {
        object_obex_chuck(b, key());
        sysmem_freeptr(old);
    }
    object_obex_storeflags(b, key(), m, kByReference);
}

void jbox_updatesizeafterfontchanges(t_jbox* b)
{
    using namespace kiv::patcher;
    Measurements* m = b ? stored(b) : nullptr;
    if (!m)
        return;
    // The entry goes before the messages are sent. A font change made from inside "fontfixwidth"
    // would otherwise find these measurements and free them while they are in use here.
    object_obex_chuck(b, key());
    object_method(b, gensym("fontfixwidth"), patching_kind(), reinterpret_cast<void*>(static_cast<t_atom_long>(m->lines)),
                  &m->ratio);
    if (m->presentation)
        object_method(b, gensym("fontfixwidth"), presentation_kind(),
                      reinterpret_cast<void*>(static_cast<t_atom_long>(m->presentation_lines)), &m->presentation_ratio);
    // Both messages receive addresses inside m, so it can be freed only after the second.
    sysmem_freeptr(m);
}

void jbox_fontchanged(t_jbox* b, symbol* attrname)
{
    if (!b)
        return;
    if (!(b->b_state & JBOX_STATE_DEFERSIZE))
        jbox_validaterects(b);
    // The justification is applied again through its setter with the value already in the box.
    if (attrname == gensym("textjustification"))
        jbox_settextjustification(b, b->b_textjustification);
    jbox_redraw(b);
}

void jbox_setfontsize(t_jbox* b, double size)
{
    using namespace kiv::patcher;
    if (!b)
        return;
    t_jpatcher* p = patcher_of(b);
    auto ratio_of = jbox_textlayout()->heighttocharheightratio;
    if (p && p->fileversion == 0 && ratio_of) {
        // In a patcher with file version 0 the size is rescaled by the font's height ratio: size
        // 12 with a ratio of 1.6 becomes 12 * 1.3333 / 1.6 = 10. A ratio of 0 or less leaves the
        // size as given.
        const double ratio = ratio_of(b->b_fontname, size);
        if (ratio > 0)
            size = size * 1.333333333333 / ratio;
    }
    // The limit comes after the conversion, so a size that the conversion shrinks below 4 is
    // raised as well.
    size = least_font_size(size);
    change_font(b, gensym("fontsize"), [&] { b->b_fontsize = size; });
}

}
