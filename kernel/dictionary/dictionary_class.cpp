// The classes "dictionary" and "dictionary_entry", made once in "nobox" on first use.
#include <atomic>
#include <mutex>

#include "dictionary/dictionary_internal.h"
#include "kiv/dictformat.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

// Builds the dictionary and entry classes once and hands them out through two atomic pointers. The
// accessors first try a pointer without locking; if it is null they call dictionary_initclass,
// whose once-flag runs make_classes, and load it again. make_classes adds the methods and
// registers both classes before it publishes the pointers, so a thread that sees a pointer also
// sees a finished class. The symbols shared with the other dictionary code are made here too.
std::atomic<kivclass*> g_dictionary_class{nullptr};
std::atomic<kivclass*> g_entry_class{nullptr};
std::once_flag g_classes_once;

using kiv::objects::as_method;

void add_dictionary_method(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void add_dictionary_methods(kivclass* c)
{
    add_dictionary_method(c, as_method(&dictionary_appendlong), "appendlong");
    add_dictionary_method(c, as_method(&dictionary_appendfloat), "appendfloat");
    add_dictionary_method(c, as_method(&dictionary_appendsym), "appendsym");
    add_dictionary_method(c, as_method(&dictionary_appendatom), "appendatom");
    add_dictionary_method(c, as_method(&dictionary_appendattribute), "appendattribute");
    add_dictionary_method(c, as_method(&dictionary_appendatoms), "appendatoms");
    add_dictionary_method(c, as_method(&dictionary_appendatomarray), "appendatomarray");
    add_dictionary_method(c, as_method(&dictionary_appenddictionary), "appenddictionary");
    add_dictionary_method(c, as_method(&dictionary_getlong), "getlong");
    add_dictionary_method(c, as_method(&dictionary_getfloat), "getfloat");
    add_dictionary_method(c, as_method(&dictionary_getsym), "getsym");
    add_dictionary_method(c, as_method(&dictionary_getatom), "getatom");
    add_dictionary_method(c, as_method(&dictionary_getattribute), "getattribute");
    add_dictionary_method(c, as_method(&dictionary_getatoms), "getatoms");
    add_dictionary_method(c, as_method(&dictionary_copyatoms), "copyatoms");
    add_dictionary_method(c, as_method(&dictionary_getatomarray), "getatomarray");
    add_dictionary_method(c, as_method(&dictionary_getdictionary), "getdictionary");
    add_dictionary_method(c, as_method(&dictionary_get_ex), "get_ex");
    add_dictionary_method(c, as_method(&dictionary_getentrycount), "getentrycount");
    add_dictionary_method(c, as_method(&dictionary_getkeys), "getkeys");
    // The message name differs from the function name here: callers send "getorderedkeys", not
    // "getkeys_ordered".
    add_dictionary_method(c, as_method(&dictionary_getkeys_ordered), "getorderedkeys");
    add_dictionary_method(c, as_method(&dictionary_freekeys), "freekeys");
    add_dictionary_method(c, as_method(&dictionary_deleteentry), "deleteentry");
    add_dictionary_method(c, as_method(&dictionary_clear), "clear");
    add_dictionary_method(c, as_method(&dictionary_funall), "funall");
    // One function answers to two message names, this one and "newcopy", so a change to
    // dictionary_clone affects both.
    add_dictionary_method(c, as_method(&dictionary_clone), "object_clone");
    add_dictionary_method(c, as_method(&dictionary_clone), "newcopy");
    add_dictionary_method(c, as_method(&dictionary_copyunique), "copyunique");
    add_dictionary_method(c, as_method(&dictionary_readonly), "readonly");
    add_dictionary_method(c, as_method(&dictionary_copytoclipboard), "copytoclipboard");
}

void add_entry_methods(kivclass* c)
{
    add_dictionary_method(c, as_method(&dictionary_entry_getkey), "getkey");
    add_dictionary_method(c, as_method(&dictionary_entry_getvalue), "getvalue");
    add_dictionary_method(c, as_method(&dictionary_entry_getvalues), "getvalues");
}

void make_classes()
{
    kiv::data::dict_syms();
    kivclass* d = class_new("dictionary", as_method(&dictionary_new), as_method(&dictionary_free),
                            sizeof(t_dictionary), nullptr, atomtype_cant, 0);
    kivclass* e = class_new("dictionary_entry", as_method(&dictionary_entry_new), as_method(&dictionary_entry_free),
                            sizeof(t_dictionary_entry), nullptr, atomtype_cant, 0);
    // Nothing is published if either class is missing. The once-flag still counts this run as
    // done, so later calls do not try again and both accessors keep returning null.
    if (!d || !e)
        return;
    e->tiny = 1;
    add_dictionary_methods(d);
    add_entry_methods(e);
    symbol* nobox = gensym("nobox");
    class_register(nobox, d);
    class_register(nobox, e);
    // The release stores pair with the acquire loads in the accessors. They must stay after the
    // registration, or another thread could use a class that still lacks methods.
    g_entry_class.store(e, std::memory_order_release);
    g_dictionary_class.store(d, std::memory_order_release);
    // Runs after the stores, while call_once is still active: code called from here that asks for
    // either class finds the pointer set. Entering call_once again on the same flag would
    // deadlock.
    dict_compare_init();
}

}  // namespace

namespace kiv::data {

const dictionary_symbols& dict_syms()
{
    // Made on the first call, which the language makes thread-safe for a local static. The values
    // fill the struct by position, so their order must follow the order of its fields.
    static const dictionary_symbols s{
        gensym("atomarray"), gensym("dictionary"),        gensym("prototype"), gensym("getatoms"),
        gensym("copyatoms"), gensym("getptr"),            gensym("string"),    gensym("attr_offset_array"),
        gensym("nobox"),     gensym("clipboard"),         gensym("fromdictionary"),
        gensym("hashtab_entry_new"),
    };
    return s;
}

kivclass* dictionary_class()
{
    if (kivclass* c = g_dictionary_class.load(std::memory_order_acquire))
        return c;
    dictionary_initclass();
    // call_once returns only after the run that makes the classes has ended, also when another
    // thread does the work, so this second load sees the result; it is null if the classes could
    // not be made.
    return g_dictionary_class.load(std::memory_order_acquire);
}

kivclass* dictionary_entry_class()
{
    if (kivclass* c = g_entry_class.load(std::memory_order_acquire))
        return c;
    dictionary_initclass();
    return g_entry_class.load(std::memory_order_acquire);
}

}  // namespace kiv::data

void dictionary_initclass(void)
{
    std::call_once(g_classes_once, make_classes);
}
