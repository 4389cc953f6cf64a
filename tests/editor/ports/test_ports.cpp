// Inlet and outlet boxes: the ports they give the box holding their patcher, their numbers,
// hover texts, saved entries, the old text form, what freeing and adding them does to the
// parent's ports and cords, and what they paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jconvert.h"
#include "kiv/jfileformat.h"
#include "kiv/jgraphics.h"
#include "kiv/jinoutlet.h"
#include "kiv/jlegacytext.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchline.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/objects.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "editor_layers.h"
#include "ports/ports_internal.h"

namespace {

using kiv::editor::t_jinoutlet;

symbol* sym(const char* s)
{
    return gensym(s);
}

// take() hands over the lines printed so far and empties the store, so a test that checks the
// console twice sees only what was printed in between.
kiv::test::ConsoleLines& lines()
{
    return kiv::test::console_lines();
}

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new kiv::test::EditorLayers);

// Styles start as in the program: a style attribute keeps a value that a file gives it.
class Styles : public ::testing::Environment {
public:
    void SetUp() override { style_initclass(); }
};

::testing::Environment* const styled = ::testing::AddGlobalTestEnvironment(new Styles);

// Both arguments are pasted unchecked into JSON arrays: several entries must be joined with commas
// by the caller, and an empty string gives an empty array.
std::string patch(const std::string& boxes, const std::string& cords = "")
{
    return R"({"patcher": {"fileversion": 1, "boxes": [)" + boxes + R"(], "lines": [)" + cords + "]}}";
}

// The extra text lands right after the rectangle, so it must start with a comma, as in `,
// "varname": "in1"`. Nothing is escaped: a quote in the id or the text would break the JSON.
std::string object_box(const char* id, const char* text, double x, const std::string& extra = "")
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [)" + std::to_string(x) + R"(, 100, 60, 22])" + extra + "}}";
}

// These boxes all sit at y 10 and measure 30 by 30, so x is the one coordinate that can decide the
// order of the ports.
std::string port_box(const char* id, const char* cls, double x, const std::string& extra = "")
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": ")" + cls + R"(", "patching_rect": [)" +
           std::to_string(x) + R"(, 10, 30, 30])" + extra + "}}";
}

// Outlet and inlet count from 0 here, while "getindex" counts ports from 1: a cord to inlet 0 ends
// at the port of the box with index 1.
std::string cord(const char* from, int outlet, const char* to, int inlet)
{
    return std::string(R"({"patchline": {"source": [")") + from + R"(", )" + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", )" + std::to_string(inlet) + "]}}";
}

// A subpatcher box "sub" holding the boxes and cords.
std::string subpatcher(const std::string& boxes, const std::string& cords = "", double x = 20)
{
    // The id is fixed to "sub" because inner() looks the box up by it, so a patch can hold one
    // such box. The boxes inside belong to the inner patcher: look them up with box_at(inner(p),
    // id), not in the top patcher.
    return object_box("sub", "p sub", x, R"(, "patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + cords + "]}");
}

class Ports : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The patchers go first and the console is emptied after them, so that a line printed
        // while freeing does not turn up in the next test.
        for (object* p : patchers)
            object_free(p);
        lines().take();
    }

    t_jpatcher* load(const std::string& text)
    {
        // A failed load returns null and is not recorded, which keeps nulls out of the list that
        // TearDown frees. Each test therefore asserts on the result before using it.
        t_jpatcher* p = kiv::test::load_patch(text);
        if (p)
            patchers.push_back(reinterpret_cast<object*>(p));
        return p;
    }

    static t_jbox* box_at(t_jpatcher* p, const char* id) { return kiv::test::box_with_id(p, id); }

    // The object held by a "p sub" box is the patcher itself, hence the cast. The result belongs
    // to its box and must not be added to the list of patchers to free.
    static t_jpatcher* inner(t_jpatcher* p) { return reinterpret_cast<t_jpatcher*>(jbox_getobject(box_at(p, "sub"))); }

    static t_jrgba background(t_jpatcher* p)
    {
        t_jrgba bg{};
        EXPECT_EQ(object_attr_getcolor(p, sym("bgcolor"), &bg), 0);
        return bg;
    }

    static t_atom_long index_of(t_jpatcher* sub, const char* id)
    {
        // The method's number comes back in the pointer-sized return value, so the cast turns it
        // into an integer; it is not an address to follow.
        return reinterpret_cast<t_atom_long>(object_method(box_at(sub, id), sym("getindex")));
    }

    static std::string assist(object* o, long kind, long index)
    {
        // The buffer starts as "unset" so that a method that writes nothing fails the comparison.
        // An expected empty text thus proves that an empty text was written.
        char text[500] = "unset";
        // Kind 1 asks about an inlet and 2 about an outlet, with the index from 0. Both travel as
        // pointer-sized values because the call passes untyped arguments.
        object_method(o, sym("assist"), nullptr, reinterpret_cast<void*>(kind), reinterpret_cast<void*>(index), text);
        return text;
    }

    // The cords ending at the box, as "from:outlet>inlet".
    static std::vector<std::string> cords_into(t_jpatcher* p, t_jbox* b)
    {
        std::vector<std::string> out;
        // The result keeps the order of the patcher's own list of cords, and the expected vectors
        // depend on it. A cord from outlet 1 of "src" to inlet 0 reads "src:1>0".
        for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
            auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
            if (l->box2 == b)
                out.push_back(std::string(l->box1->b_id->name) + ":" + std::to_string(l->outletnum) + ">" +
                              std::to_string(l->inletnum));
        }
        return out;
    }

    // Holds the top-level patchers that the test owns. A patcher made by any way other than load()
    // has to be pushed here by hand to be freed.
    std::vector<object*> patchers;
};

// The parent box's ports follow the x of the boxes, whatever their order in the file; each
// box knows its number, from 1.
TEST_F(Ports, ParentPortsFollowTheXOfTheBoxes)
{
    // File order and x order differ on purpose: the inlets come as x 200, 20, 100 and must get the
    // numbers 3, 1, 2. Outlets are counted apart from inlets, so x 150 and 50 give 2 and 1.
    const std::string boxes = port_box("in-c", "inlet", 200) + "," + port_box("in-a", "inlet", 20) + "," +
                              port_box("in-b", "inlet", 100) + "," + port_box("out-b", "outlet", 150) + "," +
                              port_box("out-a", "outlet", 50);
    t_jpatcher* p = load(patch(subpatcher(boxes)));
    ASSERT_NE(p, nullptr);
    t_jbox* parent = box_at(p, "sub");
    EXPECT_EQ(jbox_numinlets(parent), 3);
    EXPECT_EQ(jbox_numoutlets(parent), 2);
    t_jpatcher* sub = inner(p);
    const struct {
        const char* id;
        t_atom_long index;
    } expected[] = {{"in-a", 1}, {"in-b", 2}, {"in-c", 3}, {"out-a", 1}, {"out-b", 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(index_of(sub, e.id), e.index);
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(box_at(sub, e.id), d);
        // Starts at -1, which is none of the expected numbers, so a lookup that leaves the
        // variable untouched cannot pass.
        t_atom_long saved = -1;
        EXPECT_EQ(dictionary_getlong(d, sym("index"), &saved), 0);
        EXPECT_EQ(saved, e.index);
        // A box without a comment must leave the key out altogether; an empty comment in the saved
        // entry would fail here.
        EXPECT_FALSE(dictionary_hasentry(d, sym("comment")));
        object_free(d);
    }
}

// The triangle's colour follows the style unless the file gives one: a box without one saves
// none, a box with one saves it again as read.
TEST_F(Ports, TriangleColourIsSavedOnlyWhenGiven)
{
    // All four values are exact in binary floating point, even in single precision, so the saved
    // ones can be compared with plain equality.
    const std::string given = R"(, "tricolor": [0.25, 0.5, 0.75, 1.0])";
    t_jpatcher* p = load(patch(port_box("in-1", "inlet", 20) + "," + port_box("out-1", "outlet", 60) + "," +
                               port_box("in-2", "inlet", 100, given) + "," + port_box("out-2", "outlet", 140, given)));
    ASSERT_NE(p, nullptr);
    const struct {
        const char* id;
        bool saved;
    } cases[] = {{"in-1", false}, {"out-1", false}, {"in-2", true}, {"out-2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(box_at(p, c.id), d);
        long ac = 0;
        atom* av = nullptr;
        const bool has = dictionary_getatoms(d, sym("tricolor"), &ac, &av) == 0;
        EXPECT_EQ(has, c.saved);
        // An entry that exists but does not hold four atoms falls to the else branch and fails
        // there, so a malformed colour is not passed over.
        if (has && ac == 4)
            EXPECT_EQ((std::vector<double>{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                           atom_getfloat(av + 3)}),
                      (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
        else
            EXPECT_FALSE(has);
        object_free(d);
    }
}

// At the top level a box stands for no port: index 0, saved as 0, the default hover text.
TEST_F(Ports, TopLevelBoxesHaveIndexZero)
{
    t_jpatcher* p = load(patch(port_box("in", "inlet", 20) + "," + port_box("out", "outlet", 60)));
    ASSERT_NE(p, nullptr);
    const struct {
        const char* id;
        const char* hover;
    } cases[] = {{"in", "Outputs Incoming Messages to Patcher"}, {"out", "Sends Messages Out Patcher's Outlet"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        t_jbox* b = box_at(p, c.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(index_of(p, c.id), 0);
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(b, d);
        t_atom_long saved = -1;
        EXPECT_EQ(dictionary_getlong(d, sym("index"), &saved), 0);
        EXPECT_EQ(saved, 0);
        object_free(d);
        // The box itself is asked here, not its parent, and with kind 1 for both classes: the text
        // must follow the class of the box, so the outlet box answers with the outlet text.
        EXPECT_EQ(assist(reinterpret_cast<object*>(b), 1, 0), c.hover);
    }
    EXPECT_EQ(lines().take(), std::vector<std::string>{});
}

// The parent's hover text for a port is the box's comment in quotes, else the default text;
// the comment is saved and read back.
TEST_F(Ports, CommentBecomesTheParentsHoverText)
{
    // "in-b" is written first but lies further right, so "in-a" with its comment "left" must
    // answer for inlet 0 and "in-b" for inlet 1.
    const std::string boxes = port_box("in-b", "inlet", 100) + "," +
                              port_box("in-a", "inlet", 20, R"(, "comment": "left")") + "," +
                              port_box("out", "outlet", 20, R"(, "comment": "sum")");
    t_jpatcher* p = load(patch(subpatcher(boxes)));
    ASSERT_NE(p, nullptr);
    // The question goes to the inner patcher, the object in the parent box, which has to find the
    // inlet or outlet box that stands for the port asked about.
    auto* sub = reinterpret_cast<object*>(inner(p));
    EXPECT_EQ(assist(sub, 1, 0), "\"left\"");
    EXPECT_EQ(assist(sub, 1, 1), "Outputs Incoming Messages to Patcher");
    EXPECT_EQ(assist(sub, 2, 0), "\"sum\"");
    // There are two inlets, so index 5 is past the end: the answer must be an empty text, not the
    // default one.
    EXPECT_EQ(assist(sub, 1, 5), "");
    t_dictionary* d = dictionary_new();
    jbox_appendtodictionary(box_at(inner(p), "in-a"), d);
    symbol* comment = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("comment"), &comment), 0);
    // Symbols are compared by pointer, which works because gensym gives the same symbol for the
    // same text.
    EXPECT_EQ(comment, sym("left"));
    object_free(d);
    EXPECT_EQ(object_attr_getsym(box_at(inner(p), "in-a"), sym("comment")), sym("left"));
}

// Freeing an inlet or outlet box takes its port off the parent box with every cord attached
// to it; the other cords stay on their ports, renumbered.
TEST_F(Ports, FreeingABoxRemovesItsPortAndCords)
{
    // Traced: in-a is inlet 0 with two cords, in-b inlet 1 with one. Freeing in-a drops src:0>0
    // and src:1>0, and src:1>1 becomes src:1>0.
    const std::string inside = port_box("in-a", "inlet", 20) + "," + port_box("in-b", "inlet", 100) + "," +
                               port_box("out-a", "outlet", 20) + "," + port_box("out-b", "outlet", 100);
    const std::string boxes = object_box("src", "t b b", 20) + "," + subpatcher(inside, "", 20) + "," +
                              object_box("dst", "print x", 20);
    const std::string cords = cord("src", 0, "sub", 0) + "," + cord("src", 1, "sub", 0) + "," +
                              cord("src", 1, "sub", 1) + "," + cord("sub", 0, "dst", 0) + "," +
                              cord("sub", 1, "dst", 0);
    t_jpatcher* p = load(patch(boxes, cords));
    ASSERT_NE(p, nullptr);
    t_jbox* parent = box_at(p, "sub");
    ASSERT_EQ(cords_into(p, parent), (std::vector<std::string>{"src:0>0", "src:1>0", "src:1>1"}));
    object_free(box_at(inner(p), "in-a"));
    EXPECT_EQ(jbox_numinlets(parent), 1);
    EXPECT_EQ(cords_into(p, parent), std::vector<std::string>{"src:1>0"});
    EXPECT_EQ(index_of(inner(p), "in-b"), 1);
    // This one is the last outlet, so nothing has to be renumbered: the cord from outlet 1 goes
    // and the one from outlet 0 stays as it was.
    object_free(box_at(inner(p), "out-b"));
    EXPECT_EQ(jbox_numoutlets(parent), 1);
    EXPECT_EQ(cords_into(p, box_at(p, "dst")), std::vector<std::string>{"sub:0>0"});
    EXPECT_EQ(lines().take(), std::vector<std::string>{});
}

// An inlet box deleted by scripting while its own message is being sent goes when the send
// ends: its port and cord with it, the other cord renumbered.
TEST_F(Ports, InletBoxDeletedDuringItsSendGoesWhenTheSendEnds)
{
    // The "varname" is what the script message names when it deletes the box. The id carries the
    // same text but serves for the cords and for box_at.
    const std::string inside = port_box("in1", "inlet", 20, R"(, "varname": "in1")") + "," +
                               port_box("in2", "inlet", 200) + "," + object_box("t", "t b b", 20) + "," +
                               object_box("del", "if 1 then script delete in1", 120) + "," +
                               object_box("tp", "thispatcher", 120) + "," + port_box("out", "outlet", 20);
    // Two ways lead to "out": in1 through t, and in2 directly. The side branch from t through del
    // and tp deletes in1 while the bang that came in through in1 is still under way.
    const std::string inside_cords = cord("in1", 0, "t", 0) + "," + cord("t", 1, "del", 0) + "," +
                                     cord("del", 0, "tp", 0) + "," + cord("t", 0, "out", 0) + "," +
                                     cord("in2", 0, "out", 0);
    const std::string boxes = object_box("src", "t b", 20) + "," + subpatcher(inside, inside_cords) + "," +
                              object_box("after", "print after", 20);
    t_jpatcher* p = load(
        patch(boxes, cord("src", 0, "sub", 0) + "," + cord("src", 0, "sub", 1) + "," + cord("sub", 0, "after", 0)));
    ASSERT_NE(p, nullptr);
    // Empties the console so that the next comparison sees only what the send prints.
    lines().take();
    object_method_long(jbox_getobject(box_at(p, "src")), sym("int"), 1, nullptr);
    // Both bangs must arrive: the one from in2, and the one through in1, whose branch deletes that
    // very box. A deletion that cut the send short would lose a line.
    EXPECT_EQ(lines().take(), (std::vector<std::string>{"after: bang", "after: bang"}));
    t_jbox* parent = box_at(p, "sub");
    EXPECT_EQ(box_at(inner(p), "in1"), nullptr);
    EXPECT_EQ(jbox_numinlets(parent), 1);
    // The cord that ended at inlet 1 is the survivor and now ends at inlet 0. The second send
    // below proves that it still carries messages: one line, through in2.
    EXPECT_EQ(cords_into(p, parent), std::vector<std::string>{"src:0>0"});
    object_method_long(jbox_getobject(box_at(p, "src")), sym("int"), 2, nullptr);
    EXPECT_EQ(lines().take(), std::vector<std::string>{"after: bang"});
}

// An inlet box made inside a subpatcher whose box is connected adds its port in x order; the
// cords stay on the ports they were on, which renumber.
TEST_F(Ports, AddingABoxKeepsTheCordsOnTheirPorts)
{
    const std::string boxes =
        object_box("src", "t b b", 20) + "," + subpatcher(port_box("in-b", "inlet", 100) + "," +
                                                          port_box("out", "outlet", 100)) +
        "," + object_box("dst", "print x", 20);
    t_jpatcher* p = load(patch(boxes, cord("src", 0, "sub", 0) + "," + cord("sub", 0, "dst", 0)));
    ASSERT_NE(p, nullptr);
    t_jbox* parent = box_at(p, "sub");
    // Kept from before the boxes are added, when in-b's port is inlet 0. Finding the same pointer
    // at inlet 1 afterwards shows that the port was moved and not made anew.
    void* port = jbox_getinlet(parent, 0);
    // The x values put in-a before in-b at 100, in-c after it, and out-a before the outlet at 100.
    // So the cord into inlet 0 must end at inlet 1, and the one from outlet 0 must start at outlet
    // 1.
    const struct {
        const char* id;
        const char* cls;
        double x;
    } added[] = {{"in-a", "inlet", 20}, {"in-c", "inlet", 300}, {"out-a", "outlet", 20}};
    for (const auto& a : added) {
        t_dictionary* d = dictionary_fromjson(port_box(a.id, a.cls, a.x).c_str());
        t_dictionary* entry = nullptr;
        // The entry is looked up inside d and is not freed separately, so d has to live until the
        // box has been made from it.
        ASSERT_EQ(dictionary_getdictionary(d, sym("box"), reinterpret_cast<object**>(&entry)), 0);
        ASSERT_NE(newobject_fromdictionary(reinterpret_cast<object*>(inner(p)), entry), nullptr);
        object_free(d);
    }
    EXPECT_EQ(jbox_numinlets(parent), 3);
    EXPECT_EQ(jbox_numoutlets(parent), 2);
    EXPECT_EQ(cords_into(p, parent), std::vector<std::string>{"src:0>1"});
    EXPECT_EQ(jbox_getinlet(parent, 1), port);
    EXPECT_EQ(cords_into(p, box_at(p, "dst")), std::vector<std::string>{"sub:1>0"});
    EXPECT_EQ(index_of(inner(p), "in-a"), 1);
    EXPECT_EQ(index_of(inner(p), "in-b"), 2);
    EXPECT_EQ(index_of(inner(p), "in-c"), 3);
    EXPECT_EQ(lines().take(), std::vector<std::string>{});
}

// Moving an inlet or outlet box past its twin re-places its port by x: the parent's cords stay
// on the ports they were on, renumbered, also once saved and reopened.
TEST_F(Ports, MovingABoxReplacesItsPortAndKeepsTheCords)
{
    const std::string inside = port_box("in-1", "inlet", 20) + "," + port_box("in-2", "inlet", 100) + "," +
                               port_box("out-1", "outlet", 20) + "," + port_box("out-2", "outlet", 100);
    const std::string boxes = object_box("a", "t b", 20) + "," + object_box("b", "t b", 100) + "," +
                              subpatcher(inside) + "," + object_box("x", "print x", 20) + "," +
                              object_box("y", "print y", 100);
    t_jpatcher* p = load(patch(boxes, cord("a", 0, "sub", 0) + "," + cord("b", 0, "sub", 1) + "," +
                                          cord("sub", 0, "x", 0) + "," + cord("sub", 1, "y", 0)));
    ASSERT_NE(p, nullptr);
    // Both boxes go from x 20 to x 200, past their twins at 100. Cord a was on inlet 0 with in-1
    // and follows it to inlet 1, while b changes from 1 to 0; the outlet cords swap likewise.
    for (const char* id : {"in-1", "out-1"})
        jbox_setrect(box_at(inner(p), id), sym("patching_rect"), 200, 10, 30, 30);
    // Takes the top patcher as an argument so that the same checks run on the moved patch and on
    // the reopened one. Boxes are found by id, so the ids have to survive saving as well.
    auto check = [](t_jpatcher* top) {
        EXPECT_EQ(index_of(inner(top), "in-1"), 2);
        EXPECT_EQ(index_of(inner(top), "in-2"), 1);
        EXPECT_EQ(index_of(inner(top), "out-1"), 2);
        EXPECT_EQ(cords_into(top, box_at(top, "sub")), (std::vector<std::string>{"a:0>1", "b:0>0"}));
        EXPECT_EQ(cords_into(top, box_at(top, "x")), std::vector<std::string>{"sub:1>0"});
        EXPECT_EQ(cords_into(top, box_at(top, "y")), std::vector<std::string>{"sub:0>0"});
    };
    {
        SCOPED_TRACE("moved");
        check(p);
    }
    t_dictionary* saved = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(p, saved), 0);
    auto* again = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("test.kivpat", 0, saved, 0, nullptr));
    // The dictionary can go as soon as the new patcher is loaded; the checks below then work on
    // the patcher alone.
    object_free(saved);
    ASSERT_NE(again, nullptr);
    patchers.push_back(reinterpret_cast<object*>(again));
    {
        SCOPED_TRACE("reopened");
        check(again);
    }
    EXPECT_EQ(lines().take(), std::vector<std::string>{});
}

// The old text form gives a square box from three numbers (missing ones read as 0) and takes
// the comment the old reader left for the box.
TEST_F(Ports, OldTextFormMakesASquareBox)
{
    struct Case {
        // The numbers are x, y and the side, and the side is used for both width and height: 20 30
        // 15 gives the rectangle 20, 30, 15, 15.
        std::vector<t_atom_long> args;
        double rect[4];
    };
    const Case cases[] = {
        {{20, 30, 15}, {20, 30, 15, 15}},
        {{20, 30}, {20, 30, 0, 0}},
        {{}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        std::vector<atom> av(c.args.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setlong(&av[i], c.args[i]);
        t_dictionary* d = dictionary_new();
        // With no arguments the count is 0 and data() may be null, so the function must go by the
        // count before it touches the atoms.
        EXPECT_EQ(kiv::editor::jinoutlet_stdargs(d, sym("inlet"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        long ac = 0;
        atom* rect = nullptr;
        ASSERT_EQ(dictionary_getatoms(d, sym("patching_rect"), &ac, &rect), 0);
        ASSERT_EQ(ac, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(atom_getfloat(rect + i), c.rect[i]);
        // No comment is waiting at this point, so none may be written.
        EXPECT_FALSE(dictionary_hasentry(d, sym("comment")));
        object_free(d);
    }
    // A comment line before the box.
    atom words[2];
    atom_setsym(words, sym("left"));
    atom_setsym(words + 1, sym("operand"));
    // Makes no box of its own here: it leaves the words, joined by a space, for the next inlet or
    // outlet to pick up. The call below with no numbers must write them as "left operand".
    comlet_new(sym("comlet"), 2, words);
    t_dictionary* d = dictionary_new();
    kiv::editor::jinoutlet_stdargs(d, sym("inlet"), 0, nullptr);
    symbol* comment = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("comment"), &comment), 0);
    EXPECT_EQ(comment, sym("left operand"));
    // Picking up the comment must also clear it, otherwise the next box read would get the same
    // text.
    EXPECT_EQ(sym("g_inout_binlet")->binding, nullptr);
    object_free(d);

    // A line of an old patcher makes the box.
    t_jpatcher* p = load(patch(""));
    ASSERT_NE(p, nullptr);
    atom line[3];
    for (int i = 0; i < 3; ++i)
        atom_setlong(line + i, std::vector<t_atom_long>{20, 30, 15}[static_cast<size_t>(i)]);
    // Covers the whole way from a line to a box, through the class lookup, where the cases above
    // call the conversion function directly.
    auto* b = static_cast<t_jbox*>(jpatcher_newinstance(p, sym("inlet"), 3, line));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), sym("inlet"));
    const double expected[4] = {20, 30, 15, 15};
    const double got[4] = {b->b_patching_rect.x, b->b_patching_rect.y, b->b_patching_rect.width,
                           b->b_patching_rect.height};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], expected[i]);
}

// What a box paints at its sizes: the triangle of its kind, its number only from 14 wide, the
// cold colour when "cool" is on.
TEST_F(Ports, PaintFollowsKindWidthAndColdness)
{
    const std::string boxes = port_box("in-b", "inlet", 100) + "," + port_box("in-a", "inlet", 20) + "," +
                              port_box("out", "outlet", 20);
    t_jpatcher* p = load(patch(subpatcher(boxes) + "," + port_box("top", "inlet", 300)));
    ASSERT_NE(p, nullptr);
    // The expected points are fixed shares of the width. The triangle's first corner is at 0.25
    // across and 0.6 down for an inlet, 0.1 down for an outlet: 7.5, 18 at width 30 and 5, 2 at
    // width 20. The text starts at 0.05 of the width for an inlet and 0.45 for an outlet.
    struct Case {
        const char* id;
        bool top;
        double width;
        bool numbered;
        // Inside a subpatcher this is the port number by x order, so in-b shows "2" although it is
        // written first. At the top level there is no port number and the inlet shows "i".
        const char* text;
        t_pt first;
        double text_top;
    };
    const Case cases[] = {
        {"in-b", false, 30, true, "2", {7.5, 18}, 1.5},
        {"in-a", false, 14, true, "1", {3.5, 8.4}, 0.7},
        {"in-a", false, 13.9, false, "", {3.475, 8.34}, 0},
        {"out", false, 20, true, "1", {5, 2}, 9},
        {"top", true, 30, true, "i", {7.5, 18}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.width));
        auto* x = reinterpret_cast<t_jinoutlet*>(box_at(c.top ? p : inner(p), c.id));
        ASSERT_NE(x, nullptr);
        const kiv::editor::PortPaint paint = kiv::editor::port_paint(x, c.width, c.width);
        EXPECT_EQ(paint.background.width, c.width);
        EXPECT_NEAR(paint.triangle[0].x, c.first.x, 1e-9);
        EXPECT_NEAR(paint.triangle[0].y, c.first.y, 1e-9);
        EXPECT_EQ(paint.numbered, c.numbered);
        EXPECT_EQ(paint.text, c.text);
        // Without a number the text fields are not compared; the 0 in the table for width 13.9 is
        // a filler.
        if (!c.numbered)
            continue;
        EXPECT_NEAR(paint.text_rect.y, c.text_top, 1e-9);
        EXPECT_NEAR(paint.text_rect.x, 0.2 * c.width, 1e-9);
        EXPECT_NEAR(paint.font_size, 0.4 * c.width, 1e-9);
        EXPECT_EQ(paint.justification, 36);
    }
    auto* in = reinterpret_cast<t_jinoutlet*>(box_at(inner(p), "in-a"));
    // A null theme name means that the triangle takes the box's own colour. Turning "cool" on
    // replaces it with a named theme colour.
    EXPECT_EQ(kiv::editor::port_paint(in, 30, 30).triangle_theme, nullptr);
    object_attr_setlong(in, sym("cool"), 1);
    EXPECT_EQ(kiv::editor::port_paint(in, 30, 30).triangle_theme, sym("patcher_cool_inlet"));
    t_dictionary* d = dictionary_new();
    jbox_appendtodictionary(&in->box, d);
    t_atom_long cool = 0;
    EXPECT_EQ(dictionary_getlong(d, sym("cool"), &cool), 0);
    EXPECT_EQ(cool, 1);
    object_free(d);
}

// Painted into an image: the triangle of the kind in "tricolor", or in the theme's colour for
// a cold inlet; the patcher's background beside it.
TEST_F(Ports, TrianglePaintsIntoAnImage)
{
    t_jpatcher* p = load(patch(subpatcher(port_box("in", "inlet", 20) + "," + port_box("out", "outlet", 20))));
    ASSERT_NE(p, nullptr);
    // Red is given to the box as its "tricolor" and blue to port_draw as the cold colour, so the
    // pixel shows which of the two was used, whatever the current theme.
    const t_jrgba red{1, 0, 0, 1};
    const t_jrgba blue{0, 0, 1, 1};
    struct Case {
        const char* id;
        bool cool;
        int row;  // a pixel inside the triangle at x 15, and one left of it (and of the number)
        t_jrgba colour;
    };
    // The order matters: "cool" is switched on for the box and not off again, so the plain inlet
    // case has to come before the cold one. The outlet is another box and stays plain.
    const Case cases[] = {
        {"in", false, 20, red},
        {"in", true, 20, blue},
        {"out", false, 6, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.cool ? " cool" : ""));
        auto* x = reinterpret_cast<t_jinoutlet*>(box_at(inner(p), c.id));
        atom av[4];
        // Fills in 1, 0, 0, 1, an opaque red that matches the constant above.
        for (int i = 0; i < 4; ++i)
            atom_setfloat(av + i, i == 0 || i == 3 ? 1.0 : 0.0);
        object_attr_setvalueof(x, sym("tricolor"), 4, av);
        if (c.cool)
            object_attr_setlong(x, sym("cool"), 1);
        t_jsurface* image = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 30, 30);
        t_jgraphics* g = jgraphics_create(image);
        kiv::editor::port_draw(x, g, 30, 30, &blue);
        // The drawing context is ended before the pixels are read, and the image is freed only
        // after that.
        jgraphics_destroy(g);
        t_jrgba inside{}, outside{};
        jgraphics_image_surface_get_pixel(image, 15, c.row, &inside);
        // At width 30 the triangle's first corner is at x 7.5 and the text box starts at x 6, so x
        // 2 is left of both and shows plain background.
        jgraphics_image_surface_get_pixel(image, 2, c.row, &outside);
        jgraphics_surface_destroy(image);
        EXPECT_NEAR(inside.red, c.colour.red, 0.01);
        EXPECT_NEAR(inside.blue, c.colour.blue, 0.01);
        EXPECT_NEAR(inside.alpha, 1.0, 0.01);
        const t_jrgba bg = background(inner(p));
        EXPECT_NEAR(outside.red, bg.red, 0.01);
        EXPECT_NEAR(outside.green, bg.green, 0.01);
        EXPECT_NEAR(outside.blue, bg.blue, 0.01);
        EXPECT_NEAR(outside.alpha, bg.alpha, 0.01);
    }
}

// The number is painted in its text box beside the triangle from 14 wide; narrower boxes show
// the triangle only.
TEST_F(Ports, NumberPaintsFromFourteenWide)
{
    t_jpatcher* p = load(patch(subpatcher(port_box("in", "inlet", 20) + "," + port_box("out", "outlet", 20)) + "," +
                               port_box("top", "inlet", 300)));
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* id;
        bool top;
        // Whole pixels, since it is also the size of the image; 14 and 13 are the nearest whole
        // widths on either side of the limit.
        int width;
        bool ink;
    };
    const Case cases[] = {
        {"in", false, 30, true}, {"top", true, 30, true}, {"out", false, 30, true},
        {"in", false, 14, true}, {"in", false, 13, false}, {"out", false, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.width));
        // The background has to come from the patcher that holds the box, because it is the
        // reference every pixel is compared with.
        t_jpatcher* holder = c.top ? p : inner(p);
        auto* x = reinterpret_cast<t_jinoutlet*>(box_at(holder, c.id));
        const t_jrgba bg = background(holder);
        const bool inlet = kiv::editor::kind_of(x).inlet;
        t_jsurface* image = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, c.width, c.width);
        t_jgraphics* g = jgraphics_create(image);
        kiv::editor::port_draw(x, g, c.width, c.width, nullptr);
        jgraphics_destroy(g);
        // The rows the triangle leaves free: above it for an inlet, below it for an outlet.
        const int first = inlet ? 0 : static_cast<int>(std::ceil(0.45 * c.width));
        // At width 30 an inlet is searched in rows 0 to 16, above its triangle that starts at 18,
        // and an outlet in rows 14 to 29. At width 13 the rows are 0 to 7 and 6 to 12.
        const int last = inlet ? static_cast<int>(0.55 * c.width) : c.width - 1;
        int inked = 0;
        for (int y = first; y <= last; ++y)
            for (int px = 0; px < c.width; ++px) {
                t_jrgba pixel{};
                jgraphics_image_surface_get_pixel(image, px, y, &pixel);
                // A pixel counts as ink when its most different channel is more than 0.3 away from
                // the background, so faint blending at an edge is not taken for a number.
                inked += std::max({std::fabs(pixel.red - bg.red), std::fabs(pixel.green - bg.green),
                                   std::fabs(pixel.blue - bg.blue), std::fabs(pixel.alpha - bg.alpha)}) > 0.3
                             ? 1
                             : 0;
            }
        jgraphics_surface_destroy(image);
        // Only the presence of ink is checked, not its amount, which keeps the test independent of
        // the font; the count is printed when the check fails.
        EXPECT_EQ(inked > 0, c.ink) << inked << " pixels inked";
    }
}

}  // namespace
