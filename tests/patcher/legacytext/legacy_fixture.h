// The patcher layer with small box classes standing for the legacy box kinds, and a way to
// evaluate legacy text.
#pragma once

#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/jlegacytext.h"
#include "kiv/outlet.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

// Creation atoms (after the patcher) of every "comment" box made, as text.
inline std::vector<std::string>& comment_atoms()
{
    static std::vector<std::string> made;
    return made;
}

inline std::string atoms_text(t_atom_long argc, atom* argv)
{
    std::string out;
    for (t_atom_long i = 0; i < argc; ++i) {
        if (i)
            out += ' ';
        if (atom_gettype(argv + i) == atomtype_symbol)
            out += atom_getsym(argv + i)->name;
        else
            out += std::to_string(atom_getlong(argv + i));
    }
    return out;
}

// A legacy box made from the atom list: the patcher, then x, y, width, ...; one outlet.
struct lbox {
    t_jbox b;
};

inline void lbox_free(lbox* x)
{
    jbox_free(&x->b);
}

inline void* lbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<lbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, 1, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    if (s == sym("comment"))
        comment_atoms().push_back(atoms_text(argc - 1, argv + 1));
    t_rect r{argc > 1 ? atom_getfloat(argv + 1) : 0, argc > 2 ? atom_getfloat(argv + 2) : 0, 50, 20};
    x->b.b_patching_rect = r;
    outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

// Registers a legacy box class in "box"; from_dictionary: built from its box dictionary.
inline void legacy_box_class(const char* name, method constructor, method destructor, long size,
                             bool from_dictionary)
{
    kivclass* c = class_new(name, constructor, destructor, size, nullptr, atomtype_gimme, 0);
    if (from_dictionary)
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_register(sym("box"), c);
}

inline void lbox_class(const char* name)
{
    using kiv::objects::as_method;
    legacy_box_class(name, as_method(&lbox_new), as_method(&lbox_free), sizeof(lbox), false);
}

// The object box: built from its dictionary, which it keeps a copy of.
struct dbox {
    t_jbox b;
    t_dictionary* made_from;
};

inline void dbox_free(dbox* x)
{
    jbox_free(&x->b);
    object_free(x->made_from);
}

inline void* dbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<dbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->made_from = dictionary_clone(static_cast<t_dictionary*>(atom_getobj(argv)));
    dictionary_deleteentry(x->made_from, sym("#P"));
    jbox_ready(&x->b);
    return x;
}

inline void dbox_class(const char* name)
{
    using kiv::objects::as_method;
    legacy_box_class(name, as_method(&dbox_new), as_method(&dbox_free), sizeof(dbox), true);
}

class LegacyTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        lbox_class("button");
        lbox_class("comment");
        comment_atoms().clear();
    }

    static binbuf* parse(const std::string& text)
    {
        binbuf* b = binbuf_new();
        char* h = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1)));
        std::memcpy(h, text.c_str(), text.size() + 1);
        binbuf_text(b, &h, static_cast<long>(text.size()));
        sysmem_freeptr(h);
        return b;
    }

    // Pastes the text into the fixture's patcher.
    void paste(const std::string& text, t_atom_long intoitself = 0)
    {
        binbuf* b = parse(text);
        ASSERT_EQ(jpatcher_pastefrombinbuf(p, b, intoitself), 0);
        object_free(b);
    }

    t_atom_long box_count(t_jpatcher* x = nullptr) const { return linklist_getsize((x ? x : p)->boxes); }
    t_jbox* box_at(t_atom_long i) const { return static_cast<t_jbox*>(linklist_getindex(p->boxes, i)); }
};

}  // namespace kiv::test
