// The patcher's "script" message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jaccess.h"
#include "kiv/jcordbags.h"
#include "kiv/jscript.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/replacement.h"

namespace kiv::test {
namespace {

// A box that journals the messages it gets as "selector atoms...".
struct sbox {
    // Comes first, so that a pointer to an sbox is also a pointer to its t_jbox.
    t_jbox b;
};

std::vector<std::string>& got()
{
    // Lives for the whole program and is shared by the tests, which is why the fixture's SetUp
    // empties it.
    static std::vector<std::string> lines;
    return lines;
}

void sbox_anything(sbox*, symbol* s, t_atom_long argc, atom* argv)
{
    std::string line = s->name;
    // The atoms are read as integers, so the tests that compare the journal send whole numbers: a
    // list of 1 and 2 is written as "list 1 2".
    for (t_atom_long i = 0; i < argc; ++i)
        line += " " + std::to_string(atom_getlong(argv + i));
    got().push_back(line);
}

void sbox_int(sbox* x, t_atom_long n)
{
    // Wraps the number in an atom so that a typed message lands in the journal in the same form as
    // a list, here as "int 5".
    atom a;
    atom_setlong(&a, n);
    sbox_anything(x, sym("int"), 1, &a);
}

void sbox_bang(sbox* x)
{
    sbox_anything(x, sym("bang"), 0, nullptr);
}

void* sbox_new(symbol*, t_atom_long argc, atom* argv)
{
    // The class has to be registered under "box" by now, since the memory for the new object comes
    // from looking it up by name.
    auto x = static_cast<sbox*>(object_alloc(class_findbyname(sym("box"), sym("sbox"))));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    // jbox_ready comes last, once the box is set up and its first inlet is known.
    jbox_ready(&x->b);
    return x;
}

void sbox_free(sbox* x)
{
    // sbox adds no fields of its own, so the box part is all there is to release.
    jbox_free(&x->b);
}

// A patcher message making a box as the old creation messages do: "makepbox" makes a pbox
// and answers it.
void* make_pbox(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    return newobject_sprintf(p, "@kivclass pbox");
}

// A patcher message that frees the patcher it is sent to.
void* script_free_patcher(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    // The patcher is gone after this, so the message has no new box to answer.
    object_free(p);
    return nullptr;
}

class Script : public BoxTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first: the code below adds methods to the jpatcher class,
        // which it expects to find registered.
        BoxTest::SetUp();
        using kiv::objects::as_method;
        kivclass* c = class_new("sbox", as_method(&sbox_new), as_method(&sbox_free), sizeof(sbox), nullptr,
                                atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_addmethod(c, as_method(&sbox_int), "int", atomtype_long, 0);
        class_addmethod(c, as_method(&sbox_bang), "bang", 0);
        class_addmethod(c, as_method(&sbox_anything), "list", atomtype_gimme, 0);
        class_register(sym("box"), c);
        // The two methods go on the patcher's own class because "replace" sends its trailing words
        // to the patcher as a message.
        class_addmethod(class_findbyname(sym("nobox"), sym("jpatcher")), as_method(&make_pbox), "makepbox",
                        atomtype_gimme, 0);
        class_addmethod(class_findbyname(sym("nobox"), sym("jpatcher")), as_method(&script_free_patcher),
                        "freeself", atomtype_gimme, 0);
        // make_pbox asks for the class pbox by name, so it is set up before a test sends
        // "makepbox".
        pbox_class();
        got().clear();
    }

    // "script" with the words; numbers are ints unless they hold a '.'.
    void script(std::initializer_list<const char*> words)
    {
        std::vector<atom> av;
        for (const char* w : words) {
            atom a;
            const std::string s = w;
            // A word is a number if it starts with a digit or '-' and holds nothing but digits,
            // '-' and '.': "40" becomes an int, "40.5" a float, "metro" a symbol. It needs at
            // least one digit, as stol and stod throw on a lone "-".
            if (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-') && s.size() > 0 &&
                s.find_first_not_of("-0123456789.") == std::string::npos) {
                if (s.find('.') != std::string::npos)
                    atom_setfloat(&a, std::stod(s));
                else
                    atom_setlong(&a, std::stol(s));
            } else {
                atom_setsym(&a, sym(w));
            }
            av.push_back(a);
        }
        // Calls the message's function directly, so the words reach it as atoms with no parsing of
        // a message box in between.
        jpatcher_script(p, sym("script"), static_cast<t_atom_long>(av.size()), av.data());
    }

    // Scripting finds boxes by their varname, so the name is set on the finished box.
    tbox* named(const char* name, Spec s = {})
    {
        tbox* b = box(s);
        object_attr_setsym(b, sym("varname"), sym(name));
        return b;
    }
};

TEST_F(Script, MoveTakesOnlyInts)
{
    tbox* a = named("a", {.x = 10, .y = 10});
    // The cases share one box and run in order, so a position carries over to the next: the move
    // to 30, 40 followed by an offset of 5, 6 gives 35, 46. Cases that must be ignored expect the
    // position of the case before them.
    struct Case {
        std::initializer_list<const char*> words;
        std::vector<double> at;
    } cases[] = {
        {{"move", "a", "3.5", "4.5"}, {10, 10}},
        {{"move", "a", "3", "4.5"}, {10, 10}},
        {{"move", "a", "30"}, {10, 10}},
        {{"move", "a", "30", "40"}, {30, 40}},
        {{"offset", "a", "5", "6"}, {35, 46}},
        {{"offset", "nobody", "5", "6"}, {35, 46}},
        {{"move"}, {35, 46}},
    };
    for (const Case& c : cases) {
        script(c.words);
        EXPECT_EQ(attr_numbers(a, "patching_position"), c.at) << *c.words.begin() << " " << c.words.size();
    }
}

TEST_F(Script, ConnectMakesCordsOrSaysWhyNot)
{
    // Box a has outlets 0 and 1. The one proxy of b adds to its own first inlet, so b has inlets 0
    // and 1, and inlet 5 further down doesn't exist.
    named("a", {.outlets = 2});
    named("b", {.proxies = 1});
    script({"hidden", "connect", "a", "0", "b", "1"});
    t_jpatchline* hidden = jpatcher_getpatchline(p, jpatcher_getnamedbox(p, sym("a")), 0,
                                                 jpatcher_getnamedbox(p, sym("b")), 1);
    ASSERT_NE(hidden, nullptr);
    // The leading word "hidden" applies to the one command behind it; the next cord is made
    // without it and comes out visible.
    EXPECT_EQ(hidden->hidden, 1);
    script({"connect", "a", "1", "b", "0"});
    t_jpatchline* shown = jpatcher_getpatchline(p, jpatcher_getnamedbox(p, sym("a")), 1,
                                                jpatcher_getnamedbox(p, sym("b")), 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->hidden, 0);

    script({"connect", "a", "0", "b", "5"});
    EXPECT_TRUE(console.posted("script connect: can't make connection (a 0 -> b 5)"));
    // Dropping the earlier message lets the next check prove that asking for an existing cord
    // posts nothing at all.
    console.lines.clear();
    script({"connect", "a", "0", "b", "1"});  // the cord exists: nothing to say
    EXPECT_TRUE(console.lines.empty());
    script({"connect", "a", "-1", "b", "0"});
    EXPECT_TRUE(console.posted("script connect: can't make connection (a -1 -> b 0)"));
    // Far larger than 32 bits can hold, so a number narrowed before the check or the report would
    // show up in the posted text.
    script({"connect", "a", "99999999999", "b", "0"});  // the numbers are posted as given
    EXPECT_TRUE(console.posted("script connect: can't make connection (a 99999999999 -> b 0)"));
    // Neither the refused connections nor the repeated one added a cord to the two made at the
    // start.
    EXPECT_EQ(linklist_getsize(p->lines), 2);

    script({"disconnect", "a", "1", "b", "0"});
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    // The first "disconnect" already took the cord away, so the same words now find nothing and
    // say so.
    script({"disconnect", "a", "1", "b", "0"});
    EXPECT_TRUE(console.posted("script disconnect: connection not found"));
}

TEST_F(Script, NewDefaultWithAndWithoutAPosition)
{
    // Two numbers after the name are taken as a position and what follows is the object's text.
    // Ints and floats both work here, unlike in "move".
    script({"newdefault", "here", "40", "50", "metro", "5"});
    script({"newdefault", "there", "40.5", "50.5", "metro"});
    script({"hidden", "newdefault", "anywhere", "metro", "\"quoted\""});
    script({"newdefault", "nothing", "40", "metro"});  // no pattern fits: ignored
    // Three of the four commands make a box. The fourth has a single number before its text, which
    // is neither a full position nor a class name.
    ASSERT_EQ(linklist_getsize(p->boxes), 3);
    t_jbox* here = jpatcher_getnamedbox(p, sym("here"));
    t_jbox* there = jpatcher_getnamedbox(p, sym("there"));
    t_jbox* anywhere = jpatcher_getnamedbox(p, sym("anywhere"));
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    ASSERT_NE(anywhere, nullptr);
    EXPECT_EQ(attr_numbers(here, "patching_position"), (std::vector<double>{40, 50}));
    EXPECT_EQ(attr_numbers(there, "patching_position"), (std::vector<double>{40.5, 50.5}));
    EXPECT_EQ(here->b_hidden, 0);
    EXPECT_EQ(anywhere->b_hidden, 1);
    EXPECT_EQ(object_attr_getsym(here, sym("text")), sym("metro 5"));
    // The text reads back as the atoms: the quotes inside the symbol stay escaped.
    EXPECT_STREQ(object_attr_getsym(anywhere, sym("text"))->name, "metro \\\"quoted\\\"");
}

TEST_F(Script, NewDefaultTextHasNoLengthLimit)
{
    // Long enough to overflow a fixed text buffer; the box's text must come back complete, joined
    // to the class name by one space.
    const std::string longword(5000, 'x');
    script({"newdefault", "big", "metro", longword.c_str()});
    t_jbox* big = jpatcher_getnamedbox(p, sym("big"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::string(object_attr_getsym(big, sym("text"))->name), "metro " + longword);
}

TEST_F(Script, NthAndClassNameBoxes)
{
    tbox* first = box({});
    tbox* second = box({});
    // The order runs from back to front, and "nth" counts from 1 along it: 1 is order[0] and 2 is
    // order[1].
    const std::vector<t_jbox*> order = stacking(p);
    script({"nth", "zero", "tbox", "0"});
    script({"nth", "minus", "tbox", "-1"});
    // Counting starts at 1, so 0 and -1 pick no box and the names stay unused.
    EXPECT_EQ(jpatcher_getnamedbox(p, sym("zero")), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(p, sym("minus")), nullptr);
    script({"nth", "two", "tbox", "2"});
    EXPECT_EQ(jpatcher_getnamedbox(p, sym("two")), order[1]);
    // A name belongs to one box at a time, so giving it to the first box takes it from the second,
    // which held it until now.
    script({"nth", "two", "tbox", "1"});  // the name moves
    EXPECT_EQ(jpatcher_getnamedbox(p, sym("two")), order[0]);
    EXPECT_EQ(order[1]->b_name, sym(""));
    (void)first, (void)second;
}

TEST_F(Script, SendPicksTheSelectorFromTheAtoms)
{
    object_attr_setsym(newobject_sprintf(p, "@kivclass sbox"), sym("varname"), sym("target"));
    script({"send", "target", "5"});
    script({"send", "target", "1", "2"});
    script({"send", "target", "bang"});
    script({"send", "target"});
    script({"send", "nobody", "5"});
    // One number goes out as "int", several as "list", and a leading symbol is itself the
    // selector. Sending no message, or to an unknown name, leaves no entry, so five commands give
    // three lines.
    EXPECT_EQ(got(), (std::vector<std::string>{"int 5", "list 1 2", "bang"}));
}

TEST_F(Script, SwitchesDeleteAndSize)
{
    tbox* a = named("a", {.x = 10, .y = 10, .w = 100, .h = 22});
    tbox* ref = named("ref", {.x = 100, .y = 200, .w = 50, .h = 20});
    script({"hide", "a"});
    EXPECT_EQ(a->b.b_hidden, 1);
    script({"show", "a"});
    EXPECT_EQ(a->b.b_hidden, 0);
    script({"ignoreclick", "a"});
    EXPECT_EQ(a->b.b_ignoreclick, 1);
    script({"size", "a", "70", "30"});
    EXPECT_EQ(attr_numbers(a, "patching_size"), (std::vector<double>{70, 30}));
    // With flag 1 the offset counts from the reference box's lower right corner: 100 + 50 + 5 =
    // 155 across and 200 + 20 + 6 = 226 down.
    script({"offsetfrom", "a", "ref", "1", "5", "6"});
    EXPECT_EQ(attr_numbers(a, "patching_position"), (std::vector<double>{155, 226}));
    // With flag 0 it counts from the upper left corner instead: 100 + 5 = 105 and 200 + 6 = 206.
    script({"offsetfrom", "a", "ref", "0", "5", "6"});
    EXPECT_EQ(attr_numbers(a, "patching_position"), (std::vector<double>{105, 206}));
    script({"bringtofront", "ref"});
    script({"sendtoback", "a"});
    // The back box is listed first, so a, sent to the back, precedes ref.
    EXPECT_EQ(stacking(p), (std::vector<t_jbox*>{&a->b, &ref->b}));
    script({"delete", "a"});
    EXPECT_EQ(linklist_getsize(p->boxes), 1);
    EXPECT_EQ(jpatcher_getnamedbox(p, sym("a")), nullptr);
    // An unknown command and a "hidden" with no command behind it both have to leave the patcher
    // as it was.
    script({"nosuchcommand", "ref"});
    script({"hidden"});
    EXPECT_EQ(linklist_getsize(p->boxes), 1);
}

TEST_F(Script, ReplaceLeavesTheNewKindUnderTheOldName)
{
    tbox* src = named("src", {.outlets = 1});
    tbox* osc = named("osc", {.x = 60, .y = 70, .proxies = 1, .outlets = 1, .id = "obj-osc"});
    tbox* dst = named("dst", {.proxies = 0});
    // One cord runs into the box to be replaced and one out of it, so the test sees both ends
    // carried over to the new box.
    cord(src, 0, osc, 1);
    cord(osc, 0, dst, 0);
    script({"replace", "osc", "makepbox"});
    t_jbox* made = jpatcher_getnamedbox(p, sym("osc"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jbox_getclassname(made), sym("pbox"));
    // The old box had one outlet; two show that the new box keeps the shape of its own kind, while
    // name, id and position are taken from the old one.
    EXPECT_EQ(jbox_numoutlets(made), 2);
    EXPECT_EQ(made->b_id, sym("obj-osc"));
    EXPECT_EQ(attr_numbers(made, "patching_position"), (std::vector<double>{60, 70}));
    // Still three boxes: the old one is gone, not left beneath its replacement.
    EXPECT_EQ(linklist_getsize(p->boxes), 3);
    EXPECT_NE(jpatcher_getpatchline(p, &src->b, 0, made, 1), nullptr);
    EXPECT_NE(jpatcher_getpatchline(p, made, 0, &dst->b, 0), nullptr);
    // The replacement must not leave a log of new objects open on a patcher that had none before.
    EXPECT_EQ(p->newobjlog, nullptr);

    // With no box of that name there is nothing to replace, and the creation message must not
    // leave a stray box behind.
    script({"replace", "nobody", "makepbox"});
    EXPECT_EQ(linklist_getsize(p->boxes), 3);

    // A log the caller keeps survives the replacement.
    jpatcher_beginlognewobjects(p);
    script({"replace", "osc", "makepbox"});
    ASSERT_NE(p->newobjlog, nullptr);
    EXPECT_EQ(jbox_getclassname(jpatcher_getnamedbox(p, sym("osc"))), sym("pbox"));
    jpatcher_endlognewobjects(p);
}

TEST_F(Script, PasteReplaceCopiesTheFirstBoxOverTheOthers)
{
    object_attr_setsym(newobject_sprintf(p, "@kivclass pbox"), sym("varname"), sym("model"));
    tbox* target = named("target", {.x = 5, .y = 6, .id = "obj-target"});
    (void)target;
    // The first name is the model and the others are targets; one that doesn't exist is skipped
    // without stopping the rest.
    script({"pastereplace", "model", "target", "nobody"});
    t_jbox* made = jpatcher_getnamedbox(p, sym("target"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jbox_getclassname(made), sym("pbox"));
    EXPECT_EQ(made->b_id, sym("obj-target"));
    EXPECT_EQ(attr_numbers(made, "patching_position"), (std::vector<double>{5, 6}));
    // The model stays and the target is exchanged for a copy, so the count is unchanged at two.
    EXPECT_EQ(linklist_getsize(p->boxes), 2);
}


TEST_F(Script, ReplaceSurvivesAMessageThatFreesTheOldBox)
{
    // The trailing words are themselves a "script" message, so the old box is freed while the
    // outer "replace" is still at work. In the first case the inner "replace" has already put a
    // pbox in place: two boxes and one cord remain. In the second the box was deleted, so just src
    // is left.
    struct Case {
        std::initializer_list<const char*> words;
        const char* kind;  // the class of the box named osc afterwards, or null for none
        t_atom_long boxes, cords;
    } cases[] = {
        {{"replace", "osc", "script", "replace", "osc", "makepbox"}, "pbox", 2, 1},
        {{"replace", "osc", "script", "delete", "osc"}, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*(c.words.begin() + 2)) + " " + *(c.words.begin() + 3));
        // Freeing a box takes it out of the patcher's list, so taking index 0 each time empties
        // the list and the loop ends.
        while (linklist_getsize(p->boxes) > 0)
            object_free(linklist_getindex(p->boxes, 0));
        tbox* src = named("src", {.outlets = 1});
        tbox* osc = named("osc", {.proxies = 1, .outlets = 1, .id = "obj-osc"});
        cord(src, 0, osc, 1);
        script(c.words);
        t_jbox* now = jpatcher_getnamedbox(p, sym("osc"));
        EXPECT_EQ(now ? jbox_getclassname(now) : nullptr, c.kind ? sym(c.kind) : nullptr);
        EXPECT_EQ(linklist_getsize(p->boxes), c.boxes);
        EXPECT_EQ(linklist_getsize(p->lines), c.cords);
        EXPECT_EQ(p->newobjlog, nullptr);
    }
}

// A replacement whose message frees the patcher touches it no more.
TEST_F(Script, ReplaceWhoseMessageFreesThePatcherStops)
{
    named("osc");
    t_jpatcher* gone = p;
    // The message frees the patcher, so the fixture gives up its pointer beforehand and can't free
    // it a second time. script() sends to p, which is why the atoms are built by hand below.
    p = nullptr;
    atom av[3];
    atom_setsym(av, sym("replace"));
    atom_setsym(av + 1, sym("osc"));
    atom_setsym(av + 2, sym("freeself"));
    jpatcher_script(gone, sym("script"), 3, av);
    EXPECT_NE(object_free(gone), 0);  // already freed
}

}  // namespace
}  // namespace kiv::test
