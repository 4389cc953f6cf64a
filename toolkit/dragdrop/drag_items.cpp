// Drag items made from text and from the operating system: colours, URLs and object names,
// and files.
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "dragdrop/jdrag_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jrgba.h"
#include "kiv/string.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::drag {
namespace {

using kiv::objects::as_method;

// ob must stay first, since an object pointer is cast to this struct and back. The attributes are
// registered by byte offset, so a field that changes type needs its registration changed too.
struct t_colordrag {
    object ob;
    symbol* dragrole;
    double color[4];
    char dynamic_mode;
    symbol* dynamic_name;
    char dynamic_on;
    symbol* key;
    symbol* label;
};

struct t_urldrag {
    object ob;
    symbol* dragrole;
    // Owned by the item and released in urldrag_free.
    t_string* url;
    symbol* name;
};

struct t_filedrag {
    object ob;
    symbol* dragrole;
    symbol* name;
    symbol* key;
};

kivclass* s_colordrag = nullptr;
kivclass* s_urldrag = nullptr;
kivclass* s_filedrag = nullptr;

void add_sym_attr(kivclass* c, const char* name, t_atom_long offset)
{
    class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, offset));
}

void add_char_attr(kivclass* c, const char* name, t_atom_long offset)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offset));
}

// The getname methods answer through the pointer and return null in every case. A missing name is
// given as the empty symbol, so the receiver of the answer need not test for null.
template <class T>
void* getname(T* x, symbol** name)
{
    if (name)
        *name = x->name ? x->name : gensym("");
    return nullptr;
}

// A colour is named by its label.
void* colordrag_getname(t_colordrag* x, symbol** name)
{
    if (name)
        *name = x->label ? x->label : gensym("");
    return nullptr;
}

void* urldrag_getname(t_urldrag* x, symbol** name)
{
    // Only the "object" role has a name to give; a plain URL answers with the empty symbol.
    if (name)
        *name = x->dragrole == gensym("object") ? x->name : gensym("");
    return nullptr;
}

void* filedrag_setname(t_filedrag* x, symbol* name)
{
    x->name = name;
    return nullptr;
}

void urldrag_free(t_urldrag* x)
{
    if (x->url)
        object_free(x->url);
}

// Puts the class in the "nobox" name space and returns it, so that the callers can register and
// store it in one step.
kivclass* register_nobox(kivclass* c)
{
    class_register(gensym("nobox"), c);
    return c;
}

}  // namespace

void colordrag_initclass()
{
    // The class is made on first use and kept, so the constructor can call this each time. The
    // static is set last, once the attributes and methods are in place.
    if (s_colordrag)
        return;
    kivclass* c = class_new("colordrag", nullptr, nullptr, sizeof(t_colordrag), nullptr, 0);
    add_sym_attr(c, "dragrole", offsetof(t_colordrag, dragrole));
    // The array attribute covers the four doubles of color in the order red, green, blue, alpha,
    // the same order that colordrag_new copies.
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, as_method(&jgraphics_attr_getrgba),
                                           as_method(&jgraphics_attr_setrgba), 0, offsetof(t_colordrag, color)));
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    add_char_attr(c, "dynamic_mode", offsetof(t_colordrag, dynamic_mode));
    add_sym_attr(c, "dynamic_name", offsetof(t_colordrag, dynamic_name));
    add_char_attr(c, "dynamic_on", offsetof(t_colordrag, dynamic_on));
    add_sym_attr(c, "label", offsetof(t_colordrag, label));
    class_addmethod(c, as_method(&colordrag_getname), "getname", atomtype_cant, 0);
    s_colordrag = register_nobox(c);
}

void urldrag_initclass()
{
    if (s_urldrag)
        return;
    kivclass* c = class_new("urldrag", nullptr, as_method(&urldrag_free), sizeof(t_urldrag), nullptr, 0);
    add_sym_attr(c, "dragrole", offsetof(t_urldrag, dragrole));
    class_addattr(c, attr_offset_new("url", gensym("object"), 0, nullptr, nullptr, offsetof(t_urldrag, url)));
    class_addmethod(c, as_method(&urldrag_getname), "getname", atomtype_cant, 0);
    s_urldrag = register_nobox(c);
}

void filedrag_initclass()
{
    if (s_filedrag)
        return;
    kivclass* c = class_new("filedrag", nullptr, nullptr, sizeof(t_filedrag), nullptr, 0);
    add_sym_attr(c, "dragrole", offsetof(t_filedrag, dragrole));
    class_addmethod(c, as_method(&getname<t_filedrag>), "getname", atomtype_cant, 0);
    // Lets a name be changed after the item is made; the file drop uses this to swap a full path
    // for a bare file name.
    class_addmethod(c, as_method(&filedrag_setname), "setname", atomtype_cant, 0);
    s_filedrag = register_nobox(c);
}

object* colordrag_new(symbol* key, symbol* label, char dynamic_mode, symbol* dynamic_name, char dynamic_on,
                      const double rgba[4])
{
    colordrag_initclass();
    auto* x = static_cast<t_colordrag*>(object_alloc(s_colordrag));
    x->dragrole = gensym("color");
    // Copies four doubles, 32 bytes. The parameter is really a pointer, so the compiler does not
    // check that the caller's array has four elements.
    std::memcpy(x->color, rgba, sizeof x->color);
    x->dynamic_mode = dynamic_mode;
    x->dynamic_name = dynamic_name ? dynamic_name : gensym("");
    x->dynamic_on = dynamic_on;
    x->key = key;
    x->label = label ? label : gensym("");
    return &x->ob;
}

bool urldrag_has_text(object* o, const char* text)
{
    // The class test has to come before the cast, as the first item of a drag may be of another
    // class. If no URL item was ever made, s_urldrag is null and the answer is false.
    if (!o || !s_urldrag || object_class(o) != s_urldrag)
        return false;
    const auto* x = reinterpret_cast<t_urldrag*>(o);
    return x->url && std::strcmp(string_getptr(x->url), text) == 0;
}

object* urldrag_new(const char* text)
{
    urldrag_initclass();
    auto* x = static_cast<t_urldrag*>(object_alloc(s_urldrag));
    static constexpr std::string_view kObject = "object:";
    const std::string_view t = text;
    // "object:foo" gets the role "object" and the name foo, while url keeps the whole text. Text
    // without the prefix gets the role "url" and an empty name.
    const bool is_object = t.starts_with(kObject);
    x->dragrole = gensym(is_object ? "object" : "url");
    x->url = string_new(text);
    x->name = is_object ? gensym(std::string(t.substr(kObject.size())).c_str()) : gensym("");
    return &x->ob;
}

// kind is stored as the drag role, so a receiver sees the kind of file where the other items carry
// "color", "url" or "object". Null arguments for name and kind become the empty symbol.
object* filedrag_new(symbol* key, symbol* name, symbol* kind)
{
    filedrag_initclass();
    auto* x = static_cast<t_filedrag*>(object_alloc(s_filedrag));
    x->key = key;
    x->name = name ? name : gensym("");
    x->dragrole = kind ? kind : gensym("");
    return &x->ob;
}

}  // namespace kiv::toolkit::drag

using namespace kiv::toolkit::drag;

extern "C" {

const char* jdrag_color_tostring(symbol* label, char dynamic_mode, symbol* dynamic_name, char dynamic_on,
                                 double red, double green, double blue, double alpha)
{
    const t_jrgba c{red, green, blue, alpha};
    std::string key = juce_color_from_jrgba(&c).toString().toStdString();
    // The key begins with the colour in hex, alpha first. In dynamic mode the name follows, so
    // ff336699 with the name accent gives "ff336699|accent|1". A part that would take the key past
    // 127 bytes is left out whole: a name of 130 bytes gives "ff336699||1".
    if (dynamic_mode) {
        for (const std::string& part : {std::string("|"), std::string(dynamic_name ? dynamic_name->name : ""),
                                        std::string("|"), std::string("1")})
            if (key.size() + part.size() <= 127)
                key += part;
    }
    bool is_new = false;
    t_jdrag* x = for_key(gensym(key.c_str()), &is_new);
    // The same key leads back to the same drag, so a new item is added only the first time. The
    // label is not part of the key, so on a repeat the existing item takes the new label.
    if (is_new) {
        const double rgba[4] = {red, green, blue, alpha};
        add_item(x, colordrag_new(x->key, label, dynamic_mode, dynamic_name, dynamic_on, rgba), nullptr, 0);
    } else if (object* first = jdrag_getobject(x, 0)) {
        object_attr_setsym(first, gensym("label"), label ? label : gensym(""));
    }
    return jdrag_tostring(x);
}

const char* jdrag_url_tostring(const char* text)
{
    if (!text)
        text = "";
    // Asking again for the text that the drag already holds leaves it untouched. This matters
    // during a text drag, where enter, move, exit and drop each convert the text anew: a reset on
    // each event would replace the item halfway through the drag.
    if (t_jdrag* x = instance(); x && urldrag_has_text(jdrag_getobject(x, 0), text))
        return jdrag_tostring(x);
    object* item = urldrag_new(text);
    t_jdrag* x = instance_made();
    // The old contents must go before the new item is added, because jdrag_getobject(x, 0) is
    // expected to find this item next time.
    reset(x);
    add_item(x, item, nullptr, 0);
    return jdrag_tostring(x);
}

}  // extern "C"
