// The markup box in a loaded patcher: its text messages and attribute, element definitions, its
// component in a view, and link clicks turned into messages.
#include <functional>

#include "kiv/attr.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/linklist.h"
#include "support/atoms.h"
#include "markup_fixture.h"

namespace kiv::test::markup {
namespace {

// The layers are started once for the whole program, the layout cases included.
::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new MarkupLayers);

// The attributes are spliced in right after the rectangle's closing bracket, so a non-empty
// argument has to begin with a comma and go on as JSON members; an empty one gives a box without
// further attributes.
std::string patch_with(const std::string& attributes)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [{"box": {"id": "obj-1",
        "kivclass": "markup", "patching_rect": [10.0, 10.0, 200.0, 100.0])" +
           attributes + "}}], \"lines\": []}}";
}

// TearDown frees the patcher before the Helper members are destroyed, so the box does not outlive
// the catcher on its outlet, the view or the listener it may point to.
class MarkupBox : public ::testing::Test {
protected:
    void load(const std::string& attributes = "")
    {
        patcher_ = load_patch(patch_with(attributes));
        ASSERT_NE(patcher_, nullptr);
        box = reinterpret_cast<t_markup*>(jbox_get_object(reinterpret_cast<object*>(box_with_id(patcher_, "obj-1"))));
        ASSERT_NE(box, nullptr);
        outlet_add(outlet_nth(box, 0), out.get());
        // heard() and the console log are shared by the whole program; emptied after loading, they
        // let a test compare them whole.
        heard().clear();
        console_lines().take();
    }
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
    }
    void send(const char* selector, std::vector<atom> args = {})
    {
        object_method_typed(box, gensym(selector), static_cast<t_atom_long>(args.size()),
                            args.empty() ? nullptr : args.data(), nullptr);
    }
    std::string text() const { return box->text ? box->text : "<none>"; }
    // The view double does not size what it is given, so the component gets the patching
    // rectangle's 200 by 100 here.
    void open_view()
    {
        object_method(box, gensym("newpatcherview"), view.get());
        ASSERT_NE(box->component, nullptr);
        box->component->setSize(200, 100);
    }
    std::string shown() const
    {
        return box->component ? box->component->getLayout()->getText().getText().toStdString() : "<no view>";
    }

    Helper out{"out"};
    Helper view{"view"};
    Helper listener{"listener"};
    t_markup* box = nullptr;

private:
    t_jpatcher* patcher_ = nullptr;
};

struct TextCase {
    const char* before;  // null: no text yet
    const char* selector;
    std::vector<atom> args;
    const char* after;
};

TEST_F(MarkupBox, MessagesSetAppendAndPrependTheText)
{
    // set quotes a symbol that holds a space, while append takes the bare words: b c and 2 after a
    // give a b c 2. appendset puts its joining space even before a first text, but prepend adds
    // none when there was no text.
    const TextCase cases[] = {
        {nullptr, "set", {S("hello world")}, "\"hello world\""},
        {"old", "set", {}, ""},
        {nullptr, "appendset", {S("x")}, " x"},
        {"a", "appendset", {}, "a"},
        {"a", "append", {S("b c"), L(2)}, "a b c 2"},
        {"a", "prepend", {S("b")}, "b a"},
        {nullptr, "prepend", {S("b")}, "b"},
    };
    load();
    for (const TextCase& c : cases) {
        // A case without a text needs the pointer itself null. set without arguments leaves an
        // empty string, so that buffer is then freed and the pointer cleared by hand.
        if (c.before)
            markup_settext(box, c.before);
        else if (box->text)
            send("set"), sysmem_freeptr(box->text), box->text = nullptr;
        send(c.selector, c.args);
        EXPECT_EQ(text(), c.after) << c.selector;
    }
    object_method(box, gensym("prepend2"), "first");
    EXPECT_EQ(text(), "first b");
}

TEST_F(MarkupBox, TheTextAttributeTakesOneSymbolAsItIs)
{
    load(R"(, "text": "from <b>file</b>")");
    EXPECT_EQ(text(), "from <b>file</b>");
    // Sent with set, the same symbol would be stored in quotes. Here one symbol goes in bare, two
    // atoms are written out with quotes where needed, and no atoms leave the old text.
    atom one = S("hello world");
    object_attr_setvalueof(box, gensym("text"), 1, &one);
    EXPECT_EQ(text(), "hello world");
    atom two[] = {S("a b"), L(1)};
    object_attr_setvalueof(box, gensym("text"), 2, two);
    EXPECT_EQ(text(), "\"a b\" 1");
    object_attr_setvalueof(box, gensym("text"), 0, nullptr);
    EXPECT_EQ(text(), "\"a b\" 1");

    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(box, gensym("text"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    ASSERT_EQ(atom_gettype(av), atomtype_object);
    EXPECT_STREQ(string_getptr(static_cast<t_string*>(atom_getobj(av))), "\"a b\" 1");
    sysmem_freeptr(av);
}

TEST_F(MarkupBox, DefineElementNeedsSixArgumentsAndReplacesByName)
{
    load();
    send("define_element", {S("o"), S("object %s"), L(1), L(0), L(0)});
    EXPECT_EQ(console_lines().take(), std::vector<std::string>{"error: not enough arguments for define_element"});
    EXPECT_EQ(hashtab_getsize(box->elements), 0);
    send("define_element", {S("o"), S("object %s"), L(1), L(0), L(0), L(0)});
    // Same name, so the table stays at one entry and this format wins: %s takes the element's text
    // x, giving open x.
    send("define_element", {S("o"), S("open %s"), L(1), L(1), L(0), L(0), S("#00FF00")});
    ASSERT_EQ(hashtab_getsize(box->elements), 1);
    open_view();
    send("set", {S("<o>x</o>")});
    ASSERT_EQ(box->component->getLayout()->getLinks().size(), 1u);
    EXPECT_EQ(box->component->getLayout()->getLinks()[0]->target, "open x");
    EXPECT_EQ(box->component->getLayout()->getText().getAttribute(0).colour, juce::Colour(0xff00ff00));
    send("undefine_element", {S("o")});
    send("undefine_element", {S("never")});
    EXPECT_EQ(hashtab_getsize(box->elements), 0);
}

TEST_F(MarkupBox, TextSetWithoutAViewShowsWhenAViewOpens)
{
    load();
    send("set", {S("<b>shown</b>")});
    EXPECT_EQ(box->component, nullptr);
    open_view();
    EXPECT_EQ(heard(), std::vector<std::string>{"contained"});
    EXPECT_EQ(shown(), "shown");
    object_method(box, gensym("freepatcherview"), view.get());
    EXPECT_EQ(box->component, nullptr);
}

TEST_F(MarkupBox, MalformedTextIsReportedAndKept)
{
    load();
    open_view();
    // A bare less-than sign followed by a space cannot start a tag, so parsing stops there. The
    // runs finished before it are shown, the pending x is not, and the box keeps the whole text.
    // The foo element in the report supplies the single root that XML asks for.
    atom malformed = S("fine <b>so far</b> x < y");
    object_attr_setvalueof(box, gensym("text"), 1, &malformed);
    EXPECT_EQ(console_lines().take(),
              (std::vector<std::string>{"error: parsing error at line 1: not well-formed (invalid token)",
                                        "error: text: <foo>fine <b>so far</b> x < y</foo>"}));
    EXPECT_EQ(text(), "fine <b>so far</b> x < y");
    EXPECT_EQ(shown(), "fine so far");
}

// Attributes that change the looks lay the text out again at once; the others do not.
TEST_F(MarkupBox, OnlyAttributesThatPaintLayTheTextOutAgain)
{
    load(R"(, "text": "<a href='a'>link</a>")");
    open_view();
    ASSERT_EQ(shown(), "link");
    // The emptied layout serves as a marker: it stays empty until the box lays its text out again.
    // preservehref matters at the click alone, so nothing may come back; linkcolor has to bring
    // link back in the new colour.
    box->component->getLayout()->clear();
    object_attr_setchar(box, gensym("preservehref"), 1);
    EXPECT_EQ(shown(), "");
    atom red[] = {F(1), F(0), F(0), F(1)};
    object_attr_setvalueof(box, gensym("linkcolor"), 4, red);
    ASSERT_EQ(shown(), "link");
    EXPECT_EQ(box->component->getLayout()->getText().getAttribute(0).colour, juce::Colour(0xffff0000));
}

// The link "short" is drawn, and clicked, where the justification places it.
TEST_F(MarkupBox, JustificationPlacesTheText)
{
    load(R"(, "text": "<a href='x'>short</a>", "border": 4)");
    open_view();
    auto* text = box->component->getLayout();
    const float width = text->getLayout().getWidth();
    // Tests the middle of the text line: 4 pixels of border plus half the layout's height. At x 6
    // the point is 2 pixels inside the border, so it hits text set to the left.
    auto clickable = [text](float x) { return text->linkAt({x, 4.0f + text->getLayout().getHeight() / 2}) != nullptr; };
    EXPECT_TRUE(clickable(6.0f));
    object_attr_setlong(box, gensym("justification"), 2);
    EXPECT_FALSE(clickable(6.0f));
    EXPECT_TRUE(clickable(text->getWidth() - 6.0f));
    // Centred text reaches half its width to either side of the middle, so 2 pixels beyond that
    // must miss.
    object_attr_setlong(box, gensym("justification"), 1);
    EXPECT_TRUE(clickable(text->getWidth() / 2.0f));
    EXPECT_FALSE(clickable(text->getWidth() / 2.0f + width / 2 + 2));
    object_attr_setlong(box, gensym("justification"), 7);
    EXPECT_TRUE(clickable(6.0f));
}

struct ClickCase {
    const char* name;
    std::function<void(t_markup*, object* listener)> setup;
    const char* target;
    std::vector<std::string> heard;
};

TEST_F(MarkupBox, LinkClicksGoOutToAListenerToAReceiverOrAreEvaluated)
{
    auto none = [](t_markup*, object*) {};
    auto preserve = [](t_markup* x, object*) { x->preservehref = 1; };
    auto evaluate = [](t_markup* x, object*) { x->evaluatehref = 1; };
    // The method named has to fit the flag: without preserving, the listener is called with a
    // count and atoms, with it, with one C string. listener_atoms and listener_text take just
    // those arguments.
    auto listen = [](const char* message, bool preserving) {
        return [message, preserving](t_markup* x, object* l) {
            x->listener = l;
            x->listenermessage = gensym(message);
            x->preservehref = preserving;
        };
    };
    // The quotes in the log show how a target was split: open 'foo' is the message open with one
    // symbol, while open foo is a single selector. A leading number makes a list. After a
    // semicolon the first word names the receiver, and an unbound name drops the message.
    // Evaluating sends the message in the third word, so two words send nothing.
    const ClickCase cases[] = {
        {"default", none, "open foo", {"out open 'foo'"}},
        {"numbers", none, "1 2.5", {"out list 1 2.50"}},
        {"empty", none, "", {}},
        {"preservehref", preserve, "open foo", {"out open foo"}},
        {"listener", listen("linkatoms", false), "open foo", {"listener atoms 'open' 'foo'"}},
        {"listener preserving", listen("linktext", true), "open foo", {"listener text open foo"}},
        {"no receiver", none, "; tmarkup_nobody hello", {}},
        {"receiver", none, "; tmarkup_receiver hello 1", {"receiver hello 1"}},
        {"receiver number", none, "; tmarkup_receiver 7", {"receiver int 7"}},
        {"evaluated", evaluate, "link do \"print 5\"", {"out print 5"}},
        {"evaluated to a receiver", evaluate, "link do \"; tmarkup_receiver go 2\"", {"receiver go 2"}},
        {"too short to evaluate", evaluate, "open foo", {}},
    };
    Helper receiver("receiver");
    // gensym gives one symbol per name for the whole program, so the binding is cleared at the
    // end, before receiver is destroyed.
    gensym("tmarkup_receiver")->binding = receiver.get();
    load();
    for (const ClickCase& c : cases) {
        box->preservehref = box->evaluatehref = 0;
        box->listener = nullptr;
        box->listenermessage = nullptr;
        c.setup(box, listener.get());
        heard().clear();
        object_method(box, gensym("action"), c.target);
        EXPECT_EQ(heard(), c.heard) << c.name;
    }
    gensym("tmarkup_receiver")->binding = nullptr;
}

TEST_F(MarkupBox, AClickOnTheComponentsLinkReachesTheBox)
{
    load(R"(, "text": "<a href='open foo'>x</a>")");
    open_view();
    heard().clear();
    box->component->linkClicked(box->component->getLayout(), "open foo");
    EXPECT_EQ(heard(), std::vector<std::string>{"out open 'foo'"});
}

}  // namespace
}  // namespace kiv::test::markup
