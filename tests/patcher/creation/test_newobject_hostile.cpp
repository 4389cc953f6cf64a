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
#include "kiv/jfill.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/jloadbang.h"
#include "kiv/path.h"
#include "kiv/registry.h"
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
    if (action == sym("pasteagain")) {
        t_dictionary* more = dictionary_fromjson(
            R"({"boxes": [{"box": {"kivclass": "tbox", "patching_rect": [1, 1, 20, 20]}}], "lines": []})");
        jpatcher_pastefromdictionary(static_cast<t_jpatcher*>(patcher), more);
        object_free(more);
    }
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

// Watches nest: one inside a watch of the same patcher reads that watch's watcher, as each box
// of a paste does; a patcher made after the outer one's patcher went (perhaps at its address)
// is watched afresh.
TEST_F(Constructors, NestedWatchesTellWhichPatcherWent)
{
    struct Case {
        const char* name;
        bool inner_same;    // the inner watch is of the outer's patcher
        bool free_outer;    // the outer's patcher is freed inside the inner watch
        bool free_inner;    // the inner's own patcher (when another) is freed inside it
    };
    const Case cases[] = {
        {"same patcher, freed", true, true, false},
        {"same patcher, kept", true, false, false},
        {"other patcher freed", false, false, true},
        {"outer freed, other kept", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_jpatcher* outer_p = new_patcher();
        t_jpatcher* other = c.inner_same ? nullptr : new_patcher();
        bool outer_freed = false, inner_freed = false;
        {
            kiv::patcher::FreeWatch outer(outer_p);
            {
                kiv::patcher::FreeWatch inner(c.inner_same ? outer_p : other);
                if (c.free_outer)
                    object_free(outer_p);
                if (c.free_inner)
                    object_free(other);
                inner_freed = inner.freed();
            }
            outer_freed = outer.freed();
        }
        EXPECT_EQ(outer_freed, c.free_outer);
        EXPECT_EQ(inner_freed, c.inner_same ? c.free_outer : c.free_inner);
        if (!c.free_outer)
            object_free(outer_p);
        if (other && !c.free_inner)
            object_free(other);
    }

    // A patcher made once the outer watch's patcher went, at whatever address.
    t_jpatcher* first = new_patcher();
    kiv::patcher::FreeWatch outer(first);
    object_free(first);
    t_jpatcher* later = new_patcher();
    {
        kiv::patcher::FreeWatch inner(later);
        EXPECT_FALSE(inner.freed());
    }
    EXPECT_TRUE(outer.freed());
    object_free(later);

    // The same pointer once the outer watcher heard "free" (as a patcher made at a freed one's
    // address looks): the inner watch attaches a watcher of its own.
    t_jpatcher* kept = new_patcher();
    {
        kiv::patcher::FreeWatch heard(kept);
        object_unregister(kept);  // its clients hear "free"; the patcher stays
        ASSERT_TRUE(heard.freed());
        kiv::patcher::FreeWatch inner(kept);
        EXPECT_FALSE(inner.freed());
        object_free(kept);
        EXPECT_TRUE(inner.freed());
    }
}

// A paste whose box pastes into the same patcher: every box is made, and the watches of the
// patcher made afterwards still see it go.
TEST_F(Constructors, PasteReenteredByABoxOfIt)
{
    t_dictionary* d = dictionary_fromjson(R"({"boxes": [
        {"box": {"kivclass": "abox", "action": "pasteagain", "patching_rect": [10, 10, 20, 20]}},
        {"box": {"kivclass": "tbox", "patching_rect": [40, 10, 20, 20]}},
        {"box": {"kivclass": "abox", "action": "pasteagain", "patching_rect": [70, 10, 20, 20]}}],
        "lines": []})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jpatcher_pastefromdictionary(p, d), 0);
    object_free(d);
    EXPECT_EQ(linklist_getsize(p->boxes), 5);
    t_jpatcher* gone = p;
    p = nullptr;
    kiv::patcher::FreeWatch outer(gone);
    kiv::patcher::FreeWatch inner(gone);
    object_free(gone);
    EXPECT_TRUE(inner.freed());
    EXPECT_TRUE(outer.freed());
}

// A box made under a watch of its patcher (as a paste makes its boxes) whose constructor frees
// the patcher: the creation says so, and so does the outer watch.
TEST_F(Constructors, ConstructorThatFreesThePatcherUnderAnOuterWatch)
{
    t_dictionary* d = dictionary_sprintf("@kivclass abox @action freepatcher");
    t_jpatcher* gone = p;
    p = nullptr;  // freed by the constructor
    kiv::patcher::FreeWatch outer(gone);
    atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    const t_kiv_err err = jpatcher_newobject(gone, sym("newobject"), 1, &a, &rv);
    object_free(d);
    EXPECT_NE(err, 0);
    EXPECT_EQ(atom_getobj(&rv), nullptr);
    EXPECT_TRUE(outer.freed());
}

// A paste whose second box frees the patcher stops there and says so, touching the patcher no
// more; the same paste into a patcher that stays makes every box and cord.
TEST_F(Constructors, PasteStopsWhereABoxFreesThePatcher)
{
    const auto pasted = [](const char* second) {
        return dictionary_fromjson((R"({"boxes": [
            {"box": {"id": "obj-1", "kivclass": "tbox", "outlets": 1, "patching_rect": [1, 2, 30, 20]}},
            {"box": {"id": "obj-2", "kivclass": "abox", "action": ")" + std::string(second) + R"(",
                     "patching_rect": [1, 40, 30, 20]}},
            {"box": {"id": "obj-3", "kivclass": "tbox", "patching_rect": [1, 80, 30, 20]}}],
            "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}}]})")
                                       .c_str());
    };
    t_dictionary* kept = pasted("none");
    EXPECT_EQ(jpatcher_pastefromdictionary(p, kept), 0);
    object_free(kept);
    EXPECT_EQ(linklist_getsize(p->boxes), 3);
    EXPECT_EQ(linklist_getsize(p->lines), 1);

    t_dictionary* freeing = pasted("freepatcher");
    t_jpatcher* gone = p;
    p = nullptr;  // freed by the second box's constructor
    EXPECT_EQ(jpatcher_pastefromdictionary(gone, freeing), KIV_ERR_INVALID_PTR);
    object_free(freeing);
}

}  // namespace
}  // namespace kiv::test
