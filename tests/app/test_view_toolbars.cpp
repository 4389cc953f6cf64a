// A patcher view driving its window's frame (run under Xvfb through the program's layers):
// which toolbar commands show, toolbar visibility, find results, progress, icon overlays, and
// pictures of the view exported as PNG files.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "device_patcher_support.h"
#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdesktopui.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jloading.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/json.h"
#include "kiv/jwind_window.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/jmenu.h"
#include "objects/app_interfaces.h"
#include "shell/startup.h"
#include "toolbar/jtoolbar.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_item.h"
#include "view/patcherview_internal.h"
#include "window/kiv_top_level_window.h"
#include "input_support.h"

namespace {

using kiv::app::PatcherFrameComponent;
using TB = kiv::app::PatcherToolbarComponent;

// Runs the kernel's queue, then the loop until what was posted meanwhile has been handled.
void pump()
{
    // Queue work goes first because it may itself post messages, and those are then handled by the
    // loop in the same call.
    sched_dequeue();
    kiv::test::run_pending_messages();
}

// A frame that counts what the view asks of its progress line.
class CountingFrame : public PatcherFrameComponent {
public:
    using PatcherFrameComponent::PatcherFrameComponent;
    void setProgress(float v) override
    {
        // Counted before forwarding, so the tally is of calls made by the view, whether or not the
        // value differs. The base call keeps the real progress line up to date, which the progress
        // test reads beside the count.
        ++progressSets;
        PatcherFrameComponent::setProgress(v);
    }
    void setProgressColour(symbol* c) override
    {
        ++colourSets;
        PatcherFrameComponent::setProgressColour(c);
    }
    int progressSets = 0, colourSets = 0;
};

// Console lines, kept while a test listens.
class ConsoleLines : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override
    {
        // The lock lets lines arrive from more than one thread. The text is copied into a string,
        // so the caller's buffer need not outlive the call.
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(text);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// Gives each test a new patcher with one shown view whose frame is a CountingFrame. The program's
// layers start once for the whole suite, so what a test registers by name, such as command groups,
// classes and commands, can still be there when the next one runs.
class ViewToolbarsWindow : public ::testing::Test {
public:
    // The path id of a folder, in `id`; false when it has none.
    static bool folderId(const juce::File& folder, short& id)
    {
        // The added "/x" makes the folder itself the directory part of the path, and the file name
        // part that comes back is thrown away.
        char unused[MAX_FILENAME_CHARS] = {};
        return path_frompotentialpathname((folder.getFullPathName() + "/x").toRawUTF8(), &id, unused) == 0;
    }
    static void SetUpTestSuite() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

    void SetUp() override
    {
        // Set before the view and its frame exist, and taken back in TearDown, because it is a
        // static that outlives this frame.
        PatcherFrameComponent::s_noAnimation = true;
        auto& n = kiv::patcherview::neighbours();
        // The view gets its frame through this hook, so the replacement must be in place before
        // the view is made. The former hook is kept for TearDown. The lambda captures nothing,
        // which lets it convert to a plain function pointer.
        savedMakeFrame = n.make_frame;
        n.make_frame = [](object* v) -> kiv::patcherview::PatcherFrame* { return new CountingFrame(v); };
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        // A failed assertion ends SetUp here, but TearDown still runs, which is why it checks the
        // patcher for null.
        ASSERT_NE(patcher, nullptr);
        view = jpatcher_makeview(jp(), nullptr);
        ASSERT_NE(view, nullptr);
        // The view is shown and the queue run before the frame is asked for.
        jpatcher_vis(jp());
        sched_dequeue();
        void* out = nullptr;
        object_method(view, gensym("getframecomponent"), &out);
        // The pointer travels as void*, so it is first cast back to the PatcherFrame type the hook
        // returned and then down to CountingFrame. A direct cast from void* would skip any pointer
        // adjustment between base and derived class. A null result means the hook did not make
        // this frame.
        frame = dynamic_cast<CountingFrame*>(static_cast<kiv::patcherview::PatcherFrame*>(out));
        ASSERT_NE(frame, nullptr);
        auto* window = dynamic_cast<kiv::app::KivTopLevelWindow*>(frame->getTopLevelComponent());
        ASSERT_NE(window, nullptr);
        // The rectangle is meant for the content, 500 by 400 at (100, 100). The window's own
        // bounds are worked out from it, so borders and a title bar do not eat into the content.
        window->setBounds(window->getBoundsForContentComponentBounds({100, 100, 500, 400}));
        pump();
    }

    void TearDown() override
    {
        if (patcher) {
            // Tests may point these two fields at objects of their own. They are cleared first so
            // that freeing the patcher cannot reach those objects.
            jp()->assoc = nullptr;
            jp()->project = nullptr;
            object_free(patcher);
        }
        // The hook is put back after the patcher is freed and before the next SetUp saves it
        // again. Otherwise the counting hook would be saved as if it were the program's own.
        kiv::patcherview::neighbours().make_frame = savedMakeFrame;
        PatcherFrameComponent::s_noAnimation = false;
        // One test replaces this static. Resetting it here also covers a test that ends early on a
        // failed assertion.
        PatcherFrameComponent::s_kioskTest = nullptr;
        pump();
    }

    // The cast relies on the patcher structure starting with its object header, so both pointers
    // hold the same address. The same holds for the view below.
    t_jpatcher* jp() { return reinterpret_cast<t_jpatcher*>(patcher); }
    t_patcherview* pv() { return reinterpret_cast<t_patcherview*>(view); }

    object* box(const char* text, int x, int y)
    {
        // The text is put between quotes as it stands, so it must not contain a quote itself. The
        // pump afterwards lets work queued by the new box finish, and the find test relies on this
        // when it reads results straight after a call.
        auto* b = static_cast<object*>(newobject_sprintf(
            patcher, "@kivclass newobj @text \"%s\" @patching_rect %d %d 60 22", text, x, y));
        pump();
        return b;
    }

    t_atom_long visible(const char* command, bool customised)
    {
        // The untyped call passes pointer-sized arguments and returns a pointer-sized value, so
        // the flag goes in as a pointer and the answer, 1 for shown and 0 for hidden, is converted
        // back to an integer.
        return reinterpret_cast<t_atom_long>(object_method(view, gensym("toolbarcommandvisible"), gensym(command),
                                                           reinterpret_cast<void*>(customised ? 1 : 0)));
    }

    kiv::patcherview::PatcherFrame* (*savedMakeFrame)(object*) = nullptr;
    object* patcher = nullptr;
    object* view = nullptr;
    CountingFrame* frame = nullptr;
};

// Registers a command group under an id, its members given as an array of symbol atoms. Groups are
// found by id throughout the process, so each test defines the groups whose contents it depends
// on.
void group(const char* id, std::initializer_list<const char*> commands)
{
    std::vector<atom> av(commands.size());
    std::size_t i = 0;
    for (const char* c : commands)
        atom_setsym(&av[i++], gensym(c));
    jcommandgroup_new(gensym(id), static_cast<long>(av.size()), av.data());
}

// Takes the list pointer by reference because a patcher may have no list yet. One is then made and
// stored in the patcher's own field, and later calls reuse it.
void set_list(t_linklist*& list, std::initializer_list<const char*> commands)
{
    // The patcher's lists hold names, not objects it would free.
    if (!list) {
        list = linklist_new();
        linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    }
    // Emptying the list first means a case sees just its own names and none left by the case
    // before it.
    linklist_clear(list);
    for (const char* c : commands)
        linklist_append(list, gensym(c));
}

// Each case asks twice about one command. The plain answer depends on the patcher's kind and the
// groups. The customised answer also takes in the patcher's own inclusions and exclusions and the
// default exclusions, so "excluded" gives 1 and then 0 in a plain patcher.
TEST_F(ViewToolbarsWindow, ToolbarCommandVisibilityFollowsGroupsAndCustomisation)
{
    group("patchereditor_hidden", {"hidden", "projectonly", "womonly", "readonlyshown"});
    group("readonlypatcher_hidden", {"notreadonly"});
    group("readonlypatcher", {"readonlyshown"});
    group("projecteditor", {"projectonly"});
    group("womeditor_hidden", {"womhidden"});
    group("womeditor_gen", {"womonly"});
    group("default_excluded", {"excluded"});
    // A code-generation patcher is one whose associated object is of that class.
    static kivclass* womClass = nullptr;
    // The class is kept in a static so that running this body again in the same process does not
    // register it a second time.
    if (!womClass) {
        womClass = class_new("wom.patcher", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), womClass);
    }
    object* wom = static_cast<object*>(object_alloc(womClass));

    // The enumerators also appear as numbers in the failure trace: "womonly kind 3" is the
    // generator case.
    enum Kind { plain, readOnly, project, generator };
    // For example, "hidden" with itself among the additions answers 0 plain, because the group
    // hides it and additions are not consulted, and 1 customised, because the addition outweighs
    // the group.
    struct Case {
        Kind kind;
        const char* command;
        std::initializer_list<const char*> additions, exclusions;
        t_atom_long plainAnswer, customisedAnswer;
    } cases[] = {
        {plain, "other", {}, {}, 1, 1},
        {plain, "hidden", {}, {}, 0, 0},
        {plain, "hidden", {"hidden"}, {}, 0, 1},
        {plain, "excluded", {}, {}, 1, 0},
        {plain, "excluded", {"excluded"}, {}, 1, 1},
        {plain, "other", {}, {"other"}, 1, 0},
        {plain, "notreadonly", {}, {}, 1, 1},
        {readOnly, "notreadonly", {}, {}, 0, 0},
        {readOnly, "readonlyshown", {}, {}, 1, 1},
        {plain, "readonlyshown", {}, {}, 0, 0},
        {project, "projectonly", {}, {}, 1, 1},
        {plain, "projectonly", {}, {}, 0, 0},
        {generator, "womhidden", {}, {}, 0, 0},
        {generator, "womonly", {}, {}, 1, 1},
        {plain, "womonly", {}, {}, 0, 0},
        // Not in a plain patcher: default exclusions do not hold for code-generation patchers.
        {generator, "excluded", {}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " kind " + std::to_string(c.kind));
        // One patcher serves all the cases, so each field that decides its kind is written in
        // every turn, including the ones that must go back to zero or null.
        jp()->abstraction = c.kind == readOnly;
        jp()->editedabstraction = 0;
        // The same object serves as project or as associated object. Just one of the two fields is
        // set at a time, so a project case cannot pass for a generator one.
        jp()->project = c.kind == project ? wom : nullptr;
        jp()->assoc = c.kind == generator ? wom : nullptr;
        jp()->classnamespace = gensym(c.kind == generator ? "gen" : "box");
        set_list(jp()->toolbarinclusions, c.additions);
        set_list(jp()->toolbarexclusions, c.exclusions);
        EXPECT_EQ(visible(c.command, false), c.plainAnswer);
        EXPECT_EQ(visible(c.command, true), c.customisedAnswer);
    }
    // The fields are cleared before the object is freed, so the patcher is not left holding a
    // pointer to freed memory.
    jp()->abstraction = 0;
    jp()->assoc = jp()->project = nullptr;
    object_free(wom);
}

// A device patcher of the host sequencer: the host hands the patcher its device through the
// private entries of the next patcher made; only the host's two device classes count.
TEST_F(ViewToolbarsWindow, HostSequencerDevicesShowTheirEditorCommands)
{
    // "hostonly" is in the hidden group and also in "arvoeditor", so it shows by default just
    // where the second group applies. "hidden" is in the first group alone and stays out even in a
    // host device's patcher.
    group("patchereditor_hidden", {"hidden", "hostonly"});
    group("arvoeditor", {"hostonly"});
    // The two device classes "arvoowner" and "jqv_device" give 1 for "hostonly".
    // "kivtilde_plugdevice" is a device too but gives 0, the same as having no device, unless the
    // patcher's own additions name the command.
    struct Case {
        const char* deviceClass;  // null: no device
        const char* command;
        std::initializer_list<const char*> additions;
        t_atom_long plainAnswer, customisedAnswer;
    } cases[] = {
        {"arvoowner", "hostonly", {}, 1, 1},
        {"jqv_device", "hostonly", {}, 1, 1},
        {"arvoowner", "hidden", {}, 0, 0},
        {"arvoowner", "hidden", {"hidden"}, 0, 1},
        {"kivtilde_plugdevice", "hostonly", {}, 0, 0},
        {nullptr, "hostonly", {}, 0, 0},
        {nullptr, "hostonly", {"hostonly"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deviceClass ? c.deviceClass : "no device") + " " + c.command);
        {
            // The inner block ends the device patcher's life before the pump below, so work left
            // over from freeing it is handled before the next case makes another.
            kiv::test::DevicePatcher device(c.deviceClass);
            object* p = device.patcher;
            ASSERT_NE(p, nullptr);
            set_list(reinterpret_cast<t_jpatcher*>(p)->toolbarinclusions, c.additions);
            object* v = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(p), nullptr);
            ASSERT_NE(v, nullptr);
            // The fixture's visible() asks the fixture's own view. This one asks the view made for
            // the current device patcher.
            auto ask = [v, &c](bool customised) {
                return reinterpret_cast<t_atom_long>(object_method(v, gensym("toolbarcommandvisible"),
                                                                   gensym(c.command),
                                                                   reinterpret_cast<void*>(customised ? 1 : 0)));
            };
            EXPECT_EQ(ask(false), c.plainAnswer);
            EXPECT_EQ(ask(true), c.customisedAnswer);
        }
        pump();
    }
}

// While the toolbars are hidden a new id is just stored, and the toolbars built earlier keep
// theirs. Showing them builds from the stored id, and a change made while they are visible takes
// effect at once.
TEST_F(ViewToolbarsWindow, ToolbarIdRebuildsOnlyVisibleToolbarsAndKioskKeepsThem)
{
    object_attr_setsym(view, gensym("toolbarid"), gensym("patchereditor"));
    object_attr_setlong(view, gensym("toolbarvisible"), 0);
    EXPECT_EQ(frame->getToolbarMode(), 0);
    // Remembers which id the hidden toolbars were built with, to compare after the attribute has
    // moved on to "other".
    const juce::String built = frame->getToolbar(TB::top).getToolbarId();
    object_attr_setsym(view, gensym("toolbarid"), gensym("other"));
    EXPECT_EQ(object_attr_getsym(view, gensym("toolbarid")), gensym("other"));
    EXPECT_EQ(frame->getToolbar(TB::top).getToolbarId(), built);

    object_attr_setlong(view, gensym("toolbarvisible"), 1);
    EXPECT_EQ(frame->getToolbarMode(), 1);  // "other" cannot be pinned
    EXPECT_EQ(frame->getToolbar(TB::top).getToolbarId(), "other");
    object_attr_setsym(view, gensym("toolbarid"), gensym("patchereditor"));
    EXPECT_EQ(frame->getToolbar(TB::left).getToolbarId(), "patchereditor");

    // From here the frame believes it is in kiosk mode, so the request to hide the toolbars is
    // dropped: the attribute still reads 1 and the mode stays 1.
    PatcherFrameComponent::s_kioskTest = [](juce::Component*) { return true; };
    object_attr_setlong(view, gensym("toolbarvisible"), 0);
    EXPECT_EQ(object_attr_getchar(view, gensym("toolbarvisible")), 1);
    EXPECT_EQ(frame->getToolbarMode(), 1);
}

// Box texts are searched; a locked view runs no search, so the view is unlocked first.
TEST_F(ViewToolbarsWindow, FindRunCountsMatchesHereAndInSubpatchers)
{
    object_attr_setlong(view, gensym("locked"), 0);
    // The search text is set before any box is made. None of the first three boxes, "p one", "p
    // two" and "print", contains it, which gives the "0 matches" result.
    frame->getFindBar().getField().setText("metro");
    object* sub1 = box("p one", 10, 200);
    object* sub2 = box("p two", 100, 200);
    ASSERT_NE(sub1, nullptr);
    ASSERT_NE(sub2, nullptr);
    // The subpatcher belongs to the object inside the box, not to the box, so the object is
    // fetched first and then asked for it.
    auto inner = [](object* b) {
        return static_cast<object*>(object_method(jbox_get_object(b), gensym("subpatcher"), nullptr, nullptr));
    };
    object* one = inner(sub1);
    object* two = inner(sub2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);

    box("print", 10, 10);
    EXPECT_EQ(frame->getFindResultText(0), "0 matches");
    EXPECT_EQ(frame->getFindResultText(1), "");
    EXPECT_FALSE(frame->isFindEnabled());

    // These boxes go straight into the subpatcher without a pump. The box made next in the outer
    // patcher pumps the queue, and the results read after it must count both levels.
    for (int i = 0; i < 3; ++i)
        newobject_sprintf(one, "@kivclass newobj @text \"print metro %d\" @patching_rect 10 %d 60 22", 100 + i,
                          10 + 30 * i);
    box("print metro 5", 10, 40);
    EXPECT_EQ(frame->getFindResultText(0), "1 match");
    EXPECT_EQ(frame->getFindResultText(1), "(3 in a subpatcher)");
    EXPECT_TRUE(frame->isFindEnabled());

    // With matches in a second subpatcher the text changes its unit: there are now 3 + 1 = 4
    // matches below, but it reports the 2 subpatchers that hold them. The first line counts the
    // outer patcher alone, "print metro 5" and "print metro 6".
    newobject_sprintf(two, "@kivclass newobj @text \"print metro 9\" @patching_rect 10 10 60 22");
    box("print metro 6", 10, 70);
    EXPECT_EQ(frame->getFindResultText(0), "2 matches");
    EXPECT_EQ(frame->getFindResultText(1), "(2 subpatchers have matches)");
}

// The patcher's progress reaches the view as a typed message.
TEST_F(ViewToolbarsWindow, ProgressIsClampedAndRepaintsOnlyOnChange)
{
    auto* line = frame->getToolbar(TB::bottom).getProgressBar();
    ASSERT_NE(line, nullptr);
    // 1.7 is clamped to 1 and reaches the frame once. The 1.0 sent next equals the clamped value,
    // so the frame is not called again and the count stays at 1. Then -3 becomes 0 and makes it 2.
    jpatcher_setprogress(jp(), 1.7);
    EXPECT_EQ(line->progress, 1.f);
    EXPECT_EQ(frame->progressSets, 1);
    jpatcher_setprogress(jp(), 1.0);
    EXPECT_EQ(frame->progressSets, 1);
    jpatcher_setprogress(jp(), -3);
    EXPECT_EQ(line->progress, 0.f);
    EXPECT_EQ(frame->progressSets, 2);

    // Typed "setprogress" from any sender: a missing or non-number argument and NaN change
    // nothing; a huge value is clamped like any other.
    struct Case {
        const char* what;
        std::vector<atom> args;
        float progress;
        int sets;
    };
    atom word, nan, huge, tiny;
    atom_setsym(&word, gensym("half"));
    atom_setfloat(&nan, std::nan(""));
    // 1e308 is a finite double but far beyond the range of a float, which ends near 3.4e38. These
    // two values exercise the step from the atom's number to the frame's float.
    atom_setfloat(&huge, 1e308);
    atom_setfloat(&tiny, -1e308);
    // The cases run in order on one view, and both expectations carry over: progress stands at 0
    // and the count at 2 from the calls above. The first four leave them alone, "huge" makes them
    // 1 and 3, and "minus huge" 0 and 4.
    const Case cases[] = {{"none", {}, 0.f, 2},       {"symbol", {word}, 0.f, 2},   {"nan", {nan}, 0.f, 2},
                          {"nan again", {nan}, 0.f, 2}, {"huge", {huge}, 1.f, 3}, {"minus huge", {tiny}, 0.f, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The case is const, but the message call takes a pointer to modifiable atoms, so it gets
        // a copy.
        std::vector<atom> args = k.args;
        object_method_typed(view, gensym("setprogress"), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
        EXPECT_EQ(line->progress, k.progress);
        EXPECT_EQ(frame->progressSets, k.sets);
    }

    // Sending the colour the line already has must not reach the frame. The different name after
    // it must reach it exactly once.
    object_method(view, gensym("setprogresscolor"), line->colourName);
    EXPECT_EQ(frame->colourSets, 0);
    object_method(view, gensym("setprogresscolor"), gensym("toolbar_badge"));
    EXPECT_EQ(line->colourName, gensym("toolbar_badge"));
    EXPECT_EQ(frame->colourSets, 1);
}

using PaintOverIcon = void (*)(object*, symbol*, t_atom_long, void*, juce::Graphics*, double, double);

// Paints one icon overlay onto a white picture and returns it. The method is looked up on the view
// and called through its full signature, because the width and height are doubles and the untyped
// object_method call passes pointer-sized arguments.
juce::Image paint_icon(object* view, const char* command, int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    // White is the ground the checks compare against: a pixel that is still white is one the
    // overlay did not touch.
    g.fillAll(juce::Colours::white);
    auto paint = reinterpret_cast<PaintOverIcon>(reinterpret_cast<void (*)()>(zgetfn(view, gensym("paintovericon"))));
    paint(view, gensym(command), 1, nullptr, &g, w, h);
    return image;
}

// Each channel may differ by up to 7, which leaves room for rounding and blending. Alpha is not
// compared. The channel values are promoted to int before subtracting, so a negative difference
// does not wrap around.
bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) < 8 && std::abs(a.getGreen() - b.getGreen()) < 8 &&
           std::abs(a.getBlue() - b.getBlue()) < 8;
}

// The colour that painting c with this opacity on white gives. For (135, 206, 235) at 0.8 that is
// about (159, 216, 239).
juce::Colour over_white(juce::Colour c, float alpha)
{
    return juce::Colours::white.interpolatedWith(c, alpha);
}

// The plug-in scan's progress and tooltip, answered by the application object: -1 and none (no
// scan, as the program answers) unless a case runs one.
double s_scanPercent = -1;
t_atom_long scan_progress(object*)
{
    return static_cast<t_atom_long>(s_scanPercent);
}
// Null while the percentage is negative, which stands for no tooltip. Otherwise it is a string
// literal, so the pointer stays valid after the call.
const char* scan_tooltip(object*)
{
    return s_scanPercent < 0 ? nullptr : "Scanning plug-ins";
}

TEST_F(ViewToolbarsWindow, IconOverlaysDrawBadgesAndProgress)
{
    // The badge: a circle at (0.6 w, 0.1 h), 0.33 w across, after an error in the console. The
    // colours are made here: no interface definition is read in this set-up.
    const t_jrgba red{1, 0, 0, 1};
    for (const char* id : {"toolbar_badge", "toolbar_background_active"})
        ASSERT_NE(jcolor_new(gensym(id), &red, nullptr, 0, id, "Toolbar", ""), nullptr);
    // The badge needs both values. The last badge check sets the rows back to 0 while the error
    // stays at 1, and the spot must then be white.
    pv()->kivwindowrows = pv()->kivwindowerror = 1;
    // In a 100 by 100 icon the circle's box runs from (60, 10) to (93, 43), with a radius of 16.5.
    // The pixel at (61, 11) lies inside that box but about 21 from the centre, so a square badge
    // would fail the check.
    juce::Image badge = paint_icon(view, "openkivwindowsidebar", 100, 100);
    EXPECT_TRUE(near(badge.getPixelAt(76, 26), juce::Colours::red));  // centre (76.5, 26.5)
    EXPECT_TRUE(near(badge.getPixelAt(61, 11), juce::Colours::white));  // bounding corner
    EXPECT_TRUE(near(badge.getPixelAt(95, 26), juce::Colours::white));  // past 93
    EXPECT_TRUE(near(badge.getPixelAt(76, 45), juce::Colours::white));  // past 43
    pv()->kivwindowrows = 0;
    EXPECT_TRUE(near(paint_icon(view, "openkivwindowsidebar", 100, 100).getPixelAt(76, 26), juce::Colours::white));

    // A plug-in scan: progress up to 98 % with the scan's tooltip, then the saved one again.
    object* app = kiv::patcherview::neighbours().application_object();
    ASSERT_NE(app, nullptr);
    // The methods stay with the application object's class, which the process keeps: once the
    // case ends they answer that no scan runs.
    struct ScanEnds {
        // A destructor does the reset so that it also happens when an assertion below returns from
        // the test early.
        ~ScanEnds() { s_scanPercent = -1; }
    } scanEnds;
    class_addmethod(object_class(app), reinterpret_cast<method>(reinterpret_cast<void (*)()>(&scan_progress)), "vstscan_getprogress", atomtype_cant, 0);
    class_addmethod(object_class(app), reinterpret_cast<method>(reinterpret_cast<void (*)()>(&scan_tooltip)), "vstscan_gettooltip", atomtype_cant, 0);
    jmenu_init();  // the command records; the program makes them on its first queue turn
    // The command table belongs to the process, so the command is made just when nothing has
    // registered it yet.
    if (!jcommand_lookup(gensym("browser_plugin")))
        jcommand_new(gensym("browser_plugin"), gensym("Plug-ins"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                     0, nullptr, nullptr, gensym("Browse plug-ins"), nullptr, nullptr, nullptr, 0, nullptr);
    t_jcommand* command = jcommand_lookup(gensym("browser_plugin"));
    ASSERT_NE(command, nullptr);
    // Symbols are unique per name, so comparing this pointer later is enough to tell that the
    // saved caption came back.
    symbol* caption = command->caption;

    s_scanPercent = 50;
    juce::Image scan = paint_icon(view, "browser_plugin", 100, 100);
    EXPECT_STREQ(command->caption->name, "Scanning plug-ins");
    // Rounded bars at (10, 72.5) 80 x 4: bar colour over the track on the first half.
    const juce::Colour track = over_white(juce::Colour(135, 206, 235), 0.8f);
    // The bar covers y from 72.5 to 76.5, so row 74 lies wholly inside it. At 50 % the filled part
    // ends at x = 50: x = 30 shows bar over track, about (16, 251, 253), and x = 70 the track
    // alone. Pixels at x = 5 and at y = 70 lie outside and stay white.
    EXPECT_TRUE(near(scan.getPixelAt(30, 74), track.interpolatedWith(juce::Colour(0, 255, 255), 0.9f)));
    EXPECT_TRUE(near(scan.getPixelAt(70, 74), track));
    EXPECT_TRUE(near(scan.getPixelAt(5, 74), juce::Colours::white));
    EXPECT_TRUE(near(scan.getPixelAt(50, 70), juce::Colours::white));

    // 99 is past the limit of 98, so the overlay treats the scan as over: it draws no bar and
    // gives the command its saved caption back.
    s_scanPercent = 99;
    juce::Image done = paint_icon(view, "browser_plugin", 100, 100);
    EXPECT_EQ(command->caption, caption);
    EXPECT_TRUE(near(done.getPixelAt(30, 74), juce::Colours::white));
}

TEST_F(ViewToolbarsWindow, DeviceStateShowsTheFreezeScreenOnlyForTheHostFreeze)
{
    auto* canvas = static_cast<juce::Component*>(nullptr);
    object_method(view, gensym("patchercomponent"), &canvas);
    ASSERT_NE(canvas, nullptr);
    // The screens are hidden children once made.
    auto shown = [canvas](const char* id) {
        // A screen that was never made and one that exists but is hidden both count as not shown.
        juce::Component* screen = canvas->findChildWithID(id);
        return screen && screen->isVisible();
    };
    // The first argument is the kind of state and the second turns it on or off. Kind 1 switched
    // on leaves the freeze screen down, while kind 2 raises it with 1 and lowers it with 0.
    object_method(view, gensym("devicestate"), reinterpret_cast<void*>(1), reinterpret_cast<void*>(1));
    EXPECT_FALSE(shown("freezescreen"));
    object_method(view, gensym("devicestate"), reinterpret_cast<void*>(2), reinterpret_cast<void*>(1));
    EXPECT_TRUE(shown("freezescreen"));
    object_method(view, gensym("devicestate"), reinterpret_cast<void*>(2), reinterpret_cast<void*>(0));
    EXPECT_FALSE(shown("freezescreen"));
    // Screens still up when the view goes are freed with it (the leak check sees them otherwise).
    object_method(view, gensym("devicestate"), reinterpret_cast<void*>(2), reinterpret_cast<void*>(1));
    // With the freeze screen raised again just before, the test ends with both screens left up, so
    // TearDown frees the view in that state.
    object_method(view, gensym("disableui"), reinterpret_cast<void*>(1));
    EXPECT_TRUE(shown("disablescreen"));
}

TEST_F(ViewToolbarsWindow, DrawerWidthWithoutGrowReachesTheDisplaysEdge)
{
    object* wind = nullptr;
    object_method(view, gensym("getwind"), &wind);
    ASSERT_NE(wind, nullptr);
    auto* canvas = static_cast<juce::Component*>(nullptr);
    object_method(view, gensym("patchercomponent"), &canvas);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(object_attr_getlong(view, gensym("drawerwidth")), 0);  // the stored width

    // Once the window cannot grow, the width is no longer the stored one but is worked out from
    // the room left on the display.
    object_attr_setchar(wind, gensym("hasgrow"), 0);
    pump();
    ASSERT_EQ(object_attr_getchar(wind, gensym("hasgrow")), 0);
    const auto bounds = canvas->getScreenBounds();
    t_rect display{};
    jmonitor_getdisplayrect_forpoint(1, t_pt{double(bounds.getRight()), double(bounds.getY())}, &display);
    // The drawer gets what lies between the display's right edge and a point 40 past the canvas.
    // With a display 1280 wide starting at 0 and a canvas ending at 600, that is 1280 - 640 = 640.
    EXPECT_EQ(object_attr_getlong(view, gensym("drawerwidth")),
              t_atom_long(display.x + display.width - (bounds.getRight() + 40)));
    // Without this check, a display rectangle that happened to make the formula 0 would match the
    // stored width and prove nothing.
    EXPECT_NE(object_attr_getlong(view, gensym("drawerwidth")), 0);
    object_attr_setchar(wind, gensym("hasgrow"), 1);
}

// The width, height and pixels per metre (0 without a pHYs chunk) of a PNG file.
struct PngInfo {
    // The zeros also stand for a file that is absent or too short, so an export that wrote nothing
    // fails the size checks.
    std::uint32_t width = 0, height = 0, density = 0;
};

// Reads four bytes, highest first, the order PNG uses. Each is widened to unsigned before
// shifting, as a byte of 128 or more shifted by 24 would not fit a signed int. The caller must
// make sure at + 3 is inside the data. The bytes 0, 0, 15, 97 give 15 * 256 + 97 = 3937.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

PngInfo read_png(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngInfo info;
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. Anything shorter has no complete size to read.
    if (b.size() < 33)
        return info;
    // The IHDR data begins at 16, after the signature and the chunk's length and type. The width
    // comes first and the height four bytes later.
    info.width = be32(b, 16);
    info.height = be32(b, 20);
    // Walks the chunks from the end of the signature. The bound of 12 is the smallest chunk, with
    // length, type and checksum but no data, so the reads at `at` up to `at + 11` stay inside the
    // file.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = be32(b, at);
        if (std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8) == "pHYs")
            info.density = be32(b, at + 8);
        // The stored length covers the data alone, so 12 is added for the other three fields. From
        // IHDR at 8 with 13 bytes of data the next chunk is at 33.
        at += 12 + length;
    }
    return info;
}

TEST_F(ViewToolbarsWindow, ExportWritesThePngAtTheResolutionsZoom)
{
    // The temporary object supplies just an unused path, and the folder is made there by hand. Its
    // contents are deleted explicitly at the end, since removing a single file does not clear a
    // filled folder.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    object* a = box("print", 20, 30);
    object* b = box("print", 150, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Of these resolutions just 150 doubles the picture, while 100, 72 and 10 draw it at its own
    // size. The density still records the requested value in pixels per metre: 150 / 0.0254 =
    // 5905.5, rounded to 5906, and 10 gives 394.
    struct Case {
        t_atom_long dpi;
        std::uint32_t width, height, density;
    } cases[] = {{100, 100, 50, 3937}, {150, 200, 100, 5906}, {72, 100, 50, 2835}, {10, 100, 50, 394}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const juce::File png = folder.getFile().getChildFile("out" + juce::String(c.dpi) + ".png");
        patcherview_doexportimage(view, gensym(png.getFullPathName().toRawUTF8()), c.dpi, t_rect{0, 0, 100, 50});
        const PngInfo info = read_png(png);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.density, c.density);
    }
    // Exporting at twice the size must not leave the view zoomed.
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 1.0);

    // Two selected boxes and no rectangle: their span (an object box's height follows its font).
    t_rect ra{}, rb{};
    jbox_get_rect_for_sym(a, gensym("patching_rect"), &ra);
    jbox_get_rect_for_sym(b, gensym("patching_rect"), &rb);
    // The selection is emptied first so that it holds exactly these two boxes when they are added.
    patcherview_deselectall(view);
    atom both[2];
    atom_setobj(both, a);
    atom_setobj(both + 1, b);
    patcherview_addboxestoselection(view, 2, both);
    const juce::File span = folder.getFile().getChildFile("span.png");
    // A rectangle without size asks the export to find the area itself, here from the selected
    // boxes.
    patcherview_doexportimage(view, gensym(span.getFullPathName().toRawUTF8()), 72, t_rect{0, 0, 0, 0});
    const PngInfo info = read_png(span);
    EXPECT_EQ(info.width, std::uint32_t(rb.x + rb.width - ra.x));
    EXPECT_EQ(info.height, std::uint32_t(rb.y + rb.height - ra.y));
    // The boxes start at 20 and 150 and are 60 wide, so the span is 150 + 60 - 20 = 190. The fixed
    // number would catch a box rectangle that is itself wrong, which the two comparisons above
    // would follow.
    EXPECT_EQ(info.width, 190u);

    // A name from a message never writes through a link.
    const juce::File target = folder.getFile().getChildFile("elsewhere.png");
    ASSERT_TRUE(target.replaceWithText("keep"));
    const juce::File link = folder.getFile().getChildFile("link.png");
    ASSERT_TRUE(target.createSymbolicLink(link, true));
    // The two boxes are still selected, so there is something to draw, and the link is the one
    // reason left for writing nothing.
    patcherview_doexportimage(view, gensym(link.getFullPathName().toRawUTF8()), 72, t_rect{0, 0, 0, 0});
    EXPECT_EQ(target.loadFileAsString(), "keep");
    // The link must not be replaced by a new file either: it has to be a link still, with its
    // target's text unchanged.
    EXPECT_TRUE(link.isSymbolicLink());
    folder.getFile().deleteRecursively();
}

TEST_F(ViewToolbarsWindow, ExportReplacesAPlainFileAndRefusesOtherTargets)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    // With a box in the patcher the export has something to draw, so a refusal further down comes
    // from the target and not from an empty patcher.
    ASSERT_NE(box("print", 20, 30), nullptr);
    const juce::File dir = folder.getFile();

    // A file the user chose is replaced, not refused.
    const juce::File existing = dir.getChildFile("existing.png");
    ASSERT_TRUE(existing.replaceWithText("old"));
    patcherview_doexportimage(view, gensym(existing.getFullPathName().toRawUTF8()), 100, t_rect{0, 0, 100, 50});
    // The old text was no PNG, so a density of 3937, which is 100 dots per inch, can come just
    // from the new picture.
    EXPECT_EQ(read_png(existing).density, 3937u);

    // A folder or a pipe in the last place, or a name past 512 characters, writes nothing.
    const juce::File sub = dir.getChildFile("sub.png");
    ASSERT_TRUE(sub.createDirectory());
    const juce::File pipe = dir.getChildFile("pipe.png");
    // Opening a pipe for writing alone blocks until a reader appears. An export that opened it
    // would therefore hang here instead of failing quietly.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    juce::String longName = dir.getFullPathName();
    // Each "/." names the same folder again, so the path grows past 512 characters while still
    // leading to an existing place. Its length is then the one thing wrong with it.
    while (longName.length() <= 512)
        longName << "/.";
    longName << "/long.png";
    for (const juce::String& name : {sub.getFullPathName(), pipe.getFullPathName(), longName}) {
        SCOPED_TRACE(name.toStdString());
        patcherview_doexportimage(view, gensym(name.toRawUTF8()), 72, t_rect{0, 0, 100, 50});
    }
    EXPECT_TRUE(sub.isDirectory());
    // The long path resolves to this short one, so a picture written through it would turn up
    // here.
    EXPECT_FALSE(dir.getChildFile("long.png").exists());
    struct stat st {};
    // lstat looks at the entry itself without following a link, so the check holds just when the
    // pipe is still in its place.
    ASSERT_EQ(lstat(pipe.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nothing is left beside the targets but what the test made.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    // Hidden files are counted this time, so a leftover temporary file would show. The three
    // entries are existing.png, sub.png and pipe.png.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 3);
    dir.deleteRecursively();
}

TEST_F(ViewToolbarsWindow, AnEmptyPatcherIsNotExported)
{
    ConsoleLines console;
    kiv::CoreInterface* previous = kiv::core_interface();
    // The console is a local object, so the former interface is put back before the checks. No
    // assertion stands in between that could return early and leave a pointer to it behind.
    kiv::set_core_interface(&console);
    const juce::TemporaryFile file(".png");
    patcherview_doexportimage(view, gensym(file.getFile().getFullPathName().toRawUTF8()), 72, t_rect{0, 0, 0, 0});
    kiv::set_core_interface(previous);
    // The temporary object reserves a name without creating the file, so the file would exist just
    // if the export had written it.
    EXPECT_FALSE(file.getFile().exists());
    EXPECT_EQ(console.lines, std::vector<std::string>{"export image: nothing to do since patcher is empty"});
}

// "exportimage" with only the patcher's name asks the save dialog where to write: the dialog
// proposes the patcher's name with ".png" in the patcher's folder, for the PNG type; a chosen
// file gets the picture, a cancelled dialog writes nothing.
TEST_F(ViewToolbarsWindow, ExportWithoutAFileNameAsksTheSaveDialog)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    ASSERT_NE(box("print", 20, 30), nullptr);
    short chosenFolder = 0;
    ASSERT_TRUE(folderId(folder.getFile(), chosenFolder));

    std::vector<kiv::toolkit::SavePanelRequest> asked;
    bool choose = true;
    kiv::toolkit::WindowShell shell;
    // The panel records each request and fills in the choice whatever the answer is. When `choose`
    // is false the name and folder are still valid, so the return value alone must stop the
    // export.
    shell.save_panel = [&](const kiv::toolkit::SavePanelRequest& r, kiv::toolkit::SavePanelChoice& c) {
        asked.push_back(r);
        c.name = "picture.png";
        c.folder = chosenFolder;
        return choose;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
    symbol* name = gensym("view_toolbars_export");
    void* bound = name->binding;
    // The application finds the patcher through the object bound to this symbol. The former
    // binding is kept and put back at the end, because the symbol outlives the test.
    name->binding = patcher;
    object* app = kiv::patcherview::neighbours().application_object();
    ASSERT_NE(app, nullptr);
    atom av[2];
    // The arguments are the patcher's name and the resolution. Leaving out a file name is what
    // brings up the dialog.
    atom_setsym(av, name);
    atom_setlong(av + 1, 150);
    atom rv;

    object_method_typed(app, gensym("exportimage"), 2, av, &rv);
    const juce::File written = folder.getFile().getChildFile("picture.png");
    ASSERT_EQ(asked.size(), 1u);
    const t_fourcc expi = ('e' << 24) | ('x' << 16) | ('p' << 8) | 'i';
    // Four-character codes hold one character per byte, the first in the highest, and a trailing
    // space pads "PNG" to four.
    const t_fourcc png = ('P' << 24) | ('N' << 16) | ('G' << 8) | ' ';
    EXPECT_EQ(asked[0].key, expi);
    EXPECT_EQ(asked[0].types, std::vector<t_fourcc>{png});
    EXPECT_EQ(asked[0].default_type, png);
    symbol* patcherName = jpatcher_get_name(patcher);
    EXPECT_EQ(asked[0].name, std::string(patcherName ? patcherName->name : "") + ".png");
    EXPECT_EQ(asked[0].start_folder, jp()->path);
    // 5906 pixels per metre shows that the 150 given in the message survived the way through the
    // dialog.
    EXPECT_EQ(read_png(written).density, 5906u);

    // The first picture is removed so that the cancelled run can be judged by the file's absence.
    ASSERT_TRUE(written.deleteFile());
    choose = false;
    object_method_typed(app, gensym("exportimage"), 2, av, &rv);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(written.exists());
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);

    name->binding = bound;
    // The installed panel refers to local variables of this test, so it has to be taken out before
    // they go.
    kiv::toolkit::set_window_shell({});
    folder.getFile().deleteRecursively();
}

// The proposed name is a file name in the patcher's folder whatever the patcher is called: a
// folder separator in the name does not move the dialog elsewhere, and a long name keeps ".png".
TEST_F(ViewToolbarsWindow, ExportDialogProposesAPlainFileNameForAnyPatcherName)
{
    ASSERT_NE(box("print", 20, 30), nullptr);
    std::vector<std::string> proposed;
    kiv::toolkit::WindowShell shell;
    // Every dialog is cancelled, so just the proposed name is examined and no file is made.
    shell.save_panel = [&](const kiv::toolkit::SavePanelRequest& r, kiv::toolkit::SavePanelChoice&) {
        proposed.push_back(r.name);
        return false;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
    symbol* bound = gensym("view_toolbars_export_names");
    void* was = bound->binding;
    bound->binding = patcher;
    symbol* savedName = jp()->name;
    const std::string longName(600, 'n');
    // Each slash becomes an underscore: "../../etc/passwd" has three and turns into
    // ".._.._etc_passwd". Dots, quotes and other signs stay, so ".." gives "...png". The name of
    // 600 characters is neither cut nor deprived of its ending.
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"plain", "plain.png"},
        {"../../etc/passwd", ".._.._etc_passwd.png"},
        {"/", "_.png"},
        {"..", "...png"},
        {"with \"quotes\" and ; @at", "with \"quotes\" and ; @at.png"},
        {longName, longName + ".png"},
    };
    atom av[1];
    atom_setsym(av, bound);
    atom rv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        // Emptied in each turn, so the comparison also shows that the dialog was asked exactly
        // once for this name.
        proposed.clear();
        jp()->name = gensym(c.name.c_str());
        object_method_typed(kiv::patcherview::neighbours().application_object(), gensym("exportimage"), 1, av, &rv);
        EXPECT_EQ(proposed, std::vector<std::string>{c.expected});
    }
    // The patcher gets its own name back before TearDown frees it.
    jp()->name = savedName;
    bound->binding = was;
    kiv::toolkit::set_window_shell({});
}

// A view freed while the save dialog is up (as one of two views of a patcher is when its window
// closes) ends the export: the freed view is not used and nothing is written.
TEST_F(ViewToolbarsWindow, ExportDialogOutlivedByItsViewWritesNothing)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    ASSERT_NE(box("print", 20, 30), nullptr);
    short chosenFolder = 0;
    ASSERT_TRUE(folderId(folder.getFile(), chosenFolder));
    kiv::toolkit::WindowShell shell;
    shell.save_panel = [&](const kiv::toolkit::SavePanelRequest&, kiv::toolkit::SavePanelChoice& c) {
        // Frees the view in the middle of the export that is using it. The fixture's pointer is
        // cleared with it, so that nothing later in the test reaches the freed object.
        object_free(view);
        view = nullptr;
        // The choice is complete and accepted, with an existing folder, so the missing view is the
        // one reason left for writing nothing.
        c.name = "picture.png";
        c.folder = chosenFolder;
        return true;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
    symbol* bound = gensym("view_toolbars_export_freed");
    void* was = bound->binding;
    bound->binding = patcher;
    atom av[1];
    atom_setsym(av, bound);
    atom rv;
    object_method_typed(kiv::patcherview::neighbours().application_object(), gensym("exportimage"), 1, av, &rv);
    // Null shows that the dialog really was reached, since the pointer is cleared nowhere else.
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
    bound->binding = was;
    kiv::toolkit::set_window_shell({});
    folder.getFile().deleteRecursively();
}

// Loads toolbar and control definitions from JSON text. The parsed dictionary belongs to this
// function, which frees it once the toolbars have been read from it. A failed assertion leaves
// just this function, not the test that called it.
void define_toolbars(const char* text)
{
    t_jsonreader* reader = jsonreader_new();
    atom result;
    ASSERT_EQ(jsonreader_parse(reader, text, &result), 0);
    object_free(reader);
    auto* d = static_cast<t_dictionary*>(atom_getobj(&result));
    jtoolbar_interface_fromdictionary(d);
    object_free(d);
}

// The inspector's filter text reaches the sidebar's search field only when the window's toolbar
// holds one.
TEST_F(ViewToolbarsWindow, SearchBarTextGoesToTheSidebarSearchField)
{
    // "tbsidebar" holds the search control and "tbnosearch" a title alone, so changing the toolbar
    // id adds or removes the field.
    define_toolbars(R"({"controls": [{"id": "sidebarsearchbar", "label": "Search", "classname": "toolbarsearchbar",
                                      "length": 160, "minlength": 100}],
                       "toolbars": [{"id": "tbsidebar", "commands": ["sidebarsearchbar"]},
                                    {"id": "tbnosearch", "commands": ["title"]}]})");
    auto setText = [this](const char* text) {
        return reinterpret_cast<t_atom_long>(object_method(view, gensym("setsearchbartext"), gensym(text)));
    };
    EXPECT_EQ(setText("font"), 0);  // no toolbar shows a search field yet

    // The toolbars are made visible before the id changes, because hidden ones do not rebuild for
    // a new id.
    object_attr_setlong(view, gensym("toolbarvisible"), 1);
    object_attr_setsym(view, gensym("toolbarid"), gensym("tbsidebar"));
    frame->rebuildToolbars();
    frame->setToolbarMode(2, false);
    pump();
    kiv::controls::toolbar::ToolbarSearchBarComponent* field = nullptr;
    // The field may sit in a toolbar on any of the four sides, so all are searched until the first
    // one turns up. Items of other kinds give null in the casts and are passed over.
    for (int side = 0; side < 4 && !field; ++side)
        for (int i = 0; i < frame->getToolbar(side).juce::Toolbar::getNumItems() && !field; ++i)
            if (auto* item = dynamic_cast<kiv::app::PatcherToolbarItemComponent*>(frame->getToolbar(side).getItemComponent(i)))
                field = dynamic_cast<kiv::controls::toolbar::ToolbarSearchBarComponent*>(item->getControlComponent());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(setText("font"), 1);
    EXPECT_EQ(field->field.getEditor()->getText(), "font");

    // The new toolbar may take a few turns of the queue and loop to replace the old one, so the
    // check repeats until the text finds no field. The field pointer found above must not be used
    // after this.
    object_attr_setsym(view, gensym("toolbarid"), gensym("tbnosearch"));
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] {
        sched_dequeue();
        return setText("size") == 0;
    }));
}

// The search tab's command: enabled in a window that can grow, its check mark shows whether the
// drawer shows the search, and it closes a drawer that does.
TEST_F(ViewToolbarsWindow, SidebarSearchCommandFollowsTheDrawer)
{
    symbol* command = gensym("showsidebarsearch");
    jmenu_init();
    // Made just when the table does not have it yet. The toggle flag makes it a command that
    // carries a check mark.
    if (!jcommand_lookup(command))
        jcommand_new(command, gensym("Search"), gensym("window"), nullptr, nullptr, nullptr, nullptr, nullptr,
                     JCOMMAND_TOGGLE, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // The state starts at -1, so a lookup that wrote nothing would not pass for either of the
    // expected values 0 and 1.
    auto checked = [command] {
        long state = -1;
        jmenu_command_getstate(command, &state);
        return state;
    };
    object* wind = nullptr;
    object_method(view, gensym("getwind"), &wind);
    ASSERT_NE(wind, nullptr);
    // The mark is set on purpose, so reading 0 afterwards proves that asking whether the command
    // is enabled also updated its check mark.
    jmenu_command_setstate(command, 1);
    EXPECT_TRUE(object_commandenabled(view, command));
    EXPECT_EQ(checked(), 0);
    object_attr_setchar(wind, gensym("hasgrow"), 0);
    EXPECT_FALSE(object_commandenabled(view, command));
    object_attr_setchar(wind, gensym("hasgrow"), 1);

    auto* dc = reinterpret_cast<t_drawercontroller*>(pv()->drawercontroller);
    ASSERT_NE(dc, nullptr);
    // Clicks the first tab to open the drawer. The opening is not complete when the call returns,
    // so the queue and loop are run until the frame reports it.
    drawercontroller_clicked(dc, drawercontroller_tabtitle(0));
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] {
        sched_dequeue();
        return frame->isDrawerOpen();
    }));
    // Another tab is open: the command opens the search in its place (the program has no search
    // panel, so the drawer stays as it was).
    EXPECT_TRUE(object_commandenabled(view, command));
    EXPECT_EQ(checked(), 0);
    // Set by hand to make the drawer count as showing the search. The name is the translated one,
    // so the comparison also works in another interface language.
    dc->activeviewname = gensym_tr("Search");
    EXPECT_TRUE(object_commandenabled(view, command));
    EXPECT_EQ(checked(), 1);
    // With the search showing, the same command closes the drawer, and once it is closed the mark
    // must be gone again.
    object_handlecommand(view, command, nullptr, nullptr, nullptr);
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] {
        sched_dequeue();
        return !frame->isDrawerOpen();
    }));
    EXPECT_TRUE(object_commandenabled(view, command));
    EXPECT_EQ(checked(), 0);
}

// Takes the same box's picture twice, first at zoom 1 and unselected, then at zoom 1.5 and
// selected. The pictures must be identical, and the zoom, selection and scroll position must be
// the same after the second one as before it.
TEST_F(ViewToolbarsWindow, BoxImageLeavesTheViewAsItWasAndShowsTheBoxUnselected)
{
    object* b = box("print", 40, 40);
    ASSERT_NE(b, nullptr);
    t_rect size{0, 0, 60, 22};
    t_jsurface* unselected = patcherview_getboximage(view, b, &size);
    ASSERT_NE(unselected, nullptr);

    // A zoom other than the default makes a lost setting visible: had the picture left its own
    // zoom behind, 1.5 would not be read back.
    object_attr_setfloat(view, gensym("zoomfactor"), 1.5);
    atom one;
    atom_setobj(&one, b);
    patcherview_addboxestoselection(view, 1, &one);
    t_rect before{};
    patcherview_getvisiblecanvasrect(view, &before);
    t_jsurface* selected = patcherview_getboximage(view, b, &size);
    ASSERT_NE(selected, nullptr);

    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 1.5);
    EXPECT_EQ(patcherview_isboxselected(view, b), 1);
    t_rect after{};
    patcherview_getvisiblecanvasrect(view, &after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    const juce::Image& u = jgraphics_image_from_surface(unselected);
    const juce::Image& s = jgraphics_image_from_surface(selected);
    // The picture is four times the requested size, 60 * 4 = 240 by 22 * 4 = 88, whatever the
    // view's zoom is.
    ASSERT_EQ(u.getWidth(), 240);
    ASSERT_EQ(u.getHeight(), 88);
    // Equal sizes must be settled before the pixel loop, which uses one picture's bounds to read
    // both.
    ASSERT_EQ(s.getBounds(), u.getBounds());
    int different = 0;
    // Each comparison adds 0 or 1, so the total is the number of differing pixels. A selection
    // outline drawn into the second picture would make it more than 0.
    for (int y = 0; y < u.getHeight(); ++y)
        for (int x = 0; x < u.getWidth(); ++x)
            different += u.getPixelAt(x, y) != s.getPixelAt(x, y);
    EXPECT_EQ(different, 0);
    // The caller owns both surfaces. They are destroyed last because the image references above
    // are taken from them.
    jgraphics_surface_destroy(unselected);
    jgraphics_surface_destroy(selected);
}

}  // namespace
