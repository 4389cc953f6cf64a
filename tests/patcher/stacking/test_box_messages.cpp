// The small messages every box answers and the old colour message.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "kiv/jconvert.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// Sends boxes the messages that every box answers and checks the colour, console text, deliveries
// or notifications that follow. On top of what ViewTest sets up, the fixture registers cbox, a
// class built on a bare t_jbox, for the old colour message; the other tests use the ready-made
// test boxes. Expected palette colours are asked from the library through palette(), and
// color_of() reads the box's field directly, so both sides compare channel by channel.
class BoxMessagesTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A box class with the colour attribute and the old colour message.
        using kiv::objects::as_method;
        kivclass* c = class_new("cbox", as_method(&cbox_new), as_method(&jbox_free), sizeof(t_jbox), nullptr,
                                atomtype_gimme, 0);
        // cbox_new passes the same two flags to jbox_new for each instance, so the two places have
        // to change together.
        jbox_initclass(c, JBOX_COLOR | JBOX_BOXVIEW);
        class_register(sym("box"), c);
    }

    static void* cbox_new(symbol* s, t_atom_long argc, atom* argv)
    {
        auto b = static_cast<t_jbox*>(object_alloc(class_findbyname(sym("box"), s)));
        jbox_new(b, JBOX_COLOR | JBOX_BOXVIEW, argc, argv);
        // The box is its own object, so it names itself here, before jbox_ready ends the
        // construction.
        b->b_firstin = reinterpret_cast<object*>(b);
        jbox_ready(b);
        return b;
    }

    static std::array<double, 4> rgba(double r, double g, double b, double a = 1)
    {
        return {r, g, b, a};
    }

    // The cases count colours from 1 to 16, one more than the entry number a message carries.
    static std::array<double, 4> palette(int colour)
    {
        t_jrgba c;
        set_jrgba_from_boxcolor_index(colour, &c);
        return {c.red, c.green, c.blue, c.alpha};
    }

    static std::array<double, 4> color_of(t_jbox* b)
    {
        return {b->b_color.red, b->b_color.green, b->b_color.blue, b->b_color.alpha};
    }
};

void expect_near(const std::array<double, 4>& got, const std::array<double, 4>& want, const std::string& what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << " channel " << i;
}

TEST_F(BoxMessagesTest, OldColourMessageTakesAnEntryOrComponents)
{
    auto b = reinterpret_cast<t_jbox*>(box(Spec{.cls = "cbox"}));
    ASSERT_NE(b, nullptr);
    struct Case {
        std::vector<double> args;
        std::array<double, 4> want;
    };
    // No other case yields these values, so finding them afterwards proves that the message
    // changed nothing.
    const std::array<double, 4> start = rgba(0.1, 0.2, 0.3, 0.4);
    // In the mixed case 51 / 255 = 0.2 and 102 / 255 = 0.4, while 0.5 is taken as it is. Three
    // components set alpha to 1 instead of keeping the starting 0.4. Two atoms are neither an
    // entry nor a colour, so they are ignored.
    const Case cases[] = {
        {{255, 0, 0}, rgba(1, 0, 0)},
        {{0.5, 0.25, 1, 0.5}, rgba(0.5, 0.25, 1, 0.5)},
        {{51, 0.5, 102}, rgba(0.2, 0.5, 0.4)},  // only components above 1 are 0-255
        {{1}, palette(2)},                       // entry n is palette colour n + 1
        {{20}, palette(16)},                     // clamped to entry 15
        {{-3}, palette(1)},                      // clamped to entry 0
        {{}, start},                             // nothing
        {{1, 2}, start},
    };
    for (const Case& c : cases) {
        // One box serves all the cases. Without this reset, the cases that expect no change would
        // see the colour of the case before.
        b->b_color = t_jrgba{start[0], start[1], start[2], start[3]};
        std::vector<atom> av;
        for (double v : c.args) {
            atom a;
            // A lone argument is an entry number and goes as an integer atom; components go as
            // floats, even 255.
            if (c.args.size() == 1)
                atom_setlong(&a, static_cast<t_atom_long>(v));
            else
                atom_setfloat(&a, v);
            av.push_back(a);
        }
        object_method_typed(b, sym("color"), static_cast<t_atom_long>(av.size()), av.data(), nullptr);
        expect_near(color_of(b), c.want, "color with " + std::to_string(c.args.size()) + " atoms");
    }
}

TEST_F(BoxMessagesTest, ColourAttributeWithOneAtomTakesThePaletteEntry)
{
    tbox* t = box({});
    struct Case {
        t_atom_long entry;
        int colour;
    };
    // Entries outside 0 to 15 fall back to the first colour: 16 gives palette(1), whereas the old
    // message clamps 20 to entry 15 and gives palette(16).
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{15, 16}, Case{16, 1}, Case{-1, 1}}) {
        object_attr_setlong(t, sym("color"), c.entry);
        expect_near(color_of(&t->b), palette(c.colour), "entry " + std::to_string(c.entry));
    }
}

TEST_F(BoxMessagesTest, BoxdumpPostsNameClassAndLayer)
{
    tbox* f = named("osc");
    tbox* g = box(Spec{.cls = "tbox_bg"});
    object_method(f, sym("boxdump"));
    object_method(g, sym("boxdump"));
    EXPECT_TRUE(console.posted("jbox: varname=[osc] kivclass=[tbox] background=[0]"));
    EXPECT_TRUE(console.posted("jbox: varname=[] kivclass=[tbox_bg] background=[1]"));
}

// The "message" method called as the dispatcher calls it, with its result.
t_kiv_err message(void* box, t_atom_long ac, atom* av)
{
    using Fn = t_kiv_err (*)(void*, symbol*, t_atom_long, atom*);
    method m = zgetfn(static_cast<object*>(box), sym("message"));
    // A missing method gives -2, which cannot be mistaken for the 0 or -1 that the cases expect.
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(m))(box, sym("message"), ac, av) : -2;
}

TEST_F(BoxMessagesTest, MessageAndUnderstandsReachTheBoxObject)
{
    tbox* t = box({});
    struct Case {
        std::vector<atom> args;
        t_kiv_err result;
        size_t delivered;
    };
    atom sel, five, number;
    atom_setsym(&sel, sym("int"));
    atom_setlong(&five, 5);
    atom_setlong(&number, 3);
    const Case cases[] = {
        {{sel, five}, 0, 1},
        {{number, five}, -1, 0},  // the selector must be a symbol
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        // The journal is shared by all boxes and cases, so it must be empty before each call for
        // the count to be exact.
        deliveries().clear();
        std::vector<atom> av = c.args;
        EXPECT_EQ(message(t, static_cast<t_atom_long>(av.size()), av.data()), c.result);
        ASSERT_EQ(deliveries().size(), c.delivered);
        if (c.delivered) {
            EXPECT_EQ(deliveries()[0].value, 5);
        }
    }
    struct Ask {
        const char* selector;
        t_atom_long answer;
    };
    for (Ask a : {Ask{"int", 1}, Ask{"nosuchmessage", 0}}) {
        atom q, rv;
        atom_setsym(&q, sym(a.selector));
        // Neither expected answer is -1, so a query that leaves rv unwritten fails instead of
        // passing for a 0.
        atom_setlong(&rv, -1);
        object_method_typed(t, sym("understands"), 1, &q, &rv);
        EXPECT_EQ(atom_getlong(&rv), a.answer) << a.selector;
    }
}

TEST_F(BoxMessagesTest, SubpatcherOfABoxThatIsItsOwnObjectIsNone)
{
    tbox* t = box({});
    t_atom_long index = 0;
    EXPECT_EQ(object_subpatcher(t, &index, nullptr), nullptr);
}

TEST_F(BoxMessagesTest, SwapAndFocusAskThePatcherAndCaptionsAreAnnounced)
{
    tbox* t = box({});
    new_view(p);
    // Only what the caption calls announce may be compared, so anything heard while the view was
    // made is dropped first.
    heard().clear();
    jbox_show_caption(&t->b);
    jbox_hide_caption(&t->b);
    EXPECT_EQ(heard_matching("caption"),
              (std::vector<std::string>{"v0 boxnotify showcaption", "v0 boxnotify hidecaption"}));
    jbox_swapme(&t->b, nullptr);  // nothing without a dictionary
    jbox_swapme(nullptr, nullptr);
    EXPECT_EQ(linklist_getsize(p->boxes), 1);
}

}  // namespace
}  // namespace kiv::test
