// Definitions of the older class interface: opening, naming and adding methods.
#include "classes/legacy_class.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

// The interface gives a short as the last argument before the variable ones; the ABI passes it
// promoted, as va_start expects.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

namespace kiv::objects {

namespace {

// Also the capacity c_setup starts with, so tables grow 10, 20, 30 and so on.
constexpr t_atom_long kTableStep = 10;
// Per thread: a definition is filled in and installed on the thread that opened it, and a
// class registered meanwhile on another thread is not the external's.
thread_local install_record* s_current = nullptr;

// Takes the next free entry of the method table, growing it by ten entries when full.
messlist* next_entry(install_record* r)
{
    if (r->count == r->capacity) {
        const t_atom_long grown = r->capacity + kTableStep;
        auto table = reinterpret_cast<messlist*>(
            sysmem_resizeptrclear(r->methods, static_cast<t_ptr_uint>(grown * sizeof(messlist))));
        // The result is held apart from r->methods, so on failure the record keeps its old
        // pointer, capacity and count.
        if (!table) {
            cpost("out of memory while creating a class");
            return nullptr;
        }
        r->methods = table;
        r->capacity = grown;
    }
    // The entry counts as used at once, so the caller must fill it. Its address holds only until
    // the next growth, which may move the table.
    return &r->methods[r->count++];
}

// With no definition open on this thread the method is silently dropped.
void add_method(method fn, symbol* selector, int first, va_list args)
{
    install_record* r = s_current;
    if (!r)
        return;
    if (messlist* e = next_entry(r))
        legacy_fill_entry(e, fn, selector, first, args);
}

// Turns codes known at the call site into the va_list that add_method wants. Unless `first` is 0,
// the list must end in 0, where legacy_fill_entry stops reading.
void add_method_codes(method fn, const char* selector, int first, ...)
{
    va_list args;
    va_start(args, first);
    add_method(fn, gensym(selector), first, args);
    va_end(args);
}

// "<prefix><n>" for n in 1..9, else "<prefix>1" after the range error.
void add_numbered(method fn, const char* prefix, short n, int type)
{
    if (n < 1 || n > 9) {
        error("inlet method out of range");
        n = 1;
    }
    // Room enough for the two-letter prefixes used here, one digit and the terminator. addinx with
    // 3 gives "in3"; with 12 it reports the error and gives "in1".
    char selector[8];
    std::snprintf(selector, sizeof selector, "%s%d", prefix, static_cast<int>(n));
    add_method_codes(fn, selector, type, 0);
}

}  // namespace

install_record* legacy_current()
{
    return s_current;
}

// Open definitions form a stack through `enclosing`, so closing the inner one makes the outer one
// current again. The link is read before the record is deleted.
void legacy_close_current()
{
    install_record* r = s_current;
    if (!r)
        return;
    s_current = r->enclosing;
    sysmem_freeptr(r->methods);
    delete r;
}

// Either pointer may be null. When the result is false, neither output has been written.
bool legacy_open_definition(symbol** file_name, short* path)
{
    install_record* r = s_current;
    if (!r)
        return false;
    if (file_name)
        *file_name = r->file_name;
    if (path)
        *path = r->path;
    return true;
}

void legacy_fill_entry(messlist* entry, method fn, symbol* selector, int first, va_list args)
{
    // Clears the type codes too, so those after the last one given read as 0.
    std::memset(entry, 0, sizeof *entry);
    entry->selector = selector;
    entry->method = fn;
    int code = first;
    for (int n = 0; n < 8 && code; ++n) {
        entry->types[n] = static_cast<char>(code);
        // Not read after the eighth code, so a full list needs no closing 0: `first` plus seven
        // variable arguments fill the entry. A 0 read earlier ends the loop before it is stored.
        if (n < 7)
            code = va_arg(args, int);
    }
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void c_setup(messlist* constructor_entry, symbol* classname, short path, const char* filename)
{
    auto r = new (std::nothrow) install_record;
    if (!r) {
        cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(sizeof(install_record)));
        return;
    }
    r->methods = reinterpret_cast<messlist*>(sysmem_newptrclear(kTableStep * sizeof(messlist)));
    if (!r->methods) {
        delete r;
        return;
    }
    r->capacity = kTableStep;
    r->constructor_entry = constructor_entry;
    r->classname = classname;
    r->image.name = classname;
    r->path = path;
    r->file_name = filename ? gensym(filename) : nullptr;
    r->image.file_name = r->file_name;
    // The record becomes current only here, once filled in, so the early returns above leave the
    // enclosing definition in place.
    r->enclosing = s_current;
    s_current = r;
}

// Resets fields of the image opened by c_setup, and does nothing without an open definition.
// Methods already added are kept, as they live in the record's own table.
KIV_EXPORT void c_new(symbol* name, method freefn, t_atom_long size, long tiny, long noinlet)
{
    install_record* r = s_current;
    if (!r)
        return;
    kivclass& c = r->image;
    c.name = name;
    c.free_method = freefn;
    c.instance_size = size;
    c.tiny = tiny ? 1 : 0;
    c.no_leftmost_inlet = noinlet ? 1 : 0;
    // Replaces the file name c_setup put in the image. The one in the record itself is untouched,
    // and that is what legacy_open_definition hands out.
    c.file_name = name;
    c.menu_method = nullptr;
    c.flags = 0;
    c.message_list = nullptr;
    c.attributes = nullptr;
    c.extra = nullptr;
    c.obex_offset = 0;
    c.method_table = nullptr;
    c.attr_get_cache = nullptr;
    c.attr_gettarget_cache = nullptr;
    c.attr_getnames_cache = nullptr;
    c.superclass = nullptr;
}

KIV_EXPORT void setup(messlist** location, method makefn, method freefn, t_atom_long size, method menufn,
                      short type, ...)
{
    install_record* r = s_current;
    if (!r)
        return;
    // Taken now because the image, which may be the only source of the name, is zeroed further
    // down.
    symbol* name = r->classname ? r->classname : r->image.name;
    if (menufn) {
        error("%s: old user interface objects not supported", name && name->name ? name->name : "");
        // Makes c_install close this definition without registering a class.
        r->skip = true;
        return;
    }
    if (!r->constructor_entry) {
        bug("extern class install: no newmess defined");
        return;
    }
    messlist* entry = r->constructor_entry;
    entry->method = makefn;
    std::memset(entry->types, 0, sizeof entry->types);
    va_list args;
    va_start(args, type);
    int code = type;
    // A constructor takes at most six codes, against eight for a method. The last two places stay
    // 0 from the memset.
    for (int n = 0; n < 6 && code; ++n) {
        entry->types[n] = static_cast<char>(code);
        if (n < 5)
            code = va_arg(args, int);
    }
    va_end(args);
    // A selector already in the loader's entry is kept.
    if (!entry->selector)
        entry->selector = name;

    // The class gets its own copy of the entry, so later changes to the loader's entry do not
    // reach it.
    auto own = reinterpret_cast<messlist*>(sysmem_newptr(sizeof(messlist)));
    if (!own)
        return;
    *own = *entry;
    kivclass& c = r->image;
    std::memset(&c, 0, sizeof c);
    c.name = name ? name : entry->selector;
    c.free_method = freefn;
    c.instance_size = size;
    c.file_name = c.name;
    c.flags = CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES;
    c.constructor = own;
    // Used by c_install when it is called with a null location.
    r->location = location;
}

KIV_EXPORT void c_addmess(method fn, symbol* selector, short type, ...)
{
    va_list args;
    va_start(args, type);
    add_method(fn, selector, type, args);
    va_end(args);
}

// Like c_addmess, but takes the selector as text; null becomes the empty symbol.
KIV_EXPORT void addmess(method fn, const char* selector, short type, ...)
{
    va_list args;
    va_start(args, type);
    add_method(fn, gensym(selector ? selector : ""), type, args);
    va_end(args);
}

KIV_EXPORT void addbang(method fn)
{
    // A first code of 0 means no arguments, so the variable list is never read.
    add_method_codes(fn, "bang", 0);
}

KIV_EXPORT void addint(method fn)
{
    add_method_codes(fn, "int", atomtype_long, 0);
}

KIV_EXPORT void addfloat(method fn)
{
    add_method_codes(fn, "float", atomtype_float, 0);
}

KIV_EXPORT void addinx(method fn, short n)
{
    add_numbered(fn, "in", n, atomtype_long);
}

KIV_EXPORT void addftx(method fn, short n)
{
    add_numbered(fn, "ft", n, atomtype_float);
}

}  // extern "C"
