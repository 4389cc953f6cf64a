// The text field record: the text of a text-bearing box, its layout settings and the cached
// measurement of that text.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jfont.h"
#include "kiv/jtextfield.h"

namespace kiv::editor {

struct t_textfield_cache {
    t_jfont* font;  // owned; null: nothing cached
    t_atom_long wrap;
    double maxwidth;
    double width;
    double height;
    t_atom_long lines;
    double minwidth;
    double minheight;
};

struct t_textfield {
    object ob;
    object* owner;
    char* text;
    t_atom_long capacity;  // bytes, without the terminating zero
    t_jrgba textcolor;
    double textmargins[4];  // left, top, right, bottom
    double em[2];           // width and height of the em box, rounded up
    symbol* emptytext;
    object* editview;
    t_textfield_cache* cache;  // made by the first measurement, freed with the field
    char editwhenunlocked;
    char editonclick;
    char selectallonedit;
    char noactivate;
    char readonly;
    char wordwrap;
    char useellipsis;
    char autoscroll;
    char wantsreturn;
    char wantstab;
    char autofixwidth;
    char isediting;
    char underline;
    char dontsave;
    char visible;
    char ready;
    char justification;
    char ownertextcolor;
};

t_jbox* owner_box(t_textfield* x);
void drop_cache(t_textfield* x);
// The owner's font, underlined when the field asks; the caller destroys it. Null without owner.
t_jfont* create_font(t_textfield* x);
// The owner's "frozen_text" (the text as typed, with its "#" arguments), or null.
const char* frozen_text(t_textfield* x);

t_kiv_err textfield_measure(t_textfield* x, t_atom_long wrap, double* width, double* height,
                            t_atom_long* lines, double* minwidth, double* minheight);
void textfield_fit(t_textfield* x, symbol* kind, double minwidth, double maxwidth);
void textfield_changed(t_textfield* x);
// The box layer measures and sizes text boxes through the text field.
void install_text_layout();
// Adds "paint" (view): the text drawn into the view's current drawing context.
void add_paint_method(kivclass* c);
void textfield_attr_notify(t_textfield* x, symbol* s, symbol* msg, void* sender, void* data);

}  // namespace kiv::editor
