// The object box: the object its text makes, subpatchers, placeholders, refused text, the
// replacement by a box class, instance arguments, and the text kept through a save.
#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jfileformat.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/objects.h"
#include "kiv/sendhold.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objects/app_interfaces.h"
#include "editor_layers.h"

namespace {

symbol* sym(const char* s)
{
    return gensym(s);
}

using kiv::test::ConsoleLines;

ConsoleLines& lines()
{
    return kiv::test::console_lines();
}

// A box class standing in for a user-interface class: it keeps its "knobs".
struct Dial {
    t_jbox b;
    t_atom_long knobs;
};

void* dial_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<Dial*>(object_alloc(class_findbyname(sym("box"), sym("testdial"))));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    x->knobs = 0;
    if (d)
        dictionary_getlong(d, sym("knobs"), &x->knobs);
    jbox_ready(&x->b);
    return x;
}

void dial_free(Dial* x)
{
    jbox_free(&x->b);
}

// Started as the program starts the layers, with a box class of its own.
class Started : public kiv::test::EditorLayers {
public:
    void SetUp() override
    {
        kiv::test::EditorLayers::SetUp();
        using kiv::objects::as_method;
        kivclass* c = class_new("testdial", as_method(&dial_new), as_method(&dial_free), sizeof(Dial), nullptr,
                                atomtype_gimme, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_register(sym("box"), c);
    }
};

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

// A patcher file holding the boxes (JSON box entries) and cords.
std::string patch(const std::string& boxes, const std::string& cords = "")
{
    return R"({"patcher": {"fileversion": 1, "boxes": [)" + boxes + R"(], "lines": [)" + cords + "]}}";
}

std::string box(const char* id, const char* text, const std::string& extra = "")
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [10, 20, 60, 22])" + extra + "}}";
}

std::string cord(const char* from, const char* to)
{
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to + R"(", 0]}})";
}

class ObjectBox : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (object* p : patchers)
            object_free(p);
        lines().take();
    }

    t_jpatcher* load(const std::string& text, std::vector<atom> args = {})
    {
        t_jpatcher* p = kiv::test::load_patch(text, std::move(args));
        if (p)
            patchers.push_back(reinterpret_cast<object*>(p));
        return p;
    }

    static t_jbox* box_at(t_jpatcher* p, const char* id)
    {
        t_jbox* b = kiv::test::box_with_id(p, id);
        if (!b)
            ADD_FAILURE() << "no box " << id;
        return b;
    }

    std::vector<object*> patchers;
};

TEST_F(ObjectBox, TextMakesItsObject)
{
    struct Case {
        const char* text;
        const char* cls;
        t_atom_long inlets;
        t_atom_long outlets;
        char bogus;
        const char* error;
    };
    const Case cases[] = {
        {"+ 5", "+", 2, 1, 0, ""},
        {"t b i", "trigger", 1, 2, 0, ""},
        {"p sub", "jpatcher", -1, -1, 0, ""},
        {"patcher", "jpatcher", -1, -1, 0, ""},
        {"nosuchclass 1 2", "jbogus", -1, -1, 1, "nosuchclass: No such object"},
        {"+ 1, 2", "jbogus", -1, -1, 1, "object box has comma or semicolon"},
        {"+ 1; kiv quit", "jbogus", -1, -1, 1, "object box has comma or semicolon"},
        {"; kiv quit", "jbogus", -1, -1, 1, "object box has comma or semicolon"},
        {", 2", "jbogus", -1, -1, 1, "object box has comma or semicolon"},
        // An empty text is not evaluated: a plain placeholder with one inlet and one outlet.
        {"", "jbogus", 1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t_jpatcher* p = load(patch(box("obj-1", c.text)));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(linklist_getsize(p->boxes), 1);
        t_jbox* b = box_at(p, "obj-1");
        EXPECT_EQ(object_classname(b), sym("newobj"));
        EXPECT_EQ(object_classname(jbox_getobject(b)), sym(c.cls));
        EXPECT_EQ(jbox_get_bogus(b), c.bogus);
        EXPECT_STREQ(object_attr_getsym(b, sym("text"))->name, c.text);
        // A placeholder names itself by the first word of the box text.
        if (c.bogus) {
            const std::string text(c.text);
            const std::string word = text.empty() ? "jbogus" : text.substr(0, text.find(' '));
            auto* name = static_cast<symbol*>(object_method(jbox_getobject(b), sym("postname")));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->name, word);
        }
        if (c.inlets >= 0) {
            EXPECT_EQ(jbox_numinlets(b), c.inlets);
            EXPECT_EQ(jbox_numoutlets(b), c.outlets);
        }
        if (*c.error) {
            EXPECT_TRUE(lines().saw("error: " + std::string(c.error)));
        }
        lines().take();
    }
}

// The cords of loaded object boxes carry messages: "+ 5" adds.
TEST_F(ObjectBox, LoadedBoxesComputeAndPrint)
{
    t_jpatcher* p = load(patch(box("obj-1", "+ 5") + "," + box("obj-2", "print sum"), cord("obj-1", "obj-2")));
    ASSERT_NE(p, nullptr);
    lines().take();
    object_method_long(jbox_getobject(box_at(p, "obj-1")), sym("int"), 3, nullptr);
    EXPECT_TRUE(lines().saw("sum: 8"));
}

// Searching a patcher's text finds object boxes by the text their text field holds.
TEST_F(ObjectBox, FindSeesTheTextOfObjectBoxes)
{
    t_jpatcher* p = load(patch(box("obj-1", "+ 5") + "," + box("obj-2", "print metronome")));
    ASSERT_NE(p, nullptr);
    t_atom_long n = 0;
    t_atom_long nsubs = 0;
    atom* found = nullptr;
    atom* subs = nullptr;
    ASSERT_EQ(jpatcher_find(p, "metro", JPATCHER_FIND_TEXT, &n, &found, &nsubs, &subs), 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(atom_getsym(found)->name, "obj-2");
    EXPECT_EQ(nsubs, 0);
    sysmem_freeptr(found);
    sysmem_freeptr(subs);
}

// "p" fills its subpatcher from the box's "patcher" dictionary; the subpatcher knows its box
// and its boxes run.
TEST_F(ObjectBox, SubpatcherFromEmbeddedPatcher)
{
    const std::string inner = R"(, "patcher": {"boxes": [)" + box("obj-1", "+ 2") + "," + box("obj-2", "print inner") +
                              R"(], "lines": [)" + cord("obj-1", "obj-2") + "]}";
    t_jpatcher* p = load(patch(box("obj-9", "p sub", inner)));
    ASSERT_NE(p, nullptr);
    t_jbox* b = box_at(p, "obj-9");
    ASSERT_NE(b, nullptr);
    auto* sub = reinterpret_cast<t_jpatcher*>(jbox_getobject(b));
    ASSERT_EQ(object_classname(sub), sym("jpatcher"));
    EXPECT_EQ(sub->box, reinterpret_cast<object*>(b));
    EXPECT_EQ(jpatcher_get_parentpatcher(sub), p);
    ASSERT_EQ(linklist_getsize(sub->boxes), 2);
    lines().take();
    object_method_long(jbox_getobject(box_at(sub, "obj-1")), sym("int"), 40, nullptr);
    EXPECT_TRUE(lines().saw("inner: 42"));
}

// Inside one send a subpatcher box goes and then its subpatcher is freed by itself: the frees
// wait for the send's end and run box first; the subpatcher's own free then finds no box.
TEST_F(ObjectBox, ASubpatcherFreedAfterItsBoxInOneSendGoesOnce)
{
    const std::string inner = R"(, "patcher": {"boxes": [)" + box("obj-1", "print inner") + R"(], "lines": []})";
    t_jpatcher* p = load(patch(box("obj-9", "p sub", inner) + "," + box("obj-8", "+ 1")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = box_at(p, "obj-9");
    ASSERT_NE(b, nullptr);
    object* sub = jbox_getobject(b);
    {
        kiv::SendsHeld hold;
        object_free(b);
        object_free(sub);
    }
    EXPECT_NE(object_free(sub), 0);  // freed already
    ASSERT_EQ(linklist_getsize(p->boxes), 1);
}

// Instance arguments: "#1".."#9" from the patcher's arguments (missing ones 0), "#0" the
// instance's own number, also inside a word; subpatchers see their abstraction's arguments.
TEST_F(ObjectBox, InstanceArgumentsReachTheText)
{
    std::vector<atom> args(2);
    atom_setlong(args.data(), 1077);
    atom_setlong(args.data() + 1, 3);
    const std::string inner = R"(, "patcher": {"boxes": [)" + box("obj-1", "print in#0") + R"(], "lines": []})";
    t_jpatcher* p = load(patch(box("obj-1", "+ #1") + "," + box("obj-2", "+ #5") + "," + box("obj-3", "print a#0") +
                                   "," + box("obj-4", "p sub", inner),
                               cord("obj-1", "obj-2") + "," + cord("obj-2", "obj-3")),
                         args);
    ASSERT_NE(p, nullptr);
    lines().take();
    object_method_long(jbox_getobject(box_at(p, "obj-1")), sym("int"), 2, nullptr);
    EXPECT_TRUE(lines().saw("a1077: 5"));
    // The text keeps its placeholders.
    EXPECT_STREQ(object_attr_getsym(box_at(p, "obj-1"), sym("text"))->name, "+ #1");
    auto* sub = reinterpret_cast<t_jpatcher*>(jbox_getobject(box_at(p, "obj-4")));
    ASSERT_EQ(linklist_getsize(sub->boxes), 1);
    object_method(jbox_getobject(box_at(sub, "obj-1")), sym("bang"));
    EXPECT_TRUE(lines().saw("in1077: bang"));
}

// A first word naming a box class makes that box: the other atoms are its attributes, and
// the position, id and text come from the object box's dictionary.
TEST_F(ObjectBox, BoxClassWordReplacesTheObjectBox)
{
    t_jpatcher* p = load(patch(box("obj-4", "testdial @knobs 3")));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(linklist_getsize(p->boxes), 1);
    auto* dial = reinterpret_cast<Dial*>(box_at(p, "obj-4"));
    ASSERT_EQ(object_classname(dial), sym("testdial"));
    EXPECT_EQ(dial->knobs, 3);
    EXPECT_EQ(dial->b.b_id, sym("obj-4"));
    EXPECT_EQ(dial->b.b_patching_rect.x, 10);
    EXPECT_EQ(dial->b.b_patching_rect.y, 20);
}

// Written and read back, object boxes keep their text and make the same objects.
TEST_F(ObjectBox, SaveAndReloadKeepsTheText)
{
    const char* texts[] = {"+ 5", "p sub", "nosuchclass 1 2", "print a#0"};
    std::string boxes;
    for (std::size_t i = 0; i < std::size(texts); ++i)
        boxes += (i ? "," : "") + box(("obj-" + std::to_string(i + 1)).c_str(), texts[i]);
    t_jpatcher* p = load(patch(boxes));
    ASSERT_NE(p, nullptr);
    t_dictionary* saved = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(p, saved), 0);
    t_dictionary* top = dictionary_new();
    dictionary_appenddictionary(top, sym("patcher"), reinterpret_cast<object*>(saved));
    auto* again = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("again.kivpat", 0, top, 0, nullptr));
    object_free(top);
    ASSERT_NE(again, nullptr);
    patchers.push_back(reinterpret_cast<object*>(again));
    ASSERT_EQ(linklist_getsize(again->boxes), static_cast<t_atom_long>(std::size(texts)));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        const std::string id = "obj-" + std::to_string(i + 1);
        t_jbox* before = box_at(p, id.c_str());
        t_jbox* after = box_at(again, id.c_str());
        EXPECT_STREQ(object_attr_getsym(after, sym("text"))->name, texts[i]);
        EXPECT_EQ(object_classname(jbox_getobject(after)), object_classname(jbox_getobject(before)));
    }
}

// Each entry of a file that makes nothing, or less than it says, is named in one console line.
TEST_F(ObjectBox, DroppedEntriesAreNamedOnce)
{
    struct Case {
        const char* what;
        std::string file;
        const char* line;
    };
    const std::string two = box("obj-1", "+ 1") + "," + box("obj-2", "print x");
    auto text_box = [](const char* value) {
        return patch(std::string(R"({"box": {"id": "obj-1", "kivclass": "newobj", "text": )") + value + "}}");
    };
    auto line = [&two](const std::string& entry) { return patch(two, entry); };
    const Case cases[] = {
        {"number text", text_box("5"), R"(error: box obj-1: "text" is not a string: read as "5")"},
        {"boolean text", text_box("true"), R"(error: box obj-1: "text" is not a string: read as "1")"},
        {"array of numbers", text_box("[1, 2]"), R"(error: box obj-1: "text" is not a string: read as "1 2")"},
        {"empty array", text_box("[]"), R"(error: box obj-1: "text" is not a string: dropped)"},
        {"null text", text_box("null"), R"(error: box obj-1: "text" is not a string: dropped)"},
        {"array holding a dictionary", text_box(R"(["print", {"a": 1}])"),
         R"(error: box obj-1: "text" is not a string: read as "print dictionary")"},
        {"array holding an array", text_box(R"(["print", [1]])"),
         R"(error: box obj-1: "text" is not a string: read as "print [ 1 ]")"},
        {"array holding null", text_box(R"(["print", null, 3])"),
         R"(error: box obj-1: "text" is not a string: read as "print <unknown> 3")"},
        {"outlet -1", line(R"({"patchline": {"source": ["obj-1", -1], "destination": ["obj-2", 0]}})"),
         "error: patchcord outlet out of range: deleting patchcord"},
        {"inlet -1", line(R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", -1]}})"),
         "error: patchcord inlet out of range: deleting patchcord"},
        {"empty patchline", line(R"({"patchline": {}})"),
         "error: patchcord source and destination not found: deleting patchcord"},
        {"null patchline", line(R"({"patchline": null})"), "error: dropped lines[0]: no patchline dictionary"},
        {"number in lines", line("7"), "error: dropped lines[0]: not a dictionary"},
        {"null in boxes", patch("null"), "error: dropped boxes[0]: not a dictionary"},
        {"box without a class", patch(R"({"box": {"id": "obj-1", "kivclass": 5}})"),
         R"(error: dropped boxes[0]: no "kivclass" name)"},
        // The id is held by no box yet: the later box keeps it, with no repeat reported.
        {"id of a dropped box", patch(R"({"box": {"id": "obj-1"}},)" + box("obj-1", "+ 1")),
         R"(error: dropped boxes[0]: no "kivclass" name)"},
        {"repeat that makes no box", patch(box("obj-1", "+ 1") + R"(,{"box": {"id": "obj-1"}})"),
         R"(error: dropped boxes[1]: no "kivclass" name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines().take();
        ASSERT_NE(load(c.file), nullptr);
        EXPECT_EQ(lines().take(), std::vector<std::string>{c.line});
    }
    // A text array that starts with a word makes its object without a word said.
    t_jpatcher* p = load(text_box(R"(["+", 2])"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_classname(jbox_getobject(box_at(p, "obj-1"))), sym("+"));
    EXPECT_EQ(lines().take(), std::vector<std::string>{});
}

}  // namespace
