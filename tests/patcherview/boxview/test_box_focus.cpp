// Tab and Shift-Tab in a locked view go from a box to the box its "nextfocus" or "prevfocus"
// names, when that box's view wants the keyboard focus.
#include "boxview_fixture.h"

namespace kiv::test {
namespace {

using kiv::patcherview::PatcherKeyboardFocusTraverser;
using BoxFocus = BoxViewTest;

// A box class with the two focus attributes.
struct tfocus {
    tbox t;
    symbol* nextfocus;
    symbol* prevfocus;
};

void register_tfocus()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("tfocus")))
        return;
    kivclass* k = class_new("tfocus", as_method(&tbox_new), as_method(&tbox_free), sizeof(tfocus), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(k, JBOX_DRAWFIRSTIN);
    class_addattr(k, attr_offset_new("nextfocus", sym("symbol"), 0, nullptr, nullptr, offsetof(tfocus, nextfocus)));
    class_addattr(k, attr_offset_new("prevfocus", sym("symbol"), 0, nullptr, nullptr, offsetof(tfocus, prevfocus)));
    class_register(sym("box"), k);
}

TEST_F(BoxFocus, ALockedViewFollowsTheFocusAttributesByScriptingNameThenId)
{
    register_tfocus();
    ASSERT_EQ(set(view, "locked", {num(1)}), 0);
    // A box with an id, a scripting name or none, that wants the focus or not.
    auto make = [&](const char* cls, const char* id, const char* name, bool wants) {
        Spec s;
        s.cls = cls;
        s.id = id;
        tbox* b = box(s);
        if (name) {
            EXPECT_EQ(object_attr_setsym(b, sym("varname"), sym(name)), 0);
        }
        b->b.b_hilitable = wants;
        c->boxnotify_canhilite(reinterpret_cast<object*>(b));
        return b;
    };
    BoxComponent* named = viewOf(make("tbox", "obj-1", "target", true));
    BoxComponent* byId = viewOf(make("tbox", "obj-2", nullptr, true));
    make("tbox", "obj-3", nullptr, true);
    // Its scripting name is another box's id: the name wins.
    BoxComponent* naming = viewOf(make("tbox", "obj-4", "obj-3", true));
    make("tbox", "obj-5", "mute", false);
    auto* from = reinterpret_cast<tfocus*>(make("tfocus", "obj-6", nullptr, true));
    pump();

    juce::Component* canvas = &c->getCanvas();
    struct Case {
        const char* target;
        juce::Component* next;  // null: the fallbacks, the canvas forward and the editor backward
    };
    const Case cases[] = {{"target", named}, {"obj-2", byId},  {"obj-3", naming},
                          {"mute", nullptr}, {"nobody", nullptr}, {"", nullptr}};
    PatcherKeyboardFocusTraverser traverser(*c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        from->nextfocus = from->prevfocus = sym(k.target);
        EXPECT_EQ(traverser.getNextComponent(viewOf(from)), k.next ? k.next : canvas);
        EXPECT_EQ(traverser.getPreviousComponent(viewOf(from)), k.next ? k.next : c);
    }
    ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    from->nextfocus = from->prevfocus = sym("target");
    EXPECT_EQ(traverser.getNextComponent(viewOf(from)), canvas);
    EXPECT_EQ(traverser.getPreviousComponent(viewOf(from)), c);
}

}  // namespace
}  // namespace kiv::test
