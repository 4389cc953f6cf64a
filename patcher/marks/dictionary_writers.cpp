// Writing the boxes and cords of a patcher (all, or the marked ones) into its dictionary as
// the "boxes" and "lines" arrays.
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
namespace {

// The entries written so far, each a dictionary wrapping one object's dictionary under the
// key; never more than the capacity counted before writing.
struct Accumulator {
    symbol* key;
    size_t capacity;
    std::vector<atom> atoms;
};

// The object's dictionary under the accumulator's key; nothing for an empty one.
void append_object(Accumulator& acc, void* o)
{
    static symbol* s_append = gensym("appendtodictionary");
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    object_method(o, s_append, d);
    if (dictionary_getentrycount(d) == 0) {
        object_free(d);
        return;
    }
    if (acc.atoms.size() >= acc.capacity) {
        bug("jpatcher_appendobjtoatomarray: overflow");
        object_free(d);
        return;
    }
    t_dictionary* wrapped = dictionary_new();
    dictionary_appenddictionary(wrapped, acc.key, reinterpret_cast<object*>(d));
    atom a;
    atom_setobj(&a, wrapped);
    acc.atoms.push_back(a);
}

void store(t_dictionary* d, symbol* key, const Accumulator& acc)
{
    dictionary_appendatoms(d, key, static_cast<long>(acc.atoms.size()), acc.atoms.data());
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_doappendboxestodictionary(t_jpatcher* p, t_dictionary* d, t_atom_long markedonly)
{
    using namespace kiv::patcher;
    if (!p || !d)
        return -1;
    std::vector<t_jbox*> boxes;
    each_box(p, [&](t_jbox* b) {
        if (!markedonly || jpatcher_box_checktemp(p, b))
            boxes.push_back(b);
    });
    Accumulator acc{gensym("box"), boxes.size(), {}};
    // New boxes stand before older ones in the list: from the back, the oldest come first.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        append_object(acc, *it);
    store(d, gensym("boxes"), acc);
    return 0;
}

t_kiv_err jpatcher_appendlinestodictionary(t_jpatcher* p, t_dictionary* d, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || !d)
        return -1;
    each_cord(p, [](t_jpatchline* l) { jpatchline_cleartemp(l); });
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        void* o = atom_gettype(argv + i) == atomtype_object ? jpatcher_objectformoniker(p, atom_getobj(argv + i))
                                                            : nullptr;
        each_cord(p, [o](t_jpatchline* l) {
            if (l == o)
                l->temp = 1;
        });
    }
    std::vector<t_jpatchline*> marked;
    each_cord(p, [&](t_jpatchline* l) {
        if (l->temp)
            marked.push_back(l);
    });
    Accumulator acc{gensym("patchline"), marked.size(), {}};
    for (t_jpatchline* l : marked)
        append_object(acc, l);
    store(d, gensym("lines"), acc);
    return 0;
}

t_kiv_err jpatcher_appendclassnamespacetodictionary(t_jpatcher* p, t_dictionary* d)
{
    if (!p || !d)
        return -1;
    return dictionary_appendsym(d, gensym("classnamespace"), p->classnamespace ? p->classnamespace : gensym("box"));
}

}
