// The style object and the symbols shared by the style attribute and style code.
#pragma once

#include <vector>

#include "kiv/hashtab.h"
#include "kiv/jstyle.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"

struct _style {
    object ob;
    void* obex;
    t_atom_long multi;
    symbol* name;
    symbol* parentstyle;  // the empty symbol for none
    t_dictionary* values; // attribute -> { class name or "default" -> value }
    char pastemark;
};

namespace kiv::styles {

struct Syms {
    symbol* empty = gensym("");
    symbol* style = gensym("style");
    symbol* parentstyle = gensym("parentstyle");
    symbol* stylenames = gensym("stylenames");
    symbol* stylemap = gensym("stylemap");
    symbol* stylemaptab = gensym("stylemaptab");
    symbol* inheritab = gensym("inheritab");
    symbol* fill = gensym("fill");
    symbol* get = gensym("get");
    symbol* set = gensym("set");
    symbol* paint = gensym("paint");
    symbol* save = gensym("save");
    symbol* rgba = gensym("rgba");
    symbol* defaultattr = gensym("defaultattr");
    symbol* setdefaultattr = gensym("setdefaultattr");
    symbol* attr_modified = gensym("attr_modified");
    symbol* style_getparent = gensym("style_getparent");
    symbol* global = gensym("global");
    symbol* dflt = gensym("default");
    symbol* multi = gensym("multi");
    symbol* name = gensym("name");
    symbol* color = gensym("color");
    symbol* dynamiccolor_default = gensym("dynamiccolor_default");
    symbol* pointer = gensym("pointer");
    symbol* nobox = gensym("nobox");
    symbol* jpatcher = gensym("jpatcher");
    symbol* styletab = gensym("__styletab__");
    symbol* patcher_key = gensym("#P");
};

const Syms& syms();

// The style when the object is one, else null.
t_style* as_style(void* x);
// A name that stays inside its folder: not empty, "." or "..", without "/", "\\" or ":".
bool is_bare_name(const char* name);
// The patcher of a box (null for anything else).
t_jpatcher* box_patcher(void* x);
// The object's named style ("style" in its obex), the empty symbol when none.
symbol* object_stylename(void* x);
// The class attribute (not the object's own), or null.
void* class_attribute(void* x, symbol* name);
// A getter's output: the atoms copied into the caller's array when it has room, else into a
// new block; -4 when there is no room to be had.
t_kiv_err give_atoms(long n, const atom* vals, t_atom_long* ac, atom** av);
// The object x's extension holds under key; when missing and create is set, make() gives one
// that is stored there (and freed with x).
template <class T, class Make>
T* obex_owned(void* x, symbol* key, bool create, Make make)
{
    void* found = nullptr;
    if (object_obex_lookup(x, key, &found) == 0 && found)
        return static_cast<T*>(found);
    if (!create)
        return nullptr;
    T* made = make();
    if (made && object_obex_store(x, key, made) != 0) {
        object_free(made);
        made = nullptr;
    }
    return made;
}
// The class's style attribute names in alphabetical order.
std::vector<symbol*> sorted_stylenames(void* x);
// The key of the named style in the table: the plain name in the library table, else the
// patcher's key.
symbol* table_key(t_hashtab* t, t_jpatcher* p, symbol* name);
// Global tables.
t_hashtab* global_table();
t_hashtab* factory_table(int which);
// Adds the style colour attributes the patcher class lacks.
void patcher_class_style_init();

}  // namespace kiv::styles
