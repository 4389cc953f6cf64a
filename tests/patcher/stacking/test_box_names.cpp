// Unique scripting names and box paths across nested patchers.
#include <gtest/gtest.h>

#include <string>

#include "kiv/jnames.h"
#include "kiv/obex.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

using BoxNamesTest = ViewTest;

std::string name_of(void* b)
{
    return static_cast<t_jbox*>(b)->b_name->name;
}

TEST_F(BoxNamesTest, TakenNamesGetTheFirstFreeNumber)
{
    struct Case {
        const char* request;
        const char* given;
    };
    // In order, each on a new box of the same patcher.
    const Case cases[] = {
        {"osc", "osc"},
        {"osc", "osc[1]"},
        {"osc", "osc[2]"},
        {"osc[1]", "osc[3]"},  // a taken numbered name continues from the bare name
        {"lfo[4]", "lfo[4]"},  // free as asked
        {"lfo[4]", "lfo[1]"},
        {"x]", "x]"},
        {"x]", "x][1]"},       // no "[" to cut
    };
    for (const Case& c : cases) {
        tbox* b = named(c.request);
        EXPECT_EQ(name_of(b), c.given) << c.request;
        EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym(c.given), nullptr), &b->b) << c.request;
    }
}

TEST_F(BoxNamesTest, NamesTooLongForTheSymbolTableStillGetTheirNumber)
{
    // The symbol table cuts names this long: the number must survive the cut.
    const std::string huge(100000, 'q');
    tbox* first = named(huge.c_str());
    tbox* second = named(huge.c_str());
    tbox* third = named(huge.c_str());
    const std::string a = name_of(first), b = name_of(second), c = name_of(third);
    EXPECT_EQ(b.substr(b.size() - 3), "[1]");
    EXPECT_EQ(c.substr(c.size() - 3), "[2]");
    EXPECT_EQ(b.find_first_not_of('q'), b.size() - 3);
    EXPECT_NE(a, b);
}

TEST_F(BoxNamesTest, RenamingAnnouncesTheOldNameGoingAndTheNewOneSet)
{
    tbox* a = named("osc");
    tbox* b = named("osc");
    ASSERT_EQ(name_of(b), "osc[1]");
    new_view(p);
    struct Case {
        tbox* box;
        const char* request;
        const char* given;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {b, "osc", "osc[1]", {}},                                          // it already holds the free form
        {b, "osc[1]", "osc[1]", {}},                                       // unchanged
        {b, "lfo", "lfo", {"v0 boxnotify varname_unset", "v0 boxnotify varname_set"}},
        {a, "", "", {"v0 boxnotify varname_unset", "v0 boxnotify varname_set"}},
        {a, "lfo", "lfo[1]", {"v0 boxnotify varname_set"}},                // had no name: nothing unset
    };
    for (const Case& c : cases) {
        heard().clear();
        object_attr_setsym(c.box, sym("varname"), sym(c.request));
        EXPECT_EQ(name_of(c.box), c.given) << c.request;
        EXPECT_EQ(heard_matching("varname"), c.heard) << c.request;
    }
    // The name the first box gave up is free again and found no more under the old holder.
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym("osc"), nullptr), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym("lfo[1]"), nullptr), &a->b);
}

// An object holding several instances of a patcher: it answers "getindex" and knows its box.
struct indexed {
    object ob;
    t_atom_long index;
};

t_atom_long indexed_getindex(indexed* x)
{
    return x->index;
}

kivclass* indexed_class()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("indexed_owner", nullptr, nullptr, sizeof(indexed), nullptr, 0);
        class_addmethod(k, as_method(&indexed_getindex), "getindex", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

class BoxPathTest : public ViewTest {
protected:
    // A box in the patcher `inner`, shown by the box `outer` of p.
    tbox* inside(t_jpatcher* inner, Spec s = {})
    {
        std::swap(p, inner);
        tbox* b = box(s);
        std::swap(p, inner);
        return b;
    }
};

TEST_F(BoxPathTest, IdsOfTheEnclosingBoxesFromTheOutermost)
{
    holder* outer = holder_box("subbox", nullptr);
    t_jpatcher* mid = outer->inner[0];
    mid->box = reinterpret_cast<object*>(outer);
    tbox* top = box(Spec{.id = "obj-top"});
    tbox* b = inside(mid, Spec{.id = "obj-b"});

    auto owner = static_cast<indexed*>(object_alloc(indexed_class()));
    owner->index = 2;
    object_obex_store(owner, sym("#B"), reinterpret_cast<object*>(outer));
    t_jpatcher* voice = new_patcher();
    voice->assoc = reinterpret_cast<object*>(owner);
    tbox* v = inside(voice, Spec{.id = "obj-v"});

    const std::string outer_id = outer->b.b_id->name;
    struct Case {
        const char* what;
        t_jbox* box;
        std::string path;
    };
    const Case cases[] = {
        {"top level", &top->b, "obj-top"},
        {"one level down", &b->b, outer_id + "::obj-b"},
        {"an instance of a numbered patcher", &v->b, outer_id + ".2::obj-v"},
        {"no box", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(jbox_get_boxpath(c.box)->name), c.path) << c.what;

    // An index of 0 or less names no instance: the walk stops where no box encloses.
    owner->index = 0;
    EXPECT_STREQ(jbox_get_boxpath(&v->b)->name, "obj-v");

    object_free(voice);
    object_free(owner);
    mid->box = nullptr;
}

TEST_F(BoxPathTest, PathsLongerThanAnyFixedBufferComeBackWhole)
{
    const std::string id1(1500, 'a'), id2(1500, 'b');
    holder* outer = holder_box("subbox", nullptr);
    t_jpatcher* mid = outer->inner[0];
    mid->box = reinterpret_cast<object*>(outer);
    // The outer box's id is replaced for the walk by a long one.
    symbol* kept = outer->b.b_id;
    outer->b.b_id = sym(id1.c_str());
    tbox* b = inside(mid, Spec{.id = id2.c_str()});
    EXPECT_EQ(std::string(jbox_get_boxpath(&b->b)->name), id1 + "::" + id2);
    outer->b.b_id = kept;
    mid->box = nullptr;
}

}  // namespace
}  // namespace kiv::test
