// Installing a definition of the older class interface: the class record, its message list,
// registration and aliases.
#include <cstring>
#include <string>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/nametab.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "classes/class_register.h"
#include "classes/dispatch_internal.h"
#include "classes/legacy_class.h"
#include "classes/method_call.h"

namespace kiv::objects {

namespace {

struct InstallSyms {
    symbol* sendbox = gensym("sendbox");
};

const InstallSyms& syms()
{
    static const InstallSyms k;
    return k;
}

// Suffixes of external files on this platform.
constexpr const char* kExternalSuffixes[] = {".qvo", ".so"};

// A new class record holding a copy of the image; tried twice.
kivclass* copy_image(const kivclass& image)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto c = reinterpret_cast<kivclass*>(sysmem_newptr(sizeof(kivclass)))) {
            std::memcpy(c, &image, sizeof *c);
            return c;
        }
    }
    return nullptr;
}

void append_sendbox(install_record* r)
{
    for (t_atom_long i = 0; i < r->count; ++i) {
        if (r->methods[i].selector == syms().sendbox)
            return;
    }
    messlist entry{};
    entry.selector = syms().sendbox;
    entry.method = as_method(&object_sendbox);
    entry.types[0] = atomtype_gimme;
    if (r->count == r->capacity) {
        const t_atom_long grown = r->capacity + 10;
        auto table = reinterpret_cast<messlist*>(
            sysmem_resizeptrclear(r->methods, static_cast<t_ptr_uint>(grown * sizeof(messlist))));
        if (!table) {
            cpost("out of memory while creating a class");
            return;
        }
        r->methods = table;
        r->capacity = grown;
    }
    r->methods[r->count++] = entry;
}

// The message list: header entry, the methods in the order added, and the end entry.
messlist* build_list(const install_record& r, kivclass* c, const messlist* earlier)
{
    const t_atom_long n = r.count + 2;
    auto list = reinterpret_cast<messlist*>(sysmem_newptrclear(static_cast<t_ptr_uint>(n * sizeof(messlist))));
    if (!list)
        return nullptr;
    if (earlier)
        list[0] = earlier[0];
    else
        list[0].selector = reinterpret_cast<symbol*>(c);
    if (r.count > 0)
        std::memcpy(list + 1, r.methods, static_cast<std::size_t>(r.count) * sizeof(messlist));
    return list;
}

// The creator of the class's name among the creation receiver's methods, or null.
messlist* creator_for(symbol* name)
{
    void* receiver = dispatch_creation_receiver();
    kivclass* rc = receiver ? object_class(receiver) : nullptr;
    if (!rc || !rc->message_list || rc->message_count < 3 || !name)
        return nullptr;
    // Entries 0 and 1 are the header and "classname"; creators follow.
    for (t_atom_long i = 2; i < rc->message_count && rc->message_list[i].selector; ++i) {
        if (rc->message_list[i].selector == name)
            return &rc->message_list[i];
    }
    return nullptr;
}

// Registers a copy of the class under each alias, in the class's namespace.
void register_aliases(install_record* r, kivclass* c)
{
    symbol* ns = class_namespace(c);
    if (!ns || !ns->name || !*ns->name)
        ns = (c->flags & CLASS_FLAG_BOX) ? namespace_box() : namespace_nobox();
    for (symbol* alias : r->aliases) {
        if (!alias || alias == c->name)
            continue;
        auto copy = reinterpret_cast<kivclass*>(sysmem_newptr(sizeof(kivclass)));
        if (!copy)
            return;
        class_list_shared(c);
        std::memcpy(copy, c, sizeof *copy);
        copy->name = alias;
        copy->flags |= CLASS_FLAG_ALIAS;
        if (class_doregister(ns, copy) != 0)
            sysmem_freeptr(copy);
    }
}

// Builds and registers the class of the definition; null when it cannot be made.
kivclass* install_class(install_record* r, messlist** location)
{
    kivclass* c = copy_image(r->image);
    if (!c) {
        cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(sizeof(kivclass)));
        return nullptr;
    }
    if ((c->flags & CLASS_FLAG_BOX) || r->path)
        append_sendbox(r);

    const messlist* earlier = r->image.message_list ? r->image.message_list : nullptr;
    messlist* list = build_list(*r, c, earlier);
    if (!list) {
        sysmem_freeptr(c);
        return nullptr;
    }
    *location = list;
    if (earlier) {
        // A class defined before: its record goes on being used.
        sysmem_freeptr(c);
        return reinterpret_cast<kivclass*>(earlier[0].selector);
    }
    c->message_count = r->count + 2;
    c->message_list = list;
    if (!c->constructor)
        c->constructor = list;

    if (r->path) {
        c->flags |= CLASS_FLAG_BOX;
        check_alias(c->file_name ? c->file_name->name : nullptr, c->name ? c->name->name : nullptr);
    } else if (messlist* creator = creator_for(c->name)) {
        c->flags |= CLASS_FLAG_BOX;
        c->constructor = creator;
    }
    class_doregister((c->flags & CLASS_FLAG_BOX) ? namespace_box() : namespace_nobox(), c);
    return c;
}

}  // namespace

symbol* legacy_strip_external_suffix(const char* filename)
{
    std::string name = filename ? filename : "";
    for (const char* suffix : kExternalSuffixes) {
        const std::size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
            name.erase(name.size() - n);
            break;
        }
    }
    return gensym(name.c_str());
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void c_install(messlist** location)
{
    install_record* r = legacy_current();
    if (!r)
        return;
    if (r->skip) {
        legacy_close_current();
        return;
    }
    messlist** target = location ? location : r->location;
    kivclass* c = nullptr;
    if (target) {
        c = install_class(r, target);
    } else if (r->file_name) {
        c = class_getifloaded(namespace_box(), legacy_strip_external_suffix(r->file_name->name));
    }
    if (c) {
        // The object names that the name table lists for the file become aliases too.
        if (r->file_name)
            nametab_makealiases_forfile(r->file_name);
        register_aliases(r, c);
    }
    legacy_close_current();
}

KIV_EXPORT void check_alias(const char* filename, const char* classname)
{
    install_record* r = legacy_current();
    if (!r || !filename || !classname || std::strcmp(filename, classname) == 0)
        return;
    symbol* stripped = legacy_strip_external_suffix(filename);
    if (std::strcmp(stripped->name, classname) != 0)
        r->aliases.push_back(stripped);
}

}  // extern "C"
