// The "script" message: the sub-command table and the argument checks.
#include <cstdarg>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jcordbags.h"
#include "kiv/jscript.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"
#include "jpatcher/jpatcher_internal.h"
#include "scripting/script_internal.h"

namespace kiv::patcher {
namespace {

// Runs the "script" message of a patcher. jpatcher_script takes off a leading "hidden", looks the
// next word up among the sub-commands and then among the switches, and passes the rest on as a
// ScriptCall. script_fits, script_name and script_box read such a call with checks on count and
// type.
struct SubCommand {
    const char* name;
    void (*run)(const ScriptCall&);
};

// Whole names are compared, so "new" does not catch "newobject" and the order of rows does not
// matter.
constexpr SubCommand kSubCommands[] = {
    {"new", script_new},
    {"newobject", script_newobject},
    {"newdefault", script_newdefault},
    {"class", script_class},
    {"nth", script_nth},
    {"connect", script_connect},
    {"connectcolor", script_connectcolor},
    {"disconnect", script_disconnect},
    {"sendpatchline", script_sendpatchline},
    {"delete", script_delete},
    {"send", script_send},
    {"sendbox", script_sendbox},
    {"move", script_move},
    {"offset", script_offset},
    {"size", script_size},
    {"offsetfrom", script_offsetfrom},
    {"replace", script_replace},
    {"pastereplace", script_pastereplace},
    {"duplicate", script_duplicate},
};

// These words share one handler, script_switch, which is given the word to tell them apart.
constexpr const char* kSwitches[] = {"hide",         "show",      "ignoreclick", "respondtoclick",
                                     "bringtofront", "sendtoback", "background"};

}  // namespace

bool script_fits(const ScriptCall& c, std::initializer_list<short> types)
{
    // Extra arguments are allowed and not looked at. Types must match exactly: a whole number does
    // not pass for a float.
    if (c.argc < static_cast<t_atom_long>(types.size()))
        return false;
    const atom* a = c.argv;
    for (short t : types)
        if (atom_gettype(a++) != t)
            return false;
    return true;
}

symbol* script_name(const ScriptCall& c, t_atom_long index)
{
    // Index 0 is the argument after the sub-command's name. An index past the end or an argument
    // that is not a symbol gives null.
    return index < c.argc && atom_gettype(c.argv + index) == atomtype_symbol ? atom_getsym(c.argv + index) : nullptr;
}

t_jbox* script_box(const ScriptCall& c, t_atom_long index)
{
    symbol* name = script_name(c, index);
    return name ? jpatcher_getnamedbox(c.p, name) : nullptr;
}

void add_script_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_script), "script", atomtype_gimme, 0);
}

}  // namespace kiv::patcher

extern "C" {

void jpatcher_script(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return;
    bool hidden = false;
    // Taken as a prefix only when another symbol follows: "hidden connect a 0 b 0" runs connect
    // with hidden set and four arguments.
    if (atom_getsym(argv) == gensym("hidden") && argc > 1 && atom_gettype(argv + 1) == atomtype_symbol) {
        hidden = true;
        ++argv;
        --argc;
    }
    symbol* sub = atom_getsym(argv);
    // The count can be 0, and argv then points past the last atom, so it must be checked before
    // reading.
    const ScriptCall call{p, hidden, argc - 1, argv + 1};
    for (const SubCommand& s : kSubCommands)
        if (std::strcmp(sub->name, s.name) == 0)
            return s.run(call);
    // A word found in neither list is ignored without a message.
    for (const char* s : kSwitches)
        if (std::strcmp(sub->name, s) == 0)
            return script_switch(call, sub);
}

t_atom_long jpatcher_script_validate_args(t_atom_long argc, atom* argv, t_atom_long expected, ...)
{
    if (expected < 0 || argc < expected || (expected > 0 && !argv))
        return 0;
    va_list types;
    va_start(types, expected);
    t_atom_long fits = 1;
    // The types are read as int because a short passed through the ellipsis is promoted. The first
    // mismatch ends the loop with 0.
    for (t_atom_long i = 0; i < expected && fits; ++i)
        fits = atom_gettype(argv + i) == va_arg(types, int);
    va_end(types);
    return fits;
}

}
