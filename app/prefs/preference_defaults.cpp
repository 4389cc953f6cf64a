#include "prefs/preference_defaults.h"

#include <cstring>

#include "appobject/app_object.h"
#include "kiv/attr.h"
#include "prefs/preferences.h"

#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jtextfield.h"
#include "kiv/jundolog.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

struct LongDefault {
    const char* name;
    t_atom_long value;
};

// The application's own preferences with the values they have before a preferences file is
// read. Names not listed read 0.
constexpr LongDefault kLongDefaults[] = {
    {"overdrive", 0},
    {"autofixwidth", 1},
    {"segpatchcords", 0},
    {"assistance", 1},
    {"layoutbubbles", 0},
    {"autoconnectusesmouseposition", 0},
    {"patchingmechanics", 1},
    {"kivatstartup", 1},
    {"filebrowseratstartup", 0},
    {"helpinlockedpatchers", 0},
    {"loadbangonpaste", 0},
    {"autoboxedit_patching", 0},
    {"selecttextonclick_patching", 0},
    {"probeenable", 0},
    {"eventprobing", 0},
    {"disableschedstop", 0},
    {"startuptour", 1},
    {"autocompletionspace", 1},
    {"imprint_setdefaults", 0},
    {"checkforupdates", 1},
    {"restorewindows", 1},
    {"useexternaleditor", 0},
    {"showpatcherstyle", 0},
    {"prioritizepatchlines", 0},
    {"savesingletons", 0},
    {"constrainduplicates", 0},
    {"savedependencies", 1},
    {"export_dpi", 72},
    {"wiggletime", 350},
    {"wheelzoomfactor", 75},
    {"vstscanmode", 0},
};

struct SymbolDefault {
    const char* name;
    const char* value;
};

constexpr SymbolDefault kSymbolDefaults[] = {
    {"crashrecovery", "Ask"},
    {"videoengine", "avf"},
    {"gfxengine", "glcore"},
};

}  // namespace

t_atom_long preference_default_long(const char* name)
{
    if (name != nullptr)
        for (const auto& d : kLongDefaults)
            if (std::strcmp(d.name, name) == 0)
                return d.value;
    return 0;
}

symbol* preference_default_symbol(const char* name)
{
    if (name != nullptr)
        for (const auto& d : kSymbolDefaults)
            if (std::strcmp(d.name, name) == 0)
                return gensym(d.value);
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
}

void declare_preference_defaults(kivclass* c)
{
    for (const auto& d : kLongDefaults)
        preferences_class_define(c, d.name, "long", nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0);
    for (const auto& d : kSymbolDefaults)
        preferences_class_define(c, d.name, "symbol", nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0);
    preferences_class_define(c, "refreshrate", "float64", nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0);
}

void apply_preference_defaults(object* app)
{
    if (!app)
        return;
    for (const auto& d : kLongDefaults)
        object_attr_setlong(app, gensym(d.name), d.value);
    for (const auto& d : kSymbolDefaults)
        object_attr_setsym(app, gensym(d.name), gensym(d.value));
    object_attr_setfloat(app, gensym("refreshrate"), 0.0);
}

void uninstall_preference_reader()
{
    patcherview::neighbours().preference_long = nullptr;
    jpatchercontroller_setpreferencereader(nullptr);
    textfield_set_autofixwidth_preference(0);
    undolog_setrecoverydisabled(0);
}

}  // namespace kiv::app
