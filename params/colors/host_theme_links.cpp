// What joins the host colour table to the theme: the services the program installs, the alias
// table of the theme's "arvo_" colour names and labels, and the defaults that follow a host
// colour.
#include <cstring>
#include <string>
#include <unordered_map>

#include "colors/host_colors_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace kiv::params {
namespace {

// Keeps two tables that tie the theme to the host colours: one from theme names and labels to row
// names, the other from attributes to the colour they follow. The installed services supply the
// names, the labels and the defaults object, and the first two are read when the alias table is
// built. Each time host colours arrive, host_defaults_apply walks the registered attributes and
// writes the current colour either into the defaults object or into the style override.
constexpr const char* kThemeColourPrefix = "arvo_";

t_param_theme_services s_services{};
object* s_defaults = nullptr;
object* s_style_override = nullptr;

// Theme colour names and labels to the row name they stand for.
struct Aliases {
    bool built = false;
    std::unordered_map<symbol*, symbol*> names;
};

Aliases& aliases()
{
    static Aliases a;
    return a;
}

// Defaults that follow a host colour, by attribute name.
struct RegisteredDefault {
    // The attribute is the map key. Bit 0 of flags sends the colour to the style override instead
    // of the defaults object.
    symbol* defaults_name;
    symbol* colour;
    long flags;
};

std::unordered_map<symbol*, RegisteredDefault>& registered_defaults()
{
    static std::unordered_map<symbol*, RegisteredDefault> table;
    return table;
}

object* defaults_object()
{
    // Created on first need and kept until other services are installed. Without a defaults_new
    // service the result stays null, and callers must allow for that.
    if (!s_defaults && s_services.defaults_new)
        s_defaults = s_services.defaults_new();
    return s_defaults;
}

void apply_entry(symbol* attr, const RegisteredDefault& entry)
{
    const char* row = entry.colour ? host_row_name(entry.colour->name) : nullptr;
    if (!row)
        return;
    const auto current = current_colors().find(gensym(row));
    // Reached when a known colour hasn't arrived yet, for instance after a reset followed by a
    // partial set. The attribute then keeps its old value.
    if (current == current_colors().end()) {
        post("missing colorname in ColorsChanged(): %s\n", entry.colour->name);
        return;
    }
    const t_jrgba& c = current->second;
    atom rgba[4];
    atom_setfloat(&rgba[0], c.red);
    atom_setfloat(&rgba[1], c.green);
    atom_setfloat(&rgba[2], c.blue);
    atom_setfloat(&rgba[3], c.alpha);
    if (entry.flags & 1) {
        // A flagged entry is dropped when no style override is set; it doesn't fall back to the
        // defaults object.
        if (!s_style_override)
            return;
        static symbol* const s_style_setvalueof = gensym("style_setvalueof");
        object_method(s_style_override, s_style_setvalueof, attr, gensym("default"), reinterpret_cast<void*>(4L),
                      rgba);
        if (s_services.attr_setinherited)
            s_services.attr_setinherited(s_style_override, attr, 0);
        return;
    }
    object* defaults = defaults_object();
    if (!defaults)
        return;
    static symbol* const s_initnameddefault = gensym("initnameddefault");
    object_method(defaults, s_initnameddefault, entry.defaults_name, attr);
    object_attr_setvalueof(defaults, attr, 4, rgba);
}

}  // namespace

const t_param_theme_services& theme_services()
{
    return s_services;
}

symbol* host_alias_of(symbol* name)
{
    const auto found = aliases().names.find(name);
    return found == aliases().names.end() ? nullptr : found->second;
}

void host_aliases_build()
{
    Aliases& a = aliases();
    if (a.built || !s_services.getnames)
        return;
    // Set before the services are called, so a service that asks for the colour count gets back
    // here and returns at once instead of recursing.
    a.built = true;
    t_atom_long count = 0;
    symbol** names = nullptr;
    s_services.getnames(&count, &names);
    const size_t prefix = std::strlen(kThemeColourPrefix);
    for (t_atom_long i = 0; i < count && names; ++i) {
        symbol* full = names[i];
        if (!full || std::strncmp(full->name, kThemeColourPrefix, prefix) != 0)
            continue;
        symbol* bare = gensym(full->name + prefix);
        // "arvo_lcd_bg" and "lcd_bg" both map to "lcd_bg". The bare name isn't checked against the
        // host table here; the lookup does that later.
        a.names[full] = bare;
        a.names[bare] = bare;
        if (symbol* label = s_services.label ? s_services.label(full) : nullptr; label && label->name[0])
            a.names[label] = bare;
    }
    sysmem_freeptr(names);
}

void host_defaults_apply()
{
    // Returning here also avoids creating the defaults object when no attribute would use it.
    if (registered_defaults().empty())
        return;
    object* defaults = defaults_object();
    if (defaults && s_services.defaults_transaction)
        s_services.defaults_transaction(defaults, 1);
    // The early returns in apply_entry skip only one attribute, so the transaction is still
    // closed. Code called from this loop must not register or unregister defaults, since that
    // changes the map being walked.
    for (const auto& [attr, entry] : registered_defaults())
        apply_entry(attr, entry);
    if (defaults && s_services.defaults_transaction)
        s_services.defaults_transaction(defaults, 0);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

void param_global_set_theme_services(const t_param_theme_services* services)
{
    // The defaults object and the aliases belong to the services that made them.
    if (s_defaults)
        object_free(s_defaults);
    s_defaults = nullptr;
    s_services = services ? *services : t_param_theme_services{};
    // The fresh table is marked unbuilt, so the next build reads the new services' names.
    // Registered defaults are kept across the change.
    aliases() = Aliases{};
}

object* param_global_getdefaults(void)
{
    return defaults_object();
}

object* param_global_getstyleoverride(void)
{
    return s_style_override;
}

void param_global_setstyleoverride(object* style)
{
    s_style_override = style;
}

void param_global_register_default(symbol* defaults_name, symbol* attr, symbol* colour, long flags)
{
    // Registering an attribute again replaces its entry. Nothing is written until the next
    // host_defaults_apply.
    if (attr)
        registered_defaults()[attr] = RegisteredDefault{defaults_name, colour, flags};
}

void param_global_unregister_default(symbol* attr)
{
    registered_defaults().erase(attr);
}

}  // extern "C"
