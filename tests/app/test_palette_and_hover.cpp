// The palette popup's grid, window, hover caption, clicks and tabs, and the operator hover
// help's texts, popup patcher, documentation request and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_support.h"
#include "app/started_app_fixture.h"
#include "classes/method_call.h"
#include "docs/helpover.h"
#include "docs/helpover_text.h"
#include "docs/palette_layout.h"
#include "docs/palettepopup.h"
#include "kiv/atomarray.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"

namespace {

using kiv::app::docs::palette_grid;
using kiv::objects::as_method;

// Messages a stand-in view or application object received: selector and words.
std::vector<std::vector<std::string>>& palette_test_received()
{
    // A function-local static, so one list serves both fixtures for the whole run; each SetUp
    // empties it, or messages from an earlier test would be counted again.
    static std::vector<std::vector<std::string>> received;
    return received;
}

// The selector becomes the first word and each atom adds one more. A non-symbol atom becomes "?",
// so the word count still equals the atom count plus one.
void palette_test_record(object*, symbol* s, long ac, atom* av)
{
    std::vector<std::string> words{s->name};
    for (long i = 0; i < ac; ++i)
        words.emplace_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "?");
    palette_test_received().push_back(words);
}

// The static initializer runs once, so the class is registered a single time however many fixtures
// ask for it.
kivclass* palette_test_recorder_class()
{
    static kivclass* c = [] {
        // A lambda turned into a plain function pointer cannot capture k, so the constructor looks
        // the class up by name. That works only after class_register, hence no instance may be
        // made before this function has returned.
        kivclass* k = class_new("palette_test_recorder", as_method(+[](symbol*, long, atom*) -> void* {
                                    return object_alloc(class_findbyname(gensym("nobox"), gensym("palette_test_recorder")));
                                }),
                                nullptr, sizeof(object), nullptr, atomtype_gimme, 0);
        // Both messages share one handler; atomtype_gimme hands over the selector, and that is
        // what tells them apart in the record.
        class_addmethod(k, as_method(&palette_test_record), "insertincenter", atomtype_gimme, 0);
        class_addmethod(k, as_method(&palette_test_record), "showdoc", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Boxes of the given class in creation order, which lets the tests index icons and tabs in the
// order the popup made them. A null patcher gives an empty list.
std::vector<object*> boxes_of(object* patcher, const char* cls)
{
    std::vector<object*> out;
    for (object* b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b; b = jbox_get_nextobject(b))
        if (object_classname(b) == gensym(cls))
            out.insert(out.begin(), b);  // the patcher lists its newest box first
    return out;
}

// The rectangle starts zeroed, so it reads as all zeros if the attribute getter writes nothing.
t_rect rect_of(object* box)
{
    t_rect r{};
    object_attr_get_rect(box, gensym("patching_rect"), &r);
    return r;
}

// Several passes over the queue, so that work queued by a deferred call can run as well.
void run_deferred()
{
    for (int i = 0; i < 5; ++i)
        sched_dequeue();
}

TEST(PaletteGrid, RowsColumnsAndWindowSize)
{
    // The sizes fit width = 32 × columns + 16, but at least 240, and height = 49 + 32 × rows, plus
    // 33 for the tabs when there are several categories. Five icons would need 176 and get 240; 17
    // columns give 560. With ten icons in the largest of three categories the window is 336 by 49
    // + 32 + 33 = 114.
    const struct {
        long icons, categories, largest;
        long rows, columns, width, height;
    } cases[] = {
        {5, 1, 5, 1, 5, 240, 81},        // one row of five
        {34, 1, 34, 2, 17, 560, 113},    // two full rows
        {30, 1, 30, 2, 15, 496, 113},    // a remainder of 13 narrows the rows
        {20, 1, 20, 2, 17, 560, 113},    // a remainder of 3 adds a row
        {4, 3, 10, 1, 10, 336, 114},     // several categories: one row of the largest
        {0, 0, 0, 0, 17, 560, 49},       // no categories
    };
    for (const auto& c : cases) {
        const auto g = palette_grid(c.icons, c.categories, c.largest);
        EXPECT_EQ(g.rows, c.rows) << c.icons;
        EXPECT_EQ(g.columns, c.columns) << c.icons;
        EXPECT_EQ(g.width, c.width) << c.icons;
        EXPECT_EQ(g.height, c.height) << c.icons;
    }
}

// Makes a palette popup and a recorder that plays its owner view. A test either calls open_with to
// fill the popup and open its window, or double-clicks it without categories.
class PalettePopup : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        palette_test_received().clear();
        ASSERT_NE(palette_test_recorder_class(), nullptr);
        owner_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("palette_test_recorder"), 0, nullptr));
        popup_ = static_cast<object*>(object_new_typed(gensym("box"), gensym("palettepopup"), 0, nullptr));
        ASSERT_NE(popup_, nullptr);
    }
    // The popup goes first because it was given the owner and the categories; the base fixture
    // goes last because the objects belong to the started program.
    void TearDown() override
    {
        object_free(popup_);
        object_free(owner_);
        if (categories_)
            object_free(categories_);
        for (t_dictionary* c : owned_)  // the list holds its dictionaries without owning them
            object_free(c);
        StartedApp::TearDown();
    }

    // Categories named "c0", "c1", ... with the given icon counts, as primary and secondary
    // classes.
    void open_with(const std::vector<int>& counts)
    {
        std::string text = "categories";
        categories_ = dictionary_new();
        t_atomarray* list = atomarray_new(0, nullptr);
        for (size_t i = 0; i < counts.size(); ++i) {
            t_dictionary* c = dictionary_new();
            // Kept for TearDown, as freeing the outer dictionary does not free these.
            owned_.push_back(c);
            dictionary_appendsym(c, gensym("name"), gensym(("c" + std::to_string(i)).c_str()));
            std::vector<atom> primary, secondary;
            for (int k = 0; k < counts[i]; ++k) {
                atom a;
                atom_setsym(&a, gensym(("o" + std::to_string(i) + "_" + std::to_string(k)).c_str()));
                (k % 2 ? secondary : primary).push_back(a);
            }
            dictionary_appendatomarray(c, gensym("primary_classes"),
                                       reinterpret_cast<object*>(atomarray_new(long(primary.size()), primary.data())));
            dictionary_appendatomarray(c, gensym("secondary_classes"),
                                       reinterpret_cast<object*>(atomarray_new(long(secondary.size()), secondary.data())));
            atom d;
            atom_setobj(&d, c);
            atomarray_appendatom(list, &d);
        }
        dictionary_appendatomarray(categories_, gensym(text.c_str()), reinterpret_cast<object*>(list));
        // The categories must be set before the double click, which builds the window from them.
        palettepopup_setowner(popup_, owner_, categories_);
        object_method(popup_, gensym("dblclick"));
        window_ = kiv::app::docs::palettepopup_window(popup_);
        // A fatal assertion in a helper ends only the helper; the calling test goes on, with a
        // null window_ in which boxes_of finds nothing.
        ASSERT_NE(window_, nullptr);
    }

    object* owner_ = nullptr;
    object* popup_ = nullptr;
    object* window_ = nullptr;
    t_dictionary* categories_ = nullptr;
    std::vector<t_dictionary*> owned_;
};

TEST_F(PalettePopup, SeveralCategoriesShowTheCurrentOnesIconsInOneRow)
{
    // The largest category has ten icons, so the window takes the 336 by 114 size of the grid
    // test. All 10 + 4 + 2 = 16 icons exist from the start; only their positions tell which
    // category is shown.
    open_with({10, 4, 2});
    const std::vector<object*> icons = boxes_of(window_, "svgcolor");
    ASSERT_EQ(icons.size(), 16u);
    const t_rect first = rect_of(icons[0]);
    EXPECT_EQ(first.x, 12);
    EXPECT_EQ(first.y, 45);
    EXPECT_EQ(first.width, 24);
    // 9 × 32 + 12 = 300, and 24 more for the icon ends at 324, leaving the same margin of 12 at
    // the right as at the left.
    EXPECT_EQ(rect_of(icons[9]).x, 9 * 32 + 12);  // the secondary classes follow the primary ones
    EXPECT_EQ(object_attr_getsym(icons[9], gensym("dataname")), gensym("o0_9"));
    EXPECT_LT(rect_of(icons[10]).x, 0);  // the second category's icons wait off-screen
    EXPECT_EQ(boxes_of(window_, "clickscreen").size(), 3u);
    t_rect defrect{};
    object_attr_get_rect(window_, gensym("defrect"), &defrect);
    EXPECT_EQ(defrect.width, 336);
    EXPECT_EQ(defrect.height, 114);
}

TEST_F(PalettePopup, TabsSwitchCategoriesAndTheCurrentTabChangesNothing)
{
    open_with({10, 4, 2});
    const std::vector<object*> icons = boxes_of(window_, "svgcolor");
    const std::vector<object*> tabs = boxes_of(window_, "clickscreen");
    ASSERT_EQ(tabs.size(), 3u);
    // The first tab is current after opening, so its icons must stay where they are.
    object_method(popup_, gensym("clickscreen_mousedown"), tabs[0]);
    EXPECT_EQ(rect_of(icons[0]).x, 12);
    // Switching moves boxes instead of making new ones: icon 0 is parked at x = -100 and icon 10,
    // the first of the second category, takes its place.
    object_method(popup_, gensym("clickscreen_mousedown"), tabs[1]);
    EXPECT_EQ(rect_of(icons[0]).x, -100);
    EXPECT_EQ(rect_of(icons[10]).x, 12);
    EXPECT_EQ(rect_of(icons[10]).y, 45);
}

TEST_F(PalettePopup, CategoriesBeyondTheSixthAreIgnored)
{
    // Eight categories of one icon each: the last two get neither an icon nor a tab.
    open_with({1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(boxes_of(window_, "svgcolor").size(), 6u);
    EXPECT_EQ(boxes_of(window_, "clickscreen").size(), 6u);
}

TEST_F(PalettePopup, WithoutCategoriesTheWindowIsEmpty)
{
    // No owner or categories were set, so the size is that of the grid test's case without
    // categories: 17 columns wide and no rows high.
    object_method(popup_, gensym("dblclick"));
    window_ = kiv::app::docs::palettepopup_window(popup_);
    ASSERT_NE(window_, nullptr);
    EXPECT_TRUE(boxes_of(window_, "svgcolor").empty());
    t_rect defrect{};
    object_attr_get_rect(window_, gensym("defrect"), &defrect);
    EXPECT_EQ(defrect.width, 560);
    EXPECT_EQ(defrect.height, 49);
}

// A freed window patcher is forgotten: hovering and tabs then touch nothing, and the next double
// click makes a new window.
TEST_F(PalettePopup, AFreedWindowIsForgottenAndMadeAgain)
{
    open_with({2, 3});
    const std::vector<object*> tabs = boxes_of(window_, "clickscreen");
    ASSERT_EQ(tabs.size(), 2u);
    // The window is freed behind the popup's back, so the popup has to drop its own pointer to it.
    object_free(window_);
    EXPECT_EQ(kiv::app::docs::palettepopup_window(popup_), nullptr);
    // The tab is a box of the freed window, so the popup must ignore the click without looking
    // into the tab.
    object_method(popup_, gensym("clickscreen_mousedown"), tabs[1]);
    object_method(popup_, gensym("dblclick"));
    window_ = kiv::app::docs::palettepopup_window(popup_);
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(boxes_of(window_, "svgcolor").size(), 5u);
    // The boxes are fetched again because the old pointers ended with the first window. Icon 2 is
    // the first of the second category, after the two icons of the first.
    object_method(popup_, gensym("clickscreen_mousedown"), boxes_of(window_, "clickscreen")[1]);
    EXPECT_EQ(rect_of(boxes_of(window_, "svgcolor")[2]).x, 12);
}

TEST_F(PalettePopup, AClickedIconIsInsertedByTheOwnerView)
{
    open_with({3});
    const std::vector<object*> icons = boxes_of(window_, "svgcolor");
    ASSERT_EQ(icons.size(), 3u);
    // The text has spaces, to show that the owner gets it whole as one symbol: the record holds
    // two words, not four.
    object_attr_setsym(icons[1], gensym("dataname"), gensym("o0_2 with args"));
    // The notification plays the part of a mouse button released over the icon.
    object_notify(icons[1], gensym("mouseup"), nullptr);
    ASSERT_EQ(palette_test_received().size(), 1u);
    EXPECT_EQ(palette_test_received()[0], (std::vector<std::string>{"insertincenter", "o0_2 with args"}));
}

TEST_F(PalettePopup, TheCaptionCarriesTheInsertShortcutBetweenThinSpaces)
{
    // Defines the key "t" as the patcher command that inserts a toggle; the caption is found by
    // the inserted object's name, so "slider", which has no key here, stays bare.
    atom av[4];
    atom_setsym(av, gensym("t"));
    atom_setsym(av + 1, gensym("patcher"));
    atom_setsym(av + 2, gensym("insertobj"));
    atom_setsym(av + 3, gensym("toggle"));
    object_method_typed(app_, gensym("definecommand"), 4, av, nullptr);
    // The bytes e2 80 89 are a thin space in UTF-8. A hex escape runs on as long as hex digits
    // follow: "t" ends it, but a key such as "a" would need the string literal split there.
    EXPECT_EQ(kiv::app::docs::palettepopup_caption("toggle"), "toggle  (\xe2\x80\x89t\xe2\x80\x89)");
    EXPECT_EQ(kiv::app::docs::palettepopup_caption("slider"), "slider");
}

TEST(HoverHelpText, FileNamesHeightsMarkupAndDocumentation)
{
    using namespace kiv::app::docs;
    const std::pair<const char*, const char*> names[] = {{"<=", "lte"}, {"+", "plus"}, {"!=", "noteq"},
                                                         {"%", "mod"},  {"sin", "sin"}};
    for (const auto& [op, file] : names)
        EXPECT_EQ(helpover_filename(op), file) << op;
    // One line of text is given the height of three and four lines that of five, plus 36: 3 × 13.4
    // = 40.2 rounds to 40 and gives 76, 5 × 13.4 = 67 gives 103.
    EXPECT_EQ(helpover_height(1, 13.4), std::floor(3 * 13.4 + 0.5) + 36);
    EXPECT_EQ(helpover_height(4, 13.4), std::floor(5 * 13.4 + 0.5) + 36);
    EXPECT_EQ(helpover_strip("a <b>bold</b>\n  word"), "a bold word");
    EXPECT_EQ(helpover_strip("1 < 2 & <open"), "1 < 2 & <open");  // not markup: unchanged
    // Operator and description are both escaped, or the "<" in them would start a tag.
    EXPECT_EQ(helpover_markup("<", "x < y"),
              "<a href=\"doc\" title=\"Open Operator Documentation\">&lt;</a><br /><br />x &lt; y<br />");
    EXPECT_STREQ(helpover_docfile("common"), "wom_common_operators.kivvig.xml");
    EXPECT_STREQ(helpover_docfile("zyt"), "wom_vexlin_operators.kivvig.xml");
    EXPECT_STREQ(helpover_docfile("dsp"), "wom~_operators.kivvig.xml");
}

// Tests that follow the documentation link bind the symbol "kiv" to the recorder, which then
// receives "showdoc" in place of the program.
class HoverHelp : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        ASSERT_NE(palette_test_recorder_class(), nullptr);
        palette_test_received().clear();
        recorder_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("palette_test_recorder"), 0, nullptr));
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    }
    void TearDown() override
    {
        // The program's object is bound again before the recorder is freed; otherwise the symbol
        // would point to a freed object while the base fixture shuts down.
        gensym("kiv")->binding = app_;
        if (patcher_)
            object_free(patcher_);
        object_free(recorder_);
        StartedApp::TearDown();
    }

    // Asks for help on an operator without an owner view; box may be null. The answer is a popup,
    // or a patcher when a help file for the operator is found.
    object* make(object* box, const char* op, const char* description)
    {
        return static_cast<object*>(object_new(gensym("nobox"), gensym("helpover"), static_cast<object*>(nullptr),
                                               gensym("wom"), box, gensym(op), description));
    }

    object* recorder_ = nullptr;
    object* patcher_ = nullptr;
};

TEST_F(HoverHelp, AOneLineDescriptionGivesAThreeLinePopup)
{
    object* popup = make(nullptr, "<=", "one line");
    ASSERT_NE(popup, nullptr);
    object* p = kiv::app::docs::helpover_patcher(popup);
    ASSERT_NE(p, nullptr);
    // The line height depends on the fonts installed, so it is measured with the system font at
    // size 11 instead of being written as a number.
    t_jfont* font = jfont_create(preferences_getsystemfontname()->name, JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_NORMAL, 11);
    double lineheight = 0;
    jfont_text_measure(font, "foo", nullptr, &lineheight);
    jfont_destroy(font);
    const std::vector<object*> bubble = boxes_of(p, "helpoverui");
    ASSERT_EQ(bubble.size(), 1u);
    const t_rect r = rect_of(bubble[0]);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, std::floor(3 * lineheight + 0.5) + 36);
    object_free(popup);
}

TEST_F(HoverHelp, TheDocumentationLinkSendsShowdocAndEndsThePopup)
{
    // Bound before the link is followed, so that the request reaches the recorder.
    gensym("kiv")->binding = recorder_;
    object* popup = make(nullptr, "+", "adds");
    ASSERT_NE(popup, nullptr);
    object_method_typed(popup, gensym("linkaction"), 0, nullptr, nullptr);
    // The request is read only after the queue has run. The test does not free the popup, since
    // following the link ends it.
    run_deferred();
    ASSERT_EQ(palette_test_received().size(), 1u);
    EXPECT_EQ(palette_test_received()[0], (std::vector<std::string>{"showdoc", "wom_common_operators.kivvig.xml"}));
}

TEST_F(HoverHelp, AnOperatorsHelpNameIsTheThirdAtomOfShowdoc)
{
    gensym("kiv")->binding = recorder_;
    object* box = static_cast<object*>(newobject_sprintf(patcher_, "@kivclass newobj @text \"array.some\""));
    ASSERT_NE(box, nullptr);
    // The expected name is asked of the box itself, so the test does not depend on how the box
    // spells it. The patcher owns the box and frees it in TearDown.
    char expected[256] = {};
    object_method(jbox_get_object(box), gensym("helpname"), expected);
    ASSERT_NE(expected[0], 0);
    object* popup = make(box, "array.some", "tests");
    ASSERT_NE(popup, nullptr);
    object_method_typed(popup, gensym("linkaction"), 0, nullptr, nullptr);
    run_deferred();
    ASSERT_EQ(palette_test_received().size(), 1u);
    EXPECT_EQ(palette_test_received()[0],
              (std::vector<std::string>{"showdoc", "wom_common_operators.kivvig.xml", "", expected}));
}

TEST_F(HoverHelp, AnExistingHelpPatcherIsAnsweredInsteadOfAPopup)
{
    kiv::test::TempFolder folder;
    // The file name joins the prefix "wom" and the operator's file name, "lte" for "<=".
    std::ofstream(folder.path() + "/wom-lte.kivhelp", std::ios::binary) << "#N vpatcher 10 10 400 400;\n#P pop;\n";
    path_addnamed(PATHLIST_KIND_SEARCH, folder.path().c_str(), 0);
    const size_t before = kiv::app::docs::helpover_count();
    auto* loaded = static_cast<object*>(make(nullptr, "<=", "at most"));
    // Removed before the assertions, so that a failing one does not leave the folder on the search
    // path for later tests.
    path_removenamed(0, folder.path().c_str());
    ASSERT_NE(loaded, nullptr);
    // An unchanged count shows that no popup was left behind; the answer is a patcher, which the
    // test has to free.
    EXPECT_EQ(kiv::app::docs::helpover_count(), before);
    EXPECT_EQ(object_classname(loaded), gensym("jpatcher"));
    object_free(loaded);
}

// The holder view refers to the owner view without owning it.
TEST_F(HoverHelp, ShowingThePopupKeepsItsOwnerView)
{
    auto* popup = static_cast<object*>(object_new(gensym("nobox"), gensym("helpover"), recorder_, gensym("wom"),
                                                  static_cast<object*>(nullptr), gensym("+"), "adds"));
    ASSERT_NE(popup, nullptr);
    // Shows the popup, which brings in the holder view; freeing the popup and running the queue
    // then gives every chance for the owner view to go with it.
    object_method(popup, gensym("vis"));
    object_free(popup);
    run_deferred();
    // Reading the class name needs a living recorder, and TearDown still has to free it.
    EXPECT_EQ(object_classname(recorder_), gensym("palette_test_recorder"));
}

// The box's "free" frees the popup at once while its deferred destruction is pending: the
// deferred one then finds nothing to free.
TEST_F(HoverHelp, AFreedOperatorBoxEndsThePopupOnce)
{
    object* box = static_cast<object*>(newobject_sprintf(patcher_, "@kivclass newobj @text \"+ 1\""));
    ASSERT_NE(box, nullptr);
    object* popup = make(box, "+", "adds");
    ASSERT_NE(popup, nullptr);
    const size_t before = kiv::app::docs::helpover_count();
    // Queues the deferred destruction first, so that it is still waiting when the box is freed.
    object_method(popup, gensym("patcherview_invis"), static_cast<object*>(nullptr));
    object_free(box);
    EXPECT_EQ(kiv::app::docs::helpover_count(), before - 1);
    run_deferred();
    // The count must not drop a second time once the queued destruction has run.
    EXPECT_EQ(kiv::app::docs::helpover_count(), before - 1);
}

TEST_F(HoverHelp, AHiddenPopupIsFreedLater)
{
    object* popup = make(nullptr, "+", "adds");
    ASSERT_NE(popup, nullptr);
    const size_t before = kiv::app::docs::helpover_count();
    object_method(popup, gensym("patcherview_invis"), static_cast<object*>(nullptr));
    // Hiding only queues the destruction: the popup still counts until the queue runs, so code
    // after the call may still meet it.
    EXPECT_EQ(kiv::app::docs::helpover_count(), before);
    run_deferred();
    EXPECT_EQ(kiv::app::docs::helpover_count(), before - 1);
}

}  // namespace
