// The font panel object: the recent fonts, the targets it follows, and choices applied to them.
#include "fontpanel_fixture.h"

#include <filesystem>
#include <fstream>

namespace kiv::test::fontpanel {
namespace {

using kiv::toolkit::fontpanel::panel_component;

// Each step shows the targets' font in the panel: "same" keeps the targets, "other" changes them.
TEST_F(FontPanel, RecentFontsKeepTheLastTriedPerSelectionAndAtMostTwenty)
{
    // With the panel hidden, setting the targets records no font, so every case below depends on
    // the panel showing first.
    ASSERT_TRUE(show_panel());
    // Two boxes stand for two selections. Setting the same box again is another try on the same
    // targets, and switching to the other box starts a new selection.
    tfontbox* a = box("A", 12);
    tfontbox* b = box("A", 12);
    object* view = keep(make("patcherview"));
    struct Step {
        const char* name;
        bool other_targets;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> recent;
    } cases[] = {
        {"one selection keeps only the last", {{"A", true}, {"B", false}, {"C", false}}, {"C"}},
        {"new targets add after it", {{"A", true}, {"B", false}, {"C", false}, {"D", true}}, {"C", "D"}},
        {"a listed name keeps its place", {{"A", true}, {"B", true}, {"A", false}, {"A", true}}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty list and no targets. The first case ends on box a and the
        // second begins on it, so without the empty set that first step would look like another
        // try on the same selection.
        dictionary_clear(fontpanel_getrecent(0));
        set({}, view);
        bool on_a = false;
        for (const Step& s : c.steps) {
            // In the third case A goes on box a, B on b, then A on b and A on a again. A is
            // already listed when it is tried on b, so it neither moves nor pushes B out, and the
            // list stays A, B.
            if (s.other_targets)
                on_a = !on_a;
            tfontbox* target = on_a ? a : b;
            object_attr_setsym(target, gensym("fontname"), gensym(s.name));
            set({target}, view);
        }
        EXPECT_EQ(recent(), c.recent);
    }

    // The box alternates on every pass, so each of the 21 names belongs to a new selection and
    // replaces none before it. Only the limit of twenty can drop a name, and it drops the oldest,
    // F1, leaving F2 to F21.
    dictionary_clear(fontpanel_getrecent(0));
    bool on_a = false;
    for (int i = 1; i <= 21; ++i) {
        on_a = !on_a;
        tfontbox* target = on_a ? a : b;
        object_attr_setsym(target, gensym("fontname"), gensym(("F" + std::to_string(i)).c_str()));
        set({target}, view);
    }
    const std::vector<std::string> names = recent();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "F2");
    EXPECT_EQ(names.back(), "F21");
}

TEST_F(FontPanel, NothingIsRecordedWhileNoPanelShows)
{
    tfontbox* a = box("A", 12);
    set({a});
    // The targets were set without showing the panel, so their font "A" is not recorded.
    EXPECT_TRUE(recent().empty());
    // An empty name is ignored even when it is added directly.
    fontpanel_addrecent(gensym(""));
    EXPECT_TRUE(recent().empty());
}

TEST_F(FontPanel, MixedSizesShowAnEmptySizeAndAChoiceChangesBothInOneUndoableStep)
{
    ASSERT_TRUE(show_panel());
    symbol* family = nullptr;
    // The boxes must carry the family name in the form the panel lists, because the end of this
    // test looks up its row by that exact name.
    jfont_normalizefontname(gensym("DejaVu Sans"), &family, nullptr);
    ASSERT_NE(family, nullptr);
    tfontbox* a = box(family->name, 10);
    tfontbox* b = box(family->name, 14);
    set({a, b});
    auto* panel = panel_component();
    ASSERT_NE(panel, nullptr);
    // Sizes 10 and 14 have no common value, so the text is empty, the slider rests at its lowest
    // value and no row is selected. The family is the same in both boxes and is still shown.
    EXPECT_EQ(panel->sizeField().getText(), "");
    EXPECT_EQ(panel->slider().getValue(), 1.0);
    EXPECT_EQ(panel->sizeList().getNumSelectedRows(), 0);
    EXPECT_EQ(panel->currentFamily(), juce::String(family->name));

    // Selecting the row acts as the user's choice. It has to produce a single step whose saved
    // state covers both boxes, so that one undo restores them together.
    panel->sizeList().selectRow(panel->sizeModel().getItems().indexOf("12"));
    ASSERT_EQ(steps().size(), 1u);
    EXPECT_EQ(steps()[0].title, "changefont");
    EXPECT_EQ(steps()[0].attr, "fontsize");
    EXPECT_EQ(steps()[0].before.size(), 2u);
    EXPECT_EQ(size_of(a), 12);
    EXPECT_EQ(size_of(b), 12);
    EXPECT_EQ(a->infochanged, 1);
    EXPECT_EQ(b->infochanged, 1);

    // Undo gives each box its own earlier size, 10 and 14, not one shared value. It also takes the
    // step off the list, which is why the list is expected to be empty further down.
    undo_last();
    EXPECT_EQ(size_of(a), 10);
    EXPECT_EQ(size_of(b), 14);

    // The font they already have, chosen in the panel: no step, no notice.
    for (tfontbox* t : {a, b})
        object_attr_setfloat(t, gensym("fontsize"), 12);
    set({a, b});
    // Setting the targets at size 12 has already selected this row, and a JUCE list box reports no
    // change when a selected row is selected again. Deselecting first makes the choice really
    // reach the panel.
    panel->sizeList().deselectAllRows();
    panel->sizeList().selectRow(panel->sizeModel().getItems().indexOf("12"));
    panel->familyList().deselectAllRows();
    panel->familyList().selectRow(panel->familyModel().getItems().indexOf(family->name));
    EXPECT_TRUE(steps().empty());
    // The counts are still 1 from the first choice, so neither the undo, the direct attribute
    // writes nor the repeated choice sent another notice.
    EXPECT_EQ(a->infochanged, 1);
    EXPECT_EQ(b->infochanged, 1);
}

TEST_F(FontPanel, MixedBitsNameWhatDiffers)
{
    // Each row describes the second box, which is compared with a first box of font "A", face 0
    // and size 12. The last row differs in all three, so its expected value is the three bits
    // combined.
    const struct {
        const char* name2;
        long face2;
        double size2;
        long mixed;
    } cases[] = {
        {"A", 0, 12, 0},
        {"B", 0, 12, FONTPANEL_MIXED_NAME},
        {"A", 1, 12, FONTPANEL_MIXED_FACE},
        {"A", 0, 9, FONTPANEL_MIXED_SIZE},
        {"B", 2, 9, FONTPANEL_MIXED_NAME | FONTPANEL_MIXED_FACE | FONTPANEL_MIXED_SIZE},
    };
    tfontbox* first = box("A", 12);
    for (const auto& c : cases) {
        tfontbox* second = box(c.name2, c.size2);
        object_attr_setlong(second, gensym("fontface"), c.face2);
        set({first, second});
        EXPECT_EQ(kiv::toolkit::fontpanel::gettargetfontinfo(kiv::toolkit::fontpanel::instance()).mixed, c.mixed)
            << c.name2 << " " << c.face2 << " " << c.size2;
    }
}

TEST_F(FontPanel, TheClientsSelectionIsFollowedExceptDuringADrag)
{
    tfontbox* a = box("A", 10);
    tfontbox* b = box("A", 10);
    object* view = keep(make("patcherview"));
    auto* window = reinterpret_cast<twindow*>(keep(make("twindow")));
    window->view = view;
    // The targets are never set on the panel directly in this test. They come from the front
    // window's view, which is read once the active window is set.
    set_fonttarget(view, {a});
    fontpanel_getinstance();
    atom w = obj_atom(window);
    object_attr_setvalueof(app, gensym("activewindow"), 1, &w);

    pick("fontpanelfontsize", number(20));
    EXPECT_EQ(size_of(a), 20);
    EXPECT_EQ(size_of(b), 10);

    // During the drag the view's new selection, b, is held back. The size 30 therefore still goes
    // to a, and b stays at 10.
    object_notify(view, gensym("startdrag"), nullptr);
    set_fonttarget(view, {b});
    pick("fontpanelfontsize", number(30));
    EXPECT_EQ(size_of(a), 30);
    EXPECT_EQ(size_of(b), 10);

    // The end of the drag makes the panel take up the selection that changed meanwhile, so 40 goes
    // to b and a keeps 30.
    object_notify(view, gensym("enddrag"), nullptr);
    pick("fontpanelfontsize", number(40));
    EXPECT_EQ(size_of(a), 30);
    EXPECT_EQ(size_of(b), 40);

    // A front window that is not a client leaves the targets as they are.
    auto* other = reinterpret_cast<twindow*>(keep(make("twindow")));
    // This window's view is another twindow object, not a patcherview with font targets, so b
    // remains the target and takes the 50.
    other->view = keep(make("twindow"));
    w = obj_atom(other);
    object_attr_setvalueof(app, gensym("activewindow"), 1, &w);
    pick("fontpanelfontsize", number(50));
    EXPECT_EQ(size_of(b), 50);
}

TEST_F(FontPanel, AnInspectorOfTheSameObjectsDoesNotTakeThePanel)
{
    tfontbox* a = box("A", 10);
    object* view = keep(make("patcherview"));
    set_fonttarget(view, {a});
    set({a}, view);
    auto* inspector = reinterpret_cast<tinspector*>(keep(make("tinspector")));
    auto* inspector_view = reinterpret_cast<tview*>(keep(make("patcherview")));
    // The owner link leads from the view to the inspector, whose answer decides whether the panel
    // keeps its present client.
    inspector_view->owner = &inspector->ob;
    // The order matters. With answer 1 the client stays the patcher's view, while answer 0 hands
    // the panel to the inspector's view, after which the first check could no longer hold.
    for (long answer : {1L, 0L}) {
        inspector->answer = answer;
        object_method(fontpanel_getinstance(), gensym("set"), reinterpret_cast<void*>(0), nullptr, inspector_view);
        EXPECT_EQ(kiv::toolkit::fontpanel::instance()->client, answer ? view : &inspector_view->ob);
    }
}

TEST_F(FontPanel, AFreedTargetIsDroppedWithoutAClient)
{
    tfontbox* a = box("A", 10);
    tfontbox* b = box("A", 10);
    set({a, b});
    // The box leaves the list of kept objects before it is freed here, so that the fixture does
    // not free it a second time.
    made.erase(std::find(made.begin(), made.end(), reinterpret_cast<object*>(a)));
    object_free(a);
    // The choice must skip the freed box and still reach b, leaving one target.
    pick("fontpanelfontsize", number(16));
    EXPECT_EQ(size_of(b), 16);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->count, 1);

    // A freed client takes the targets with it.
    object* view = keep(make("patcherview"));
    set_fonttarget(view, {b});
    set({b}, view);
    // Box b is still alive here, yet the count has to fall to 0, because the targets belong to the
    // client that goes away.
    made.erase(std::find(made.begin(), made.end(), view));
    object_free(view);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->count, 0);
    EXPECT_EQ(kiv::toolkit::fontpanel::instance()->client, nullptr);
}

TEST_F(FontPanel, AClientWindowIsItsOwnTargetAndItsCommandsShowAndHideThePanel)
{
    object* window = keep(make("tclientwindow"));
    fontpanel_clientwindow_setfontinfo(window, gensym("DejaVu Sans"), 1, 11);
    // The result 1 says that the window handled the command. The panel appears only later, so the
    // message loop has to run before visibility is checked.
    EXPECT_EQ(object_handlecommand(window, gensym("showfontpanel"), nullptr, nullptr, nullptr),
              reinterpret_cast<void*>(1));
    EXPECT_TRUE(run_until([] { return jucefontpanel_isvisible() != 0; }));
    EXPECT_EQ(panel_component()->currentSize(), 11.0f);
    // Only the size is chosen, so the name and the face must come back as they were set above,
    // with 15 in place of 11.
    pick("fontpanelfontsize", number(15));
    symbol* name = nullptr;
    double size = 0;
    // The starting value -1 is no valid answer here, so the later check for 1 shows that the face
    // was really written.
    long face = -1;
    fontpanel_clientwindow_getfontinfo(window, &name, &size, &face);
    EXPECT_EQ(name, gensym("DejaVu Sans"));
    EXPECT_EQ(size, 15);
    EXPECT_EQ(face, 1);
    object_handlecommand(window, gensym("hidefontpanel"), nullptr, nullptr, nullptr);
    EXPECT_TRUE(run_until([] { return jucefontpanel_isvisible() == 0; }));
}

TEST_F(FontPanel, ListsAreReadFromThePreferencesFolderAndFilteredForFixedWidth)
{
    short folder = 0;
    // The file must be written before anything asks for the recent fonts, so that the first
    // request finds the saved names.
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
    t_dictionary* d = dictionary_new();
    // The font names are the dictionary's keys, and their order is the order of the list.
    for (const char* name : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"})
        dictionary_appendsym(d, gensym(name), gensym(""));
    ASSERT_EQ(dictionary_write(d, "recentfonts.kivfonts", folder), 0);
    object_free(d);

    EXPECT_EQ(recent(), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    // The argument 1 asks for fixed-width fonts only, which leaves one of the three saved names.
    EXPECT_EQ(recent(1), (std::vector<std::string>{"DejaVu Sans Mono"}));
    EXPECT_EQ(fontpanel_enforce_fixedwidth(gensym("DejaVu Sans Mono")), gensym("DejaVu Sans Mono"));
    // A proportional font is replaced by the default fixed-width one, while a fixed-width font is
    // returned unchanged.
    EXPECT_EQ(fontpanel_enforce_fixedwidth(gensym("DejaVu Sans")), gensym(jfont_get_default_fixedwidth_name()));

    // Four additions leave two favorites: the empty name is skipped and the repeated one keeps its
    // first place.
    for (const char* name : {"DejaVu Serif", "", "DejaVu Serif", "DejaVu Sans"})
        fontpanel_addfavorite(gensym(name));
    long n = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(fontpanel_getfavorites(), &n, &keys), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(keys[0], gensym("DejaVu Serif"));
    EXPECT_EQ(keys[1], gensym("DejaVu Sans"));
    dictionary_freekeys(fontpanel_getfavorites(), n, keys);
}

// The run's first addition has no earlier try on the same targets to replace.
TEST_F(FontPanel, TheFirstRecentFontOfARunKeepsTheSavedOnes)
{
    short folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
    t_dictionary* d = dictionary_new();
    for (const char* name : {"DejaVu Sans", "DejaVu Serif"})
        dictionary_appendsym(d, gensym(name), gensym(""));
    ASSERT_EQ(dictionary_write(d, "recentfonts.kivfonts", folder), 0);
    object_free(d);

    // If the last saved name were taken for an earlier try on the same targets, "DejaVu Serif"
    // would be replaced. Instead the new name goes after both saved ones.
    fontpanel_addrecent(gensym("DejaVu Sans Mono"));
    EXPECT_EQ(recent(), (std::vector<std::string>{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}));
}

}  // namespace
}  // namespace kiv::test::fontpanel
