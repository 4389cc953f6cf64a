// "newobject" against hostile box dictionaries and box texts, and constructors that make boxes
// in other patchers or free the patcher they are made in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "creation/creation_internal.h"
#include "patcher/creation/dictionary_box_class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/path.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

class HostileNewObject : public BoxTest {
protected:
    std::pair<t_kiv_err, void*> send(t_dictionary* d)
    {
        atom a, rv;
        atom_setobj(&a, d);
        atom_setobj(&rv, nullptr);
        const t_kiv_err err = jpatcher_newobject(p, sym("newobject"), 1, &a, &rv);
        return {err, atom_getobj(&rv)};
    }

    static std::string text_of(void* box)
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string out = "<none>";
        if (object_attr_getvalueof(box, sym("text"), &ac, &av) == 0 && ac == 1 &&
            atom_gettype(av) == atomtype_symbol)
            out = atom_getsym(av)->name;
        sysmem_freeptr(av);
        return out;
    }
};

TEST_F(HostileNewObject, BoxTextReadsBackAsTyped)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string many(4999, '\\');
    const Case cases[] = {
        {"sprintf %s\\n", "sprintf %s\\n"},
        {"ends with a backslash\\", "ends with a backslash\\"},
        {"route \"a\\\"b\" c", "route \"a\\\"b\" c"},
        // A class word that only begins with newobj is object-box text.
        {"newobjx 1 2", "newobjx 1 2"},
        // Cut at the end of the buffer: an escaped backslash never takes the closing quote.
        {"x" + many, "x" + std::string(2034, '\\')},
        // ... nor leaves half a character before it.
        {std::string(4069, 'a') + "\u20ac\u20ac", std::string(4069, 'a')},
        {std::string(4068, 'a') + "\u00e9\u00e9", std::string(4068, 'a') + "\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        void* box = newobject_fromboxtext(p, c.text.c_str());
        ASSERT_NE(box, nullptr);
        const std::string got = text_of(box);
        EXPECT_TRUE(got == c.expected) << got.size() << " characters, ending "
                                       << got.substr(got.size() > 12 ? got.size() - 12 : 0);
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A box class constructing from its dictionary that, as its "action" entry says, makes a box in
// a subpatcher of its own or frees the patcher it is made in.
struct abox {
    t_jbox b;
    t_jpatcher* sub;
};

struct Seen {
    void* binding_inside = nullptr;
    void* binding_before_nested = nullptr;
    void* binding_after_nested = nullptr;
    short path_after_nested = -1;
};
Seen seen;

void abox_free(abox* x)
{
    jbox_free(&x->b);
    if (x->sub)
        object_free(x->sub);
}

void* abox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    symbol* action = nullptr;
    if (d)
        dictionary_getsym(d, sym("action"), &action);
    void* patcher = sym("#P")->binding;
    if (action == sym("freepatcher")) {
        object_free(patcher);
        return nullptr;
    }
    auto x = static_cast<abox*>(object_alloc(class_findbyname(sym("box"), sym("abox"))));
    x->sub = nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    if (action == sym("nested")) {
        seen.binding_inside = sym("#P")->binding;
        x->sub = new_patcher();
        seen.binding_before_nested = sym("#P")->binding;
        newobject_sprintf(x->sub, "@kivclass tbox @patching_rect 1 1 20 20");
        seen.binding_after_nested = sym("#P")->binding;
        seen.path_after_nested = path_getdefault();
    }
    jbox_ready(&x->b);
    return x;
}

class Constructors : public HostileNewObject {
protected:
    void SetUp() override
    {
        HostileNewObject::SetUp();
        using kiv::objects::as_method;
        static kivclass* c =
            dictionary_box_class("abox", as_method(&abox_new), as_method(&abox_free), sizeof(abox));
        (void)c;
        seen = {};
    }
};

TEST_F(Constructors, NestedCreationGivesTheOuterPatcherBack)
{
    int sentinel = 0;
    sym("#P")->binding = &sentinel;
    const short path = path_getdefault();
    t_dictionary* d = dictionary_sprintf("@kivclass abox @action nested");
    auto [err, box] = send(d);
    object_free(d);
    EXPECT_EQ(err, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(box), sym("abox"));
    auto x = static_cast<abox*>(box);
    ASSERT_NE(x->sub, nullptr);
    EXPECT_EQ(linklist_getsize(x->sub->boxes), 1);
    EXPECT_EQ(seen.binding_inside, p);
    EXPECT_EQ(seen.binding_after_nested, seen.binding_before_nested);
    EXPECT_EQ(sym("#P")->binding, &sentinel);
    EXPECT_EQ(path_getdefault(), path);
    sym("#P")->binding = nullptr;
}

TEST_F(Constructors, ConstructorThatFreesThePatcher)
{
    t_dictionary* d = dictionary_sprintf("@kivclass abox @action freepatcher @patching_position 5 5");
    jpatcher_setoffset(p, 10, 10);
    atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    t_jpatcher* gone = p;
    p = nullptr;  // freed by the constructor
    const t_kiv_err err = jpatcher_newobject(gone, sym("newobject"), 1, &a, &rv);
    object_free(d);
    EXPECT_NE(err, 0);
    EXPECT_EQ(atom_getobj(&rv), nullptr);
}

}  // namespace
}  // namespace kiv::test
