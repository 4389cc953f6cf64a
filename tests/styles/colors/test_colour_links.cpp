// Attributes linked to named colours: set at once, set again on every change of their colour,
// one link per attribute and colour, unlinking, and the link's end with its object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "styles/colors/colour_table_fixture.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/obex.h"

namespace kiv::test {
namespace {

// Each colour is read and written as four float64 values starting at its field's offset. The obex
// field is the slot named to class_obexoffset_set, through which the last case finds the listener
// kept with the object.
struct themed {
    object ob;
    void* obex;
    t_jrgba border;
    t_jrgba text;
};

// How often each attribute's setter ran.
std::map<std::string, int>& sets()
{
    // Static, because the setter is a plain function with no way to reach the fixture. The counts
    // therefore outlive a case, and SetUp clears them.
    static std::map<std::string, int> counts;
    return counts;
}

t_kiv_err counting_setter(void* x, void* attr, t_atom_long ac, atom* av)
{
    // The subscript creates the entry on the first run, so a missing key means that the setter
    // never ran. The cases test this with count() or empty(), which insert nothing.
    ++sets()[static_cast<t_attr*>(attr)->name->name];
    return jgraphics_attr_setrgba(x, attr, ac, av);
}

class ColourLinks : public ColourTable {
protected:
    void SetUp() override
    {
        ColourTable::SetUp();
        sets().clear();
        // The class is made and registered once, on the first case, and every later case allocates
        // from it.
        static kivclass* c = [] {
            kivclass* k = class_new("colour_links_themed", nullptr, nullptr, sizeof(themed), nullptr, 0);
            class_obexoffset_set(k, offsetof(themed, obex));
            const method get = objects::as_method(&jgraphics_attr_getrgba);
            const method set = objects::as_method(&counting_setter);
            class_addattr(k, attr_offset_array_new("border", gensym("float64"), 4, 0, get, set, 0,
                                                   offsetof(themed, border)));
            class_addattr(k, attr_offset_array_new("text", gensym("float64"), 4, 0, get, set, 0,
                                                   offsetof(themed, text)));
            class_register(gensym("nobox"), k);
            return k;
        }();
        x = static_cast<themed*>(object_alloc(c));
        // 9 lies outside the 0 to 1 range of the colours used here, so an untouched field is easy
        // to tell. Writing the fields directly leaves the setter counts empty.
        x->border = x->text = t_jrgba{9, 9, 9, 9};
    }
    void TearDown() override
    {
        // The last case frees its object itself and sets x to null, which keeps this from freeing
        // it twice.
        if (x)
            object_free(x);
        ColourTable::TearDown();
    }

    static void define(const char* id, const t_jrgba& c)
    {
        jcolor_new(gensym(id), &c, nullptr, 1, nullptr, nullptr, nullptr);
    }

    themed* x = nullptr;
};

TEST_F(ColourLinks, LinkingSetsAtOnceAndTwiceLeavesOneLink)
{
    define("link_border", {0.2, 0.4, 0.6, 1});
    jcolor_linkcolor(x, gensym("link_border"), gensym("border"));
    expect_rgba(x->border, 0.2, 0.4, 0.6, 1);
    jcolor_linkcolor(x, gensym("link_border"), gensym("border"));
    // Each link call ran the setter once, the repeated one too.
    EXPECT_EQ(sets()["border"], 2);

    sets().clear();
    const t_jrgba red{1, 0, 0, 1};
    ASSERT_EQ(jcolor_setcolor(gensym("link_border"), &red, nullptr), 0);
    // One change gives one run. A second link left by the repeated call would make this 2.
    EXPECT_EQ(sets()["border"], 1);
    expect_rgba(x->border, 1, 0, 0, 1);
    EXPECT_EQ(sets().count("text"), 0u);
}

TEST_F(ColourLinks, AnUnknownIdIsLinkedAndReachesTheAttributeWhenDefined)
{
    jcolor_linkcolor(x, gensym("link_later"), gensym("text"));
    expect_rgba(x->text, 9, 9, 9, 9);
    EXPECT_TRUE(sets().empty());
    Entry e;
    // Reading the entry defines the colour and announces it, and the waiting link then runs the
    // setter: byte 255 becomes 1, and the missing alpha becomes 1.
    e.text("id", "link_later").atoms("oncolor", {L(0), L(255), L(0)}).read(true);
    expect_rgba(x->text, 0, 1, 0, 1);
}

TEST_F(ColourLinks, SeveralAttributesAndSeveralColours)
{
    define("link_one", {0.1, 0.1, 0.1, 1});
    define("link_two", {0.2, 0.2, 0.2, 1});
    jcolor_linkcolor(x, gensym("link_one"), gensym("border"));
    jcolor_linkcolor(x, gensym("link_one"), gensym("text"));
    // The text attribute now has two links. The newer one sets it to 0.2 at once, but the link to
    // link_one stays, as the white below shows.
    jcolor_linkcolor_fromdynamic(x, gensym("link_two"), gensym("text"));
    expect_rgba(x->border, 0.1, 0.1, 0.1, 1);
    expect_rgba(x->text, 0.2, 0.2, 0.2, 1);

    const t_jrgba white{1, 1, 1, 1};
    jcolor_setcolor(gensym("link_one"), &white, nullptr);
    expect_rgba(x->border, 1, 1, 1, 1);
    expect_rgba(x->text, 1, 1, 1, 1);
    // With both colours null nothing in the record changes, yet the change is still announced, so
    // the text goes back from white to link_two's 0.2. The last colour announced wins.
    jcolor_setcolor(gensym("link_two"), nullptr, nullptr);
    expect_rgba(x->text, 0.2, 0.2, 0.2, 1);
}

TEST_F(ColourLinks, UnlinkingStopsOnlyThatLink)
{
    define("link_un", {0.1, 0.1, 0.1, 1});
    jcolor_unlinkcolor_fromdynamic(x, gensym("link_un"), gensym("border"));  // no listener yet
    jcolor_linkcolor_fromdynamic(x, gensym("link_un"), gensym("border"));
    jcolor_linkcolor_fromdynamic(x, gensym("link_un"), gensym("text"));
    jcolor_unlinkcolor_fromdynamic(x, gensym("link_un"), gensym("border"));
    // The text attribute was never linked to this id, so its link to link_un must survive the
    // call.
    jcolor_unlinkcolor_fromdynamic(x, gensym("link_other"), gensym("text"));
    sets().clear();
    const t_jrgba white{1, 1, 1, 1};
    jcolor_setcolor(gensym("link_un"), &white, nullptr);
    // Unlinking does not reset the attribute: it keeps the 0.1 it was given when it was linked.
    expect_rgba(x->border, 0.1, 0.1, 0.1, 1);
    expect_rgba(x->text, 1, 1, 1, 1);
    EXPECT_EQ(sets().count("border"), 0u);
}

TEST_F(ColourLinks, OtherNoticesAreIgnoredAndTheLinkEndsWithItsObject)
{
    define("link_end", {0.1, 0.1, 0.1, 1});
    jcolor_linkcolor(x, gensym("link_end"), gensym("border"));
    void* listener = nullptr;
    ASSERT_EQ(object_obex_lookup(x, gensym("colorlistener"), &listener), 0);
    ASSERT_NE(listener, nullptr);
    sets().clear();
    // Sender and id are those of a real change. Only the message differs, so the listener has to
    // check it before it sets anything.
    object_notify(gensym("jcolor_id2color")->binding, gensym("attr_modified"), gensym("link_end"));
    EXPECT_TRUE(sets().empty());

    object_free(x);
    x = nullptr;
    const t_jrgba white{1, 1, 1, 1};
    // The colour outlives the object linked to it, and changing it must not reach the freed
    // object.
    EXPECT_EQ(jcolor_setcolor(gensym("link_end"), &white, nullptr), 0);
    EXPECT_TRUE(sets().empty());
}

}  // namespace
}  // namespace kiv::test
