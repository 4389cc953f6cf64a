/*
 * Collects an old-style class definition in a record and turns it into a class at the end. c_setup
 * pushes a record, c_new and addmess fill the one on top, and c_install builds and registers the
 * class, then pops the record. box_obj_new runs that sequence on first use of a location and
 * afterwards only makes instances. The record stack is shared state without a lock, and with no
 * open definition the filling and installing calls do nothing.
 */
#include "objects/legacy_class.h"

#include <cstdarg>
#include <vector>

#include "kiv/symbol.h"
#include "objects/class_internal.h"

namespace {

// One open definition.
struct install_record {
    std::vector<messlist> methods;
    symbol* name = nullptr;
    method free_method = nullptr;
    t_atom_long instance_size = 0;
    char tiny = 0;
    char no_leftmost_inlet = 0;
    t_atom_ulong flags = 0;
    messlist* constructor_entry = nullptr;
    short path = 0;
    symbol* file_name = nullptr;
    install_record* enclosing = nullptr;
};

install_record* s_current = nullptr;

void close_current()
{
    install_record* r = s_current;
    if (!r)
        return;
    s_current = r->enclosing;
    delete r;
}

void add_entry(method fn, symbol* selector, short type, va_list args)
{
    install_record* r = s_current;
    if (!r)
        return;
    messlist entry{};
    entry.selector = selector;
    entry.method = fn;
    int code = type;
    // Reading stops at the 0 code or after eight codes, and va_arg is not called for a ninth.
    // Codes 1, 2, 0 fill types[0] and types[1] and leave the remaining entries zero.
    for (int n = 0; n < 8 && code; ++n) {
        entry.types[n] = static_cast<char>(code);
        if (n < 7)
            code = va_arg(args, int);
    }
    r->methods.push_back(entry);
}

// The class the current definition describes, with its methods in the order added.
kivclass* build_class(const install_record& r)
{
    kivclass* c = class_new(r.name ? r.name->name : "", nullptr, r.free_method, r.instance_size, nullptr, 0);
    if (!c)
        return nullptr;
    c->tiny = r.tiny;
    c->no_leftmost_inlet = r.no_leftmost_inlet;
    c->file_name = r.file_name ? r.file_name : c->name;
    c->flags |= r.flags & ~CLASS_FLAG_BOX;  // registration in "box" sets the box flag
    for (const messlist& m : r.methods) {
        const char* t = m.types;
        // The closing 0 ends the list when all eight codes are used; with fewer, an earlier zero
        // code does.
        class_addmethod(c, m.method, m.selector->name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], 0);
    }
    return c;
}

void* new_box_instance(messlist** location, void (*definition)(long))
{
    if (!location)
        return nullptr;
    if (!*location) {
        c_setup(nullptr, nullptr, 0, nullptr);
        if (definition)
            definition(0);
        // Set after the definition function has run, because c_new clears the flags; c_install
        // then registers the class in "box".
        if (s_current)
            s_current->flags |= CLASS_FLAG_BOX;
        c_install(location);
    }
    // Still empty when the class could not be built, so the next call tries the definition again.
    if (!*location)
        return nullptr;
    kivclass* c = kiv::objects::class_from_entry1(*location + 1);
    if (!c)
        return nullptr;
    c->message_list = *location;
    return object_alloc(c);
}

}  // namespace

extern "C" {

KIV_EXPORT void c_setup(messlist* constructor_entry, symbol* classname, short path, const char* filename)
{
    auto r = new install_record;
    r->methods.reserve(10);
    r->constructor_entry = constructor_entry;
    r->name = classname;
    r->path = path;
    r->file_name = filename ? gensym(filename) : nullptr;
    r->enclosing = s_current;
    s_current = r;
}

KIV_EXPORT void c_new(symbol* name, method freefn, t_atom_long size, long tiny, long noinlet)
{
    install_record* r = s_current;
    if (!r)
        return;
    r->name = name;
    r->free_method = freefn;
    r->instance_size = size;
    r->tiny = tiny ? 1 : 0;
    r->no_leftmost_inlet = noinlet ? 1 : 0;
    r->file_name = name;
    r->flags = 0;
}

KIV_EXPORT void addmess(method fn, const char* selector, short type, ...)
{
    va_list args;
    va_start(args, type);
    add_entry(fn, gensym(selector), type, args);
    va_end(args);
}

KIV_EXPORT void c_install(messlist** location)
{
    install_record* r = s_current;
    if (!r)
        return;
    // A null location closes the definition without building a class; a failed build leaves the
    // location as it was. The record is removed in either case.
    if (location) {
        if (kivclass* c = build_class(*r)) {
            const bool box = (r->flags & CLASS_FLAG_BOX) != 0;
            class_register(gensym(box ? "box" : "nobox"), c);
            *location = c->message_list;
        }
    }
    close_current();
}

KIV_EXPORT void* box_obj_new(messlist** location, void (*definition)(long))
{
    return new_box_instance(location, definition);
}

}  // extern "C"
