// The object box's "textfield": holds the box text for those who ask for it ("gettextptr").
#include <cstddef>
#include <cstring>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

// Makes a small object that keeps one symbol and hands out its characters and their size on
// request. Its class is built and registered when the first holder is made, then shared by the
// later ones. The object header comes first, so the record and the object pointer given to the
// caller are the same address. There is no free method, as the text is a symbol the holder does
// not own.
struct t_text_holder {
    object ob;
    symbol* text;
    char ready;
};

// Either output may be null. The size counts the ending zero, so "abc" gives 4. The pointer is the
// symbol's own text, not a copy, and must not be written to or freed.
void gettextptr(t_text_holder* x, char** text, t_atom_long* size)
{
    if (text)
        *text = const_cast<char*>(x->text->name);
    if (size)
        *size = static_cast<t_atom_long>(std::strlen(x->text->name) + 1);
}

kivclass* make_holder_class()
{
    using kiv::objects::as_method;
    kivclass* k = class_new("jnewobj_text", nullptr, nullptr, sizeof(t_text_holder), nullptr, 0);
    if (!k)
        return nullptr;
    class_addmethod(k, as_method(&gettextptr), "gettextptr", atomtype_cant, 0);
    // "ready" is set when the box is finished.
    class_addattr(k, attr_offset_new("ready", gensym("char"), 0, nullptr, nullptr, offsetof(t_text_holder, ready)));
    if (class_register(gensym("nobox"), k) == 0)
        return k;
    class_free(k);
    return nullptr;
}

kivclass* holder_class()
{
    // Built once; a null from a failed registration is kept too, and text_holder_new then returns
    // null each time.
    static kivclass* const c = make_holder_class();
    return c;
}

}  // namespace

object* text_holder_new(symbol* text)
{
    kivclass* c = holder_class();
    auto* x = c ? static_cast<t_text_holder*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    // A null text becomes the empty symbol, so gettextptr can read its name without a check.
    x->text = text ? text : gensym("");
    x->ready = 0;
    return &x->ob;
}

}  // namespace kiv::editor
