// The program version stamped into patcher dictionaries and read back from the dictionary of
// the load in progress; the system font's name; the JSON file suffix.
#include <atomic>
#include <string>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace {

// Builds the version record, a small dictionary with major, minor, revision and architecture, and
// reads it back. Writing stores the running program's numbers under "appversion"; reading goes
// through appversion_of, on the dictionary bound to "#PD" during a load or, for the modernui
// query, on one handed in. Readers fall back to defaults when there is no record. The font name,
// the file format registration and the send-context counter stand apart from this and share no
// state with it.
std::atomic<t_atom_long> s_sendcontext{0};

symbol* sym(const char* text)
{
    return gensym(text);
}

// The patcher dictionary the loader has bound while a load runs, or null.
t_dictionary* loading_dictionary()
{
    // The binding could be any object, so it is tested for null, for being freed and for its class
    // before the cast. Anything else counts as no load running.
    void* bound = lit<"#PD">()->binding;
    if (!bound || object_isnogood(bound) || object_classname(bound) != lit<"dictionary">())
        return nullptr;
    return static_cast<t_dictionary*>(bound);
}

t_dictionary* appversion_of(t_dictionary* d)
{
    object* version = nullptr;
    if (!d || dictionary_getdictionary(d, lit<"appversion">(), &version) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(version);
}

t_dictionary* version_record(t_atom_long major, t_atom_long minor, t_atom_long revision, const char* arch)
{
    t_dictionary* v = dictionary_new();
    if (!v)
        return nullptr;
    dictionary_appendlong(v, lit<"major">(), major);
    dictionary_appendlong(v, lit<"minor">(), minor);
    dictionary_appendlong(v, lit<"revision">(), revision);
    dictionary_appendsym(v, lit<"architecture">(), sym(arch));
    return v;
}

}  // namespace

extern "C" {

t_kiv_err jpatcher_appendappversiontodictionary(t_dictionary* d)
{
    // Each part is one hexadecimal digit of the version number: 0x0512 gives major 5, minor 1,
    // revision 2.
    const short version = kivversion();
    t_dictionary* v = d ? version_record((version >> 8) & 0xF, (version >> 4) & 0xF, version & 0xF, "x64") : nullptr;
    if (!v)
        return -1;
    dictionary_appendlong(v, lit<"modernui">(), 1);
    return dictionary_appenddictionary(d, lit<"appversion">(), reinterpret_cast<object*>(v));
}

t_dictionary* jpatcher_fallback_version(void)
{
    return version_record(5, 0, 0, "x86");
}

t_atom_long jpatcher_dictionary_modernui(t_dictionary* d)
{
    // With neither an argument nor a load the answer is 1; a dictionary lacking the record, or a
    // record lacking the key, gives 0.
    if (!d) {
        d = loading_dictionary();
        if (!d)
            return 1;
    }
    t_dictionary* v = appversion_of(d);
    if (!v)
        return 0;
    t_atom_long modern = 0;
    dictionary_getdeflong(v, lit<"modernui">(), &modern, 0);
    return modern;
}

t_atom_long jpatcher_dictionary_version(void)
{
    // The running program's major doubles as the default, so it survives a missing record as well
    // as a missing key.
    t_atom_long major = (kivversion() >> 8) & 0xF;
    if (t_dictionary* v = appversion_of(loading_dictionary()))
        dictionary_getdeflong(v, lit<"major">(), &major, major);
    return major;
}

symbol* systemfontsym(void)
{
    auto name = jpatcher_hooks()->systemfontname;
    symbol* s = name ? name() : nullptr;
    return s ? s : lit<"Arial">();
}

const char* systemfontname(void)
{
    // quotestring answers the name itself or a quoted copy in a buffer of this thread.
    thread_local std::string name;
    // The returned pointer may lead into this string, so it has to outlive the call; the next call
    // on the same thread overwrites it.
    name = systemfontsym()->name;
    return quotestring(name.data());
}

void jpatcher_registerfileformats(void)
{
    void* app = lit<"kiv">()->binding;
    if (!app || object_isnogood(app))
        return;
    atom args[2];
    atom_setsym(args, lit<".json">());
    atom_setsym(args + 1, lit<"JSON">());
    object_method_typed(app, lit<"fileformat">(), 2, args, nullptr);
}

t_atom_long jpatcher_inc_kivsendcontext(void)
{
    // fetch_add gives the value before the addition, hence the + 1: the first caller gets 1, and
    // concurrent callers get different numbers.
    return s_sendcontext.fetch_add(1) + 1;
}

}
