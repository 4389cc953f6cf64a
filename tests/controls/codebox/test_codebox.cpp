// The code box: made from its saved entry, its code saved and loaded into views, compiling,
// where presses belong, its layout, ranges and edit items, errors, and views closing.
#include "codebox_fixture.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/jed_annotations.h"
#include "kiv/string.h"
#include "support/atoms.h"

namespace kiv::test::codebox {
namespace {

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new CodeBoxLayers);

TEST_F(CodeBoxTest, ASavedFontSizeOutsideOneTo256BecomesTheDefaultInTheEntryToo)
{
    // The limits 1 and 256 belong to the valid range at least at the top: 256.0 stays, while 0.5
    // and 300.0 both become 12.0. The empty entry stands for a box saved without a font size.
    const struct {
        const char* entry;
        double size;
    } cases[] = {
        {R"(, "fontsize": 300.0)", 12.0}, {R"(, "fontsize": 0.0)", 12.0},  {R"(, "fontsize": 256.0)", 256.0},
        {R"(, "fontsize": 0.5)", 12.0},     {R"(, "fontsize": 20.0)", 20.0}, {"", 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        t_dictionary* d = dictionary_fromjson((std::string(R"({"patching_rect": [0, 0, 200, 120])") + c.entry + "}").c_str());
        ASSERT_NE(d, nullptr);
        atom a = O(d);
        // The box is made straight from a dictionary, without a patcher, so that the case still
        // holds the dictionary and can look at it afterwards.
        auto* b = static_cast<object*>(object_new_typed(gensym("box"), gensym("codebox"), 1, &a));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(jbox_get_fontsize(b), c.size);
        double saved = -1;
        dictionary_getfloat(d, gensym("fontsize"), &saved);
        // The -1 shows that the key is absent. A bad size is overwritten in the dictionary, 300.0
        // to 12.0, but a missing size is not added: with the empty entry saved keeps its -1.
        EXPECT_EQ(saved, *c.entry ? c.size : -1);
        object_free(b);
        object_free(d);
    }
}

TEST_F(CodeBoxTest, WithoutItsDictionaryNoBoxIsMade)
{
    // Both ways of leaving the dictionary out are tried: an argument of the wrong type, here an
    // integer, and no argument at all.
    for (const char* name : {"codebox", "codebox~"}) {
        atom a = L(1);
        EXPECT_EQ(object_new_typed(gensym("box"), gensym(name), 1, &a), nullptr) << name;
        EXPECT_EQ(object_new_typed(gensym("box"), gensym(name), 0, nullptr), nullptr) << name;
    }
}

TEST_F(CodeBoxTest, EachClassAnswersItsCaption)
{
    for (const char* name : {"codebox", "codebox~"}) {
        load("", name);
        EXPECT_STREQ(static_cast<const char*>(object_method(box, gensym("getcaption"))),
                     name[7] == '~' ? "CodeBox~" : "CodeBox");
        TearDown();
    }
}

// What "jsave" writes under "code", or "<none>".
std::string saved_code(t_codebox* x)
{
    t_dictionary* d = dictionary_new();
    object_method(x, gensym("jsave"), d);
    const char* s = nullptr;
    const std::string out = dictionary_getstring(d, gensym("code"), &s) == 0 && s ? s : "<none>";
    object_free(d);
    return out;
}

TEST_F(CodeBoxTest, SavingStoresTheFirstViewsTextOrWithoutViewsTheLoadedCode)
{
    load();
    // With neither a view nor loaded code, no "code" key is written. Once a view is open, its
    // empty text is saved as an empty string, which is a different result.
    EXPECT_EQ(saved_code(box), "<none>");
    CodeBoxComponent* c = open_view();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text_of(c), "");
    EXPECT_EQ(saved_code(box), "");
    c->editor().insertTextAtCaret("a = 1;\n");
    EXPECT_EQ(saved_code(box), "a = 1;\n");
    TearDown();

    // In the raw string the \n is a JSON escape, which the parser turns into a line break. The
    // expected text below has that line break from C++.
    load(R"(, "code": "x\ny")");
    EXPECT_EQ(saved_code(box), "x\ny");
    c = open_view();
    EXPECT_EQ(text_of(c), "x\ny");
    EXPECT_EQ(box->dirty, 1);
}

TEST_F(CodeBoxTest, CompileReachesTheTargetOnlyWhenOneIsSet)
{
    load();
    CodeBoxComponent* c = open_view();
    object_method(box, gensym("compile"));  // no target: nothing
    TargetDouble* t = make_target();
    // The call takes the plain object header inside the box, hence b.b_ob and not box.
    codebox_setcompiletarget(&box->b.b_ob, &t->ob);
    object_method(box, gensym("compile"));
    c->evaluate();  // Command-Return
    // One count comes from the "compile" message and one from evaluate, so both ways lead to the
    // same target. The message sent before the target was set is not made up for later.
    EXPECT_EQ(t->compiled, 2);
    codebox_setcompiletarget(&box->b.b_ob, nullptr);
    object_method(box, gensym("compile"));
    EXPECT_EQ(t->compiled, 2);
}

// A target the box names stays the host's: freed, or a name bound to something that is not an
// object, compiling sends nothing and reads nothing freed.
TEST_F(CodeBoxTest, CompileSkipsATargetFreedOrANameNotBoundToAnObject)
{
    load();
    symbol* name = gensym("codebox_probe_target");
    // Sets a fresh target by pointer or by name, shows that one compile reaches it, then frees it.
    // Without that first compile, a box that had never found the target would pass the later check
    // as well.
    const auto freed_target = [&](bool by_name) {
        auto* t = static_cast<TargetDouble*>(object_alloc(CodeBoxLayers::target_class));
        t->compiled = 0;
        if (by_name) {
            // A symbol's binding is how a name leads to an object. The case does not clear it when
            // the target is freed, so the box has to cope with a stale name.
            name->binding = t;
            atom a;
            atom_setsym(&a, name);
            object_method_typed(box, gensym("setcompiletarget"), 1, &a, nullptr);
        } else {
            codebox_setcompiletarget(&box->b.b_ob, &t->ob);
        }
        object_method(box, gensym("compile"));
        EXPECT_EQ(t->compiled, 1) << (by_name ? "by name" : "by object");
        object_free(t);
    };
    for (const bool by_name : {false, true}) {
        freed_target(by_name);
        object_method(box, gensym("compile"));  // must not reach the freed target
    }
    // The second pass left the box with the target's name, so rebinding the name is enough to
    // change what it finds. The zeroed array gives readable memory where an object header would
    // be. There is no count to check here: the case passes if the call returns without a crash.
    long not_an_object[8] = {};
    name->binding = not_an_object;
    object_method(box, gensym("compile"));
    // The symbol outlives the case and the array does not, so the binding must be cleared before
    // the array goes out of scope.
    name->binding = nullptr;
}

// A press and release on the component, at box points.
void click(CodeBoxComponent* c, juce::Point<float> down, juce::Point<float> up)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = [&](juce::Point<float> p, juce::ModifierKeys m) {
        // Both events carry down as the place where the press began, and p as the current place.
        // The positions are relative to c, which is given as both the event component and the
        // originator.
        return juce::MouseEvent(source, p, m, 0, 0, 0, 0, 0, c, c, juce::Time::getCurrentTime(), down,
                                juce::Time::getCurrentTime(), 1, false);
    };
    c->mouseDown(at(down, juce::ModifierKeys::leftButtonModifier));
    // The release has no modifiers, since the button is no longer held.
    c->mouseUp(at(up, juce::ModifierKeys()));
}

TEST_F(CodeBoxTest, TheCompileButtonCompilesOnAReleaseOverItAfterAPressOnIt)
{
    // Press and release may be at different points as long as both are on the button, as in the
    // second case, which goes from near one corner to near the opposite one. The other failures
    // each move one end off the button.
    const struct {
        juce::Point<float> down, up;
        long compiled;
    } cases[] = {
        {{16, 113}, {16, 113}, 1},  // box 120 high: the button takes y 106.4 to 120, x 10 to 23
        {{10, 107}, {23, 119}, 1},
        {{16, 113}, {16, 100}, 0},  // released above it
        {{16, 113}, {60, 113}, 0},  // released beside it
        {{16, 100}, {16, 113}, 0},  // pressed above it
    };
    load();
    CodeBoxComponent* c = open_view();
    // The button's place follows from the component's height, so the size has to be set before the
    // clicks.
    c->setSize(200, 120);
    TargetDouble* t = make_target();
    codebox_setcompiletarget(&box->b.b_ob, &t->ob);
    for (const auto& k : cases) {
        t->compiled = 0;
        click(c, k.down, k.up);
        EXPECT_EQ(t->compiled, k.compiled) << k.down.toString() << " -> " << k.up.toString();
        // The pressed look has to be gone after a release anywhere, including one that does not
        // compile.
        EXPECT_FALSE(c->icon_pressed());
    }
}

TEST_F(CodeBoxTest, OnlyPressesInTheTextAreaAreTheBoxsInAnUnlockedView)
{
    // The text area runs from y 16 up to but not including 120 - 16 = 104, and lies strictly
    // between x 4 and 200 - 4 = 196. So y 16 counts as inside, but x 4 does not.
    const struct {
        double x, y;
        t_atom_long wants;
    } cases[] = {
        {50, 16, 1}, {50, 15.9, 0}, {50, 103.9, 1}, {50, 104, 0},  // 120 high: bands of 16
        {4, 50, 0},  {4.1, 50, 1},  {195.9, 50, 1}, {196, 50, 0},  // margin 4 of 200
    };
    load();
    using Wants = t_atom_long (*)(object*, object*, t_pt, t_atom_long);
    // The method takes a struct of two doubles by value, so it is fetched and called through a
    // pointer of its exact type instead of with object_method.
    auto wants = reinterpret_cast<Wants>(zgetfn(&box->b.b_ob, gensym("wantsunlockedinteraction")));
    ASSERT_NE(wants, nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(wants(&box->b.b_ob, nullptr, t_pt{c.x, c.y}, 0), c.wants) << c.x << ", " << c.y;
    // The answer comes back in a pointer, so a pointer that is not null means yes.
    EXPECT_NE(object_method(box, gensym("unlockedinteraction_continuousfocus")), nullptr);
}

TEST_F(CodeBoxTest, TheEditorLiesBetweenTheBandsInsideTheMargins)
{
    constexpr int kWidestMargin = CodeBoxComponent::kWidestMargin;
    // With margin 10 in 200 by 100, the width is 200 - 2 * 10 = 180 and the height 100 - 2 * 16 =
    // 68. Where the sum goes below zero the size becomes 0: height 30 gives 30 - 32 = -2, and
    // margin 120 gives 200 - 240 = -40. In a sidebar the bands go and the margins stay.
    const struct {
        t_atom_long margin;
        int width, height;
        bool sidebar;
        juce::Rectangle<int> editor;
    } cases[] = {
        {10, 200, 100, false, {10, 16, 180, 68}},
        {10, 200, 30, false, {10, 16, 180, 0}},
        {120, 200, 100, false, {120, 16, 0, 68}},
        {10, 200, 100, true, {10, 0, 180, 100}},
        // A saved margin of any size: the editor stays in reach of int arithmetic.
        {2000000000, 200, 100, false, {kWidestMargin, 16, 0, 68}},
        {-2000000000, 200, 100, false, {-kWidestMargin, 16, 200 + 2 * kWidestMargin, 68}},
        {t_atom_long{1} << 40, 200, 100, false, {kWidestMargin, 16, 0, 68}},
    };
    load();
    CodeBoxComponent* c = open_view();
    for (const auto& k : cases) {
        object_attr_setlong(box, gensym("margin"), k.margin);
        object_attr_setlong(box, gensym("insidebar"), k.sidebar);
        c->setSize(k.width, k.height);
        // setSize lays out again only when the size changes. Several cases in a row use 200 by
        // 100, so the new margin needs this call to take effect.
        c->resized();
        EXPECT_EQ(c->annotated_view().getBounds(), k.editor) << k.margin << " " << k.width << "x" << k.height;
    }
}

TEST_F(CodeBoxTest, InsideASidebarNothingIsPainted)
{
    load();
    CodeBoxComponent* c = open_view();
    c->setSize(120, 80);
    const auto painted = [c] {
        // The image starts fully transparent, so each pixel with an alpha other than 0 was painted
        // by the component.
        juce::Image image(juce::Image::ARGB, 120, 80, true);
        juce::Graphics g(image);
        c->paint(g);
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                n += image.getPixelAt(x, y).getAlpha() != 0;
        return n;
    };
    // Checked first, so that the 0 in the sidebar means painting was held back and not that this
    // size has nothing to paint.
    EXPECT_GT(painted(), 0);
    object_attr_setlong(box, gensym("insidebar"), 1);
    EXPECT_EQ(painted(), 0);
}

TEST_F(CodeBoxTest, HighlightRangeSelectsInTheFirstViewWithExactlyFourNumbers)
{
    // The numbers are start line, start column, end line and end column, counted from 0. The lines
    // begin at 0, 6 and 13 and the text has 23 characters, so {0, 1, 1, 2} gives 1 to 6 + 2 = 8.
    // An end before the start is moved up to it: {1, 3, 0, 0} gives 9 to 9.
    const struct {
        std::vector<atom> args;
        juce::Range<int> selected;
    } cases[] = {
        {{L(2), L(0), L(2), L(5)}, {13, 18}},  // the first five characters of the third line
        {{L(0), L(1), L(1), L(2)}, {1, 8}},
        {{L(1), L(3), L(0), L(0)}, {9, 9}},  // the end before the start
        {{L(-1), L(-5), L(99), L(0)}, {0, 23}},  // clamped to the text
        {{L(0), L(4294967298), L(0), L(4294967299)}, {5, 5}},
        {{L(2), L(0), L(2)}, {0, 0}},
        {{L(2), L(0), L(2), L(5), L(1)}, {0, 0}},
        {{}, {0, 0}},
    };
    load(R"(, "code": "first\nsecond\nthird line")");
    EXPECT_EQ(typed("highlight_range", {L(2), L(0), L(2), L(5)}), 0);  // no view: nothing
    CodeBoxComponent* first = open_view();
    CodeBoxComponent* second = open_view();
    for (const auto& k : cases) {
        // Clears the last selection, so that the calls with 0, 3 or 5 numbers show {0, 0} because
        // they select nothing. They still return 0, the same as a call that works.
        typed("clear_highlights");
        EXPECT_EQ(typed("highlight_range", k.args), 0);
        EXPECT_EQ(first->editor().getHighlightedRegion(), k.selected) << k.args.size();
        EXPECT_TRUE(second->editor().getHighlightedRegion().isEmpty());
    }
    typed("highlight_range", {L(0), L(0), L(0), L(3)});
    // This selection was made in the second view and not by "highlight_range", and it goes as
    // well: clearing covers both views, while highlighting touches the first. The caret ends at 0,
    // since an empty range at another place would not equal (0, 0).
    second->editor().setHighlightedRegion({1, 2});
    typed("clear_highlights");
    EXPECT_EQ(first->editor().getHighlightedRegion(), juce::Range<int>(0, 0));
    EXPECT_EQ(second->editor().getHighlightedRegion(), juce::Range<int>(0, 0));
}

TEST_F(CodeBoxTest, EditItemsAreEnabledByTheFirstViewsEditorAndTheClipboard)
{
    LocalClipboard clipboard;
    // The answer is a number carried in the returned pointer, hence the cast.
    const auto enabled = [this](const char* item) {
        return reinterpret_cast<t_atom_long>(object_method(box, gensym("menuitem_enable"), gensym(item)));
    };
    load();
    for (const char* item : {"bundo", "bredo", "bpaste", "bcopy", "bcut", "bclear", "selectall"})
        EXPECT_EQ(enabled(item), 0) << item << " without a view";
    CodeBoxComponent* c = open_view();
    clipboard.put("pasted");
    // The three columns are the answers for an empty editor, after typing "abc", and with all of
    // it selected. Copy, cut and clear need a selection, undo needs an edit, and select all needs
    // text. Paste depends on the clipboard alone once a view is open, and the unknown item "bfoo"
    // is answered with 0.
    const struct {
        const char* item;
        t_atom_long empty, typed, selected;
    } cases[] = {
        {"bundo", 0, 1, 1},  {"bredo", 0, 0, 0},    {"bcopy", 0, 0, 1},  {"bcut", 0, 0, 1},
        {"bclear", 0, 0, 1}, {"selectall", 0, 1, 1}, {"bpaste", 1, 1, 1}, {"bfoo", 0, 0, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(enabled(k.item), k.empty) << k.item << " empty";
    c->editor().insertTextAtCaret("abc");
    for (const auto& k : cases)
        EXPECT_EQ(enabled(k.item), k.typed) << k.item << " typed";
    c->editor().selectAll();
    for (const auto& k : cases)
        EXPECT_EQ(enabled(k.item), k.selected) << k.item << " selected";

    // Paste only for plain text: patcher data on the clipboard is no text to paste here.
    clipboard.put(R"({"boxes": [{"box": {"kivclass": "newobj", "text": "print"}}], "appversion": {}})");
    EXPECT_EQ(enabled("bpaste"), 0);
}

TEST_F(CodeBoxTest, EditCommandsActOnTheFirstViewsEditor)
{
    load(R"(, "code": "hello world")");
    CodeBoxComponent* first = open_view();
    CodeBoxComponent* second = open_view();
    const auto run = [this](const char* item) { object_method(box, gensym(item)); };
    run("selectall");
    run("bcopy");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), "hello world");
    // Takes "hello " with its space. The cut leaves the caret at 0, so the paste that follows puts
    // the text back in front of "world".
    first->editor().setHighlightedRegion({0, 6});
    run("bcut");
    EXPECT_EQ(text_of(first), "world");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), "hello ");
    run("bpaste");
    EXPECT_EQ(text_of(first), "hello world");
    first->editor().setHighlightedRegion({5, 11});
    run("bclear");
    EXPECT_EQ(text_of(first), "hello");
    // The clipboard still holds what was cut: unlike "bcut", "bclear" removes the selection
    // without copying it.
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), "hello ");
    // Undo takes back the clear alone and not the paste before it, so each command is a step of
    // its own.
    run("bundo");
    EXPECT_EQ(text_of(first), "hello world");
    run("bredo");
    EXPECT_EQ(text_of(first), "hello");
    // The second view has its own document, and edits in the first are not copied to it while both
    // are open.
    EXPECT_EQ(text_of(second), "hello world");
}

TEST_F(CodeBoxTest, ViewCommandsActOnTheirViewAndPasteOnTheEditorNamed)
{
    LocalClipboard clipboard;
    load(R"(, "code": "abc")");
    CodeBoxComponent* first = open_view();
    CodeBoxComponent* second = open_view();
    const auto can_copy = [this](object* view) {
        // The method writes its answer through this pointer. Starting at -1 shows a call that
        // wrote nothing, as it matches neither 0 nor 1.
        t_atom_long answer = -1;
        object_method(box, gensym("cancopy_forview"), view, &answer);
        return answer;
    };
    EXPECT_EQ(can_copy(views[1]), 0);
    object_method(box, gensym("selectall_forview"), views[1]);
    EXPECT_EQ(can_copy(views[1]), 1);
    EXPECT_EQ(can_copy(views[0]), 0);
    EXPECT_TRUE(first->editor().getHighlightedRegion().isEmpty());

    clipboard.put("xy");
    // The second view's text is still fully selected, and a paste would replace it. Moving the
    // caret without selecting, the false here, drops the selection and puts the caret after "a",
    // so "xy" gives "axybc".
    second->editor().moveCaretTo(juce::CodeDocument::Position(second->text_editor().document(), 1), false);
    EXPECT_EQ(typed("paste", {O(&second->editor())}), 0);  // the editor's own Command-V
    EXPECT_EQ(text_of(second), "axybc");
    EXPECT_EQ(typed("paste"), 0);  // from the box: the first view
    // The first view's caret was still at 0. It is now at 2, which is why the later paste of "q"
    // gives "xyqabc".
    EXPECT_EQ(text_of(first), "xyabc");

    // An object that is no editor of the box's views is not pasted into: the first view is.
    t_dictionary* other = dictionary_new();
    clipboard.put("q");
    // The dictionary is a live object but not an editor, so the box has to compare the argument
    // with its own views' editors before using it as one.
    EXPECT_EQ(typed("paste", {O(other)}), 0);
    object_free(other);
    EXPECT_EQ(text_of(first), "xyqabc");
    EXPECT_EQ(text_of(second), "axybc");
}

TEST_F(CodeBoxTest, SetcodeLoadsEveryViewAndLeavesTheBoxDirty)
{
    load(R"(, "code": "old")");
    CodeBoxComponent* first = open_view();
    CodeBoxComponent* second = open_view();
    // An edit in a view that is not the first, to show that "setcode" replaces unsaved text there
    // too.
    second->editor().insertTextAtCaret("edited ");
    // Reset so that the 1 found below can come from "setcode" and not from opening or editing the
    // views.
    object_attr_setlong(box, gensym("dirty"), 0);
    t_string* s = string_new("new code");
    ASSERT_NE(s, nullptr);
    object_method(box, gensym("setcode"), s);
    // Freed before the code is read, so the box may not rely on the string object after the call.
    object_free(s);
    EXPECT_EQ(code(), "new code");
    EXPECT_EQ(text_of(first), "new code");
    EXPECT_EQ(text_of(second), "new code");
    EXPECT_EQ(box->dirty, 1);
    // Loading starts a new undo history. Otherwise one undo would bring back the old code in the
    // view.
    EXPECT_FALSE(first->text_editor().document().getUndoManager().canUndo());
    object_method(box, gensym("setcode"), nullptr);
    EXPECT_EQ(code(), "");
    EXPECT_EQ(text_of(second), "");
}

// The annotations of a view, as "line:message".
std::vector<std::string> annotations(CodeBoxComponent* c)
{
    std::vector<std::string> out;
    // Keeps the view's own order, so comparing the result also checks the order in which the
    // errors are listed.
    for (const auto* a : c->annotated_view().annotations())
        out.push_back(std::to_string(a->line()) + ":" + a->message().toStdString());
    return out;
}

TEST_F(CodeBoxTest, ErrorsReachEveryViewAndViewsOpenedLater)
{
    load(R"(, "code": "a\nb\nc")");
    CodeBoxComponent* first = open_view();
    // Sends one error as a dictionary with "line" and "msg", the way the box expects it. Lines are
    // given as the annotations report them, so 2 comes back as "2:".
    const auto error = [this](long line, const char* msg) {
        t_dictionary* d = dictionary_new();
        dictionary_appendlong(d, gensym("line"), line);
        dictionary_appendstring(d, gensym("msg"), msg);
        typed("seterror", {O(d)});
        object_free(d);  // the box keeps a copy
    };
    error(2, "bad");
    // Opened between the two errors: it has to receive the first from the box's list and the
    // second as it arrives.
    CodeBoxComponent* second = open_view();
    error(3, "worse");
    typed("seterror", {L(1)});  // no dictionary: nothing
    typed("seterror");
    const std::vector<std::string> both{"2:bad", "3:worse"};
    EXPECT_EQ(annotations(first), both);
    EXPECT_EQ(annotations(second), both);
    EXPECT_EQ(annotations(open_view()), both);

    EXPECT_EQ(typed("clearerrors"), 0);
    for (object* v : views) {
        void* c = nullptr;
        // Asks each view for its component the way the box's host would, because the view opened
        // inside the EXPECT above was not kept in a variable.
        object_method(v, gensym("getcontainedcomponent"), box, &c);
        EXPECT_TRUE(annotations(static_cast<CodeBoxComponent*>(c)).empty());
    }
    // A new view shows that the box's own list was emptied too, and not just the annotations in
    // the open views.
    EXPECT_TRUE(annotations(open_view()).empty());
}

TEST_F(CodeBoxTest, AClosingViewsEditsStayInTheCodeWhenItIsTheFirstView)
{
    load(R"(, "code": "saved")");
    CodeBoxComponent* first = open_view();
    CodeBoxComponent* second = open_view();
    first->editor().insertTextAtCaret("first ");
    second->editor().insertTextAtCaret("second ");
    // The first view's text is taken into the code before the view goes. From then on saving reads
    // the next view, so code() and saved_code() differ: "first saved" against "second saved".
    close_view(views.at(0));
    EXPECT_EQ(code(), "first saved");
    EXPECT_EQ(saved_code(box), "second saved");  // the second view is the first one now

    CodeBoxComponent* third = open_view();
    // While a view is open, a new one starts with the first view's current text and not with the
    // stored code, which is still "first saved" here.
    EXPECT_EQ(text_of(third), "second saved");
    third->editor().insertTextAtCaret("third ");
    // The text "third " is lost with its view. Closing any view stores the first view's text, here
    // "second saved".
    close_view(views.at(1));  // not the first view: the first view's text is taken
    EXPECT_EQ(code(), "second saved");
    close_view(views.at(0));  // the only one
    EXPECT_EQ(code(), "second saved");
    // With no views left, saving falls back on the stored code, so the last view's text has to be
    // there by now.
    EXPECT_EQ(saved_code(box), "second saved");
}

TEST_F(CodeBoxTest, LockingMakesTheCodeReadOnlyExceptInDrawerMode)
{
    load();
    CodeBoxComponent* unlocked = open_view(false);
    CodeBoxComponent* locked = open_view(true);
    EXPECT_FALSE(unlocked->editor().isReadOnly());
    EXPECT_TRUE(locked->editor().isReadOnly());

    // This is the view of the component named unlocked. The name tells how it was opened, and its
    // lock changes below.
    object* view = views.at(0);
    object_attr_setchar(view, gensym("locked"), 1);
    // Changing the attribute does not reach the editor by itself here. The box reads "locked"
    // again when it gets this message, so the attribute has to be set first.
    object_method(box, gensym("patcherview_notify_locked"), view);
    EXPECT_TRUE(unlocked->editor().isReadOnly());
    object_attr_setchar(view, gensym("locked"), 0);
    object_method(box, gensym("patcherview_notify_locked"), view);
    EXPECT_FALSE(unlocked->editor().isReadOnly());

    // In drawer mode the same lock and message leave the code editable.
    object_attr_setchar(box, gensym("drawermode"), 1);
    object_attr_setchar(view, gensym("locked"), 1);
    object_method(box, gensym("patcherview_notify_locked"), view);
    EXPECT_FALSE(unlocked->editor().isReadOnly());

    object_attr_setlong(box, gensym("insidebar"), 1);
    // Drawer mode is still on and the view is unlocked, yet the editor is read-only: being in a
    // sidebar outweighs both.
    EXPECT_TRUE(open_view(false)->editor().isReadOnly());
}

TEST_F(CodeBoxTest, TheFontFaceGivesWeightAndSlantAndReachesTheFirstView)
{
    load(R"(, "fontsize": 15.0)");
    CodeBoxComponent* c = open_view();
    // The face is a pair of bits: 1 is bold and 2 is italic. So 3 gives weight 1 and slant 1, and
    // going from 2 to 3 keeps the slant.
    const struct {
        t_atom_long face, weight, slant;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    for (const auto& k : cases) {
        object_attr_setlong(box, gensym("fontface"), k.face);
        EXPECT_EQ(jbox_get_font_weight(&box->b.b_ob), k.weight) << k.face;
        EXPECT_EQ(jbox_get_font_slant(&box->b.b_ob), k.slant) << k.face;
        const juce::Font font = c->editor().getFont();
        EXPECT_EQ(font.isBold(), k.weight == 1) << k.face;
        EXPECT_EQ(font.isItalic(), k.slant == 1) << k.face;
        // Each change of face sets a font on the editor again, and the saved size of 15 points has
        // to survive it.
        EXPECT_FLOAT_EQ(font.getHeightInPoints(), 15.0f) << k.face;
    }
}

}  // namespace
}  // namespace kiv::test::codebox
