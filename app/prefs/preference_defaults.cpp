#include "prefs/preference_defaults.h"

#include <cstdlib>
#include <cstring>

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "prefs/preference_tables.h"
#include "prefs/preferences.h"

#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jtextfield.h"
#include "kiv/jundolog.h"
#include "kiv/jwind_window.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// The values preferences_defaults sets on the application object, in this order.
struct Default {
    const char* name;
    const char* type;  // of the attribute, when no other part declares it
    const char* text;  // the value: a symbol, or a number for the numeric types
};

constexpr Default kDefaults[] = {
    {"default_fontname", "symbol", "Arial"},
    {"default_fontsize", "float64", "12"},
    {"system_fontname", "symbol", "Lato Regular"},
    {"fallback_fontname", nullptr, ""},
    {"export_dpi", nullptr, "72"},
    {"twobytesourcemode", "symbol", "Autodetect"},
    {"wiggletime", nullptr, "350"},
    {"wheelzoomfactor", nullptr, "75"},
    {"autocompletionspace", nullptr, "1"},
    {"vstscanmode", nullptr, "0"},
    {"videoengine", nullptr, "avf"},
    {"gfxengine", nullptr, "glcore"},
    {"defaultglcontext", nullptr, ""},
};

const Default* find_default(const char* name)
{
    if (name)
        for (const auto& d : kDefaults)
            if (std::strcmp(d.name, name) == 0)
                return &d;
    return nullptr;
}

bool numeric(const char* text)
{
    return text[0] >= '0' && text[0] <= '9';
}

}  // namespace

t_atom_long preference_default_long(const char* name)
{
    if (const char* option = preference_option(name))
        return *option;
    const Default* d = find_default(name);
    return d && numeric(d->text) ? std::atol(d->text) : 0;
}

symbol* preference_default_symbol(const char* name)
{
    const Default* d = find_default(name);
    if (d && !numeric(d->text))
        return gensym(d->text);
    if (name && std::strcmp(name, "crashrecovery") == 0)
        return gensym("Ask");
    return gensym("");
}

// The application object's value of a preference, else its built-in value.
t_atom_long preference_current_long(const char* name)
{
    object* app = app_object();
    if (app && name && object_attr_get(app, gensym(name)))
        return object_attr_getlong(app, gensym(name));
    return preference_default_long(name);
}

symbol* preference_current_symbol(const char* name)
{
    object* app = app_object();
    if (app && name && object_attr_get(app, gensym(name)))
        if (symbol* s = object_attr_getsym(app, gensym(name)))
            return s;
    return preference_default_symbol(name);
}

void install_preference_reader()
{
    patcherview::neighbours().preference_long = &preference_current_long;
    jpatchercontroller_setpreferencereader(&preference_current_long);
    textfield_set_autofixwidth_preference(preference_current_long("autofixwidth"));
    undolog_setrecoverydisabled(preference_current_symbol("crashrecovery") == gensym("Never") ? 1 : 0);
    // Windows open their files in the editor the preference names, else with the system's opener.
    kiv::toolkit::WindowShell shell = kiv::toolkit::current_window_shell();
    shell.external_editor = []() -> symbol* {
        symbol* editor = preference_externaleditor();
        return editor->name[0] ? editor : nullptr;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
}

void declare_preference_defaults(kivclass* c)
{
    declare_preference_options(c);
    declare_preference_values(c);
    for (const auto& d : kDefaults)
        if (d.type && !class_attr_get(c, gensym(d.name)))
            preferences_class_define(c, d.name, d.type, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                     PREFERENCES_FLAG_INVISIBLE);
    add_preference_window_methods(c);
}

void apply_preference_defaults(object* app)
{
    if (!app)
        return;
    for (const auto& d : kDefaults) {
        atom a;
        if (!numeric(d.text))
            atom_setsym(&a, gensym(d.text));
        else if (std::strchr(d.text, '.'))
            atom_setfloat(&a, std::atof(d.text));
        else
            atom_setlong(&a, std::atol(d.text));
        object_attr_setvalueof(app, gensym(d.name), 1, &a);
    }
}

void uninstall_preference_reader()
{
    patcherview::neighbours().preference_long = nullptr;
    jpatchercontroller_setpreferencereader(nullptr);
    textfield_set_autofixwidth_preference(0);
    undolog_setrecoverydisabled(0);
    kiv::toolkit::WindowShell shell = kiv::toolkit::current_window_shell();
    shell.external_editor = nullptr;
    kiv::toolkit::set_window_shell(std::move(shell));
}

}  // namespace kiv::app
