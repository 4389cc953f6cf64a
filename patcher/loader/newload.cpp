// Resolving a class word: a registered class, an external loaded now, a file named for the
// word in the object-name table, an external or abstraction found on the search path.
#include <atomic>
#include <cstring>
#include <strings.h>

#include "kiv/classfind.h"
#include "kiv/external.h"
#include "kiv/filekind.h"
#include "kiv/filetypelist.h"
#include "kiv/jloader.h"
#include "kiv/locatefile.h"
#include "kiv/nametab.h"
#include "kiv/objectnew.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "loader/loader_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

constexpr t_fourcc kExternal = 0x694C6158;  // 'iLaX'
constexpr t_fourcc kText = 0x54455854;      // 'TEXT'

short s_usepath = 0;
t_fourcc s_usetype = 0;

symbol* sym_box()
{
    static symbol* s = gensym("box");
    return s;
}

// "#P" as found, put back on every way out.
class KeepPatcherBinding {
public:
    KeepPatcherBinding() : saved_(lit<"#P">()->binding) {}
    ~KeepPatcherBinding() { std::atomic_ref<void*>(lit<"#P">()->binding).store(saved_, std::memory_order_release); }
    KeepPatcherBinding(const KeepPatcherBinding&) = delete;
    KeepPatcherBinding& operator=(const KeepPatcherBinding&) = delete;

private:
    void* saved_;
};

// Makes the registered box class answering the name ignoring case; false when none answers.
bool make_registered(symbol* name, t_atom_long argc, atom* argv, void** made)
{
    kivclass* c = class_getifloaded_casefree(sym_box(), name);
    if (!c)
        return false;
    *made = object_new_typed(sym_box(), c->name, argc, argv);
    return true;
}

// The creation receiver's own message of that name (not its catch-all), or null.
object* receiver_answering(symbol* message)
{
    auto receiver = static_cast<object*>(lit<"#N">()->binding);
    if (!receiver || object_isnogood(receiver))
        return nullptr;
    method m = class_method(object_class(receiver), message);
    method catchall = class_method(object_class(receiver), lit<"anything">());
    return m && m != catchall && m != kiv::objects::as_method(&method_false) ? receiver : nullptr;
}

// Steps after the registered classes; false when nothing answered the word (then explained).
bool resolve(symbol* s, t_atom_long argc, atom* argv, t_atom_long setclass, short path, t_fourcc type, void** made)
{
    if (class_load(s) == 0 && make_registered(s, argc, argv, made))
        return true;
    char name[MAX_FILENAME_CHARS];
    const bool mapped = nametab_filename(name, s) != 0;
    if (mapped) {
        if (object* receiver = receiver_answering(gensym(name))) {
            *made = typedmess(receiver, gensym(name), argc, argv);
            return true;
        }
    }
    // Native code comes only from a file found by its bare name: a word naming a path must not
    // reach code outside the search path.
    const bool names_path = std::strpbrk(name, "/:\\") != nullptr;
    if (!path) {
        t_fourcc types[TYPELIST_SIZE];
        short count = 0;
        typelist_make(types, TYPELIST_PATCHERS | TYPELIST_EXTERNALS, &count);
        t_fourcc found = 0;
        if (locatefile_extended(name, &path, &found, types, count) != 0)
            return false;
        if (!type)
            type = found;
    }
    if (!mapped && type == kExternal && make_registered(gensym(name), argc, argv, made))
        return true;
    if (type == kExternal)
        return !names_path && (*made = extload(name, path, s, argc, argv)) != nullptr;
    symbol* kind = nullptr;
    if (type == kText && filekind_getname(name, path, &kind) == 0 && kind == lit<"reffile">())
        return false;
    if (!loader_hooks()->intload_type)
        return false;
    *made = loader_hooks()->intload_type(name, path, type, argc, argv);
    if (*made && setclass && ispatcher(*made))
        object_method(*made, lit<"setclass">());
    return *made != nullptr;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void* newload_internal(symbol* s, t_atom_long argc, atom* argv, t_atom_long setclass)
{
    using namespace kiv::patcher;
    // The override serves this resolution only, however it ends.
    const short path = s_usepath;
    const t_fourcc type = s_usetype;
    s_usepath = 0;
    s_usetype = 0;
    if (!s || !s->name[0])
        return nullptr;
    const KeepPatcherBinding keep;
    if (argc < 0 || !argv)
        argc = 0;
    // A registered class ends the resolution even when its constructor made nothing.
    if (kivclass* c = class_getifloaded_casefree(sym_box(), s); c)
        return object_new_typed(sym_box(), c->name, argc, argv);
    void* made = nullptr;
    if (!resolve(s, argc, argv, setclass, path, type, &made)) {
        auto source = static_cast<object*>(lit<"#B">()->binding);
        explain_missing(source && !object_isnogood(source) ? source : nullptr, s);
    }
    return made;
}

void* newload(symbol* s, t_atom_long argc, atom* argv)
{
    void* made = newload_internal(s, argc, argv, 1);
    kiv::patcher::s_usepath = 0;
    kiv::patcher::s_usetype = 0;
    return made;
}

void loader_setpath(t_fourcc type, short path)
{
    kiv::patcher::s_usetype = type;
    kiv::patcher::s_usepath = path;
}

void* extload(const char* filename, short path, symbol* classname, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!filename || !classname || external_load(filename, path, classname) != 0)
        return nullptr;
    void* made = nullptr;
    if (make_registered(classname, argc, argv, &made))
        return made;
    if (strcasecmp(filename, classname->name) == 0)
        return nullptr;
    char stripped[MAX_FILENAME_CHARS];
    std::strncpy(stripped, filename, sizeof stripped - 1);
    stripped[sizeof stripped - 1] = '\0';
    fileformat_stripsuffix(stripped, &kExternal, 1);
    make_registered(gensym(stripped), argc, argv, &made);
    return made;
}

}
