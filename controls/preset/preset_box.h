// The preset box: numbered slots of records that bring objects back to a stored state.
#pragma once

#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jlegacypresets.h"
#include "kiv/jpreset.h"
#include "kiv/symbol.h"

namespace kiv::controls::preset {

constexpr long kMaxSlot = 2048;

struct t_preset {
    t_jbox b;
    char embed;
    char busy;
    char storepending;
    char converted;
    char resolve;
    long current;
    long pressed;
    long modifiers;
    long hovered;
    std::vector<t_preobj*>* slots;  // slot n at index n - 1
    symbol* filetype;
    void* recalled_outlet;
    void* stored_outlet;
    void* exclude_outlet;
    void* include_outlet;
    int32_t spacing;
    int32_t bubblesize;
    int32_t margin;
    t_jrgba bgcolor;
    t_jrgba textcolor;
    t_jrgba emptycolor;
    t_jrgba stored1;
    t_jrgba active1;
    symbol* pattrstorage;
    object* pattr;
    char paramonly;
    long writeslot;
    void* capture_outlet;
    std::vector<object*>* captures;
};

inline symbol* sym(const char* s)
{
    return gensym(s);
}

inline object* self(t_preset* x)
{
    return &x->b.b_ob;
}

// The slot n (1-based), or null when it was never touched.
t_preobj* slot_at(t_preset* x, long n);
// Slot n, made with every missing slot below it; null above the limit or when it cannot be made.
t_preobj* slot_make(t_preset* x, long n);
bool slot_stored(t_preset* x, long n);
// Replaces the slot's records; objects freed since they were stored are forgotten first, so the
// array never looks at them. A null slot is left alone.
void slot_set_atoms(t_preobj* slot, long ac, const atom* av);
void slot_empty(t_preobj* slot);
void slot_free(t_preobj* slot);

// Store, recall and clear (preset_engine.cpp).
void store_slot(t_preset* x, long n);
void recall_slot(t_preset* x, long n);
void clear_slot(t_preset* x, long n);

// The pattrstorage link (preset_pattr.cpp).
bool pattr_attached(t_preset* x);
void pattr_detach(t_preset* x);
symbol* pattr_slotname(t_preset* x, long n);

// Saving and files (preset_saving.cpp).
void run_pending_conversions(t_preset* x);
void preset_jsave(t_preset* x, t_dictionary* d);
t_kiv_err preset_data_set(t_preset* x, void* attr, long ac, atom* av);
void preset_read(t_preset* x, symbol* s, long ac, atom* av);
void preset_write(t_preset* x, symbol* s, long ac, atom* av);

// Drawing and the mouse (preset_paint.cpp). The grid is the same for both: W and H are the
// box's size in the view.
struct SlotGrid {
    long columns;
    long rows;
    double pitch;
};
SlotGrid slot_grid(const t_preset* x, double w, double h);
// The square of slot n (1-based): its top-left corner, side bubblesize.
t_rect slot_square(const t_preset* x, const SlotGrid& grid, long n);
long slot_at_point(const t_preset* x, const SlotGrid& grid, t_pt pt);
void paint_slots(t_preset* x, t_jgraphics* g, double w, double h, bool locked);
void mouse_down(t_preset* x, double w, double h, t_pt pt, long modifiers);
void mouse_up(t_preset* x);
void mouse_move(t_preset* x, double w, double h, t_pt pt, long modifiers);
void mouse_leave(t_preset* x);
void preset_paint(t_preset* x, object* view);
void preset_mousedown(t_preset* x, object* view, t_pt pt, long modifiers);
void preset_mouseup(t_preset* x, object* view, t_pt pt, long modifiers);
void preset_mousemove(t_preset* x, object* view, t_pt pt, long modifiers);
void preset_mouseleave(t_preset* x, object* view, t_pt pt, long modifiers);

}  // namespace kiv::controls::preset
