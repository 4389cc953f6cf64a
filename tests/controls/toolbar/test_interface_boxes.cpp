// The snapshot menu box and the SVG icon button box.
#include "interfaceboxes/snapshot_menu.h"
#include "interfaceboxes/svgcolor.h"
#include "kiv/dictformat.h"
#include "kiv/jnewobject.h"
#include "controls/toolbar/toolbar_fixture.h"

namespace kiv::test::toolbar {
namespace {

using namespace kiv::controls::interfaceboxes;
using kiv::controls::toolbar::BasicMenu;

// Notifications a client of a box heard.
struct tclient {
    // The header comes first, so a pointer to the struct is also a pointer to its object. The test
    // relies on this when it handles the client as a plain object.
    object ob;
};
// The list is made on first use and lives as long as the process, so the fixture empties it before
// a test starts.
std::vector<std::string>& heard()
{
    static std::vector<std::string> h;
    return h;
}
// Records message names in the order they come. Attribute changes are left out because setting
// something like the border size would otherwise add entries between the mouse messages that a
// test compares as a whole list.
void client_notify(tclient*, symbol*, symbol* msg, void*, void*)
{
    if (msg != gensym("attr_modified"))
        heard().emplace_back(msg->name);
}

class InterfaceBoxes : public ToolbarControls {
protected:
    void SetUp() override
    {
        ToolbarControls::SetUp();
        // Registered classes outlast a single test, so the lookup keeps the class from being
        // registered a second time.
        if (!class_findbyname(gensym("nobox"), gensym("tclient"))) {
            kivclass* c = class_new("tclient", nullptr, nullptr, sizeof(tclient), nullptr, 0);
            class_addmethod(c, as_method(&client_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        heard().clear();
    }
    void TearDown() override
    {
        // Components go first, while the patcher and view set up by the base fixture are still
        // there.
        contained().clear();
        ToolbarControls::TearDown();
    }
    // Builds the box inside the fixture's patcher. Tests check the result for null before use and
    // free the box themselves.
    object* box(const char* cls)
    {
        return static_cast<object*>(newobject_sprintf(patcher, "@kivclass %s @patching_rect 10 10 60 20", cls));
    }
    std::vector<std::string> entryTexts(const BasicMenu& m)
    {
        std::vector<std::string> out;
        for (const auto& e : m.entries)
            out.push_back(e.text);
        return out;
    }
};

TEST_F(InterfaceBoxes, SnapshotMenuListsSnapshotsThenNewAndSendsChoices)
{
    auto* x = reinterpret_cast<t_toolbarsnapshotmenu*>(box("toolbarsnapshotmenu"));
    ASSERT_NE(x, nullptr);
    object_method(x, gensym("patcherview_vis"), view);
    // The component comes into being when the box is told of a view, so this message has to be
    // sent before the component is looked at.
    object_method(x, gensym("newpatcherview"), view);
    ASSERT_NE(x->component, nullptr);
    EXPECT_TRUE(x->component->entries.empty());  // no snapshot object: nothing listed
    // With no snapshot object attached there is nothing to add to, so even the choice for a new
    // snapshot sends nothing.
    object_method(x, gensym("itemselected"), reinterpret_cast<void*>(kNewSnapshot));
    EXPECT_TRUE(sent().empty());

    auto* snaps = static_cast<tdouble*>(make_double("tsnapshots", "snapshots"));
    snaps->snapshots = 3;
    snaps->current = 1;
    sent().clear();
    // Setting the attribute fills the list at once, with no notification needed: three snapshots,
    // then the entry for a new one, with the double's current index 1 selected.
    object_attr_setobj(x, gensym("snapshotobject"), snaps);
    EXPECT_EQ(entryTexts(*x->component), (std::vector<std::string>{"snap 0", "snap 1", "snap 2", "New..."}));
    // Snapshot entries carry their zero-based index as value, so a negative number for the last
    // entry cannot be mistaken for one of them.
    EXPECT_EQ(x->component->entries.back().value, -99);
    EXPECT_EQ(x->component->selected, 1);

    object_method(x, gensym("itemselected"), reinterpret_cast<void*>(kNewSnapshot));
    // The 3 and the 1 match the number of snapshots and the current index set on the double above.
    EXPECT_EQ(sent().back(), "snapshots addsnapshot 3 after 1 in 2,772");
    object_method(x, gensym("itemselected"), reinterpret_cast<void*>(2L));
    EXPECT_EQ(sent().back(), "snapshots restore 2");
    object_method(x, gensym("itemselected"), reinterpret_cast<void*>(10000L));
    // 10000 is not a listed snapshot, so nothing is sent and the last message is still the earlier
    // restore.
    EXPECT_EQ(sent().back(), "snapshots restore 2");

    // The list changed: only the first 10,000 are listed, "New..." still last.
    snaps->snapshots = 10005;
    // Changed together with the count, so the check on the selection shows that the current index
    // is read again when the list is rebuilt.
    snaps->current = 7;
    object_notify(snaps, gensym("snapshotlistchanged"), nullptr);
    // Of the 10005 snapshots 10000 are listed, and "New..." makes 10001 entries. The last snapshot
    // shown therefore sits at index 9999.
    ASSERT_EQ(x->component->entries.size(), 10001u);
    EXPECT_EQ(x->component->entries[9999].text, "snap 9999");
    EXPECT_EQ(x->component->entries.back().text, "New...");
    EXPECT_EQ(x->component->selected, 7);

    // Choosing through the menu sends the entry's value.
    BasicMenu::s_popup = [](BasicMenu&, const std::vector<long>&, long) { return 3; };
    // The hook answers in place of a real popup, so the click finishes before this call returns.
    // Its answer counts from one: 3 is the third entry, "snap 2", whose value 2 is what gets sent.
    x->component->mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0,
                                             0, x->component, x->component, juce::Time(), {}, juce::Time(), 1, false));
    // The hook is a static shared by all menus and has to be cleared, or a later test would get
    // its answer too.
    BasicMenu::s_popup = nullptr;
    EXPECT_EQ(sent().back(), "snapshots restore 2");
    object_free(x);
    object_free(snaps);
}

TEST_F(InterfaceBoxes, SnapshotMenuFreedBeforeOrAfterItsSnapshotObjectAndComponent)
{
    // Order 0 frees the snapshot object first, order 1 the box first, and order 2 drops the
    // component while box and snapshot object both live on.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        auto* x = reinterpret_cast<t_toolbarsnapshotmenu*>(box("toolbarsnapshotmenu"));
        ASSERT_NE(x, nullptr);
        object_method(x, gensym("patcherview_vis"), view);
        object_method(x, gensym("newpatcherview"), view);
        auto* snaps = static_cast<tdouble*>(make_double("tsnapshots", "snapshots"));
        snaps->snapshots = 2;
        object_attr_setobj(x, gensym("snapshotobject"), snaps);
        if (order == 0) {
            object_free(snaps);
            object_free(x);
        } else if (order == 1) {
            object_free(x);
            // The box is already gone. Had it stayed attached, this notification would call into
            // freed memory.
            object_notify(snaps, gensym("snapshotlistchanged"), nullptr);
            object_free(snaps);
        } else {
            contained().clear();  // the view drops the component first
            // The box still hears this but no longer has a component, so its pointer to the menu
            // must have been cleared when the view dropped it.
            object_notify(snaps, gensym("snapshotlistchanged"), nullptr);
            object_free(x);
            object_free(snaps);
        }
        contained().clear();
    }
}

struct Remap {
    std::vector<double> values;
};

// The atom count follows the vector's length, so a caller can send too few numbers on purpose. The
// first four are the source colour, the last four the target.
void send_remap(object* b, const char* set, std::vector<double> v)
{
    std::vector<atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        atom_setfloat(&av[i], v[i]);
    object_method_typed(b, gensym(set), long(av.size()), av.data(), nullptr);
}

TEST_F(InterfaceBoxes, SvgColorRemapSetsHoldEightPairsAndCheckTheirArguments)
{
    auto* x = reinterpret_cast<t_svgcolor*>(box("svgcolor"));
    ASSERT_NE(x, nullptr);
    object* b = &x->b.b_ob;
    for (int i = 0; i < 8; ++i)
        send_remap(b, "remap_on", {i / 10.0, 0, 0, 1, 1, 1, 1, 1});
    // The sources differ in red, from 0.0 to 0.7, so each takes a pair of its own and the set is
    // full.
    EXPECT_EQ(x->remaps[kRemapOn].count, 8);
    send_remap(b, "remap_on", {0.9, 0, 0, 1, 1, 1, 1, 1});  // a ninth source: ignored
    EXPECT_EQ(x->remaps[kRemapOn].count, 8);
    send_remap(b, "remap_on", {0.3, 0, 0, 1, 0, 0.5, 0, 1});  // an equal source: its target replaced
    EXPECT_EQ(x->remaps[kRemapOn].count, 8);
    // 0.3 equals the source of the fourth pair, at index 3, so that pair's target is replaced even
    // though the set is full. Green is the sixth number sent, 0.5.
    EXPECT_DOUBLE_EQ(x->remaps[kRemapOn].targets[3].green, 0.5);
    console().lines.clear();
    send_remap(b, "remap_off", {0, 0, 0, 1, 1, 1, 1});
    EXPECT_EQ(x->remaps[kRemapOff].count, 0);
    ASSERT_FALSE(console().lines.empty());
    EXPECT_NE(console().lines.back().find("remap_off requires 8 arguments"), std::string::npos);

    // The on_remap attribute replaces the first pair's target and reads it back.
    object_attr_setdouble_array(b, gensym("on_remap"), 4, std::vector<double>{0.2, 0.2, 0.2, 1}.data());
    // The first pair is the one whose source is black; its source is not part of the attribute.
    EXPECT_DOUBLE_EQ(x->remaps[kRemapOn].targets[0].red, 0.2);
    double got[4] = {};
    object_attr_getdouble_array(b, gensym("on_remap"), 4, got);
    EXPECT_DOUBLE_EQ(got[0], 0.2);

    // clear: an unknown name empties nothing, a set name that set, no name all.
    atom a;
    atom_setsym(&a, gensym("remap_nothing"));
    object_method_typed(b, gensym("clear"), 1, &a, nullptr);
    EXPECT_EQ(x->remaps[kRemapOn].count, 8);
    atom_setsym(&a, gensym("remap_on"));
    // Puts one pair into a second set, so that clearing by name can be seen to leave other sets
    // alone.
    send_remap(b, "remap_global", {0, 0, 0, 1, 1, 1, 1, 1});
    object_method_typed(b, gensym("clear"), 1, &a, nullptr);
    EXPECT_EQ(x->remaps[kRemapOn].count, 0);
    EXPECT_EQ(x->remaps[kRemapGlobal].count, 1);
    object_method_typed(b, gensym("clear"), 0, nullptr, nullptr);
    EXPECT_EQ(x->remaps[kRemapGlobal].count, 0);
    object_free(b);
}

// Remap messages take eight numbers; clear takes no argument or a set's name.
TEST_F(InterfaceBoxes, SvgColorRejectsWrongArgumentCountsAndTypes)
{
    auto* x = reinterpret_cast<t_svgcolor*>(box("svgcolor"));
    ASSERT_NE(x, nullptr);
    object* b = &x->b.b_ob;
    // Turns text into atoms, so a case can mix numbers and symbols. The parser allocates the array
    // it hands back, so the atoms are copied into a vector before that memory is freed.
    auto atoms = [](const char* text) {
        long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, text);
        std::vector<atom> out(av, av + ac);
        sysmem_freeptr(av);
        return out;
    };
    struct Case {
        const char* args;
        bool added;
    };
    // Seven numbers, a symbol in the last place and a symbol in the first are all refused. A ninth
    // atom is ignored once eight numbers have been read.
    for (const Case& k : {Case{"", false}, Case{"1 0 0 1 0 1 0", false}, Case{"1 0 0 1 0 1 0 zero", false},
                          Case{"red 0 0 1 0 1 0 1", false}, Case{"1 0 0 1 0 1 0 1 extra", true},
                          Case{"1 0 0 1 0 1 0 1", true}}) {
        SCOPED_TRACE(k.args);
        // Emptying the sets first makes the expected count 0 or 1 in each round, whatever the
        // round before added.
        object_method_typed(b, gensym("clear"), 0, nullptr, nullptr);
        console().lines.clear();
        auto av = atoms(k.args);
        object_method_typed(b, gensym("remap_mouseover"), long(av.size()), av.data(), nullptr);
        EXPECT_EQ(x->remaps[kRemapMouseOver].count, k.added ? 1 : 0);
        // The empty check must come first, since back() on an empty vector is undefined. The
        // message has to appear in exactly the rounds that add no pair.
        const bool posted = !console().lines.empty() &&
                            console().lines.back().find("remap_mouseover requires 8 arguments") != std::string::npos;
        EXPECT_EQ(posted, !k.added);
    }
    // A number or an unknown name given to clear empties no set.
    for (const char* args : {"3", "0.5", "remap_nothing"}) {
        SCOPED_TRACE(args);
        auto av = atoms(args);
        object_method_typed(b, gensym("clear"), long(av.size()), av.data(), nullptr);
        // Relies on the pair left by the last case above, which must stay one that is accepted.
        EXPECT_EQ(x->remaps[kRemapMouseOver].count, 1);
    }
    object_free(b);
}

TEST_F(InterfaceBoxes, SvgColorDictionaryPulsingSquareAndNotifications)
{
    auto* x = reinterpret_cast<t_svgcolor*>(box("svgcolor"));
    ASSERT_NE(x, nullptr);
    object* b = &x->b.b_ob;
    object* client = static_cast<object*>(object_alloc(class_findbyname(gensym("nobox"), gensym("tclient"))));
    // Without this attachment the client would hear none of the box's notifications.
    object_attach_byptr_register(client, b, gensym("nobox"));

    // dictionary: unknown names post, known ones become the drag role's source.
    console().lines.clear();
    object_method(b, gensym("dictionary"), gensym("tbnosuch"));
    ASSERT_FALSE(console().lines.empty());
    EXPECT_NE(console().lines.back().find("no dictionary named tbnosuch"), std::string::npos);
    // The failed lookup leaves the drag role as it was.
    EXPECT_EQ(x->dragrole, gensym("object"));
    t_dictionary* d = dictionary_new();
    symbol* name = gensym("tbdict");
    // The registry hands back the dictionary to use and takes the name by address, so both are
    // taken from the call's outcome afterwards.
    d = dictobj_register(d, &name);
    object_method(b, gensym("dictionary"), name);
    EXPECT_EQ(x->dragrole, gensym("patcherdictionary"));
    EXPECT_EQ(x->dataname, name);

    object_method(x, gensym("newpatcherview"), view);
    ASSERT_EQ(x->views->size(), 1u);
    SvgButtonComponent* c = x->views->begin()->second;
    // pulsate 1 twice starts once; 0 leaves full opacity.
    object_method(b, gensym("pulsate"), reinterpret_cast<void*>(1L));
    // A value set by hand as a marker: if the second pulsate 1 started the pulse afresh, the
    // opacity would not still be 0.7.
    c->opacity = 0.7f;
    object_method(b, gensym("pulsate"), reinterpret_cast<void*>(1L));
    EXPECT_FLOAT_EQ(c->opacity, 0.7f);
    EXPECT_TRUE(c->isTimerRunning());
    object_method(b, gensym("pulsate"), reinterpret_cast<void*>(0L));
    EXPECT_FLOAT_EQ(c->opacity, 1.0f);
    EXPECT_FALSE(c->isTimerRunning());

    // freesize 0: a square at the left inset by the border.
    object_attr_setlong(b, gensym("bordersize"), 3);
    c->setBounds(0, 0, 100, 30);
    juce::Image image(juce::Image::ARGB, 100, 30, true);
    juce::Graphics g(image);
    c->paint(g);
    // The height sets the side: 30 less a border of 3 above and below leaves 24, placed at 3, 3.
    // The remaining width stays unused.
    EXPECT_EQ(c->lastTarget, juce::Rectangle<float>(3, 3, 24, 24));

    auto e = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, c, c,
                              juce::Time(), {}, juce::Time(), 1, false);
    c->mouseEnter(e);
    c->mouseDown(e);
    c->mouseUp(e);
    c->mouseExit(e);
    // This also shows that the attribute changes made earlier were filtered out, as the list holds
    // exactly the four mouse messages in order.
    EXPECT_EQ(heard(), (std::vector<std::string>{"mouseenter", "mousedown", "mouseup", "mouseleave"}));

    // The box freed before the view: its component goes with it.
    juce::Component::SafePointer<juce::Component> component(c);
    // The client is detached while the box still exists. The safe pointer made just before turns
    // null once its component is deleted, so it can be tested after the box is freed.
    object_detach_byptr(client, b);
    object_free(b);
    EXPECT_EQ(component.getComponent(), nullptr);
    contained().clear();
    object_free(client);
    dictobj_release(d);
}

}  // namespace
}  // namespace kiv::test::toolbar
