// The inspector box over a probe object: construction, notifications from the inspectee, value
// sets that free the box, and attribute drops that make message boxes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jdocs.h"
#include "kiv/jdataview.h"
#include "kiv/jinspector_box.h"
#include "kiv/jnewobject.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace inspector_box_tests {

struct Target {
    object ob;
    t_atom_long level;
    t_atom_long shade;
    symbol* mode;
    object* doomed;  // freed when "level" is set to 99
};

// "level" frees the object named by "doomed" when set to 99, as a rebuilt selection would.
t_kiv_err set_level(Target* x, void*, t_atom_long ac, atom* av)
{
    x->level = ac > 0 ? atom_getlong(av) : 0;
    if (x->level == 99 && x->doomed) {
        object* d = x->doomed;
        x->doomed = nullptr;
        object_free(d);
    }
    return 0;
}

kivclass* target_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspecttarget", nullptr, nullptr, sizeof(Target), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("level", gensym("long"), 0, nullptr,
                                         kiv::objects::as_method(&set_level), static_cast<t_atom_long>(offsetof(Target, level))));
        class_addattr(k, attr_offset_new("shade", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(Target, shade))));
        class_addattr(k, attr_offset_new("mode", gensym("symbol"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(Target, mode))));
        class_attr_addattr_parse(k, "mode", "style", gensym("symbol"), 0, "enum");
        class_attr_addattr_parse(k, "mode", "enumvals", gensym("atom"), 0, "low mid high");
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Counts the forced selection checks a controller receives.
struct Counter {
    object ob;
    t_atom_long checks;
};

void counter_check(Counter* x, t_atom_long force)
{
    x->checks += force ? 1 : 0;
}

kivclass* counter_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspectcounter", nullptr, nullptr, sizeof(Counter), nullptr, 0, 0);
        class_addmethod(k, kiv::objects::as_method(&counter_check), "checkselection", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void run_deferred()
{
    sched_dequeue();
    sched_idledequeue();
    sysqelem_dequeue();
}

class InspectorBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        jdataview_initclass();
        ASSERT_EQ(jinspector_initclass(), 0);
        target = static_cast<Target*>(object_alloc(target_class()));
        object_register(gensym("nobox"), symbol_unique(), target);
    }
    void TearDown() override
    {
        if (box)
            object_free(box);
        run_deferred();
        if (target)
            object_free(target);
    }
    // An inspector over the inspectee atoms, made as the controllers make it.
    t_jinspector* make(t_atom_long ac, atom* av)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendatoms_flags(d, gensym("inspectees"), static_cast<long>(ac), av, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        auto* x = static_cast<t_jinspector*>(object_new_typed(gensym("box"), gensym("inspector"), 1, &a));
        object_free(d);
        return x;
    }
    t_jinspector* make_on_target()
    {
        atom a;
        atom_setobj(&a, target);
        return make(1, &a);
    }

    Target* target = nullptr;
    t_jinspector* box = nullptr;
};

TEST_F(InspectorBox, ADictionaryWithoutInspecteesMakesNoBox)
{
    t_dictionary* d = dictionary_new();
    atom a;
    atom_setobj(&a, d);
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("inspector"), 1, &a), nullptr);
    object_free(d);
}

TEST_F(InspectorBox, IntegerInspecteesCountOnlyWhenTheyNameLiveRegisteredObjects)
{
    static Target stray{};  // never registered
    atom av[2];
    atom_setlong(&av[0], static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(&stray)));
    atom_setlong(&av[1], static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(target)));
    box = make(2, av);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(objectlist_count(box->rows.inspectees), 1);
    EXPECT_EQ(objectlist_getfirst(box->rows.inspectees), &target->ob);
}

// Integers from a file or a message are never read as memory: freed, unmapped, negative and
// small values give an empty list.
TEST_F(InspectorBox, HostileIntegerInspecteesAreNeverRead)
{
    auto* freed = static_cast<Target*>(object_alloc(target_class()));
    const auto freed_address = static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(freed));
    object_free(freed);
    const t_atom_long values[] = {freed_address, -1, 8, static_cast<t_atom_long>(0x10007fff8000LL), 140737488355328LL};
    atom av[std::size(values)];
    for (std::size_t i = 0; i < std::size(values); ++i)
        atom_setlong(&av[i], values[i]);
    box = make(static_cast<t_atom_long>(std::size(values)), av);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(objectlist_count(box->rows.inspectees), 0);
}

TEST_F(InspectorBox, InspecteeNotificationsUpdateTheRows)
{
    box = make_on_target();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(jinspector_editor(box, gensym("level")), nullptr);
    auto* controller = static_cast<Counter*>(object_alloc(counter_class()));
    box->controller = &controller->ob;

    // A change is recorded as recent while the box has a controller.
    object_attr_setlong(target, gensym("shade"), 3);
    EXPECT_TRUE(jinspector_isrecent(gensym("inspecttarget"), gensym("shade"), 0));

    // Becoming invisible removes the row, visible again brings it back.
    object_attr_setinvisible(target, gensym("shade"), 1);
    EXPECT_EQ(jinspector_editor(box, gensym("shade")), nullptr);
    object_attr_setinvisible(target, gensym("shade"), 0);
    EXPECT_NE(jinspector_editor(box, gensym("shade")), nullptr);

    // Attributes added or deleted ask for a forced check later, never inside the notification.
    object_notify(target, gensym("attr_added"), object_attr_get(target, gensym("level")));
    EXPECT_EQ(controller->checks, 0);
    run_deferred();
    EXPECT_EQ(controller->checks, 1);

    // A freed inspectee leaves the list.
    object_free(target);
    target = nullptr;
    EXPECT_EQ(objectlist_count(box->rows.inspectees), 0);
    object_free(box);
    box = nullptr;
    object_free(controller);
}

// The value cell's menu: the items go into the data view's room, cut to its size, with the current
// value ticked.
TEST_F(InspectorBox, AnEnumMenuFillsTheRoomItIsGiven)
{
    target->mode = gensym("mid");
    box = make_on_target();
    ASSERT_NE(box, nullptr);
    void* row = jinspector_editor(box, gensym("mode"));
    ASSERT_NE(row, nullptr);
    const struct {
        t_atom_long room;
        std::vector<std::string> items;
        t_atom_long ticked;
    } cases[] = {{512, {"low", "mid", "high"}, 1}, {2, {"low", "mid"}, 1}, {1, {"low"}, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        std::vector<atom> items(static_cast<std::size_t>(c.room) + 1);
        atom_setsym(&items.back(), gensym("untouched"));
        t_atom_long count = c.room;
        char* enabled = nullptr;
        t_atom_long ticked = -2;
        object_method(box, gensym("getcellmenu"), gensym("value"), row, &count, items.data(), &enabled, &ticked);
        ASSERT_EQ(count, static_cast<t_atom_long>(c.items.size()));
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(std::string(atom_getsym(&items[i])->name), c.items[i]);
        EXPECT_EQ(atom_getsym(&items.back()), gensym("untouched"));
        EXPECT_EQ(ticked, c.ticked);
        sysmem_freeptr(enabled);
    }
}

// A column's caption hint as the data view asks it: the inspector's class with the column's key,
// looked up (or the key itself when no hint is known), never anything but text.
TEST_F(InspectorBox, ColumnCaptionHintsNameTheInspectorsEntries)
{
    box = make_on_target();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->dv, nullptr);
    const struct {
        const char* column;
        const char* key;
    } cases[] = {{"name", "nameheader"}, {"value", "valueheader"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        t_jcolumn* column = jdataview_getnamedcolumn(box->dv, gensym(c.column));
        ASSERT_NE(column, nullptr);
        symbol* classname = nullptr;
        char* text = nullptr;
        jdataview_getcolumnheaderclue(box->dv, column, &classname, &text);
        EXPECT_EQ(classname, gensym("inspector"));
        ASSERT_NE(text, nullptr);
        ASSERT_GT(reinterpret_cast<std::uintptr_t>(text), 4096u) << "a number given back as the text";
        char* expected = nullptr;
        const bool known = jclue_getmessage("inspector", c.key, nullptr, &expected) == 0 && expected;
        EXPECT_STREQ(text, known ? expected : c.key);
    }
}

// An inspectee without a single inspectable attribute still tells the box when it is freed:
// choosing a view afterwards reads nothing of it.
TEST_F(InspectorBox, AFreedInspecteeWithoutRowsLeavesTheList)
{
    static kivclass* bare_class = [] {
        kivclass* k = class_new("inspectbare", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* bare = static_cast<object*>(object_alloc(bare_class));
    object_register(gensym("nobox"), symbol_unique(), bare);
    atom a;
    atom_setobj(&a, bare);
    box = make(1, &a);
    ASSERT_NE(box, nullptr);
    box->savelasttab = 1;
    object_free(bare);
    EXPECT_EQ(objectlist_count(box->rows.inspectees), 0);
    object_method(box, gensym("selectview"), reinterpret_cast<void*>(static_cast<t_atom_long>(0)));
    object_method(box, gensym("selectcategory"), gensym("Misc"));
}

TEST_F(InspectorBox, AValueSetThatFreesTheBoxSkipsTheClientNotification)
{
    box = make_on_target();
    ASSERT_NE(box, nullptr);
    t_attreditor* row = jinspector_editor(box, gensym("level"));
    ASSERT_NE(row, nullptr);
    atom v;
    atom_setlong(&v, 5);
    EXPECT_EQ(jinspector_value_setvalue(box, row, 1, &v), 0);
    EXPECT_EQ(target->level, 5);

    target->doomed = &box->box.b_ob;
    atom_setlong(&v, 99);
    EXPECT_EQ(jinspector_value_setvalue(box, row, 1, &v), -1);
    box = nullptr;  // freed by the set
    EXPECT_EQ(target->level, 99);
}

TEST_F(InspectorBox, DroppingAnAttributeMakesConnectedMessageBoxes)
{
    box = make_on_target();
    ASSERT_NE(box, nullptr);
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_attreditor* row = jinspector_editor(box, gensym("level"));
    ASSERT_NE(row, nullptr);
    attreditor_makeobject(row, patcher, nullptr);
    ASSERT_EQ(jpatcher_get_count(patcher), 1);
    object* first = jpatcher_get_firstobject(patcher);
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
    // Dropped on a box: a second message box, connected to it.
    attreditor_makeobject(row, patcher, first);
    EXPECT_EQ(jpatcher_get_count(patcher), 2);
    EXPECT_NE(jpatcher_get_firstline(patcher), nullptr);
    object* made = jbox_get_nextobject(first);
    ASSERT_NE(made, nullptr);
    // The message box class belongs to the interface layer; the placeholder keeps the text.
    for (object* b : {first, made})
        EXPECT_EQ(object_attr_getsym(b, gensym("text")), gensym("level $1"));
    object_free(patcher);
}

}  // namespace inspector_box_tests
