// Declaring dynamic colours on a class, the default colour of an attribute, and the host
// questions.
#include "dynamiccolors/dynamiccolor_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jcolor.h"
#include "kiv/jstyle.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"

namespace kiv::styles::dynamic {
namespace {

// All null until dynamiccolor_sethooks is called, so each use tests its pointer first.
t_dynamiccolor_hooks s_hooks{};

// The table is made only on request. The result is null when it is absent or could not be made,
// and callers test for that.
t_hashtab* class_table(kivclass* c, symbol* key, bool create)
{
    auto* t = static_cast<t_hashtab*>(class_extra_lookup(c, key));
    if (!t && create) {
        t = hashtab_new(0);
        if (t)
            class_extra_store(c, key, t);
    }
    return t;
}

// Looks at the class's attribute and not at the object's copy, so support and default stay the
// same once the attribute has been allocated.
void* class_attribute(void* x, symbol* attr)
{
    kivclass* c = x ? object_class(x) : nullptr;
    return c && attr ? class_attr_get(c, attr) : nullptr;
}

// True when the global style holds a value of that name.
bool global_style_has(symbol* name)
{
    t_style* g = style_getglobal();
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool has = g && style_getvalueof(g, name, name, nullptr, &ac, &av, nullptr) == 0 && ac > 0;
    // The atoms returned by the style belong to this function, also when the lookup finds nothing
    // of use.
    if (av)
        sysmem_freeptr(av);
    return has;
}

}  // namespace

const Syms& syms()
{
    // Built on the first call, so the symbols are not made during static initialisation.
    static const Syms k;
    return k;
}

t_atom_long class_flags(void* x)
{
    kivclass* c = x ? object_class(x) : nullptr;
    // The flag bits are stored in the pointer value itself, so a missing entry reads as 0.
    return c ? reinterpret_cast<t_atom_long>(class_extra_lookup(c, syms().classflags)) : 0;
}

bool in_class_table(void* x, symbol* table, symbol* attr)
{
    kivclass* c = x ? object_class(x) : nullptr;
    t_hashtab* t = c ? class_table(c, table, false) : nullptr;
    t_atom_long v = 0;
    // Being in the table is what counts; the stored number is not looked at.
    return t && hashtab_lookuplong(t, attr, &v) == 0;
}

std::vector<symbol*> possible_names(void* x)
{
    kivclass* c = x ? object_class(x) : nullptr;
    t_hashtab* t = c ? class_table(c, syms().possible, false) : nullptr;
    std::vector<symbol*> out;
    t_atom_long n = 0;
    symbol** keys = nullptr;
    // The keys are copied out, so the caller can change tables while walking the names.
    if (t && hashtab_getkeys(t, &n, &keys) == 0 && keys)
        out.assign(keys, keys + n);
    if (keys)
        sysmem_freeptr(keys);
    return out;
}

bool in_host(void* x)
{
    return object_is_in_Arvo(x) || object_is_in_device(x);
}

symbol* default_name(void* x, symbol* attr)
{
    // The host argument -1 asks for in_host to be consulted.
    return object_attr_dynamiccolor_getdefault_ext_plus(x, attr, nullptr, nullptr, -1);
}

t_jrgba colour_of(symbol* id)
{
    t_jrgba c{0, 0, 0, 0};
    if (id)
        jcolor_getcolor(id, &c, nullptr);
    return c;
}

symbol* resolve(symbol* name)
{
    const t_jcolor* c = name ? jcolor_lookup_label(name) : nullptr;
    // An unknown name, an id or null comes back unchanged.
    return c ? c->id : name;
}

}  // namespace kiv::styles::dynamic

using namespace kiv::styles::dynamic;

extern "C" {

t_kiv_err class_attr_dynamiccolor_init(kivclass* c, symbol* attr, t_atom_long flags)
{
    if (!c || !attr)
        return KIV_ERR_GENERIC;
    // Bits add up over the attributes of a class: a host-only one gives 1 + 4 = 5, and a later
    // build-all one makes it 7.
    t_atom_long bits = reinterpret_cast<t_atom_long>(class_extra_lookup(c, syms().classflags)) | kHasDynamic;
    if (flags & DYNAMICCOLOR_BUILDALL)
        bits |= kBuildAll;
    if (flags & DYNAMICCOLOR_HOSTONLY)
        bits |= kHostOnly;
    class_extra_storeflags(c, syms().classflags, reinterpret_cast<void*>(bits), HASHTAB_FLAG_DATA);
    void* a = class_attr_get(c, attr);
    if (!a)
        return KIV_ERR_GENERIC;
    if (t_hashtab* possible = class_table(c, syms().possible, true))
        hashtab_storelong(possible, attr, 1);
    // An alias loses its default and with it its support. It is already in the table of possible
    // names, but the build skips names whose default is null.
    if (object_attr_get(a, syms().alias)) {
        object_deleteattr(a, syms().dynamiccolor_default);
        return KIV_ERR_GENERIC;
    }
    install_ext_hooks(a);
    // The class bit says that some attribute is host-only; this table says which.
    if (flags & DYNAMICCOLOR_HOSTONLY)
        if (t_hashtab* only = class_table(c, syms().arvoonly, true))
            hashtab_storelong(only, attr, 1);
    class_attr_addattr_parse(c, attr->name, "attr_attr_save", syms().long_type, 0, "1");
    return KIV_ERR_NONE;
}

// Null means that the attribute is not dynamic at all, while the empty symbol means that it is but
// follows nothing by default. The has and kind results are written only when they apply, so
// callers must preset them.
symbol* object_attr_dynamiccolor_getdefault_ext_plus(void* x, symbol* attr, t_atom_long* has, t_atom_long* kind,
                                                     t_atom_long host)
{
    void* a = class_attribute(x, attr);
    if (!a || !object_attr_get(a, syms().dynamiccolor_default))
        return nullptr;
    symbol* name = object_attr_getsym(a, syms().dynamiccolor_default);
    if (!name)
        name = syms().empty;
    if (has)
        *has = 1;
    if (in_class_table(x, syms().arvoonly, attr)) {
        if (kind)
            *kind = 2;
        // A positive host means inside, 0 outside, and a negative one asks the object. Outside, a
        // host-only attribute has no default colour.
        if (!(host > 0 || (host < 0 && in_host(x))))
            return syms().empty;
    }
    // A value of that name in the global style takes precedence over following the colour.
    if (name != syms().empty && global_style_has(name))
        return syms().empty;
    return name;
}

t_atom_long object_attr_dynamiccolor_supported(void* x, symbol* attr)
{
    void* a = class_attribute(x, attr);
    return a && object_attr_get(a, syms().dynamiccolor_default) ? 1 : 0;
}

// Null clears every hook. The previous set is returned so that a caller can put it back.
t_dynamiccolor_hooks dynamiccolor_sethooks(const t_dynamiccolor_hooks* hooks)
{
    const t_dynamiccolor_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_dynamiccolor_hooks{};
    return previous;
}

t_atom_long object_is_in_Arvo(void* x)
{
    return s_hooks.is_in_host && x ? s_hooks.is_in_host(x) : 0;
}

t_atom_long object_is_in_device(void* x)
{
    return s_hooks.is_in_device && x ? s_hooks.is_in_device(x) : 0;
}

}

namespace kiv::styles::dynamic {

// The host's legacy value of an "arvo_" colour, when it has one.
bool legacy_rgba(symbol* name, t_jrgba* out)
{
    // The hook reports success as 0, and without a hook there is no legacy value.
    return s_hooks.legacy_rgba && s_hooks.legacy_rgba(name, out) == 0;
}

}  // namespace kiv::styles::dynamic
