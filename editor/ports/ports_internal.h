// The inlet and outlet boxes: one record and one set of functions for the twin classes, told
// apart by their kind.
#pragma once

#include <string>

#include "kiv/dictionary.h"
#include "kiv/jgraphics.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/string.h"

namespace kiv::editor {

// What differs between the twins.
struct PortKind {
    const char* name;          // class name
    bool inlet;                // the box feeds the patcher's inlet (else the patcher's outlet)
    t_pt triangle[3];          // in the unit square, scaled to the box
    double text_top;           // top of the number, as a fraction of the width
    const char* zero_text;     // shown when the box stands for no port
    const char* hover;         // assistance when the box has no comment
};

const PortKind& inlet_kind();
const PortKind& outlet_kind();
// The class of the kind, once made.
kivclass* port_class(bool inlet);

// Boxes without an outline that draw their inlets last and grow in height.
inline constexpr t_atom_ulong kPortBoxFlags = JBOX_NODRAWBOX | JBOX_DRAWINLAST | JBOX_GROWY;

struct t_jinoutlet {
    t_jbox box;
    void* passthrough;      // the enclosing patcher's inlet or outlet, owned by the box
    t_jpatcher* enclosing;  // the patcher holding the box
    t_string* comment;      // hover text of the parent box's port
    t_atom_long lastindex;  // the index last painted or saved
    t_jrgba tricolor;
    char cool;              // inlet only: painted in the cold inlet colour
};

const PortKind& kind_of(const t_jinoutlet* x);

// The constructor and destructor of both classes.
void* jinoutlet_new(symbol* s, t_atom_long argc, atom* argv);
void jinoutlet_free(t_jinoutlet* x);

// The position of the pass-through among the parent box's ports, counted from 1; 0 without a
// parent box.
t_atom_long jinoutlet_getindex(t_jinoutlet* x);
// The index now; when it changed since the last paint or save, the other views are redrawn.
t_atom_long jinoutlet_refreshindex(t_jinoutlet* x);
// The comment's text; empty when there is none.
std::string comment_text(const t_jinoutlet* x);

// Methods of both classes.
void jinoutlet_imbed(t_jinoutlet* x, t_jbox* parent);
void jinoutlet_jsave(t_jinoutlet* x, t_dictionary* d);
void jinoutlet_assist(t_jinoutlet* x, void* b, long kind, long index, char* text);
t_kiv_err jinoutlet_stdargs(t_dictionary* d, symbol* s, t_atom_long argc, atom* argv);
// Paints the box into the view's context.
void jinoutlet_paint(t_jinoutlet* x, object* view);
// Shows the box holding the enclosing patcher, in its patcher's window.
void jinoutlet_open_parent(t_jinoutlet* x);
t_kiv_err comment_get(t_jinoutlet* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err comment_set(t_jinoutlet* x, void* attr, t_atom_long ac, atom* av);

// What the box paints, in box coordinates, for a box w by h. Colours are named where they
// come from the patcher or the theme.
struct PortPaint {
    t_rect background;           // filled with the enclosing patcher's "bgcolor"
    t_pt triangle[3];
    symbol* triangle_theme;      // the theme colour of the triangle, or null: "tricolor"
    t_jrgba tricolor;
    bool numbered;               // the box is wide enough for its number
    std::string text;            // the number, or the kind's zero text
    t_rect text_rect;
    double font_size;            // bold, in the patcher's font
    symbol* font_name;
    long justification;          // centred both ways
};

// The paint of the box now (refreshing the index as painting does).
PortPaint port_paint(t_jinoutlet* x, double width, double height);
// Paints the background, the triangle and the number into the context, the box's corner at
// the origin; theme_colour is the colour the theme gives the paint's triangle_theme (null:
// "tricolor").
void port_draw(t_jinoutlet* x, t_jgraphics* g, double width, double height, const t_jrgba* theme_colour);

}  // namespace kiv::editor
