// The "markup" box: markup text shown in each view of its patcher, its links turned into
// messages (out of the outlet, to a listener, or evaluated as message lines).
#pragma once

#include <map>

#include "kiv/jbox.h"
#include "kiv/markup.h"
#include "kiv/string.h"

namespace kiv::controls::markup {

struct t_markup {
    t_jbox b;
    void* outlet;
    char* text;  // kernel block, or null until set
    MarkupComponent* component;  // of the view made last
    std::map<object*, MarkupComponent*>* views;  // the box deletes them when their views go
    t_hashtab* elements;
    t_string* textvalue;  // what the "text" attribute hands out
    t_atom_long border;
    t_atom_long justification;
    t_jrgba bgcolor;
    t_jrgba textcolor;
    t_jrgba linkcolor;
    object* listener;
    symbol* listenermessage;
    char linkunderline;
    char linkbold;
    char preservehref;
    char evaluatehref;
    char noviewport;
};

// Lays the text out in the box's component; nothing without a component or text.
void markup_dolayout(t_markup* x);
// Replaces the text with a copy of text.
void markup_settext(t_markup* x, const char* text);

// Text messages and the "text" attribute (markup_box_text.cpp).
void markup_set(t_markup* x, symbol* s, long ac, atom* av);
void markup_append_message(t_markup* x, symbol* s, long ac, atom* av);
void markup_appendset(t_markup* x, symbol* s, long ac, atom* av);
void markup_prepend(t_markup* x, symbol* s, long ac, atom* av);
void markup_prepend2(t_markup* x, const char* text);
void markup_define_element(t_markup* x, symbol* s, long ac, atom* av);
void markup_undefine_element(t_markup* x, symbol* name);
t_kiv_err markup_text_get(t_markup* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err markup_text_set(t_markup* x, void* attr, t_atom_long ac, atom* av);
void markup_getattrtext(t_markup* x, symbol* name, atom* unused, long* length, char** text);

// A clicked link's target (markup_box_links.cpp).
void markup_action(t_markup* x, const char* target);

}  // namespace kiv::controls::markup
