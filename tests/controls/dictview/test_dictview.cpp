// The dictionary view box in a loaded patcher: the rows of a dictionary, branches opened and
// closed by level, key path and key, unknown names, and rebuilds after changes, also from
// another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "classes/method_call.h"
#include "dictview/dictview_box.h"
#include "dictview/dictview_component.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/dictview.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jdialog.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "support/atoms.h"

namespace kiv::test::dictview {
namespace {

using kiv::controls::dictview::BranchItem;
using kiv::controls::dictview::DictionaryViewComponent;
using kiv::controls::dictview::LeafItem;
using kiv::controls::dictview::t_dictview;
using kiv::objects::as_method;

// Test environment for the whole program: the editor layers come up first, then the dictionary
// view's class is registered. Google Test runs this before the first test, so every patch loaded
// later finds the class.
class DictViewLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        dictionaryview_initclass();
    }
};
::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new DictViewLayers);

// A view double: it takes the box's component (the box keeps and deletes it).
struct tview {
    // The object header has to stay the first member, because the pointer from object_alloc is
    // used both as an object and as a tview.
    object ob;
};
// Does nothing with the component, so no parent gives it a size; the fixture sets one itself.
void view_setcontainedcomponent(tview*, object*, void*) {}
kivclass* view_class()
{
    // Registered on the first call and reused after that, since each test allocates a new view
    // from the same class. The "nobox" namespace keeps it apart from the classes a patcher can
    // create as boxes.
    static kivclass* c = [] {
        kivclass* k = class_new("tdictviewview", nullptr, nullptr, sizeof(tview), nullptr, 0);
        class_addmethod(k, as_method(&view_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

constexpr const char* kPatch = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [
    {"box": {"id": "obj-1", "kivclass": "dictionaryview", "patching_rect": [10.0, 10.0, 300.0, 200.0]}}],
    "lines": []}})";

// Rows as shown, depth-first, open or not: "  " per level, "+"/"-" for open/closed branches.
void describe(juce::TreeViewItem* item, int depth, std::vector<std::string>& out)
{
    // The item passed in gets no row of its own; its children start at the given depth. Closed
    // branches are walked too, so the output holds the whole tree, and only the "+" or "-" tells
    // what is open.
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        auto* sub = item->getSubItem(i);
        std::string row(static_cast<size_t>(depth) * 2, ' ');
        // At depth 1 an open branch b gives "  +b", and a leaf c with the value x gives "  c: x".
        // An item of neither kind would leave a row of spaces alone, which no expected list
        // contains.
        if (auto* b = dynamic_cast<BranchItem*>(sub))
            row += (sub->isOpen() ? "+" : "-") + b->shownName().toStdString();
        else if (auto* l = dynamic_cast<LeafItem*>(sub))
            row += l->keyText().toStdString() + ": " + l->valueText().toStdString();
        out.push_back(row);
        describe(sub, depth + 1, out);
    }
}

class DictView : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher_ = load_patch(kPatch);
        ASSERT_NE(patcher_, nullptr);
        // The id leads to the box as the patcher knows it; jbox_get_object goes on to the object
        // whose fields the tests read.
        box = reinterpret_cast<t_dictview*>(jbox_get_object(reinterpret_cast<object*>(box_with_id(patcher_, "obj-1"))));
        ASSERT_NE(box, nullptr);
        view_ = static_cast<object*>(object_alloc(view_class()));
        // The box makes its component when it hears of a new view, so this call has to come before
        // the look into box->views.
        object_method(box, gensym("newpatcherview"), view_);
        ASSERT_EQ(box->views->size(), 1u);
        component = box->views->begin()->second;
        // The height of 200 matters to the scrolling test: 40 rows of 20 pixels need 800, so the
        // tree is taller than its viewport.
        component->setSize(300, 200);
        // Drops what loading printed, so that a test sees the lines of its own messages.
        console_lines().take();
    }
    void TearDown() override
    {
        // The patcher goes first and takes the box with it, while the view and the dictionaries
        // the box may still be attached to exist. The test's own references to the dictionaries
        // are given up last.
        if (patcher_)
            object_free(patcher_);
        object_free(view_);
        for (t_dictionary* d : registered_)
            object_release(d);
    }
    // Registers the dictionary of the JSON text under the name.
    t_dictionary* publish(const char* name, const char* json)
    {
        t_dictionary* d = dictionary_fromjson(json);
        // Turns off read-only so that a test can change the dictionary after it is published, as
        // the burst test does.
        dictionary_readonly(d, 0);
        symbol* s = gensym(name);
        dictobj_register(d, &s);
        // The fixture holds this reference until TearDown, so a test must not release the returned
        // pointer itself.
        registered_.push_back(d);
        return d;
    }
    void send(const char* selector, std::vector<atom> args = {})
    {
        object_method_typed(box, gensym(selector), static_cast<t_atom_long>(args.size()),
                            args.empty() ? nullptr : args.data(), nullptr);
        // The box leaves its rebuild to the main thread's queue. Without this the rows read next
        // would still be the old ones.
        run_queues();
    }
    void run_queues()
    {
        for (int i = 0; i < 3; ++i)
            sched_dequeue();
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        describe(&component->root(), 0, out);
        return out;
    }

    t_dictview* box = nullptr;
    DictionaryViewComponent* component = nullptr;

private:
    t_jpatcher* patcher_ = nullptr;
    object* view_ = nullptr;
    std::vector<t_dictionary*> registered_;
};

TEST_F(DictView, EntriesBecomeRowsAndBranches)
{
    publish("dvrows", R"({"a": 1, "b": {"c": "x"}, "k": [1, 2, 3], "m": [{"n": 4}, 5], "f": 2.5})");
    send("dictionary", {S("dvrows")});
    // The plain list k stays one row with its values in a line. The list m holds a dictionary, so
    // it becomes a branch that shows its length, 2, and its elements are numbered from 1: "1" is a
    // branch of its own and "2" a leaf. New branches start open.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a: 1", "+b", "  c: x", "k: 1 2 3", "+m (2)", "  +1", "    n: 4",
                                                "  2: 5", "f: 2.5"}));
}

// Rows built straight from a dictionary (the box builds from a clone, which holds only objects
// that clone).
TEST(DictViewRows, AnEntryOfAnotherKindOfObjectIsSkippedWithAWarningAndAnEmptyOneShowsAsSuch)
{
    t_dictionary* d = dictionary_fromjson(R"({"a": 1, "s": "words here", "z": 2})");
    t_linklist* other = linklist_new();
    // The reference flag leaves ownership with the test: freeing the dictionary does not free the
    // list, which is why both are freed at the end.
    dictionary_appendobject_flags(d, gensym("list"), reinterpret_cast<object*>(other), DICTIONARY_FLAG_REFERENCE);
    dictionary_appendobject_flags(d, gensym("none"), nullptr, DICTIONARY_FLAG_REFERENCE);
    kiv::controls::dictview::RowLook look;
    // The items keep a pointer to the look. It is declared before the root and so outlives it when
    // the test ends.
    BranchItem root(&look, "root", 0);
    std::vector<std::string> warned;
    kiv::controls::dictview::add_entries(&root, d, &look,
                                          [&](const char* classname) { warned.push_back(classname); });
    std::vector<std::string> out;
    describe(&root, 0, out);
    // The rows follow the order of entry, and the linked list leaves no gap. The null object is
    // not skipped: it gets a row, and it causes no warning. Text with a space in it is shown in
    // quotes, so one string can be told from a list of words.
    EXPECT_EQ(out, (std::vector<std::string>{"a: 1", "s: \"words here\"", "z: 2", "none: <empty>"}));
    EXPECT_EQ(warned, std::vector<std::string>{"linklist"});
    object_free(d);
    object_free(other);
}

TEST_F(DictView, SetdictionaryViewsARegisteredDictionaryByItsNameAndRegistersAnother)
{
    t_dictionary* named = publish("dvnamed", R"({"named": 1})");
    // The message carries the dictionary itself, not a name; the box has to find out that this one
    // is already registered and take over its name.
    object_method(box, gensym("setdictionary"), named);
    run_queues();
    EXPECT_EQ(kiv::controls::dictview::dictview_name(box), gensym("dvnamed"));
    EXPECT_EQ(rows(), std::vector<std::string>{"named: 1"});
    t_dictionary* loose = dictionary_fromjson(R"({"loose": 2})");
    object_method(box, gensym("setdictionary"), loose);
    run_queues();
    symbol* given = kiv::controls::dictview::dictview_name(box);
    EXPECT_NE(given, gensym("dvnamed"));
    // The search adds a reference, given back on the next line. Comparing pointers shows that the
    // box registered this very dictionary and not a copy.
    EXPECT_EQ(dictobj_findregistered_retain(given), loose);
    dictobj_release(loose);
    EXPECT_EQ(rows(), std::vector<std::string>{"loose: 2"});
    // Points the box back at the other dictionary first, so it has let go of the loose one before
    // the test drops its own reference.
    object_method(box, gensym("dictionary"), gensym("dvnamed"));
    object_release(loose);
}

TEST_F(DictView, AnUnknownNameKeepsTheTreeAndSaysSo)
{
    publish("dvkept", R"({"a": 1})");
    send("dictionary", {S("dvkept")});
    console_lines().take();
    send("dictionary", {S("dvnothing")});
    EXPECT_EQ(rows(), std::vector<std::string>{"a: 1"});
    EXPECT_TRUE(console_lines().saw("error: no dictionary named dvnothing"));
}

// One step of the expand test: the arguments to send and the whole tree expected afterwards. The
// steps build on each other, so a new one in the middle changes what the later ones must expect.
struct ExpandCase {
    const char* name;
    std::vector<atom> args;
    std::vector<std::string> rows;
};

TEST_F(DictView, ExpandByLevelPathAndKey)
{
    // The key hockey occurs twice, on different branches and at the same depth, so that a search
    // by key alone has to choose between them.
    publish("dvfood", R"({"food": {"lunch": {"hockey": {"puck": 1}}}, "drink": {"tea": {"hockey": {"x": 2}}}})");
    send("dictionary", {S("dvfood")});
    const std::vector<std::string> all_open{"+food", "  +lunch", "    +hockey", "      puck: 1", "+drink", "  +tea",
                                            "    +hockey", "      x: 2"};
    EXPECT_EQ(rows(), all_open);
    // Level 1 leaves food open, so the path step only has lunch and hockey left to open.
    // "food::hockey" names no direct child and changes nothing. The 0 then closes all three, food
    // included, while drink stays open. The bare key opens the one under food, which comes before
    // the one under drink, and tea stays closed throughout.
    const ExpandCase cases[] = {
        {"level 0 closes all", {L(0)},
         {"-food", "  -lunch", "    -hockey", "      puck: 1", "-drink", "  -tea", "    -hockey", "      x: 2"}},
        {"level 1 opens the top level", {L(1)},
         {"+food", "  -lunch", "    -hockey", "      puck: 1", "+drink", "  -tea", "    -hockey", "      x: 2"}},
        {"a path opens the branch and its ancestors", {S("food::lunch::hockey")},
         {"+food", "  +lunch", "    +hockey", "      puck: 1", "+drink", "  -tea", "    -hockey", "      x: 2"}},
        {"a path that skips a level finds nothing", {S("food::hockey")},
         {"+food", "  +lunch", "    +hockey", "      puck: 1", "+drink", "  -tea", "    -hockey", "      x: 2"}},
        {"a path with 0 closes the branch and its ancestors", {S("food::lunch::hockey"), L(0)},
         {"-food", "  -lunch", "    -hockey", "      puck: 1", "+drink", "  -tea", "    -hockey", "      x: 2"}},
        {"a deep key opens the first match and its ancestors", {S("hockey")},
         {"+food", "  +lunch", "    +hockey", "      puck: 1", "+drink", "  -tea", "    -hockey", "      x: 2"}},
    };
    send("expand", {L(0)});
    for (const ExpandCase& c : cases) {
        send("expand", c.args);
        EXPECT_EQ(rows(), c.rows) << c.name;
    }
    send("expandall");
    EXPECT_EQ(rows(), all_open);
}

TEST_F(DictView, ABurstOfChangesRebuildsOnceAndScrollsToTheTop)
{
    // Taller than the view (40 rows of 20 pixels in 200), scrolled down before the changes.
    std::string json = R"({"a": 1)";
    // With "a" this makes 40 rows, 800 pixels in all. In a view of 200 the scroll position can go
    // up to 600, so 300 is within reach.
    for (int i = 0; i < 39; ++i)
        json += ", \"row" + std::to_string(i) + "\": " + std::to_string(i);
    t_dictionary* d = publish("dvburst", (json + "}").c_str());
    send("dictionary", {S("dvburst")});
    juce::Viewport* viewport = component->tree().getViewport();
    // A viewport limits the position to the height of its content, and the tree gets its height
    // only when messages are dispatched. The position therefore stays 0 until the layout is done,
    // and the request is repeated until it takes.
    for (int i = 0; i < 2000 && viewport->getViewPositionY() == 0; ++i) {  // ten seconds at most
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        viewport->setViewPosition(0, 300);
    }
    ASSERT_EQ(viewport->getViewPositionY(), 300);
    // Taken after the first build, so that the difference counts the burst alone.
    const int before = component->rebuilds();
    for (int i = 0; i < 20; ++i) {
        // Appending under a key that exists replaces its value, so the tree keeps its 40 rows and
        // the last round leaves 19 in the first one.
        dictionary_appendlong(d, gensym("a"), i);
        object_notify(d, gensym("modified"), nullptr);
    }
    run_queues();
    // Twenty notices with no queue served in between must fold into one rebuild, and that rebuild
    // has to read the dictionary as it is then, not as it was at the first notice.
    EXPECT_EQ(component->rebuilds(), before + 1);
    EXPECT_EQ(rows().front(), "a: 19");
    EXPECT_EQ(viewport->getViewPositionY(), 0);
}

// Names and changes from another thread while the main thread rebuilds: the box swaps the
// dictionary under its lock and hands the rebuild to the main thread.
TEST_F(DictView, DictionariesChangeFromAnotherThreadWhileTheTreeRebuilds)
{
    t_dictionary* one = publish("dvthreadone", R"({"one": 1})");
    publish("dvthreadtwo", R"({"two": {"deep": [1, 2]}})");
    std::atomic<int> done{0};
    auto changer = [&](int first) {
        // Both threads make 300 rounds, one from 0 and one from 1, so in the same round they ask
        // for different names. The notice goes to the first dictionary even when the box holds the
        // second, which covers changes to one just let go.
        for (int i = first; i < 300 + first; ++i) {
            atom a = S(i % 2 ? "dvthreadone" : "dvthreadtwo");
            object_method_typed(box, gensym("dictionary"), 1, &a, nullptr);
            object_notify(one, gensym("modified"), nullptr);
        }
        ++done;
    };
    std::thread a(changer, 0), b(changer, 1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Serving the queue here makes the rebuilds overlap with the changes. The time limit ends the
    // loop even if a thread hangs, though the joins below still wait for both.
    while (done < 2 && std::chrono::steady_clock::now() < limit)
        sched_dequeue();
    a.join();
    b.join();
    // Which thread sent the last name is a matter of chance, so one more message from this thread
    // settles what the tree must show.
    atom last = S("dvthreadone");
    object_method_typed(box, gensym("dictionary"), 1, &last, nullptr);
    run_queues();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(rows(), std::vector<std::string>{"one: 1"});
    // Attached to the one it holds only: the other dictionary's end reaches no freed box later.
}

// "read" replaces the dvwindow's dictionary only with a dictionary read whole; anything else keeps
// what it has.
TEST(DvWindow, ReadReplacesTheDictionaryOnlyWithOneReadWhole)
{
    // Made straight from the box namespace, without a patcher, so the test frees it itself.
    auto* x = static_cast<object*>(object_new(gensym("box"), gensym("dvwindow")));
    ASSERT_NE(x, nullptr);
    // A new dvwindow already holds a dictionary. Its address is kept to tell whether a later read
    // replaced it.
    t_dictionary* demo = kiv::controls::dictview::dvwindow_dictionary(x);
    ASSERT_NE(demo, nullptr);
    EXPECT_GT(dictionary_getentrycount(demo), 4);
    const std::string folder = ::testing::TempDir();
    const std::string good = folder + "/dvgood.json", bad = folder + "/dvbad.json";
    std::FILE* f = std::fopen(good.c_str(), "w");
    std::fputs(R"({"read": 1})", f);
    std::fclose(f);
    f = std::fopen(bad.c_str(), "w");
    std::fputs("not { json", f);
    std::fclose(f);
    // The dialogs' test mode covers the reads that must fail, the empty name among them, and is
    // off again before the good one.
    jdialog_settestmode(1);
    for (const std::string& name : {std::string(""), folder + "/dvmissing.json", bad}) {
        // The temporary vector lives to the end of the full statement, so the atom stays valid
        // while the message is handled.
        object_method_typed(x, gensym("read"), 1, std::vector<atom>{S(name.c_str())}.data(), nullptr);
        EXPECT_EQ(kiv::controls::dictview::dvwindow_dictionary(x), demo) << "'" << name << "'";
    }
    jdialog_settestmode(0);
    object_method_typed(x, gensym("read"), 1, std::vector<atom>{S(good.c_str())}.data(), nullptr);
    t_dictionary* read = kiv::controls::dictview::dvwindow_dictionary(x);
    t_atom_long value = 0;
    // The read has to bring in another dictionary, not merge into the old one. From here on demo
    // is only compared as an address, since the box may have freed what it points to.
    EXPECT_NE(read, demo);
    // The call returns 0 when the key is found and leaves the number in value.
    EXPECT_EQ(dictionary_getlong(read, gensym("read"), &value), 0);
    EXPECT_EQ(value, 1);
    object_free(x);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

}  // namespace
}  // namespace kiv::test::dictview
