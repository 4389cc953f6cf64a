// Dynamic colours of loaded boxes: allocating the attributes the saved attribute-attributes
// name, the post-load fix-up that compares saved colours with the followed ones, and the
// set-up of the hooks through which the other layers reach dynamic colours.
#include <cmath>
#include <cstring>
#include <vector>

#include "dynamiccolors/dynamiccolor_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jcolor.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jrgba.h"
#include "kiv/jstyle.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"

namespace kiv::styles::dynamic {
namespace {

// 2^-23: a difference this large or larger is a different colour.
constexpr double kTolerance = 1.1920928955078125e-07;

bool same(const t_jrgba& a, const t_jrgba& b)
{
    return std::fabs(a.red - b.red) < kTolerance && std::fabs(a.green - b.green) < kTolerance &&
           std::fabs(a.blue - b.blue) < kTolerance && std::fabs(a.alpha - b.alpha) < kTolerance;
}

bool saved_colour(t_dictionary* d, symbol* key, t_jrgba* out)
{
    long ac = 0;
    atom* av = nullptr;
    return d && dictionary_getatoms(d, key, &ac, &av) == 0 && atoms_to_jrgba(ac, av, out) == 0;
}

// The key of the box dictionary that holds the attribute's saved value.
symbol* saved_key(void* x, symbol* attr)
{
    if (object_classname(x) != syms().jpatcher)
        return attr;
    if (attr == gensym("locked_bgcolor"))
        return gensym("bgcolor");
    if (attr == gensym("bgcolor"))
        return gensym("default_bgcolor");
    return attr;
}

bool is_arvo_name(symbol* name)
{
    return name && std::strncmp(name->name, "arvo_", 5) == 0;
}

// Saved by a version before 8.2 (or with no readable version).
bool loaded_before_8_2()
{
    auto* version = static_cast<t_dictionary*>(gensym("##loader_appversion##")->binding);
    if (!version || object_classname(version) != gensym("dictionary"))
        return false;
    t_atom_long major = 0, minor = 0;
    if (dictionary_getlong(version, gensym("major"), &major) != 0 ||
        dictionary_getlong(version, gensym("minor"), &minor) != 0)
        return true;
    return major < 8 || (major == 8 && minor < 2);
}

bool equals_class_default(void* x, symbol* key)
{
    auto compare = jpatcher_hooks()->defaults_comparevalue;
    return object_attr_hasdefault(x, key) && compare && compare(x, key) != 0;
}

// The saved colour V against the followed colour N.
void compare(void* x, symbol* key, Entry& e, const t_jrgba& v, const t_jrgba& n, bool saved)
{
    e.regular = v;
    if (equals_class_default(x, key)) {
        e.regular = n;
        if (!saved)
            e.on = false;
        return;
    }
    if (!same(v, n)) {
        t_jrgba legacy{};
        const bool host_value = is_arvo_name(e.name) && legacy_rgba(gensym(e.name->name + 5), &legacy) &&
                                same(legacy, v);
        if (!host_value)
            e.on = false;
        return;
    }
    if (!saved)
        e.on = false;
}

// A panel of a device saved before 8.2 keeps the fill it was saved with.
bool legacy_panel(void* x, symbol* key, Entry& e)
{
    const bool host = ((class_flags(x) & kHostOnly) && object_is_in_Arvo(x)) || object_is_in_device(x);
    if (object_classname(x) != gensym("panel") || !host || !loaded_before_8_2())
        return false;
    e.on = false;
    static symbol* const s_bgfillcolor = gensym("bgfillcolor");
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool kept = object_attr_getvalueof(x, s_bgfillcolor, &ac, &av) == 0;
    object_attr_setinherited(x, key, 0, 0);
    if (kept)
        object_attr_setvalueof(x, s_bgfillcolor, ac, av);
    if (av)
        sysmem_freeptr(av);
    return true;
}

void fix_up(void* x, t_dictionary* d, symbol* attr, Entry& e)
{
    const t_jrgba n = colour_of(e.name);
    symbol* key = saved_key(x, attr);
    t_jrgba v{};
    bool has_v = saved_colour(d, key, &v);
    bool legacy = false;
    if (!has_v && key == gensym("bgfillcolor")) {
        if (dictionary_hasentry(d, gensym("bgcolor")))
            has_v = saved_colour(d, gensym("bgcolor"), &v);
        else if (dictionary_hasentry(d, gensym("proportion")) || dictionary_hasentry(d, gensym("grad1")))
            e.on = false;
        else
            legacy = legacy_panel(x, key, e);
    }
    if (legacy) {
        if (has_v)
            compare(x, key, e, v, n, false);
        else
            e.on = false;
    } else {
        // A: the attribute's "dynamiccolor", once allocated.
        void* a = allocated_attr(x, attr);
        void* dc = a ? object_attr_get(a, syms().dynamiccolor) : nullptr;
        if ((dc && object_attr_getsym(dc, syms().dflt) != e.name) || !has_v)
            e.regular = n;
        else
            compare(x, key, e, v, n, true);
    }
    if (e.on)
        jcolor_linkcolor_fromdynamic(x, e.name, attr);
}

t_dictionary* saved_attr_attrs(t_dictionary* d)
{
    object* inner = nullptr;
    if (d && dictionary_entryisdictionary(d, syms().saved) && dictionary_getdictionary(d, syms().saved, &inner) == 0)
        return reinterpret_cast<t_dictionary*>(inner);
    return d;
}

void process_saved(void* x, t_dictionary* d)
{
    t_dictionary* saved = saved_attr_attrs(d);
    if (!x || !saved)
        return;
    void* target = x;
    void* decider = x;
    if (!(class_flags(x) & kHasDynamic)) {
        void* box = nullptr;
        if (object_obex_lookup(x, gensym("#B"), &box) != 0 || !box)
            return;
        decider = box;
        target = object_classname(box) == gensym("newobj") ? box : x;
    }
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(saved, &n, &keys) != 0 || !keys)
        return;
    for (long i = 0; i < n; ++i)
        if (object_attr_dynamiccolor_supported(decider, keys[i]))
            attr_alloc(target, keys[i]);
    dictionary_freekeys(saved, n, keys);
}

t_atom_long style_setsym_setup(void* x, void* attr, t_atom_long ac, atom* av)
{
    return object_attr_dynamiccolor_setsym_setup(x, attr, ac, av);
}

// A changed class default is the dynamic colour's to show only where the object keeps an entry;
// other colours compare their value with the old default.
t_atom_long defaults_follows(void* x, symbol* attr)
{
    return object_attr_dynamiccolor_supported(x, attr) && getinfo(x, attr, false) ? 1 : 0;
}

// A changed class default reaches a dynamic colour by re-applying it.
void defaults_apply(void* x, symbol* attr)
{
    object_attr_dynamiccolor_apply(x, attr);
}

}  // namespace
}  // namespace kiv::styles::dynamic

using namespace kiv::styles::dynamic;

extern "C" {

void dynamiccolor_process_saved_attr_attributes(void* x, t_dictionary* d)
{
    process_saved(x, d);
}

void object_dynamiccolor_postprocess(void* x, t_dictionary* d)
{
    if (!x || !(class_flags(x) & kHasDynamic))
        return;
    RuntimeList* list = runtime_list(x, d);
    if (!list)
        return;
    // Fixing an entry may add others (linking sets attributes): walk by name.
    std::vector<symbol*> names;
    for (const auto& item : list->items)
        names.push_back(item.first);
    for (symbol* attr : names) {
        if (Entry* e = list->entry(attr))
            fix_up(x, d, attr, *e);
        const Entry* e = list->entry(attr);
        if (e && e->on && object_attr_dynamiccolor_supported(x, attr) && e->name != default_name(x, attr))
            object_attr_dynamiccolor_apply(x, attr);
    }
}

void dynamiccolor_init(void)
{
    t_style_hooks style = *style_hooks();
    style.dynamiccolor_setsym_setup = &style_setsym_setup;
    style.dynamiccolor_equalsdefault = &object_attr_dynamiccolor_equalsdefault;
    style_sethooks(&style);
    t_defaults_hooks defaults = *defaults_hooks();
    defaults.dynamiccolor_supported = &defaults_follows;
    defaults.dynamiccolor_apply = &defaults_apply;
    defaults_sethooks(&defaults);
    jgraphics_attr_setrgba_sethook(&object_attr_dynamiccolor_setsym_setup);
    t_jpatcher_hooks patcher = *jpatcher_hooks();
    patcher.dynamiccolor_process_saved_attr_attributes = &dynamiccolor_process_saved_attr_attributes;
    patcher.dynamiccolor_equalsdefault = &object_attr_dynamiccolor_equalsdefault;
    jpatcher_sethooks(&patcher);
}

}
