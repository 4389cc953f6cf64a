// The chooser box's items and outputs: messages that select and send, the items attribute,
// sorting, selection by text, the user's clicks, and the drag objects of rows.
#include <thread>

#include "chooser_fixture.h"
#include "juce_gui_basics/juce_gui_basics.h"
#include "kiv/jdrag.h"
#include "kiv/jstyle.h"
#include "kiv/qelem.h"
#include "support/atoms.h"

namespace kiv::test::chooser {
namespace {

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new ChooserLayers);

atom comma()
{
    atom a{};
    a.a_type = atomtype_comma;
    return a;
}

std::vector<atom> abc()
{
    return {S("apple"), comma(), S("Zebra"), comma(), S("mango")};
}

TEST_F(ChooserBox, MessagesSelectAndSendItemThenIndex)
{
    struct Case {
        const char* name;
        std::vector<atom> items;
        std::vector<std::pair<const char*, std::vector<atom>>> messages;
        std::vector<std::string> heard;
        t_atom_long value;
    };
    const Case cases[] = {
        {"bang on a new box", abc(), {{"bang", {}}}, {"item apple", "index 0"}, 0},
        {"bang on an empty box", {}, {{"bang", {}}}, {}, 0},
        {"int with the count", abc(), {{"int", {L(3)}}}, {}, 0},
        {"int in range", abc(), {{"int", {L(2)}}}, {"item mango", "index 2"}, 2},
        {"float truncates", abc(), {{"float", {F(1.9)}}}, {"item Zebra", "index 1"}, 1},
        {"set sends nothing", abc(), {{"set", {L(1)}}}, {}, 1},
        {"next and prev", abc(), {{"next", {}}, {"prev", {}}, {"prev", {}}}, {"item Zebra", "index 1", "item apple",
                                                                          "index 0"}, 0},
        {"delete keeps the value", abc(), {{"set", {L(1)}}, {"delete", {L(0)}}, {"bang", {}}},
         {"item mango", "index 1"}, 1},
        {"delete past the value", abc(), {{"set", {L(2)}}, {"delete", {L(0), L(1)}}, {"bang", {}}}, {}, 2},
        {"text selects the first equal item", {S("foo"), S("bar"), comma(), S("foo"), S("bar")},
         {{"foo", {S("bar")}}}, {"item foo bar", "index 0"}, 0},
        {"text of no item", abc(), {{"pear", {}}}, {}, 0},
        {"count", abc(), {{"count", {}}}, {"dump count 3"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        set("items", c.items);
        for (const auto& [selector, args] : c.messages)
            send(selector, args);
        EXPECT_EQ(take(), c.heard);
        EXPECT_EQ(box->value, c.value);
        TearDown();
    }
}

TEST_F(ChooserBox, ItemsAttributeSplitsAtCommasAndReadsBack)
{
    load();
    set("items", {S("a"), S("b"), comma(), S("c")});
    EXPECT_EQ(items(), (std::vector<std::string>{"a b", "c"}));
    long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(box, gensym("items"), &ac, &av);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atoms_text(ac, av), " a b , c");
    sysmem_freeptr(av);

    set("items", {S("<empty>")});
    EXPECT_TRUE(items().empty());
    ac = 0;
    av = nullptr;
    object_attr_getvalueof(box, gensym("items"), &ac, &av);
    EXPECT_EQ(atoms_text(ac, av), " <empty>");
    sysmem_freeptr(av);
}

TEST_F(ChooserBox, AppendInsertDeleteAndClear)
{
    load();
    set("items", abc());
    send("append", {S("kiwi"), L(2)});
    send("append", {});
    send("insert", {L(1), S("fig")});
    send("insert", {L(0)});
    send("delete", {L(0), L(0), L(9)});
    EXPECT_EQ(items(), (std::vector<std::string>{"fig", "Zebra", "mango", "kiwi 2"}));
    // The data view's rows follow once the main thread's queue runs.
    sched_dequeue();
    EXPECT_EQ(jdataview_getnumrows(box->dv), 4);
    send("clear");
    sched_dequeue();
    EXPECT_EQ(jdataview_getnumrows(box->dv), 0);
    EXPECT_TRUE(items().empty());
}

TEST_F(ChooserBox, SortIgnoresCaseDescendingByDefault)
{
    load();
    set("items", abc());
    send("set", {L(2)});
    send("sort");
    EXPECT_EQ(items(), (std::vector<std::string>{"Zebra", "mango", "apple"}));
    send("sort", {L(1)});
    EXPECT_EQ(items(), (std::vector<std::string>{"apple", "mango", "Zebra"}));
    EXPECT_EQ(box->value, 2);
}

TEST_F(ChooserBox, DictionaryReplacesItemsOnlyWhenItHasSome)
{
    load();
    set("items", abc());
    t_dictionary* d = dictionary_new();
    atom list[] = {S("one"), L(2)};
    dictionary_appendatoms(d, gensym("items"), 2, list);
    symbol* name = gensym("chooser_test_dict");
    d = dictobj_register(d, &name);
    send("dictionary", {S("chooser_test_dict")});
    EXPECT_EQ(items(), (std::vector<std::string>{"one", "2"}));
    send("dictionary", {S("no_such_dictionary")});
    EXPECT_EQ(items(), (std::vector<std::string>{"one", "2"}));
    dictobj_release(d);
}

// A nobox class of test doubles that answer one message.
kivclass* one_method_class(const char* name, long size, method m, const char* selector)
{
    kivclass* k = class_new(name, nullptr, nullptr, size, nullptr, 0);
    class_addmethod(k, m, selector, atomtype_cant, 0);
    class_register(gensym("nobox"), k);
    return k;
}

// A client of the box that reads the items while it is told "modified": the item lock must
// be free then.
struct treader {
    object ob;
    long heard;
};
void reader_notify(treader* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("modified"))
        return;
    long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(sender, gensym("items"), &ac, &av);
    x->heard = ac;
    sysmem_freeptr(av);
}

TEST_F(ChooserBox, ClientsReadingItemsOnModifiedDoNotDeadlock)
{
    load();
    set("items", abc());
    static kivclass* c = one_method_class("tchooserreader", sizeof(treader), as_method(&reader_notify), "notify");
    auto* reader = static_cast<treader*>(object_alloc(c));
    object_attach_byptr_register(reader, box, gensym("box"));
    send("int", {L(1)});
    EXPECT_EQ(reader->heard, 5);
    object_detach_byptr(reader, box);
    object_free(reader);
}

TEST_F(ChooserBox, UserClicksReportSelectionsAndSelectedClicksAfterTheInterval)
{
    load(R"(, "selectedclick": 1)");
    set("items", abc());
    auto row = [](t_atom_long r) { return reinterpret_cast<void*>(r); };
    object_method(box, gensym("selectedrow"), row(2));
    object_method(box, gensym("click"), gensym("list"), row(2), 1.0, 1.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"item Zebra", "index 1"}));
    object_method(box, gensym("doubleclick"), gensym("list"), row(3));
    EXPECT_EQ(take(), (std::vector<std::string>{"ditem mango", "dindex 2"}));
    // A later click on the row that is the value is reported once; one on another row is not.
    box->selecttime -= juce::MouseEvent::getDoubleClickTimeout() + 50;
    object_method(box, gensym("click"), gensym("list"), row(1), 1.0, 1.0);
    object_method(box, gensym("click"), gensym("list"), row(3), 1.0, 1.0);
    object_method(box, gensym("click"), gensym("list"), row(3), 1.0, 1.0);
    EXPECT_EQ(take(), (std::vector<std::string>{"item mango", "index 2"}));
}

// A patcher view double: it is given the data view's component, which the data view keeps.
void view_contain(object*, object*, void*) {}

TEST_F(ChooserBox, MultipleSelectionSendsTheRowsSelectedFromAnyThread)
{
    load(R"(, "multiselect": 1)");
    set("items", abc());
    static kivclass* c =
        one_method_class("tchooserview", sizeof(object), as_method(&view_contain), "setcontainedcomponent");
    auto* view = static_cast<object*>(object_alloc(c));
    object_method(box, gensym("newpatcherview"), view);
    sched_dequeue();
    pump_posted();
    send("int", {L(1)});
    EXPECT_EQ(take(), (std::vector<std::string>{"item selecteditems Zebra", "index selectedindices 1"}));
    // From the scheduler thread the rows are read where the view lives, after the row is selected.
    std::thread([this] { send("int", {L(2)}); }).join();
    sched_dequeue();
    pump_posted();
    EXPECT_EQ(take(), (std::vector<std::string>{"item selecteditems mango", "index selectedindices 2"}));
    object_method(box, gensym("freepatcherview"), view);
    object_free(view);
}

TEST_F(ChooserBox, RowsDragOnlyWhenTheirTextHasAFileKind)
{
    load();
    set("items", {S("notes"), comma(), S("tune.wav"), comma(), S("song.kivpat")});
    EXPECT_EQ(object_method(box, gensym("getrowobject"), reinterpret_cast<void*>(1)), nullptr);
    EXPECT_EQ(object_method(box, gensym("getrowobject"), reinterpret_cast<void*>(9)), nullptr);
    auto* drag = static_cast<object*>(object_method(box, gensym("getrowobject"), reinterpret_cast<void*>(3)));
    ASSERT_NE(drag, nullptr);
    EXPECT_STRNE(object_attr_getsym(drag, gensym("dragrole"))->name, "");
    // The drag's readers ask the name as every dragged object gives it.
    t_jdrag* dragged = jdrag_new();
    jdrag_addsource(dragged, drag, nullptr);
    EXPECT_STREQ(jdrag_getitemstring(dragged, 0, 0, 0), "song.kivpat");
    // A drag still held after its box is gone names nothing.
    TearDown();
    EXPECT_STREQ(jdrag_getitemstring(dragged, 0, 0, 0), "");
    jdrag_new();  // the program's one drag lets go of the item
    object_free(drag);
}

// The colours take part in styles: unset, the box shows its patcher's colour, its own value
// wins; its text colour is the style's inverse text colour.
TEST_F(ChooserBox, ColoursFollowThePatchersColoursUntilTheBoxHasItsOwn)
{
    load();
    auto colour = [this](const char* name) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::vector<double> out;
        if (object_attr_getvalueof(box, gensym(name), &ac, &av) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    };
    object* patcher = jbox_get_patcher(&box->box.b_ob);
    ASSERT_NE(patcher, nullptr);
    std::vector<atom> blue = {F(0), F(0), F(1), F(1)};
    object_attr_setvalueof(patcher, gensym("bgcolor"), 4, blue.data());
    for (const char* name : {"bgcolor", "stripecolor", "textcolor", "selectioncolor"})
        EXPECT_TRUE(object_attr_isstyleattr(box, gensym(name))) << name;
    EXPECT_EQ(colour("bgcolor"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(object_attr_stylemapname(box, gensym("textcolor")), gensym("textcolor_inverse"));
    set("bgcolor", {F(1), F(0), F(0), F(1)});
    EXPECT_EQ(colour("bgcolor"), (std::vector<double>{1, 0, 0, 1}));
}

}  // namespace
}  // namespace kiv::test::chooser
