// The colour panel: proxies through begin, change, end and stop; colours applied to the front
// patcher window's selection; a shown panel following the selection.
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "kiv/jcolourselector.h"

namespace kiv::test::colour {
namespace {

// The variable exists so that the call runs during static initialisation, before the tests start.
// The test library takes over the environment and deletes it, so nothing here may free it.
const auto* const kernel = ::testing::AddGlobalTestEnvironment(new ColourKernel);

// Each callback as "<client>:<kind>".
std::vector<std::string>& calls()
{
    static std::vector<std::string> v;
    return v;
}

// The colour of the last callback that had one.
t_jrgba s_last_colour{};

// The client is not an object: proxy() passes a C string in its place, and the cast here turns it
// back. Kinds 1 to 4 are begin, change, end and stop, and a trailing "-" marks a call without a
// colour, so "a:3-" is the end for client a.
void log_kind(object* client, long kind, const t_jrgba* color)
{
    if (color)
        s_last_colour = *color;
    calls().push_back(std::string(reinterpret_cast<const char*>(client)) + ":" + std::to_string(kind) +
                      (color ? "" : "-"));
}

// Read by the panel through button_down() in place of the real mouse button. SetUp releases it
// before each case.
bool s_button_down = false;
bool button_down()
{
    return s_button_down;
}

// Drives the panel with a scripted mouse button and proxies that log their callbacks. The panel is
// shared by the whole process, so the fixture gives back what it changed there.
class ColourProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls().clear();
        s_button_down = false;
        // The setter answers the reader it replaces. It is kept so that TearDown can restore it
        // for the cases that follow.
        previous_ = kiv::controls::colour::set_left_button_reader(&button_down);
    }
    void TearDown() override
    {
        // Proxies made through proxy() belong to the fixture. A case must not free one of them
        // itself, or it would be freed twice.
        for (t_colorproxy* p : proxies_)
            object_free(p);
        kiv::controls::colour::set_left_button_reader(previous_);
    }

    // The name is stored as a bare pointer, so it has to outlive the proxy; string literals do.
    // The const_cast only fits the parameter type, as log_kind() just reads the text.
    t_colorproxy* proxy(const char* name)
    {
        t_colorproxy* p = colorproxy_new(&log_kind, reinterpret_cast<object*>(const_cast<char*>(name)));
        proxies_.push_back(p);
        return p;
    }
    static void pick(double red)
    {
        t_jrgba c{red, 0, 0, 1};
        object_method(colorpanel_get(), gensym("colorchanged"), &c);
    }
    // Takes one turn of the tracking at once, so a case does not depend on when the timer fires.
    static void tick() { kiv::controls::colour::tracking_tick(colorpanel_get()); }

    std::vector<t_colorproxy*> proxies_;
    kiv::controls::colour::button_reader previous_ = nullptr;
};

// Traced: 0.1 begins (a:1), 0.2 and 0.3 are changes (a:2 twice), and the tick after the release
// ends it (a:3-). The second tick adds nothing, and 0.4 begins again with a:1.
TEST_F(ColourProxy, ADragIsBeginThenChangesThenAnEndOnceTheButtonIsUp)
{
    t_colorproxy* a = proxy("a");
    ASSERT_EQ(a->state, COLORPROXY_READY);
    const t_jrgba start{0, 0, 0, 1};
    colorproxy_enable(a, &start, 0);
    EXPECT_EQ(colorpanel_get()->target, &a->ob);

    s_button_down = true;
    pick(0.1);
    pick(0.2);
    pick(0.3);
    EXPECT_TRUE(colorpanel_get()->tracking);
    tick();  // still held: nothing ends
    s_button_down = false;
    tick();
    tick();  // disarmed: one end only
    pick(0.4);  // the next drag begins anew
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1", "a:2", "a:2", "a:3-", "a:1"}));
}

TEST_F(ColourProxy, TheTrackingTimerEndsTheChangeAboutATenthOfASecondAfterTheRelease)
{
    t_colorproxy* a = proxy("a");
    const t_jrgba start{0, 0, 0, 1};
    colorpanel_enable(a, &start, 0);
    pick(0.5);
    // The end comes from the timer, not with the change. The toolkit's timers may fire some tens
    // of milliseconds early (its timer thread counts from its own last turn), so only the upper
    // bound of the time is checked.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1"}));
    EXPECT_TRUE(colorpanel_get()->tracking);
    const auto began = std::chrono::steady_clock::now();
    // The button has been up since SetUp, so the timer finds it released. The second call waited
    // for is the end that follows the begin.
    ASSERT_TRUE(run_until([] { return calls().size() == 2; }));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1", "a:3-"}));
    EXPECT_LT(waited.count(), 1000);
}

// Enabling b while a is in a drag gives a its end (a:3-) and its stop (a:4-) first. The next
// colour is then a begin for b, although the button was held down the whole time.
TEST_F(ColourProxy, ASecondProxyEndsAndStopsTheFirstBeforeItIsAttached)
{
    t_colorproxy* a = proxy("a");
    t_colorproxy* b = proxy("b");
    const t_jrgba start{0, 0, 0, 1};
    s_button_down = true;
    colorpanel_enable(a, &start, 0);
    pick(0.1);  // a is mid-drag
    colorpanel_enable(b, &start, 0);
    EXPECT_EQ(b->state, COLORPROXY_READY);
    pick(0.2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1", "a:3-", "a:4-", "b:1"}));
    EXPECT_EQ(colorpanel_get()->target, &b->ob);
}

TEST_F(ColourProxy, ReleasingOrFreeingTheTargetLeavesThePanelWithout)
{
    const t_jrgba start{0, 0, 0, 1};
    s_button_down = true;
    {
        t_colorproxy* a = proxy("a");
        colorpanel_enable(a, &start, 0);
        pick(0.1);
        // A null colour releases the proxy: the open drag is ended, the proxy is stopped and the
        // panel is left without a target.
        colorpanel_enable(a, nullptr, 0);
        EXPECT_EQ(colorpanel_get()->target, nullptr);
        EXPECT_FALSE(colorpanel_get()->tracking);
        EXPECT_EQ(calls(), (std::vector<std::string>{"a:1", "a:3-", "a:4-"}));
    }
    calls().clear();
    // Made directly and not through proxy(), because the case frees it itself and TearDown would
    // free it a second time.
    t_colorproxy* b = colorproxy_new(&log_kind, reinterpret_cast<object*>(const_cast<char*>("b")));
    colorpanel_enable(b, &start, 0);
    object_free(b);
    EXPECT_EQ(colorpanel_get()->target, nullptr);
}

// A patcher with two boxes, shown in a view that is the command target of the front window.
class ColourSelection : public ::testing::Test {
public:
    // Builds the chain the panel follows to find a selection: the "kiv" symbol, the application,
    // its front window, that window's command target and the view's patcher. The logs are cleared
    // first because they outlive a case.
    void SetUp() override
    {
        controller_log().clear();
        selected_boxes().clear();
        selected_lines().clear();
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        view = reinterpret_cast<tview*>(make("patcherview"));
        view->patcher = patcher;
        window = reinterpret_cast<twindow*>(make("jwind"));
        window->commandtarget = &view->ob;
        app = reinterpret_cast<tapp*>(make("tapp"));
        app->activenonfloatingwindow = &window->ob;
        gensym("kiv")->binding = &app->ob;
        first = box();
        second = box();
    }
    void TearDown() override
    {
        const t_jrgba none{0, 0, 0, 1};
        // The panel outlives the case, so its target is dropped and it is marked hidden; otherwise
        // the next case would start with this one's state.
        colorpanel_enable(nullptr, &none, 0);
        colorpanel_get()->visible = 0;
        // Unbound before the application object is freed, so that the symbol does not lead to
        // freed memory. The boxes belong to the patcher and are not freed on their own.
        gensym("kiv")->binding = nullptr;
        object_free(patcher);
        for (object* o : {&view->ob, &window->ob, &app->ob})
            object_free(o);
    }

    tcolourbox* box()
    {
        t_dictionary* d = dictionary_new();
        atom av[2] = {O(patcher), O(d)};
        // The symbol is bound to the patcher just while the box is being made and cleared right
        // after, so later objects do not find a patcher there by chance.
        gensym("#P")->binding = patcher;
        auto* b = static_cast<tcolourbox*>(object_new_typed(gensym("box"), gensym("tcolourbox"), 2, av));
        gensym("#P")->binding = nullptr;
        object_free(d);
        return b;
    }
    // Adds to the selection and does not replace it. A case that selects more than once has to
    // clear selected_boxes() itself.
    void select(std::initializer_list<tcolourbox*> boxes)
    {
        for (tcolourbox* b : boxes)
            selected_boxes().push_back(O(b));
    }
    static void pick(t_jrgba c) { object_method(colorpanel_get(), gensym("colorchanged"), &c); }

    object* patcher = nullptr;
    tview* view = nullptr;
    twindow* window = nullptr;
    tapp* app = nullptr;
    tcolourbox* first = nullptr;
    tcolourbox* second = nullptr;
};

TEST_F(ColourSelection, APickedColourSetsEverySelectedBoxInOneCoalescedTransaction)
{
    // The second box names a colour attribute it lacks: its style's "color" attribute is set.
    object_attr_setsym(second, gensym("colorattrname"), gensym("nosuchcolor"));
    select({first, second});
    pick(t_jrgba{0.25, 0.5, 0.75, 1});
    // One begin and one end enclose both boxes. The first is set through "color", the second
    // through "bgcolor", the attribute its style maps to "color".
    EXPECT_EQ(controller_log(), (std::vector<std::string>{"coalesce", "begin colorchange", "setattr color -1 4",
                                                          "setattr bgcolor -1 4", "end"}));
    EXPECT_EQ(colour_of(&first->b.b_ob, "color"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(colour_of(&second->b.b_ob, "bgcolor"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(first->editactive, 0);
}

TEST_F(ColourSelection, ABoxNamingItsOwnColourAttributeGetsThatOne)
{
    object_attr_setsym(first, gensym("colorattrname"), gensym("bgcolor"));
    select({first});
    pick(t_jrgba{1, 0, 0, 1});
    EXPECT_EQ(controller_log(), (std::vector<std::string>{"coalesce", "begin colorchange", "setattr bgcolor -1 4", "end"}));
}

// Each row breaks one link of the chain that SetUp builds, or leaves the selection empty. The rows
// with a broken link still select a box, so the silence comes from that link alone.
TEST_F(ColourSelection, NothingIsAskedWithoutASelectionOrAPatcherWindowInFront)
{
    const struct {
        const char* what;
        std::function<void(ColourSelection&)> arrange;
    } cases[] = {
        {"nothing selected", [](ColourSelection&) {}},
        {"front window is no window object", [](ColourSelection& t) {
             t.select({t.first});
             t.app->activenonfloatingwindow = &t.view->ob;
         }},
        {"no front window", [](ColourSelection& t) {
             t.select({t.first});
             t.app->activenonfloatingwindow = nullptr;
         }},
        {"command target is no patcher view", [](ColourSelection& t) {
             t.select({t.first});
             t.window->commandtarget = &t.window->ob;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so the log, the selection and both links are put
        // back here before each row changes them.
        controller_log().clear();
        selected_boxes().clear();
        app->activenonfloatingwindow = &window->ob;
        window->commandtarget = &view->ob;
        c.arrange(*this);
        pick(t_jrgba{1, 0, 0, 1});
        EXPECT_TRUE(controller_log().empty());
    }
}

TEST_F(ColourSelection, WithATargetPickedColoursGoToItNotToTheSelection)
{
    select({first});
    t_colorproxy* p = colorproxy_new(nullptr, nullptr);
    const t_jrgba start{0, 0, 0, 1};
    colorpanel_enable(p, &start, 0);
    pick(t_jrgba{1, 0, 0, 1});
    EXPECT_TRUE(controller_log().empty());
    object_free(p);
}

TEST_F(ColourSelection, AShownPanelWithoutTargetFollowsTheSelectionsColour)
{
    const double blue[4] = {0, 0, 1, 1};
    object_attr_setdouble_array(first, gensym("color"), 4, blue);
    select({first});
    // The grey differs from the box's blue in red as well as in blue, so both checks below notice
    // whether the panel took the box's colour.
    const t_jrgba start{0.5, 0.5, 0.5, 1};
    colorpanel_enable(nullptr, &start, 1);
    ASSERT_TRUE(colorpanel_get()->visible);
    colorpanel_notify_selection_changed(&view->ob);
    EXPECT_EQ(colorpanel_get()->color.blue, 1);
    EXPECT_EQ(colorpanel_get()->color.red, 0);

    // In mapping mode the panel keeps its colour.
    colorpanel_get()->color = start;
    view->ismappingenabled = 1;
    colorpanel_notify_selection_changed(&view->ob);
    EXPECT_EQ(colorpanel_get()->color.red, 0.5);
}

// The colour selector of the shown colour window.
kiv::controls::JColourSelector* window_selector()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (auto* s = dynamic_cast<kiv::controls::JColourSelector*>(w->getContentComponent()))
                return s;
    return nullptr;
}

TEST_F(ColourProxy, TheWindowPassesTheUsersColoursOnButNotTheProgramsAndClosesThePanel)
{
    t_colorproxy* a = proxy("a");
    const t_jrgba start{0, 0, 0, 1};
    colorpanel_enable(a, &start, 1);
    ASSERT_TRUE(colorpanel_get()->visible);
    kiv::controls::JColourSelector* selector = window_selector();
    ASSERT_NE(selector, nullptr);

    // The program's colours: no echo.
    const t_jrgba green{0, 1, 0, 1};
    colorpanel_enable(a, &green, 0);
    // An echo would have been posted before this.
    ASSERT_TRUE(run_posted());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(selector->getCurrentColour(), juce::Colour(0, 255, 0));

    // The user's: passed on with their alpha.
    s_button_down = true;
    selector->takeColour(juce::Colour(255, 0, 0).withAlpha(static_cast<juce::uint8>(128)));
    ASSERT_TRUE(run_until([] { return !calls().empty(); }));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1"}));
    EXPECT_DOUBLE_EQ(s_last_colour.red, 1.0);
    EXPECT_DOUBLE_EQ(s_last_colour.green, 0.0);
    EXPECT_DOUBLE_EQ(s_last_colour.blue, 0.0);
    // Alpha travels as an eight-bit value: 128 / 255 is about 0.502, not 0.5. The other components
    // sit at the ends of the range, 0 and 255, which convert exactly.
    EXPECT_NEAR(s_last_colour.alpha, 128 / 255.0, 1e-6);

    // Closing the window releases the target, and later colours reach nobody.
    kivcolorwindow_close();
    EXPECT_FALSE(colorpanel_get()->visible);
    EXPECT_EQ(colorpanel_get()->target, nullptr);
    // The button is still down when the window closes, so the open drag gets its end before the
    // stop.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1", "a:3-", "a:4-"}));
}

}  // namespace
}  // namespace kiv::test::colour
