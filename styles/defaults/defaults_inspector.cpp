// What the inspector asks of a defaults object ("Object Defaults"): its window and tabs, with
// the patcher's defaults in a common tab.
#include "defaults/defaults_internal.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jtypes.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::styles::defaults {
namespace {

using kiv::objects::as_method;

// Shared by the methods that answer with a symbol, so a null `out` is ignored in one place.
void answer(symbol** out, symbol* s)
{
    if (out)
        *out = s;
}

void inspector_title(t_defaults*, symbol** out)
{
    answer(out, gensym_tr("Object Defaults"));
}

void inspector_color(t_defaults*, t_jrgba* out)
{
    if (out)
        *out = t_jrgba{0.9, 0.9, 0.9, 1.0};
}

// Sets the size only; the position stays whatever the caller put into the rectangle.
void inspector_rect(t_defaults*, t_rect* out)
{
    if (out) {
        out->width = 500;
        out->height = 400;
    }
}

void inspector_clueclass(t_defaults*, symbol** out)
{
    answer(out, syms().defaults);
}

void inspector_tabheight(t_defaults*, t_atom_long* out)
{
    if (out)
        *out = 30;
}

// Attribute text packed into one symbol, to be taken apart by the receiver. Its tab colour repeats
// the grey of inspector_color, so change the two together.
void inspector_tabextras(t_defaults*, symbol** out)
{
    answer(out, gensym("@scrollmode 1 @tabcolor 0.9 0.9 0.9 1."));
}

void inspector_toolbarid(t_defaults*, symbol** out)
{
    answer(out, gensym("defaultswindow"));
}

// Works on the inspector passed in, not on the defaults object.
void inspector_customize(t_defaults*, object* inspector)
{
    if (inspector)
        object_attr_setlong(inspector, gensym("name_width"), 240);
}

// The translated name is for display only. The filter below compares with the untranslated
// category symbol, so the choice of attributes does not depend on the language.
void inspector_getcommontabname(t_defaults*, symbol** out)
{
    answer(out, gensym_tr("Patcher"));
}

// The common tab shows the defaults whose category is "Patcher".
t_atom_long commontab_filter(void*, void* attr)
{
    // Symbols are unique, so comparing pointers is enough. A null attribute is filtered out.
    return attr && object_attr_getsym(attr, syms().category) == syms().patcher_category ? 1 : 0;
}

// Hands out the filter function itself, for the inspector to call on each attribute it considers.
void inspector_getcommontabfiltermethod(t_defaults*, method* out)
{
    if (out)
        *out = as_method(&commontab_filter);
}

// Answers yes whatever command is asked about.
t_atom_long command_enable(t_defaults*, symbol*)
{
    return 1;
}

}  // namespace

// Installs the methods above on the class it is given. The inspector finds them by name, so a new
// answer needs both a function and a row here.
void add_inspector_methods(kivclass* c)
{
    // as_method brings functions with different parameters to one type, so the compiler no longer
    // checks the arguments. Each signature must match what the sender of that message passes.
    const struct {
        method fn;
        const char* name;
    } methods[] = {
        {as_method(&inspector_title), "inspector_title"},
        {as_method(&inspector_color), "inspector_color"},
        {as_method(&inspector_rect), "inspector_rect"},
        {as_method(&inspector_clueclass), "inspector_clueclass"},
        {as_method(&inspector_tabheight), "inspector_tabheight"},
        {as_method(&inspector_tabextras), "inspector_tabextras"},
        {as_method(&inspector_toolbarid), "inspector_toolbarid"},
        {as_method(&inspector_customize), "inspector_customize"},
        {as_method(&inspector_getcommontabname), "inspector_getcommontabname"},
        {as_method(&inspector_getcommontabfiltermethod), "inspector_getcommontabfiltermethod"},
        {as_method(&command_enable), "command_enable"},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
}

}  // namespace kiv::styles::defaults
