// The record class "dependency": one file, folder or package a patcher needs.
#include <cstddef>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "dependencies/dependencylist.h"

using kiv::objects::as_method;

namespace {

// Defines the "dependency" class and the functions that make its records and track which sources
// asked for each one. dependency_initclass must succeed first, since this pointer stays null until
// then and dependency_new returns null. Each record owns its list of sources, which is read from
// outside through the "sources" attribute.
kivclass* s_dependency_class = nullptr;

void* dependency_record_make()
{
    return s_dependency_class ? object_alloc(s_dependency_class) : nullptr;
}

void dependency_record_free(t_dependency* d)
{
    if (d->sources)
        object_free(d->sources);
    d->sources = nullptr;
}

}  // namespace

t_dependency* dependency_new(symbol* name, t_fourcc type)
{
    auto* d = static_cast<t_dependency*>(dependency_record_make());
    if (!d)
        return nullptr;
    d->name = name ? name : gensym("");
    d->type = type;
    d->flags = 0;
    d->path = 0;
    d->modtime = 0;
    d->size = 0;
    d->classname = nullptr;
    d->sources = linklist_new();
    // The items are symbols, not objects the record owns, so the list is marked as holding plain
    // data before the first one is added.
    if (d->sources)
        linklist_flags(d->sources, LINKLIST_FLAG_DATA);
    return d;
}

long dependency_hassource(const t_dependency* d, symbol* source)
{
    // A null record or a missing list counts as zero items. Symbols are compared by pointer.
    for (t_atom_long i = 0, n = d && d->sources ? linklist_getsize(d->sources) : 0; i < n; ++i)
        if (linklist_getindex(d->sources, i) == source)
            return 1;
    return 0;
}

void dependency_addsource(t_dependency* d, symbol* source)
{
    // Checking first keeps each source in the list once, in the order of first adding.
    if (d && d->sources && source && !dependency_hassource(d, source))
        linklist_append(d->sources, source);
}

t_kiv_err dependency_attrgetsources(t_dependency* d, void*, long* ac, atom** av)
{
    if (!d || !ac || !av)
        return KIV_ERR_GENERIC;
    const long n = d->sources ? long(linklist_getsize(d->sources)) : 0;
    // A caller's own array is used only if it is large enough: with 3 sources, room for 2 is an
    // error and room for 4 returns 3 in *ac. Otherwise an array is allocated and handed over, with
    // at least one atom even when there are no sources.
    if (*ac && *av) {
        if (*ac < n)
            return KIV_ERR_GENERIC;
    } else {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * size_t(n > 0 ? n : 1)));
        if (!*av)
            return KIV_ERR_GENERIC;
    }
    for (long i = 0; i < n; ++i)
        atom_setsym(*av + i, static_cast<symbol*>(linklist_getindex(d->sources, i)));
    *ac = n;
    return KIV_ERR_NONE;
}

t_kiv_err dependency_initclass(void)
{
    // Repeated calls succeed without registering the class twice.
    if (s_dependency_class)
        return KIV_ERR_NONE;
    kivclass* c = class_new("dependency", as_method(&dependency_record_make), as_method(&dependency_record_free),
                            sizeof(t_dependency), nullptr, 0);
    if (!c)
        return KIV_ERR_GENERIC;
    struct DependencyAttrRow {
        const char* name;
        const char* type;
        size_t offset;
    };
    // offsetof follows changes to the struct's layout, but the type text must be kept in step with
    // each field by hand.
    const DependencyAttrRow rows[] = {
        {"name", "symbol", offsetof(t_dependency, name)},
        {"type", "int32", offsetof(t_dependency, type)},
        {"flags", "long", offsetof(t_dependency, flags)},
        {"path", "filepath", offsetof(t_dependency, path)},
    };
    for (const DependencyAttrRow& r : rows)
        class_addattr(c, attr_offset_new(r.name, gensym(r.type), 0, nullptr, nullptr, long(r.offset)));
    class_addattr(c, attribute_new("sources", gensym("symbol"), attrflag_nouserset,
                                   as_method(&dependency_attrgetsources), nullptr));
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return KIV_ERR_GENERIC;
    }
    // Set only after registration worked, so a failed attempt can be repeated.
    s_dependency_class = c;
    return KIV_ERR_NONE;
}
