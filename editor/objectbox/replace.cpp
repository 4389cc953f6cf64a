// The replacement road: an object box whose first word names a box class becomes that box.
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/jnewobject.h"
#include "kiv/symbol.h"
#include "objectbox/objectbox_internal.h"
#include "kiv/literal_symbol.h"

namespace kiv::editor {
namespace {

// A class of the namespace that carries the box attributes, other than the object box.
kivclass* interface_class(t_jpatcher* p, symbol* word)
{
    // A patcher in the box namespace is searched under "box", another under its own
    // classnamespace. p must not be null.
    symbol* ns = jpatcher_is_box_namespace(p) ? kiv::patcher::lit<"box">() : p->classnamespace;
    kivclass* c = class_getifloaded_casefree(ns, word);
    // The object box's own class is turned away, or the box would be replaced by another of its
    // own kind.
    if (!c || c->name == kiv::patcher::lit<"newobj">())
        return nullptr;
    return class_attr_get(c, gensym("patching_rect")) ? c : nullptr;
}

// An entry already in the target wins, so an attribute typed in the text, such as "@hidden 1",
// beats the one the old box dictionary carries.
void copy_missing(t_dictionary* from, t_dictionary* to, const char* key)
{
    symbol* k = gensym(key);
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_hasentry(to, k) || dictionary_getatoms(from, k, &ac, &av) != 0)
        return;
    if (ac == 1)
        dictionary_appendatom(to, k, av);
    else
        dictionary_appendatoms(to, k, ac, av);
}

}  // namespace

void* replace_with_interface_box(t_jpatcher* p, t_dictionary* d, const std::vector<atom>& av)
{
    if (av.empty() || atom_gettype(av.data()) != atomtype_symbol)
        return nullptr;
    kivclass* c = interface_class(p, atom_getsym(av.data()));
    if (!c)
        return nullptr;
    // The first word gives way to two atoms, so a text of two words makes three: "@kivclass", the
    // class name, then the argument. c->name is used since the lookup ignores case and the typed
    // word may differ from it.
    std::vector<atom> args(av.size() + 1);
    atom_setsym(args.data(), kiv::patcher::lit<"@kivclass">());
    atom_setsym(args.data() + 1, c->name);
    for (std::size_t i = 1; i < av.size(); ++i)
        args[i + 1] = av[i];
    t_dictionary* made = dictionary_new();
    if (!made)
        return nullptr;
    attr_args_dictionary(made, static_cast<short>(args.size() > 32767 ? 32767 : args.size()), args.data());
    for (const char* key : {"patching_rect", "patching_position", "presentation_rect", "id", "hidden", "orderfront",
                            "presentation", "text"})
        copy_missing(d, made, key);
    dictionary_copyunique_defaults(made, c);
    // The dictionary is needed just while the box is made, and is freed whether or not that
    // worked.
    void* box = newobject_fromdictionary(p, made);
    object_free(made);
    return box;
}

}  // namespace kiv::editor
