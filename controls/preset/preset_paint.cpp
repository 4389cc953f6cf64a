// The preset box's grid of slots: drawing, the hover label and the mouse.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jfont.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "preset/preset_box.h"

namespace kiv::controls::preset {
namespace {

// Tested as bits of the modifiers value, so either key is still seen when others are held with it.
constexpr long kShift = 2;
constexpr long kOption = 8;

// The drawing context of the box being painted in the view; "getjgraphics" answers it.
t_jgraphics* view_graphics(object* view)
{
    // A null view gives a null context, which paint_slots answers by drawing nothing.
    return view ? static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics"))) : nullptr;
}

// The lookup answers 0 on success, so on false the caller must not use r.
bool box_rect(t_preset* x, object* view, t_rect* r)
{
    return view && jbox_get_rect_for_view(self(x), view, r) == 0;
}

void fill(t_jgraphics* g, const t_jrgba& c, const t_rect& r)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle_fill_fast(g, r.x, r.y, r.width, r.height);
}

// c is a copy, so scaling its alpha leaves the box's own colour as it was: alpha 0.5 with factor
// 0.4 gives 0.2.
t_jrgba with_alpha(t_jrgba c, double factor)
{
    c.alpha *= factor;
    return c;
}

// Gives the number, with the storage's name for the slot after it if there is one: slot 3 named
// verse reads "3: verse".
std::string label_text(t_preset* x, long n)
{
    std::string text = std::to_string(n);
    if (x->pattrstorage && x->pattrstorage != gensym("")) {
        if (symbol* name = pattr_slotname(x, n))
            text += std::string(": ") + name->name;
    } else {
        pattr_detach(x);
    }
    return text;
}

// Measures the text, then tries places in this order: inside the slot, to its right, to its left,
// and last the wider free side with the width cut to fit. The font and the layout are made here
// and have to be destroyed on each way out.
void draw_label(t_preset* x, t_jgraphics* g, const t_rect& slot, double w, double h)
{
    const std::string text = label_text(x, x->hovered);
    const char face = x->b.b_fontface;
    t_jfont* font = jfont_create(x->b.b_fontname ? x->b.b_fontname->name : "",
                                 (face & 2) ? JGRAPHICS_FONT_SLANT_ITALIC : JGRAPHICS_FONT_SLANT_NORMAL,
                                 (face & 1) ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL,
                                 x->b.b_fontsize > 0 ? x->b.b_fontsize : 12);
    if (!font)
        return;
    t_jtextlayout* layout = jtextlayout_withbgcolor(g, &x->bgcolor);
    if (!layout) {
        jfont_destroy(font);
        return;
    }
    // Measured as the layout draws it, in whole pixels with one to spare, so that a layout as
    // wide as the text never cuts it.
    double tw = 0, th = 0;
    jtextlayout_settext(layout, text.c_str(), font);
    jtextlayout_measuretext(layout, 0, -1, 1, &tw, &th, nullptr);
    tw = std::ceil(tw) + 1;
    const double side = x->bubblesize;
    const double right = slot.x + side;
    t_rect at{slot.x, slot.y, side, side};
    long flags = 0;
    // With side 14, a text 9 wide and 10 high leaves 5 and 4 pixels, more than the 1 and 2 asked
    // for, so the label stays on the slot.
    if (side - tw > 1 && side - th > 2) {
        // Centred in the slot itself.
    } else {
        // For a slot at x 64 with side 14, spacing 6, w 100 and tw 40, right is 78 and 78 + 40 + 5
        // passes 98, so the label goes left, to 64 - 40 - 6 = 18.
        const bool on_right = right + tw + 5 <= w - 2;
        if (tw < side && th < side) {
            at.x = on_right ? right + x->spacing : slot.x - side - x->spacing;
        } else {
            at.x = on_right ? right + x->spacing : slot.x - tw - x->spacing;
            at.width = tw;
            // With slot.x 24, side 14, spacing 6, w 100 and tw 80 the left place would start at
            // -62. The 62 pixels right of the slot beat the 24 before it, so the label starts at
            // 44 and is 98 - 44 = 54 wide.
            if (at.x < 5) {
                if (slot.x < w - right) {
                    at.x = right + x->spacing;
                    at.width = w - 2 - at.x;
                } else {
                    at.x = 2;
                    at.width = slot.x - 2 - x->spacing;
                }
            }
            at.height = std::max(th, side);
            flags = 3;
        }
        // Near the bottom, a text that would pass the box's edge is moved up until it ends there.
        if (at.y + th > h)
            at.y = h - th;
    }
    t_jrgba behind{};
    jgraphics_jrgba_contrasting(&behind, &x->textcolor, 1);
    // The backing follows the text colour's opacity, so both fade together.
    behind.alpha = 0.4 * x->textcolor.alpha;
    jgraphics_set_source_jrgba(g, &behind);
    jgraphics_rectangle_rounded(g, at.x - 2, at.y - 2, at.width + 4, at.height + 4, 4, 4);
    jgraphics_fill(g);
    jtextlayout_set(layout, text.c_str(), font, at.x, at.y, at.width, at.height, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                    static_cast<t_jgraphics_textlayout_flags>(flags));
    jtextlayout_settextcolor(layout, &x->textcolor);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

}  // namespace

// Counts the whole pitches left after the margin: w 100, margin 4, bubblesize 14 and spacing 6
// give 96 / 20 = 4.8, so 4 columns. The minimum of 1 keeps slot_square from dividing by zero in a
// very narrow box. Painting and the mouse both take their grid from here, which keeps the drawn
// slots and the hit ones the same.
SlotGrid slot_grid(const t_preset* x, double w, double h)
{
    const double pitch = x->bubblesize + x->spacing;
    const long columns = std::max(1L, static_cast<long>((w - x->margin) / pitch));
    const long rows = std::max(1L, static_cast<long>((h - x->margin) / pitch));
    return {columns, rows, pitch};
}

// Slots count from 1, left to right and then down. With 4 columns, pitch 20 and margin 4, slot 6
// has i = 5, so column 1 and row 1, and starts at 24, 24.
t_rect slot_square(const t_preset* x, const SlotGrid& grid, long n)
{
    const long i = n - 1;
    return {static_cast<double>(i % grid.columns) * grid.pitch + x->margin,
            static_cast<double>(i / grid.columns) * grid.pitch + x->margin, static_cast<double>(x->bubblesize),
            static_cast<double>(x->bubblesize)};
}

// Clamps the point into the grid, so margins and gaps belong to a slot too and the answer is at
// least 1. pt counts from the box's top left corner. With 4 columns, 2 rows, pitch 20 and margin
// 4, the point 50, 30 is in column 2 and row 1, which is slot 1 * 4 + 2 + 1 = 7.
long slot_at_point(const t_preset* x, const SlotGrid& grid, t_pt pt)
{
    const long column = pt.x > x->margin ? std::min(static_cast<long>((pt.x - x->margin) / grid.pitch), grid.columns - 1) : 0;
    const long lastrow = grid.rows < 2 ? 0 : grid.rows - 1;
    const long row = pt.y > x->margin ? std::min(static_cast<long>((pt.y - x->margin) / grid.pitch), lastrow) : 0;
    return row * grid.columns + column + 1;
}

void paint_slots(t_preset* x, t_jgraphics* g, double w, double h, bool locked)
{
    if (!g)
        return;
    fill(g, x->bgcolor, {0, 0, w, h});
    t_jrgba dimmed = x->active1;
    jgraphics_jrgba_set_brightness(&dimmed, 0.4);
    const SlotGrid grid = slot_grid(x, w, h);
    // The label waits until the loop is over, because it can reach over neighbouring slots that
    // would otherwise be painted on top of it.
    bool hovered_drawn = false;
    t_rect hovered{};
    for (long n = 1; n <= grid.columns * grid.rows; ++n) {
        const t_rect r = slot_square(x, grid, n);
        // A stored slot shows the press before the current mark. An empty one shows a press only
        // while a store is pending, as a plain click on it does nothing.
        t_jrgba colour;
        if (slot_stored(x, n))
            colour = n == x->pressed ? dimmed : n == x->current ? x->active1 : x->stored1;
        else
            colour = x->storepending && n == x->pressed ? dimmed : x->emptycolor;
        if (!(locked && n == x->hovered)) {
            fill(g, colour, r);
            continue;
        }
        // The held keys preview what a click would do: shift with option shows a faint empty slot
        // for clearing, shift alone a faint active one for storing.
        if ((x->modifiers & kShift) && (x->modifiers & kOption))
            fill(g, with_alpha(x->emptycolor, 0.4), r);
        else if (x->modifiers & kShift)
            fill(g, with_alpha(x->active1, 0.4), r);
        else
            fill(g, colour, r);
        t_jrgba outline{};
        jgraphics_jrgba_contrasting(&outline, &colour, 0.4);
        jgraphics_set_source_jrgba(g, &outline);
        jgraphics_set_line_width(g, 1);
        // The half pixel puts the one-pixel line on pixel centres, inside the slot's square, so it
        // stays sharp.
        jgraphics_rectangle(g, r.x + 0.5, r.y + 0.5, x->bubblesize - 1, x->bubblesize - 1);
        jgraphics_stroke(g);
        hovered_drawn = true;
        hovered = r;
    }
    if (hovered_drawn && x->textcolor.alpha > 0)
        draw_label(x, g, hovered, w, h);
}

// Clearing and recalling happen on the press, while storing is only noted here and done by
// mouse_up. Both marks are reset first, so an unfinished earlier press can't cause a store.
void mouse_down(t_preset* x, double w, double h, t_pt pt, long modifiers)
{
    const long n = slot_at_point(x, slot_grid(x, w, h), pt);
    x->storepending = 0;
    x->pressed = 0;
    x->modifiers = modifiers;
    if ((modifiers & kShift) && (modifiers & kOption)) {
        if (n > kMaxSlot || x->busy)
            return;
        clear_slot(x, n);
        jbox_redraw(&x->b);
    } else if (modifiers & kShift) {
        x->pressed = n;
        x->storepending = 1;
        jbox_redraw(&x->b);
    } else if (slot_stored(x, n)) {
        recall_slot(x, n);
        outlet_int(x->recalled_outlet, n);
        // Lets mouse_up know that a press is to be ended with a redraw.
        x->pressed = n;
    }
}

// Stores into the slot that was pressed, even if the pointer has since moved to another one.
void mouse_up(t_preset* x)
{
    x->modifiers = 0;
    if (x->storepending && x->pressed) {
        const long n = x->pressed;
        store_slot(x, n);
        outlet_int(x->stored_outlet, n);
        x->storepending = 0;
    }
    if (!x->pressed)
        return;
    x->pressed = 0;
    jbox_redraw(&x->b);
}

void mouse_move(t_preset* x, double w, double h, t_pt pt, long modifiers)
{
    const long n = slot_at_point(x, slot_grid(x, w, h), pt);
    // Redraws only on a change of slot or keys, since moves inside one slot arrive often and look
    // the same.
    if (n == x->hovered && modifiers == x->modifiers)
        return;
    x->hovered = n;
    x->modifiers = modifiers;
    jbox_redraw(&x->b);
}

void mouse_leave(t_preset* x)
{
    // pressed and storepending stay, so a store begun in the box still completes if the button is
    // released outside it.
    x->modifiers = 0;
    if (!x->hovered)
        return;
    x->hovered = 0;
    jbox_redraw(&x->b);
}

namespace {

// Runs fn with the box's width and height in the view.
template <class Fn>
void with_size(t_preset* x, object* view, Fn fn)
{
    // Without a rectangle fn is not run, so a paint or mouse message then changes nothing.
    t_rect r{};
    if (box_rect(x, view, &r))
        fn(r.width, r.height);
}

}  // namespace

void preset_paint(t_preset* x, object* view)
{
    with_size(x, view, [&](double w, double h) {
        paint_slots(x, view_graphics(view), w, h, patcherview_get_locked(view) != 0);
    });
}

void preset_mousedown(t_preset* x, object* view, t_pt pt, long modifiers)
{
    with_size(x, view, [&](double w, double h) { mouse_down(x, w, h, pt, modifiers); });
}

void preset_mouseup(t_preset* x, object*, t_pt, long)
{
    mouse_up(x);
}

void preset_mousemove(t_preset* x, object* view, t_pt pt, long modifiers)
{
    with_size(x, view, [&](double w, double h) { mouse_move(x, w, h, pt, modifiers); });
}

void preset_mouseleave(t_preset* x, object*, t_pt, long)
{
    mouse_leave(x);
}

}  // namespace kiv::controls::preset
