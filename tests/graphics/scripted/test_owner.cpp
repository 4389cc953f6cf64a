// An attached object: the context and view the client installs, and the owner's own painting.
#include "classes/method_call.h"
#include "graphics/scripted/mgraphics_fixture.h"
#include "kiv/class.h"

namespace {

using namespace kiv::test;
using kiv::objects::as_method;

struct Owner {
    object ob;
    void* painted_view;
    int paints;
};

void owner_paint(Owner* x, void* view)
{
    x->painted_view = view;
    ++x->paints;
}

// Owner classes with a paint method, one of them with a patcher view of its own.
kivclass* owner_class(bool own_view)
{
    auto make = [](const char* name, bool with_view) {
        kivclass* c = class_new(name, nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(c, as_method(&owner_paint), "paint", atomtype_cant, 0);
        if (with_view)
            class_addmethod(c, as_method(&owner_paint), "newpatcherview", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        return c;
    };
    static kivclass* plain = make("test_paint_owner", false);
    static kivclass* viewed = make("test_view_owner", true);
    return own_view ? viewed : plain;
}

TEST_F(Mgraphics, ParentPaintRunsTheOwnersPaintInASavedState)
{
    for (bool own_view : {false, true}) {
        SCOPED_TRACE(own_view ? "own view" : "plain");
        auto* owner = static_cast<Owner*>(object_alloc(owner_class(own_view)));
        owner->painted_view = nullptr;
        owner->paints = 0;
        t_mgraphics* canvas = standalone(10, 10);
        t_mgraphics* x = make("mgraphics", {O(owner)});
        int view = 0;
        send(x, "parentpaint");  // no context or view yet
        EXPECT_EQ(owner->paints, 0);

        object_attr_setobj(x, gensym("jgraphics"), canvas->context);
        object_attr_setobj(x, gensym("view"), &view);
        ASSERT_EQ(x->context, canvas->context);
        jgraphics_set_line_width(canvas->context, 3);
        send(x, "parentpaint");
        EXPECT_EQ(owner->paints, own_view ? 0 : 1);
        EXPECT_EQ(owner->painted_view, own_view ? nullptr : &view);
        send(x, "set_line_width", {L(5)});
        EXPECT_EQ(jgraphics_get_line_width(canvas->context), 5);  // draws with the installed context
        object_free(x);
        made_.pop_back();
        object_free(owner);
    }
}

}  // namespace
