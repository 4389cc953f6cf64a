// Kernel-internal parts of the class record layer.
#pragma once

#include <cstdarg>

#include "kiv/class.h"

namespace kiv::objects {

// Static entries returned by lookups: "nonmethod" (method_false) and "free" (object_free).
messlist* mess_nonmethod();
messlist* mess_freemethod();
// "g_mess_attr_getdump" and "g_mess_attr_setvalueof" (gimme); their methods belong to the
// attribute layer and are null until it installs them with set_attr_entries.
messlist* mess_attr_getdump();
messlist* mess_attr_set();
void set_attr_entries(method getdump, method setvalueof);

// The class named by the header entry of a message list, given a pointer to entry 1.
inline kivclass* class_from_entry1(const messlist* entry1)
{
    return entry1 ? reinterpret_cast<kivclass*>(entry1[-1].selector) : nullptr;
}

// A copy of the class record shares its message list: later methods go into a new list, so
// that the copy's stays as it is.
void class_list_shared(kivclass* c);

// Lookup of a selector in a class without the "free" special case: the method table when
// set and the list holds more than 20 entries, else a linear scan. Null when absent.
messlist* class_lookup_entry(kivclass* c, symbol* s);

// class_lookup_entry for a class c (not null), inline for the message path.
inline messlist* class_list_entry(const kivclass* c, const symbol* s)
{
    if (c->method_table && c->message_count > 20)
        return class_lookup_entry(const_cast<kivclass*>(c), const_cast<symbol*>(s));
    messlist* e = c->message_list;
    if (!e)
        return nullptr;
    // Entry 0 holds the class pointer, which is never a selector.
    for (; e->selector; ++e) {
        if (e->selector == s)
            return e;
    }
    return nullptr;
}

// Makes list (a header entry, entries, a null selector) c's message list, with its count;
// the list it replaces is kept until the class is freed, since instances may point into it.
void class_switch_list(kivclass* c, messlist* list);

// Registration step of the method table: marks the extra table's "methods" table as not
// owning its method objects and makes it the class's method_table. Registration calls it.
void class_finish_method_table(kivclass* c);

// The "method_object" class, made (and registered in "nobox") on first use.
kivclass* method_object_class();

}  // namespace kiv::objects

extern "C" {
// class_addmethod with an already started argument list of type codes.
t_kiv_err class_addmethod_internal(kivclass* c, method m, const char* name, va_list args);
// Fills one entry: selector, method and up to seven type codes (ending with 0).
void messlist_init(messlist* entry, method m, const char* name, va_list args);
// The "get<name>" method that class_dumpout_wrap adds: sends the object "dumpout" with the
// attribute's name and value.
t_kiv_err object_attr_dumpout(void* x, symbol* s, t_atom_long argc, atom* argv);
}

namespace kiv::objects {

// Reads argument-type codes (promoted ints) into an entry's eight type bytes: at most
// `max` codes, stopping at 0; the bytes after the last code are 0. Returns the count read.
int read_type_codes(char (&types)[8], va_list args, int max);

}  // namespace kiv::objects
