// The class "string": made once, on first use or at kernel start-up, and registered in "nobox".
#include <atomic>
#include <mutex>

#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "text/string_internal.h"

namespace {

// Builds the string class once and hands out the same pointer afterwards. The once flag lets a
// single thread run the construction, while the atomic pointer gives later callers a path without
// it. string_initclass merely triggers this early, so start-up and first use may come in either
// order.
std::atomic<kivclass*> g_string_class{nullptr};
std::once_flag g_string_once;

using kiv::objects::as_method;

void add_string_method(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void make_string_class()
{
    // The extra kInlineText bytes after the fields are the room inline_text points to; without
    // them short texts would be written past the object.
    kivclass* c = class_new("string", as_method(&string_new), as_method(&string_free), sizeof(t_string) + kiv::strings::kInlineText, nullptr, atomtype_cant, 0);
    // Returning normally still uses up the once flag, so a failed creation is not retried and
    // string_class keeps returning null.
    if (!c)
        return;
    add_string_method(c, as_method(&string_getptr), "getptr");
    add_string_method(c, as_method(&string_reserve), "reserve");
    add_string_method(c, as_method(&string_append), "append");
    add_string_method(c, as_method(&string_clear), "clear");
    add_string_method(c, as_method(&string_replace), "replace");
    add_string_method(c, as_method(&string_substitute), "substitute");
    add_string_method(c, as_method(&string_chop), "chop");
    add_string_method(c, as_method(&string_getvalueof), "getvalueof");
    add_string_method(c, as_method(&string_setvalueof), "setvalueof");
    add_string_method(c, as_method(&string_getvaluetext), "getvaluetext");
    add_string_method(c, as_method(&string_setvaluetext), "setvaluetext");
    add_string_method(c, as_method(&string_clone), "object_clone");
    add_string_method(c, as_method(&string_setptr), "setptr");
    add_string_method(c, as_method(&string_serializeblob), "serializeblob");
    add_string_method(c, as_method(&string_deserializeblob), "deserializeblob");
    class_register(gensym("nobox"), c);
    // Published last, with release order, so a thread that loads the pointer also sees the methods
    // added above.
    g_string_class.store(c, std::memory_order_release);
}

}  // namespace

namespace kiv::strings {

kivclass* string_class()
{
    if (kivclass* c = g_string_class.load(std::memory_order_acquire))
        return c;
    std::call_once(g_string_once, make_string_class);
    return g_string_class.load(std::memory_order_acquire);
}

}  // namespace kiv::strings

void string_initclass(void)
{
    kiv::strings::string_class();
}
