// The attribute walk of box registration: style attributes, the file attribute and
// dynamic colours.
#include <cstring>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/class_register.h"

namespace {

// The walk tells attributes and style values apart by comparing symbol pointers, which works
// because gensym answers the same symbol for the same text.
struct StyleSyms {
    symbol* style = gensym("style");
    symbol* parentstyle = gensym("parentstyle");
    symbol* stylenames = gensym("stylenames");
    symbol* file = gensym("file");
    symbol* rgba = gensym("rgba");
    symbol* alias = gensym("alias");
    symbol* dynamiccolor_default = gensym("dynamiccolor_default");
    symbol* empty = gensym("");
};

// Built on the first call, so gensym does not run while the program's globals are being
// initialised.
const StyleSyms& style_syms()
{
    static const StyleSyms k;
    return k;
}

// True when the first "file" in the style's text ends it.
bool names_a_file(symbol* style)
{
    // "file" and "openfile" pass. "filename" fails, and so does "filefile", because strstr stops
    // at the first match and an 'f' follows it. The style must have a name.
    const char* at = std::strstr(style->name, "file");
    return at && !at[4];
}

}  // namespace

extern "C" {

void kivcore_class_attr_dynamiccolor_flags(kivclass* c, symbol* attrname)
{
    if (!c || !attrname)
        return;
    // The mark goes on before the set-up. box_class_walk_attributes tests for its presence, so an
    // attribute that already has it is not set up again.
    class_attr_addattr_parse(c, attrname->name, "dynamiccolor_default", gensym("symbol"), 0, "");
    kivcore_class_attr_dynamiccolor_init(c, attrname, 0);
}

}

namespace kiv::objects {

// The table under "stylenames" is made when the first name arrives and is then kept with the
// class. Membership is what counts; the stored 1 is a filler.
void class_enter_style_name(kivclass* c, symbol* name)
{
    auto* names = static_cast<t_hashtab*>(class_extra_lookup(c, style_syms().stylenames));
    if (!names) {
        names = hashtab_new(0);
        if (!names)
            return;
        class_extra_store(c, style_syms().stylenames, names);
    }
    hashtab_storelong(names, name, 1);
}

void box_class_walk_attributes(kivclass* c)
{
    if (!c || !c->attributes)
        return;
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (hashtab_getkeys(c->attributes, &n, &keys) != 0)
        return;
    for (t_atom_long i = 0; i < n; ++i) {
        symbol* name = keys[i];
        void* attr = nullptr;
        if (hashtab_lookup(c->attributes, name, &attr) != 0 || !attr)
            continue;
        // Most attributes have no style: passed over before the value is asked for.
        if (!object_attr_get(attr, style_syms().style))
            continue;
        symbol* style = object_attr_getsym(attr, style_syms().style);
        if (!style || style == style_syms().empty)
            continue;
        // "style" and "parentstyle" are left out by name, whatever kivcore_attribute_isstyleattr
        // would answer for them.
        if (name != style_syms().style && name != style_syms().parentstyle && kivcore_attribute_isstyleattr(static_cast<object*>(attr)))
            class_enter_style_name(c, name);
        // The first file attribute found ends the walk. Leaving by break rather than return still
        // reaches the release of the key array.
        if (names_a_file(style)) {
            class_extra_store(c, style_syms().file, name);
            break;
        }
        // With neither alias nor default the colour is set up here; with both, the default is
        // removed; with just one, the attribute stays as it is.
        if (style == style_syms().rgba) {
            const bool has_alias = object_attr_get(attr, style_syms().alias) != nullptr;
            const bool has_default = object_attr_get(attr, style_syms().dynamiccolor_default) != nullptr;
            if (!has_alias && !has_default)
                kivcore_class_attr_dynamiccolor_flags(c, name);
            else if (has_alias && has_default)
                object_deleteattr(attr, style_syms().dynamiccolor_default);
        }
    }
    if (keys)
        sysmem_freeptr(keys);
}

}  // namespace kiv::objects
