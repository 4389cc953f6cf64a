/*
 * These tests check what a view offers to other objects: its attributes, selection, file drags,
 * mouse listeners and component lookups. SetUp registers small classes whose methods either note
 * their call in the shared heard() list or return a fixed number, so a test can tell which object
 * was reached and with what arguments. Objects made from those classes stay in the fixture until
 * TearDown. Tests that need content in a second patcher point the fixture's p at it while
 * building, then set p back.
 */
#include "component/component_fixture.h"
#include "kiv/eventcontext.h"
#include "view/view_methods.h"

namespace kiv::test {
namespace {

using namespace kiv::patcherview;

// ---- a mouse listener object and a view owner that takes file drops ----

struct Heard {
    // The message name and the listener's id, such as "mouseleave 1", so one string shows both
    // what was heard and by whom.
    std::string what;
    void* view;
    // The position as the listener received it; dx and dy are 0 except for the wheel.
    double x, y, dx, dy;
};

// The list is static because the listener methods are plain functions without access to the
// fixture. It outlives each test, so SetUp empties it.
std::vector<Heard>& heard()
{
    static std::vector<Heard> h;
    return h;
}

struct flistener {
    // The object header has to come first: the same pointer is used as an object* and as a
    // flistener*.
    object ob;
    t_atom_long id;
};

void flistener_leave(flistener* l, t_patcherview* v, t_pt pt, t_atom_long)
{
    heard().push_back({"mouseleave " + std::to_string(l->id), v, pt.x, pt.y, 0, 0});
}

void flistener_move(flistener* l, t_patcherview* v, t_pt pt, t_atom_long)
{
    heard().push_back({"mousemove " + std::to_string(l->id), v, pt.x, pt.y, 0, 0});
}

void flistener_wheel(flistener* l, t_patcherview* v, t_pt pt, t_atom_long, double dx, double dy)
{
    heard().push_back({"mousewheel " + std::to_string(l->id), v, pt.x, pt.y, dx, dy});
}

struct fowner {
    object ob;
};

t_atom_long fowner_dropfiles(fowner*, t_patcherview*, t_pt*, t_atom_long, atom*)
{
    // A fixed number that no default answer in these tests equals, so seeing 7 proves that this
    // method was called.
    return 7;
}

t_atom_long fowner_interested(fowner*, t_patcherview*, t_pt*, t_atom_long argc, atom*)
{
    // The answer depends on argc, so a 5 also shows that both dragged items were passed on.
    return argc == 2 ? 5 : 0;
}

class Services : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        heard().clear();
        using kiv::objects::as_method;
        kivclass* l = class_new("pvlistener", nullptr, nullptr, sizeof(flistener), nullptr, 0);
        class_addmethod(l, as_method(&flistener_leave), "mouseleave", atomtype_cant, 0);
        class_addmethod(l, as_method(&flistener_move), "mousemove", atomtype_cant, 0);
        class_addmethod(l, as_method(&flistener_wheel), "mousewheel", atomtype_cant, 0);
        class_register(sym("nobox"), l);
        // The two owner classes differ in one method only, which separates the view's own answer
        // about a drag from the owner's.
        for (const char* name : {"pvdropper", "pvinterested"}) {
            kivclass* o = class_new(name, nullptr, nullptr, sizeof(fowner), nullptr, 0);
            class_addmethod(o, as_method(&fowner_dropfiles), "dropfiles", atomtype_cant, 0);
            if (std::string(name) == "pvinterested")
                class_addmethod(o, as_method(&fowner_interested), "isinterestedinfiledrag", atomtype_cant, 0);
            class_register(sym("nobox"), o);
        }
    }
    void TearDown() override
    {
        // The base teardown runs first, so the listeners and owners still exist for whatever it
        // does with the view; only then are they freed.
        ComponentTest::TearDown();
        for (object* o : made)
            object_free(o);
    }
    // The fixture keeps the object and frees it in TearDown, so a test must not free it itself.
    object* make_object(const char* cls)
    {
        auto o = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym(cls))));
        made.push_back(o);
        return o;
    }
    object* listener(t_atom_long id)
    {
        object* o = make_object("pvlistener");
        // The class has no constructor method, so the id is filled in here by hand.
        reinterpret_cast<flistener*>(o)->id = id;
        return o;
    }
    juce::MouseEvent eventAt(float x, float y)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // The event names c as both its component and its origin, so x and y are positions in c.
        // It carries no modifiers and counts as a single click without dragging.
        return juce::MouseEvent(source, {x, y}, juce::ModifierKeys(), 0, 0, 0, 0, 0, c, c, now, {x, y}, now, 1, false);
    }
    // The view's mouse listeners, as the toolkit calls them.
    std::vector<juce::MouseListener*> installed()
    {
        std::vector<juce::MouseListener*> out;
        // The list pointer may be null, which gives an empty result. The listeners are copied out,
        // so calling them does not walk the view's own list.
        for (t_atom_long i = 0; view->mouselisteners && i < linklist_getsize(view->mouselisteners); ++i)
            out.push_back(static_cast<juce::MouseListener*>(linklist_getindex(view->mouselisteners, i)));
        return out;
    }
    std::vector<void*> attr_objects(const char* name)
    {
        t_atom_long ac = 0;
        // The null pointer leaves it to the attribute to allocate the atoms, which are freed below
        // once the objects are copied out. A failed read also gives an empty vector, so tests that
        // care about the failure call object_attr_getvalueof themselves.
        atom* av = nullptr;
        std::vector<void*> out;
        if (object_attr_getvalueof(view, sym(name), &ac, &av) != 0)
            return out;
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getobj(av + i));
        sysmem_freeptr(av);
        return out;
    }
    std::vector<object*> made;
};

TEST_F(Services, TheDrawingContextBelongsToAViewAndANullViewHasNone)
{
    // Nothing draws into g; only its address is compared.
    int g = 0;
    EXPECT_EQ(patcherview_get_jgraphics(nullptr), nullptr);
    EXPECT_EQ(patcherview_set_jgraphics(nullptr, &g), -1);
    EXPECT_EQ(patcherview_set_jgraphics(reinterpret_cast<object*>(view), &g), 0);
    EXPECT_EQ(patcherview_get_jgraphics(reinterpret_cast<object*>(view)), &g);
}

TEST_F(Services, BoxLayersOfABoxTheViewDoesNotShowAreNone)
{
    // A box of another patcher: this view has no box view of it.
    t_jpatcher* shown = p;
    p = new_patcher();
    ASSERT_NE(p, nullptr);
    tbox* b = boxAt(10, 10);
    t_jpatcher* other = p;
    // The view under test still shows this patcher, so p has to point to it again before the
    // checks and the teardown.
    p = shown;
    // Each selector has its own way to say no: null for the layer, -1 for the changes and 0 for
    // the question whether the box is showing.
    EXPECT_EQ(object_method(view, sym("getboxlayer"), b, sym("#bglayer")), nullptr);
    for (const char* selector : {"invalidateboxlayer", "removeboxlayer"})
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, sym(selector), b, sym("#bglayer"))), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, sym("invalidateallboxlayers"), b)), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, sym("isboxshowing"), b)), 0);
    object_free(other);
}

TEST_F(Services, SelectionAttributesAnswerTheSelectionExceptInMappingMode)
{
    tbox* a = boxAt(10, 10);
    tbox* b = boxAt(100, 10);
    auto oa = reinterpret_cast<object*>(a), ob = reinterpret_cast<object*>(b);
    EXPECT_EQ(attr_objects("fonttarget"), std::vector<void*>{p}) << "nothing selected: the patcher";
    EXPECT_TRUE(attr_objects("selectedboxes").empty());

    ASSERT_EQ(set(view, "selectedboxes", {obj(a), obj(b)}), 0);
    EXPECT_EQ(c->getSelectedBoxes(), (std::vector<object*>{oa, ob}));
    EXPECT_EQ(attr_objects("selectedboxes"), (std::vector<void*>{a, b}));
    EXPECT_EQ(attr_objects("fonttarget"), (std::vector<void*>{a, b}));
    EXPECT_EQ(patcherview_isboxselected(reinterpret_cast<object*>(view), ob), 1);

    view->ismappingenabled = 1;
    // The count starts at 5 so that the check shows the refused read resets it to 0 instead of
    // leaving it alone.
    t_atom_long ac = 5;
    atom* av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(view, sym("selectedboxes"), &ac, &av), -1);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(object_attr_getvalueof(view, sym("selectedlines"), &ac, &av), -1);
    EXPECT_EQ(ac, 0);
    view->ismappingenabled = 0;

    patcherview_deselectall(reinterpret_cast<object*>(view));
    EXPECT_TRUE(c->getSelectedBoxes().empty());
    // The same box twice and a symbol that is no object: only one entry may come of the three.
    atom add[] = {obj(b), obj(b), word("no-such-box")};
    patcherview_addboxestoselection(reinterpret_cast<object*>(view), 3, add);
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{ob}) << "each box once, unknown ones left out";
}

// A cord of another patcher never hears of this view's selection: kept, it would outlive its
// patcher there.
TEST_F(Services, OnlyCordsOfTheViewsOwnPatcherCanBeSelected)
{
    t_jpatcher* mine = p;
    t_jpatcher* other = new_patcher();
    ASSERT_NE(other, nullptr);
    p = other;
    // The boxes and the cord are built while p is the other patcher, so they belong to that one.
    t_jpatchline* foreign = cord(boxAt(10, 10), 0, boxAt(100, 10), 0);
    p = mine;
    t_jpatchline* own = cord(boxAt(10, 100), 0, boxAt(100, 100), 0);
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(own, nullptr);
    const std::vector<object*> only{reinterpret_cast<object*>(own)};

    // One cord of another patcher, one of this view's, an object that is no cord, and a symbol;
    // only the second may be selected.
    atom lines[] = {obj(foreign), obj(own), obj(view), word("x")};
    patcherview_addlinestoselection(reinterpret_cast<object*>(view), 4, lines);
    EXPECT_EQ(c->getSelectedLines(), only);
    patcherview_deselectall(reinterpret_cast<object*>(view));
    // Setting the attribute succeeds although two of the three objects are left out, so a result
    // of 0 does not mean that all were taken.
    ASSERT_EQ(set(view, "selectedlines", {obj(foreign), obj(own), obj(view)}), 0);
    EXPECT_EQ(c->getSelectedLines(), only);

    // With the other patcher gone, both the summary and the attribute must still answer from the
    // view's own cord alone.
    object_free(other);
    EXPECT_EQ(view_selinfo(view).lineCount, 1);
    EXPECT_EQ(attr_objects("selectedlines"), std::vector<void*>{own});
}

TEST_F(Services, AFileDragReachesTheOwnerWhoTakesDrops)
{
    struct Case {
        const char* owner;  // null: no owner
        t_atom_long interested, dropped;
    };
    // An owner with only a dropfiles method counts as interested and gives 1. An owner that
    // answers for itself has its number passed on, here 5, and without an owner both answers are
    // 0.
    for (const Case k : {Case{"pvdropper", 1, 7}, Case{"pvinterested", 5, 7}, Case{nullptr, 0, 0}}) {
        SCOPED_TRACE(k.owner ? k.owner : "none");
        t_patcherview* v = k.owner ? make({obj(p), obj(make_object(k.owner))}) : box_view();
        ASSERT_NE(v, nullptr);
        t_pt pt{3, 4};
        atom items[2] = {word("a.kivpat"), word("b.kivpat")};
        EXPECT_EQ(view_isinterestedinfiledrag(v, &pt, 2, items), k.interested);
        EXPECT_EQ(view_dropfiles(v, &pt, 2, items), k.dropped);
        EXPECT_EQ(view_dragenter(v, &pt, 2, items), 0) << "an owner without the method answers 0";
        // Only the view is freed here; its owner stays in the fixture's list until TearDown.
        object_free(v);
    }
}

TEST_F(Services, MouseListenersHearLeavingAndBothWheelDeltasInCanvasCoordinates)
{
    object* first = listener(1);
    object* second = listener(2);
    EXPECT_EQ(view_addmouselistener(view, first), 0);
    EXPECT_EQ(view_addmouselistener(view, second), 0);
    EXPECT_EQ(view_addmouselistener(view, nullptr), -1);
    c->ZoomTo(2, false, {0, 0});
    c->getViewport()->setViewPosition(0, 0);
    // The expected point comes from the controller because it depends on the world offset as well
    // as the zoom; with no offset, (40, 60) at zoom 2 would be (20, 30).
    const juce::Point<double> at = c->getZoomController()->pixelToCanvas(40, 60);

    // Each installed listener passes the event on to one registered object, so two calls give two
    // records, in the order in which the objects were added.
    for (juce::MouseListener* l : installed())
        l->mouseExit(eventAt(40, 60));
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0].what, "mouseleave 1");
    EXPECT_EQ(heard()[1].what, "mouseleave 2");
    EXPECT_EQ(heard()[0].view, view);
    EXPECT_DOUBLE_EQ(heard()[0].x, at.x);
    EXPECT_DOUBLE_EQ(heard()[0].y, at.y);

    heard().clear();
    // Both deltas are exact in float as well as double, so they must arrive unchanged. They differ
    // in size and sign, which would expose swapped axes.
    juce::MouseWheelDetails wheel{0.5f, -0.25f, false, false, false};
    installed()[0]->mouseWheelMove(eventAt(40, 60), wheel);
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].what, "mousewheel 1");
    EXPECT_DOUBLE_EQ(heard()[0].dx, 0.5);
    EXPECT_DOUBLE_EQ(heard()[0].dy, -0.25);

    EXPECT_EQ(view_removemouselistener(view, second), 0);
    // A second removal finds nothing to remove and says so with -1.
    EXPECT_EQ(view_removemouselistener(view, second), -1);
    heard().clear();
    // The list is read again after the removal, so this also shows that the remaining listener is
    // the first one.
    for (juce::MouseListener* l : installed())
        l->mouseMove(eventAt(1, 1));
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].what, "mousemove 1");
}

TEST_F(Services, TheSelectionSummaryIsComputedOncePerEvent)
{
    tbox* a = boxAt(10, 10);
    tbox* b = boxAt(100, 10);
    auto oa = reinterpret_cast<object*>(a), ob = reinterpret_cast<object*>(b);
    c->setSelectedBoxes({oa});
    eventcontext_begin(2, 0x200, 0, nullptr);
    EXPECT_EQ(view_selinfo(view).boxCount, 1);
    // The selection now holds two boxes, but the summary computed earlier in this event still
    // answers 1. Code that changes the selection and reads the summary within one event gets the
    // earlier count.
    c->setSelectedBoxes({oa, ob});
    EXPECT_EQ(view_selinfo(view).boxCount, 1) << "the same event";
    eventcontext_end();
    // A new event makes the view count again.
    eventcontext_begin(2, 0x300, 0, nullptr);
    EXPECT_EQ(view_selinfo(view).boxCount, 2) << "the next event";
    eventcontext_end();
}

TEST_F(Services, ViewsAndComponentsAnsweredToCallers)
{
    void* out = nullptr;
    view_patchercomponent(view, &out);
    EXPECT_EQ(out, c);
    view_patchercontentcomponent(view, &out);
    EXPECT_EQ(out, &c->getCanvas());
    view_getcomponent(view, &out);
    EXPECT_EQ(out, c) << "no owner method and no frame";
    t_patcherview* tab = nullptr;
    view_currenttabpatcherview(view, &tab);
    EXPECT_EQ(tab, view);
    EXPECT_EQ(view_subpatcher(view, 0, nullptr), p);
    // Only index 0 yields a patcher; the next index gives null, which tells a caller going through
    // them where to stop.
    EXPECT_EQ(view_subpatcher(view, 1, nullptr), nullptr);
    // A point this far off the screen lies in no view.
    EXPECT_EQ(patcherview_findpatcherview(-30000, -30000), nullptr);
    double scale = 0;
    view_getdevicescalefactor(view, &scale);
    EXPECT_GT(scale, 0);
}

}  // namespace
}  // namespace kiv::test
