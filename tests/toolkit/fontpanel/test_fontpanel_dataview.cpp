// A data view's "Show Fonts": its client names the font target and the objects, the panel follows.
#include "fontpanel_fixture.h"
#include "kiv/jdataview.h"
#include "kiv/sysmem.h"

namespace kiv::test::fontpanel {
namespace {

// A data view client answering "getfonttarget" with its view and its objects, in a kernel block
// the data view frees.
struct tfontclient {
    object ob;
    object* view;
    std::vector<void*>* targets;
};

void tfontclient_getfonttarget(tfontclient* x, object** target, void** settings, t_atom_long* count)
{
    *target = x->view;
    *count = static_cast<t_atom_long>(x->targets->size());
    auto* av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * (x->targets->size() + 1))));
    for (size_t i = 0; i < x->targets->size(); ++i)
        atom_setobj(av + i, (*x->targets)[i]);
    *settings = av;
}

kivclass* fontclient_class()
{
    static kivclass* c = nullptr;
    if (!c || !class_findbyname(gensym("nobox"), gensym("tfontclient"))) {
        c = class_new("tfontclient", nullptr, nullptr, sizeof(tfontclient), nullptr, 0);
        class_addmethod(c, as_method(&tfontclient_getfonttarget), "getfonttarget", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

TEST_F(FontPanel, ADataViewPointsThePanelAtItsClientsTargetAndShowsItOnRequest)
{
    tfontbox* a = box("A", 10);
    tfontbox* b = box("A", 12);
    object* view = keep(make("patcherview"));
    std::vector<void*> targets{a, b};
    auto* client = static_cast<tfontclient*>(object_alloc(fontclient_class()));
    keep(&client->ob);
    client->targets = &targets;
    auto* dv = static_cast<t_jdataview*>(jdataview_new());
    jdataview_setclient(dv, &client->ob);

    // No target: the panel is left alone (the block is still freed).
    jdataview_updatefontpanelforclient(dv, 1);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->count, 0);
    EXPECT_EQ(jucefontpanel_isvisible(), 0);

    client->view = view;
    jdataview_updatefontpanelforclient(dv, 0);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->count, 2);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->client, view);
    EXPECT_EQ(jucefontpanel_isvisible(), 0);
    pick("fontpanelfontsize", number(18));
    EXPECT_EQ(size_of(a), 18);
    EXPECT_EQ(size_of(b), 18);

    jdataview_updatefontpanelforclient(dv, 1);
    EXPECT_TRUE(run_until([] { return jucefontpanel_isvisible() != 0; }));
    object_free(dv);
}

}  // namespace
}  // namespace kiv::test::fontpanel
