// Box lines of the older text form ("#P newex 10 20 60 196617 print", "#P user com ...",
// "#P toggle 10 10 15 0"): the arguments prepared for the box class, the box made, or a
// placeholder where the class cannot be made.
#include <vector>

#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jlegacytext.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jplaceholder.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/path.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "creation/creation_internal.h"
#include "legacytext/legacytext_internal.h"
#include "placeholder/placeholder_internal.h"

char g_kiv_ignorelegacypresets = 0;

namespace kiv::patcher::legacy {
namespace {

// The class to make and its creation atoms. The dictionary, when there is one, is owned.
struct Prepared {
    symbol* kind = nullptr;
    std::vector<atom> atoms;
    t_dictionary* dict = nullptr;
    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared()
    {
        if (dict)
            object_free(dict);
    }
};

symbol* class_namespace(t_jpatcher* p)
{
    return jpatcher_is_box_namespace(p) ? gensym("box") : p->classnamespace;
}

// False when the line is refused.
bool prepare(t_jpatcher* p, symbol* kind, t_atom_long argc, atom* argv, Prepared& out)
{
    bool twobyte = false;
    if (kind == gensym("user")) {
        if (argc < 1 || atom_gettype(argv) != atomtype_symbol)
            return false;
        kind = atom_getsym(argv);
        ++argv;
        --argc;
        if (kind == gensym("com")) {
            kind = gensym("comment");
            twobyte = true;
        }
    }
    if (kind == gensym("preset") && g_kiv_ignorelegacypresets)
        return false;
    if (kind == gensym("vpicture"))
        kind = gensym("fpic");
    out.kind = kind;
    atom first;
    atom_setobj(&first, p);
    out.atoms.push_back(first);
    if (twobyte) {
        atom a;
        atom_setsym(&a, gensym("twobytecomment"));
        out.atoms.push_back(a);
    }
    out.atoms.insert(out.atoms.end(), argv, argv + argc);

    // "newex" lines are object boxes.
    kivclass* c = class_findbyname_casefree(class_namespace(p), kind == gensym("newex") ? gensym("newobj") : kind);
    if (!c || !(c->flags & CLASS_FLAG_NEWDICTIONARY))
        return true;
    out.kind = c->name;
    out.dict = dictionary_new();
    if (!out.dict)
        return false;
    dictionary_appendobject_flags(out.dict, gensym("#P"), reinterpret_cast<object*>(p), DICTIONARY_FLAG_REFERENCE);
    atom_setobj(out.atoms.data(), out.dict);
    if (kind == gensym("newex") || kind == gensym("newobj")) {
        jnewobj_stdargs(out.dict, kind, argc, argv);
        out.atoms.resize(1);
    }
    return true;
}

// The line's atoms, from its kind, as the placeholder's text: saved with it, so nothing of
// the line is lost.
void append_line_text(t_dictionary* d, symbol* kind, t_atom_long argc, atom* argv)
{
    std::vector<atom> line(1);
    atom_setsym(line.data(), kind);
    line.insert(line.end(), argv, argv + argc);
    char* text = nullptr;
    long size = 0;
    if (atom_gettext(static_cast<long>(line.size()), line.data(), &size, &text, ATOM_GETTEXT_NONE) == 0 && text) {
        dictionary_appendsym(d, gensym("text"), gensym(text));
        sysmem_freeptr(text);
    }
}

// The placeholder of a line whose class cannot be made: 100 by 20 at the line's position. It
// posts why, else "no such object".
void* placeholder(t_jpatcher* p, symbol* kind, t_atom_long argc, atom* argv, const char* why = nullptr)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    append_line_text(d, kind, argc, argv);
    if (kind == gensym("user") && argc > 0) {
        kind = atom_getsym(argv);
        ++argv;
        --argc;
    }
    atom rect[4];
    atom_setfloat(rect, number_at(argc, argv, 0));
    atom_setfloat(rect + 1, number_at(argc, argv, 1));
    atom_setfloat(rect + 2, 100.0);
    atom_setfloat(rect + 3, 20.0);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    void* box = kiv::patcher::make_placeholder_box(p, d, kind, why);
    object_free(d);
    return box;
}

void record(t_jpatcher* p, void* box)
{
    jpatcher_offsetobject(p, static_cast<object*>(box));
    p->lastnewbox = static_cast<object*>(box);
    if (p->newobjlog) {
        const t_atom_long n = linklist_getsize(p->newobjlog);
        if (n == 0 || linklist_getindex(p->newobjlog, n - 1) != box)
            linklist_append(p->newobjlog, box);
    }
    if (p->hiddenmode)
        jbox_set_hidden(static_cast<object*>(box), 1);
}

// The patcher's folder as the default path for the call; put back on every way out.
class DefaultPath {
public:
    explicit DefaultPath(t_jpatcher* p) : m_saved(path_getdefault())
    {
        if (p->path)
            path_setdefault(static_cast<short>(p->path), 0);
    }
    ~DefaultPath() { path_setdefault(m_saved, 0); }
    DefaultPath(const DefaultPath&) = delete;
    DefaultPath& operator=(const DefaultPath&) = delete;

private:
    short m_saved;
};

}  // namespace
}  // namespace kiv::patcher::legacy

using namespace kiv::patcher::legacy;

extern "C" {

void* jpatcher_newinstance(t_jpatcher* p, symbol* kind, t_atom_long argc, atom* argv)
{
    if (!p || !kind)
        return nullptr;
    if (!argv)
        argc = 0;
    Binding bound(gensym("#P"), p);
    const DefaultPath folder(p);
    const BoxLine line(p, kind);
    Prepared prepared;
    if (!prepare(p, kind, argc, argv, prepared))
        return nullptr;
    const kiv::patcher::FreeWatch watch(p);
    void* box = object_new_typed_flags(class_namespace(p), prepared.kind,
                                       static_cast<t_atom_long>(prepared.atoms.size()), prepared.atoms.data(), 1);
    const char* why = nullptr;
    // A line makes a box of the patcher: an object that is none belongs to nothing.
    if (box && !watch.freed() && !jbox_isbox(box)) {
        object_free(box);
        box = nullptr;
        why = "makes an object, not a box";
    }
    if (watch.freed()) {
        // The box's creation freed the patcher: the lines that follow reach no patcher.
        bound.forget(p);
        return nullptr;
    }
    if (!box)
        box = placeholder(p, kind, argc, argv, why);
    if (box)
        record(p, box);
    return box;
}

void jpatcher_offsetobject(t_jpatcher* p, object* box)
{
    if (p && box)
        kiv::patcher::apply_offset(p, box);
}

}  // extern "C"
