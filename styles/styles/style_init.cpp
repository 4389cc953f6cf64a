// Set-up of the style layer: tables, the style class with the global style, fills, the patcher
// class's style colours, and the hooks through which the patcher layer reaches styles.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jstylecolors.h"
#include "kiv/jstylefill.h"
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

t_atom_long attr_isinherited(void* x, symbol* name)
{
    return object_attr_isstyleattr(x, name) && object_attr_getinherited(x, name);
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
    hooks.initstyle = &jpatcher_initstyle;
    hooks.attr_isinherited = &attr_isinherited;
    hooks.style_process = &object_attr_style_process;
    hooks.stylecolors_appendtodictionary = &jpatcher_stylecolors_appendtodictionary;
    hooks.stylecolors_fromdictionary = &jpatcher_stylecolors_fromdictionary;
    hooks.style_attrchanged = &jpatcher_style_attrchanged;
    hooks.boxstyles_appendtodictionary = &jpatcher_boxstyles_appendtodictionary;
    hooks.definestylesfromdictionary = &jpatcher_definestylesfromdictionary;
    hooks.applystyleconflicts = &jpatcher_applystyleconflicts;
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
    if (!c || class_attr_get(c, gensym("bgfillcolor")))
        return;
    jpatcher_class_style_init(c);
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
    fill_init();
    patcher_class_style_init();
    install_hooks();
}
