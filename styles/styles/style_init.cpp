// Set-up of the style layer: tables, the style class with the global style, the patcher class's
// style colours, and the hooks through which the patcher layer reaches styles.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/obex.h"
#include "kiv/objectlist.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "styles/style_internal.h"

namespace kiv::styles {

const Syms& syms()
{
    static const Syms k;
    return k;
}

void style_tables_init();
void style_object_initclass();

namespace {

using kiv::objects::as_method;

// Colours a patcher can hold for all its boxes.
const char* const kPatcherColours[] = {"bgcolor",        "color",          "elementcolor",      "selectioncolor",
                                       "accentcolor",    "stripecolor",    "textcolor",         "textcolor_inverse",
                                       "clearcolor",     "patchlinecolor", "bubble_outlinecolor", "bubble_bgcolor"};

t_dictionary* patcher_colours(void* x, bool create)
{
    static symbol* const key = gensym("__stylecolors__");
    return obex_owned<t_dictionary>(x, key, create, [] { return dictionary_new(); });
}

t_kiv_err patcher_colour_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    t_dictionary* d = patcher_colours(x, false);
    symbol* name = static_cast<t_attr*>(attr)->name;
    long n = 0;
    atom* vals = nullptr;
    if (!d || dictionary_getatoms(d, name, &n, &vals) != 0 || n <= 0)
        return -1;
    return give_atoms(n, vals, ac, av);
}

t_kiv_err patcher_colour_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    if (t_dictionary* d = patcher_colours(x, true))
        dictionary_appendatoms(d, static_cast<t_attr*>(attr)->name, 4, av);
    return 0;
}

t_atom_long attr_isinherited(void* x, symbol* name)
{
    return object_attr_isstyleattr(x, name) && object_attr_getinherited(x, name);
}

void initstyle(t_jpatcher* x)
{
    object_style_init(x);
}

t_atom_long hasstyle(object* o)
{
    return object_hasstyle(o);
}

symbol* forstylemap(object* o, symbol* name)
{
    return object_attr_attrname_forstylemap(o, name);
}

void install_hooks()
{
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.initstyle = &initstyle;
    hooks.attr_isinherited = &attr_isinherited;
    hooks.style_process = &object_attr_style_process;
    jpatcher_sethooks(&hooks);
    t_objectlist_hooks list = *objectlist_hooks();
    list.hasstyle = &hasstyle;
    list.attrname_forstylemap = &forstylemap;
    objectlist_sethooks(&list);
}

}  // namespace

void patcher_class_style_init()
{
    kivclass* c = class_findbyname(syms().nobox, syms().jpatcher);
    if (!c)
        return;
    for (const char* name : kPatcherColours) {
        if (class_attr_get(c, gensym(name)))
            continue;
        class_addattr(c, attribute_new(name, gensym("float64"), 0, as_method(&patcher_colour_get),
                                       as_method(&patcher_colour_set)));
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
        class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, "Color");
        class_attr_setstyle(c, name);
    }
    class_addstyleattr(c);
}

}  // namespace kiv::styles

extern "C" void style_initclass(void)
{
    using namespace kiv::styles;
    // Once per run of the kernel: a restarted kernel has no style class yet.
    if (class_findbyname(syms().nobox, gensym("style")))
        return;
    style_tables_init();
    style_object_initclass();
    patcher_class_style_init();
    install_hooks();
}
