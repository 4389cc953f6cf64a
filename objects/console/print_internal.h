// The print box and its inlet sources, shared by the print files.
#pragma once

#include <string>

#include "kiv/kernel.h"

namespace kiv::console {

// One inlet of a print box as the console sees it: the line's source.
struct t_printobj {
    object ob;
    object* owner;
    atom name;    // a symbol, or a number given as a creation argument
    void* popup;  // null unless the owner's popup is on
};

struct t_print {
    object ob;
    t_printobj** sources;  // one per inlet
    t_atom_long count;     // inlets, at least 1
    void** proxies;        // inlets 1 .. count - 1
    t_atom_long inletnum;
    char popup;
    char time;
    char deltatime;
    double lasttime;
    t_atom_long floatprecision;  // 0 regular, 1 low, 2 high
    t_atom_long level;           // 0 print, 1 warn, 2 error, 3 bug
    char bettersymquotes;
    t_critical popuplock;  // the sources' popups, shown from any thread while being switched
};

// The class "printobj" ("nobox"), made once; null when it could not be made.
kivclass* printobj_class();
// A source for the owner named by the atom (null: "print").
t_printobj* printobj_new(object* owner, const atom* name);
// The source's name as a symbol (a number name in its text form).
symbol* printobj_name(const t_printobj* x);

// The line of a message: the selector (quoted when it needs it; empty for "float" and
// "list") and the atoms, formatted with the box's precision and quoting.
std::string print_text(const t_print* x, symbol* s, long argc, const atom* argv);
// The selector quoted when it holds white space (or, with clearer quotes, reads as a number).
std::string quote_selector(const char* s, bool clearer);

// The source of the inlet delivering the message.
t_printobj* print_source(t_print* x);
// Posts the line under the source, with the time prefix and the box's level, and shows it
// in the source's popup.
void print_post(t_print* x, t_printobj* source, const std::string& text);
// The console kind (POST_KIND_*) of the box's level.
long print_kind(const t_print* x);
// Shows the text in the source's popup, when there is one.
void print_show_popup(t_print* x, t_printobj* source, const std::string& text);

// "dictionary", "array" and "string": the named value's contents, else the message as text.
void print_value(t_print* x, symbol* s, long argc, atom* argv);

}  // namespace kiv::console
