// Toolbar control objects and their components.
#include <cmath>
#include <ctime>

#include "kiv/strutil.h"

#include "toolbar/toolbar_components.h"
#include "controls/toolbar/toolbar_fixture.h"

namespace kiv::test::toolbar {
namespace {

using namespace kiv::controls::toolbar;

// The initialiser runs before main and registers the environment, whose set-up GoogleTest runs
// ahead of the first test. GoogleTest takes ownership, so the pointer must not be deleted here.
const auto* const kernel = ::testing::AddGlobalTestEnvironment(new ToolbarKernel);

// The pointer sits halfway across, so a test chooses just the height in the component's own
// coordinates. The same point serves as the place where the button went down, and clicks set to 2
// makes a double click.
juce::MouseEvent mouse(juce::Component& c, float y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p(c.getWidth() / 2.0f, y);
    return juce::MouseEvent(source, p, mods, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), clicks, false);
}

// Draws into an image in memory, so the fields that record the last drawing can be read as soon as
// this returns. Sizes are raised to at least 1 because a component without bounds would ask for an
// empty image.
void paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, std::max(1, c.getWidth()), std::max(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}

// Counts logged messages that begin with the prefix: rfind from position 0 can match nowhere else,
// and the comparison adds 0 or 1.
int count_sent(const std::string& prefix)
{
    int n = 0;
    for (const auto& s : sent())
        n += s.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(ToolbarControls, MeterSliderWithoutMixerOwnerCreatesNothingAndDrawsNoKnob)
{
    Control c("toolbarmeterslider", host);
    auto* slider = c.as<ToolbarMeterSliderComponent>();
    ASSERT_NE(slider, nullptr);
    paint(*slider);
    EXPECT_FALSE(slider->lastKnobDrawn);
    // Created mixer objects are logged with the prefix "new ", so zero means the slider made none
    // without an owner to serve.
    EXPECT_EQ(count_sent("new "), 0);
}

TEST_F(ToolbarControls, MeterSliderSetsUpTheMixerOnceAndMapsValuesToGain)
{
    tdouble* mixowner = static_cast<tdouble*>(make_double("tmixerowner", "owner"));
    // The slider finds its mixer owner through this entry in the patcher, so it is stored before
    // the control is made. The log is cleared afterwards to leave out what making the double may
    // have recorded.
    object_obex_store(patcher, gensym("##mixerpatcherowner##"), mixowner);
    sent().clear();
    Control c("toolbarmeterslider", host);
    auto* slider = c.as<ToolbarMeterSliderComponent>();
    ASSERT_NE(slider, nullptr);
    auto* x = reinterpret_cast<t_toolbarmeterslider*>(c.x);
    toolbarmeterslider_setupmixerobjects(x);
    // The whole log is compared, so order counts: the gain control exists before it is bound to
    // the output, and the meter is made before it is bound.
    EXPECT_EQ(sent(), (std::vector<std::string>{"new mixer_global", "new mixer_gaincontrol mix1.OutputGain",
                                                "mixer patcher mix1 audiooutput Output gaincontrol mix1.OutputGain",
                                                "new mixer_audiometer", "mixer patcher mix1 audiooutput Output"}));
    paint(*slider);
    EXPECT_TRUE(slider->lastKnobDrawn);

    // The gain control's gain sets the value: 100 is unity, 127 about +10 dB.
    struct Case {
        double gain;
        int value;
    };
    for (const Case& k : {Case{1.0, 100}, Case{std::pow(1.27, ToolbarMeterSliderComponent::kGainMidiPower), 127},
                          Case{0.0, 0}}) {
        // The value is 100 times the gain raised to 1 / kGainMidiPower. A gain of 1.27 to that
        // power therefore gives 127, and 0 gives 0. The slider follows the gain control's change
        // without being set itself.
        object_attr_setfloat(x->gaincontrol, gensym("gain"), k.gain);
        EXPECT_EQ(slider->getValue(), k.value) << k.gain;
    }
    // 3.162 is 10 to the power 10/20, that is +10 dB, which puts the power at about 4.82.
    EXPECT_NEAR(std::pow(1.27, ToolbarMeterSliderComponent::kGainMidiPower), 3.162, 0.001);

    // Double click and Alt give unity, the top 127, the bottom 0; each sets the gain.
    slider->setSize(30, 100);
    // A double click ignores the height at which it lands: this one is halfway up the slider and
    // still gives 100.
    slider->mouseDown(mouse(*slider, 50, {}, 2));
    EXPECT_EQ(slider->getValue(), 100);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x->gaincontrol, gensym("gain")), 1.0);
    slider->mouseDown(mouse(*slider, 0));
    EXPECT_EQ(slider->getValue(), 127);
    // The slider is 100 high and y grows downwards, so 0 is the top and 100 the bottom.
    slider->mouseDrag(mouse(*slider, 100));
    EXPECT_EQ(slider->getValue(), 0);
    // Alt counts on the release as well: the pointer is at 70, yet the value goes to unity.
    slider->mouseUp(mouse(*slider, 70, juce::ModifierKeys::altModifier));
    EXPECT_EQ(slider->getValue(), 100);

    // Levels: above 0 dB four steps more; a missing channel reads -200 dB.
    EXPECT_EQ(ToolbarMeterSliderComponent::levelOf(0.0), 100);
    // For 0.5 dB the linear gain is about 1.059, which maps to 101.2; cut to 101 and with four
    // added, the level is 105. At 0 dB nothing is added, so the scale jumps just above unity.
    EXPECT_EQ(ToolbarMeterSliderComponent::levelOf(0.5), int(100 * std::pow(std::pow(10.0, 0.5 / 20), 1 / ToolbarMeterSliderComponent::kGainMidiPower)) + 4);
    // 20 dB would map to about 161, so the level is held at the top of the range.
    EXPECT_EQ(ToolbarMeterSliderComponent::levelOf(20.0), 127);
    auto* meter = reinterpret_cast<tdouble*>(x->meter);
    meter->peak[0] = 0.0;
    meter->peakcount = 1;
    // Called directly, so the test need not wait for the timer.
    slider->timerCallback();
    EXPECT_EQ(slider->levels[0], 100);
    // The meter reports one channel, so the second is taken as -200 dB. That is a gain of 1e-10,
    // which maps to about 0.84 and is cut to 0.
    EXPECT_EQ(slider->levels[1], 0);

    // A second set-up creates nothing more.
    const size_t before = sent().size();
    toolbarmeterslider_setupmixerobjects(x);
    EXPECT_EQ(sent().size(), before);
    c.release();
    object_free(mixowner);
}

TEST_F(ToolbarControls, SearchBarWithoutOwnerSearchSearchesOnReturnInTheBrowser)
{
    Control c("toolbarsearchbar", host);
    auto* bar = c.as<ToolbarSearchBarComponent>();
    ASSERT_NE(bar, nullptr);
    // The false suppresses the editor's own change message, so the listener methods called by hand
    // below are the sole source of what is sent.
    bar->field.getEditor()->setText(juce::String::fromUTF8("a b/\xc3\xbc"), false);
    bar->textEditorTextChanged(*bar->field.getEditor());
    EXPECT_TRUE(sent().empty());
    bar->textEditorReturnKeyPressed(*bar->field.getEditor());
    // The text is escaped as UTF-8 bytes: the space becomes %20 and the u umlaut, C3 BC, becomes
    // %C3%BC, while the slash is kept.
    EXPECT_EQ(sent(), (std::vector<std::string>{"unibrowser #search/a%20b/%C3%BC"}));

    // With an owner that searches, every change searches through it.
    sent().clear();
    auto* searcher = static_cast<tdouble*>(object_alloc(class_findbyname(gensym("nobox"), gensym("tsearcher"))));
    searcher->name = "owner";
    // The bar picks up the new owner without being made again, so the view's owner is looked up
    // after creation, not fixed when the control is made.
    view->owner = &searcher->ob;
    bar->field.getEditor()->setText("x", false);
    bar->textEditorTextChanged(*bar->field.getEditor());
    EXPECT_EQ(sent(), (std::vector<std::string>{"owner performsearch x"}));
    object* target = nullptr;
    method fn = nullptr;
    // The caller passes two addresses and gets back the object to search through and the function
    // to call on it.
    object_method(c.x, gensym("wantslivesearch"), &target, &fn);
    EXPECT_EQ(target, &searcher->ob);
    EXPECT_NE(fn, nullptr);
    c.release();
    // The view holds a plain pointer to the owner, so it is cleared before the owner is freed.
    view->owner = nullptr;
    object_free(searcher);
}

TEST_F(ToolbarControls, ExportStatusRotatesWhileWorkingAndStopsAtOnce)
{
    tdouble* exporter = owner("wuskpatcher", "export");
    Control c("toolbarwuskstatus", host);
    auto* status = c.as<ToolbarWUSKStatusComponent>();
    ASSERT_NE(status, nullptr);
    // The three icons are asked for when the control is made, before there is a status to show.
    EXPECT_EQ(host.icons, (std::vector<std::string>{"wusk_status_working.svg", "wusk_status_warning.svg",
                                                    "wusk_status_error.svg"}));
    object_attr_setlong(exporter, gensym("compilestatus"), 1);
    const float quarter = juce::MathConstants<float>::halfPi;
    // Fires at once, then every 500 ms one quarter turn further, wrapping after four.
    struct Step {
        double at;
        float rotation;
    };
    // Times are absolute. 499 shows that nothing turns early, and the step at 1500 is the fourth
    // quarter, which comes out as 0 instead of a full turn.
    for (const Step& k : {Step{0, quarter}, Step{499, quarter}, Step{500, 2 * quarter}, Step{1000, 3 * quarter},
                          Step{1500, 0}, Step{2000, quarter}}) {
        runTo(k.at);
        EXPECT_FLOAT_EQ(status->rotation, k.rotation) << k.at;
    }
    paint(*status);
    EXPECT_EQ(status->lastIcon, "wusk_status_working.svg");
    // Any other status stops it where it is, at once.
    object_attr_setlong(exporter, gensym("compilestatus"), 3);
    runTo(2400);
    const float stopped = status->rotation;
    runTo(4000);
    EXPECT_FLOAT_EQ(status->rotation, stopped);
    paint(*status);
    EXPECT_EQ(status->lastIcon, "wusk_status_error.svg");
    status->mouseDown(mouse(*status, 5));
    // A click is passed on to the exporter that owns the view.
    EXPECT_EQ(count_sent("export wuskstatus"), 1);
    c.release();
    view->owner = nullptr;
    object_free(exporter);
}

TEST_F(ToolbarControls, ZoomMenuShowsTheTableAndCustomFactors)
{
    Control c("viewzoommenu", host);
    auto* menu = c.as<ToolbarViewZoomMenuComponent>();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    for (const auto& e : menu->entries)
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"25%", "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"}));
    // Indices count from zero, so 3 is "100%", the view's starting zoom.
    EXPECT_EQ(menu->selected, 3);
    // The view's zoom factor follows through its notification.
    object_attr_setfloat(view, gensym("zoomfactor"), 2.0);
    EXPECT_EQ(menu->selected, 6);
    object_attr_setfloat(view, gensym("zoomfactor"), 0.837);
    // 0.837 is in none of the table's entries, so nothing is selected and the box shows the factor
    // itself, rounded from 83.7 to 84 percent.
    EXPECT_EQ(menu->selected, -1);
    paint(*menu);
    EXPECT_EQ(menu->lastText, "84%");
    // Choosing an entry sets the view's zoom.
    BasicMenu::s_popup = [](BasicMenu&, const std::vector<long>&, long) { return 2; };
    menu->mouseDown(mouse(*menu, 5));
    BasicMenu::s_popup = nullptr;
    // The popup answers by position counted from one, so 2 picks the second entry, "50%", which
    // has index 1.
    EXPECT_EQ(menu->selected, 1);
}


// A null argument leaves its key out altogether, which is how the separator is made without a
// label. The tests hand the dictionary to a list and do not free it themselves.
t_dictionary* remote(const char* id, const char* label)
{
    t_dictionary* d = dictionary_new();
    if (id)
        dictionary_appendsym(d, gensym("id"), gensym(id));
    if (label)
        dictionary_appendsym(d, gensym("label"), gensym(label));
    return d;
}

TEST_F(ToolbarControls, RemoteMenuLeadingEntriesAndRebuild)
{
    tdouble* exporter = owner("wuskpatcher", "export");
    exporter->remotes = linklist_new();
    exporter->synced = -1;
    Control c("wusktargetmenu", host);
    auto* menu = c.as<ToolbarWUSKTargetMenuComponent>();
    ASSERT_NE(menu, nullptr);
    paint(*menu);
    ASSERT_EQ(menu->entries.size(), 1u);
    EXPECT_EQ(menu->entries[0].text, "No Remotes to Sync");
    // The leading line is not a remote, and this count is what separates menu positions from
    // positions in the list of remotes. Choosing item 0 therefore sends nothing, here and with a
    // filled list.
    EXPECT_EQ(menu->leadingEntries, 1);
    object_method(c.x, gensym("setitem"), reinterpret_cast<void*>(0L));
    EXPECT_EQ(count_sent("export wuskremote"), 0);

    // "remotelist" drops the list and asks again: a separator counts among the positions.
    exporter->remotes = linklist_new();
    linklist_append(exporter->remotes, remote("r1", "First"));
    linklist_append(exporter->remotes, remote("###separator###", nullptr));
    linklist_append(exporter->remotes, remote("r2", "Second"));
    object_notify(exporter, gensym("remotelist"), nullptr);
    std::vector<std::string> texts;
    for (const auto& e : menu->entries)
        texts.push_back(e.separator ? "-" : e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Sync to Remote", "First", "-", "Second"}));
    // The synced index is still -1, so the leading entry is the one selected.
    EXPECT_EQ(menu->selected, 0);
    object_method(c.x, gensym("setitem"), reinterpret_cast<void*>(0L));
    EXPECT_EQ(count_sent("export wuskremote"), 0);
    object_method(c.x, gensym("setitem"), reinterpret_cast<void*>(3L));
    // Position 3 less the one leading entry gives 2. In the list First is 0, the separator 1 and
    // Second 2, so leaving the separator out of the count would address the wrong remote.
    EXPECT_EQ(sent().back(), "export wuskremote 2 r2");
    c.release();
    view->owner = nullptr;
    object_free(exporter);
}

TEST_F(ToolbarControls, TransportRefreshesOncePerBeatAlignedAndOnStart)
{
    Control c("toolbartransport", host);
    auto* transport = c.as<ToolbarTransportComponent>();
    ASSERT_NE(transport, nullptr);
    auto* x = reinterpret_cast<t_toolbartransport*>(c.x);
    ASSERT_NE(x->timebase, nullptr);
    transport->setVisible(true);
    runTo(0);
    // Started, the clock fires at once and then at every beat boundary (500 ms at 120 bpm).
    object_method(c.x, gensym("setstate"), reinterpret_cast<void*>(1L));
    // The state is returned through the pointer, so the variable has to outlive the call.
    long state = 0;
    object_method(c.x, gensym("getstate"), &state);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    // No time passes, but the clock due now fires. It has to set itself again, or the check that
    // follows would find it unset.
    runTo(0);
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    for (int t : {450, 499, 500, 550, 580, 599, 600, 650}) { runTo(t); fprintf(stderr, "DBG %d set %ld ticks %f\n", t, clock_isset_nolock(x->clock), itm_getticks(x->timebase)); }
    runTo(499);
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    runTo(500);
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    long beat = 0;
    object_method(c.x, gensym("getbeat"), &beat);
    EXPECT_GE(beat, 1);
    // Stopped, the clock fires once more and is not set again.
    object_method(c.x, gensym("setstate"), reinterpret_cast<void*>(0L));
    runTo(1000);
    EXPECT_FALSE(clock_isset_nolock(x->clock));
    long n = 0;
    object_method(c.x, gensym("getnum"), &n);
    // The transport reports four beats to the bar without having been told a metre.
    EXPECT_EQ(n, 4);
}

// Started between two beats, the next refresh comes at the next beat boundary, not a beat later.
// The timebase keeps its own time: it is moved to a fifth of a beat (96 of 480 ticks) by hand.
TEST_F(ToolbarControls, TransportRefreshWaitsForTheNextBeatBoundary)
{
    Control c("toolbartransport", host);
    auto* x = reinterpret_cast<t_toolbartransport*>(c.x);
    ASSERT_NE(x->timebase, nullptr);
    // The millisecond figures below rest on this: 480 ticks in 500 ms make 96 ticks 100 ms and 384
    // ticks 400 ms. It is asserted so that another default tempo stops the test here.
    ASSERT_DOUBLE_EQ(itm_tickstoms(x->timebase, 480), 500);
    // The number travels in a pointer-sized argument, hence the cast from long to pointer.
    auto setstate = [&](long on) { object_method(c.x, gensym("setstate"), reinterpret_cast<void*>(on)); };
    runTo(100);
    itm_seek(x->timebase, itm_getticks(x->timebase), 96);
    setstate(1);
    runTo(100);  // refreshed at once; the next refresh is due 384 ticks (400 ms) on
    setstate(0);  // stopped: that refresh is the last
    // The refresh is due at 100 + 400 = 500 ms, and the checks at 400 and 520 lie on either side
    // of it. Stopping does not cancel a refresh already set; it keeps the next one from being set.
    runTo(400);
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    runTo(520);  // a whole beat on would be 600
    EXPECT_FALSE(clock_isset_nolock(x->clock));
}

// A control freed while its clock is due is never called by it.
TEST_F(ToolbarControls, ClocksDueWhenTheControlIsFreedNeverFire)
{
    // Scheduler time runs on through both rounds and the last part, so it is added up here: 100,
    // 3100, 3200, 6200, then 6300.
    double at = 0;
    for (const char* cls : {"toolbarwuskstatus", "toolbartransport"}) {
        SCOPED_TRACE(cls);
        tdouble* exporter = owner("wuskpatcher", "export");
        auto control = std::make_unique<Control>(cls, host);
        ASSERT_NE(control->x, nullptr);
        // This starts the rotation of the status control; the transport is started by its own
        // message instead.
        object_attr_setlong(exporter, gensym("compilestatus"), 1);
        if (std::string(cls) == "toolbartransport")
            object_method(control->x, gensym("setstate"), reinterpret_cast<void*>(1L));
        runTo(at += 100);
        control.reset();
        // 3000 ms is several times the 500 ms period of either clock, so a clock left behind would
        // come due in this stretch.
        runTo(at += 3000);  // under ASan a call into the freed control stops the test
        view->owner = nullptr;
        object_free(exporter);
    }
    // The patcher and its scheduler go first, the running transport's clock still set.
    auto control = std::make_unique<Control>("toolbartransport", host);
    object_method(control->x, gensym("setstate"), reinterpret_cast<void*>(1L));
    runTo(at += 100);
    // The frees below show nothing unless the clock is still waiting, so this is asserted first.
    ASSERT_TRUE(clock_isset_nolock(reinterpret_cast<t_toolbartransport*>(control->x)->clock));
    object_method(control->x, gensym("setstate"), reinterpret_cast<void*>(0L));
    object_free(view);
    view = nullptr;
    // The host and the fixture both hold pointers to what is freed here. They are cleared along
    // with the frees so that neither the control nor the teardown meets a freed object.
    host.view = host.frameView = nullptr;
    object_obex_store(patcher, gensym("#S"), ownScheduler);
    object_free(patcher);
    patcher = nullptr;
    freeobject(reinterpret_cast<object*>(s));
    s = nullptr;
    // The control goes last and has to give up its clock and component with patcher, view and
    // scheduler already gone.
    control.reset();
}

TEST_F(ToolbarControls, CalendarGridStartsOnTheUsersFirstWeekday)
{
    Control c("toolbarcalendar", host);
    auto* calendar = c.as<ToolbarCalendarComponent>();
    ASSERT_NE(calendar, nullptr);
    // The first column is worked out while drawing, so the calendar has to be painted before it is
    // read.
    paint(*calendar);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    int first = 0, days = 0;
    calendargrid_firstdayofmonth(today.tm_year + 1900, today.tm_mon + 1, &first, &days);
    // The first day counts from Sunday as 0. When the week starts on Monday, reported as 2, the
    // columns shift by one: Monday goes from 1 to 0 and Sunday from 0 to 6.
    const int expected = sysdateformat_getfirstweekday() == 2 ? (first + 6) % 7 : first;
    EXPECT_EQ(calendar->lastFirstColumn, expected);
    // 1 March 2026 is a Sunday; February 2024 has 29 days.
    calendargrid_firstdayofmonth(2026, 3, &first, &days);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(days, 31);
    calendargrid_firstdayofmonth(2024, 2, &first, &days);
    EXPECT_EQ(days, 29);
    calendar->mouseDown(mouse(*calendar, 5));
    // The click is passed to the host, which records that a calendar was asked for.
    EXPECT_TRUE(host.calendar);
}

// Freed controls leave no attachment behind, whichever of control and target goes first.
TEST_F(ToolbarControls, FreedControlsAndTheirTargetsInEitherOrder)
{
    const char* classes[] = {"toolbarwuskstatus", "wusktargetmenu", "viewzoommenu", "toolbarautosavesnapshot",
                             "toolbartitle", "toolbaraudiopower", "toolbarmeterslider", "toolbartransport"};
    // Both orders run for all eight classes, and each round makes its own exporter and mixer owner
    // so that nothing freed in one is used in the next.
    for (bool targetFirst : {false, true}) {
        for (const char* cls : classes) {
            SCOPED_TRACE(std::string(cls) + (targetFirst ? " target first" : " control first"));
            tdouble* exporter = owner("wuskpatcher", "export");
            tdouble* mixowner = static_cast<tdouble*>(make_double("tmixerowner", "owner"));
            object_obex_store(patcher, gensym("##mixerpatcherowner##"), mixowner);
            auto control = std::make_unique<Control>(cls, host);
            ASSERT_NE(control->x, nullptr);
            // The lookup gives null for the other classes, so just the audio power control is
            // painted before the frees begin.
            if (auto* power = control->as<ToolbarAudioPowerComponent>())
                paint(*power);
            if (targetFirst) {
                // The pointer in the view and the entry in the patcher are cleared before their
                // objects are freed, so a control that looks its targets up again finds nothing
                // rather than freed memory.
                view->owner = nullptr;
                object_free(exporter);
                object_obex_store(patcher, gensym("##mixerpatcherowner##"), nullptr);
                object_free(mixowner);
                // The control is still alive and hears this after both targets are gone, so it has
                // to cope with having neither.
                object_notify(view, gensym("attr_modified"), nullptr);
                control.reset();
            } else {
                control.reset();
                view->owner = nullptr;
                object_free(exporter);
                object_obex_store(patcher, gensym("##mixerpatcherowner##"), nullptr);
                object_free(mixowner);
            }
        }
    }
    // The view itself may go before a control that follows it.
    auto control = std::make_unique<Control>("viewzoommenu", host);
    object_free(view);
    view = nullptr;
    // The host would otherwise go on handing out the freed view while the control is being torn
    // down.
    host.view = host.frameView = nullptr;
    control.reset();
}

}  // namespace
}  // namespace kiv::test::toolbar
