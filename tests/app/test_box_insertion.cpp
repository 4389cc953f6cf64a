// Inserting a new object box in a patcher window opened by the program: a real double-click on
// the empty canvas, the view's insertion with a text, and Shift under patching mechanics.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "autocomplete/autocompletion_component.h"
#include "editor_keys_support.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcherview.h"
#include "kiv/linklist.h"
#include "kiv/patcherview_neighbours.h"

namespace kiv::test {
namespace {

using kiv::patcherview::AutoCompletionComponent;
using kiv::patcherview::BoxComponent;

class BoxInsertion : public EditorWindow {
protected:
    void TearDown() override
    {
        kiv::patcherview::neighbours().preference_long = nullptr;
        EditorWindow::TearDown();
    }
    t_atom_long undoCount() const
    {
        t_jpatchercontroller* ctl = controller();
        return ctl && ctl->undomanager ? linklist_getsize(ctl->undomanager->undostack) : -1;
    }
    // The new object box: the one box that is not in the opened patch.
    object* newBox() const
    {
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
            if (jbox_get_id(b) != gensym("obj-1"))
                return b;
        return nullptr;
    }
    std::pair<double, double> placeOf(object* b) const
    {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        return {r.x, r.y};
    }
    BoxComponent* edited() const { return c->getCurrentEditBox(); }
    juce::TextEditor* editorOf(object* b) const
    {
        auto* bc = c->boxComponentFromBox(b);
        return bc && bc->getTextfieldComponent() ? bc->getTextfieldComponent()->getEditor() : nullptr;
    }
    AutoCompletionComponent* popupOf(object* b) const
    {
        auto* bc = c->boxComponentFromBox(b);
        auto* tf = bc ? bc->getTextfieldComponent() : nullptr;
        return tf ? dynamic_cast<AutoCompletionComponent*>(tf->getAutoCompletion()) : nullptr;
    }
    object* insert(const char* text, double x, double y)
    {
        atom a;
        atom_setsym(&a, gensym(text ? text : ""));
        object* made = patcherview_inserttextobj_autocomplete(reinterpret_cast<object*>(view), text ? 1 : 0,
                                                              text ? &a : nullptr, t_pt{x, y}, 1);
        pump();
        return made;
    }
    const std::string kPatch = patch_file({patch_box("obj-1", "trigger b b", 200, 40)}, {});
};

// A double-click on empty canvas makes an object box at the grid point under the pointer, in
// text editing with the keyboard focus, as one undo step; its empty text lists no completions.
TEST_F(BoxInsertion, ADoubleClickOnTheCanvasInsertsABoxInEditingAtTheSnappedPoint)
{
    open(kPatch);
    ASSERT_FALSE(HasFatalFailure());
    object_attr_setlong(view, gensym("gridsnap"), 1);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(reinterpret_cast<object*>(patcher), &gx, &gy);
    ASSERT_GT(gx, 1);
    ASSERT_GT(gy, 1);
    const t_atom_long undos = undoCount();
    ASSERT_TRUE(pointer_to(display.get(), c->canvasToScreen(3 * gx + 4, 5 * gy + 3)));
    for (int i = 0; i < 2; ++i) {
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
    }
    ASSERT_TRUE(tt::run_until([&] { return newBox() != nullptr; }));
    object* made = newBox();
    EXPECT_EQ(object_classname(made), gensym("newobj"));
    EXPECT_EQ(placeOf(made), std::make_pair(3 * gx, 5 * gy));
    ASSERT_TRUE(tt::run_until([&] { return edited() && edited()->getObject() == made; }));
    juce::TextEditor* editor = editorOf(made);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(tt::run_until([&] { return editor->hasKeyboardFocus(true); }));
    EXPECT_TRUE(editor->getText().isEmpty());
    EXPECT_FALSE(popupOf(made) && popupOf(made)->isListVisible());
    EXPECT_TRUE(c->getSelectedBoxes().empty());
    EXPECT_EQ(undoCount(), undos + 1);

    undo();
    EXPECT_EQ(newBox(), nullptr);
    EXPECT_EQ(boxIds(), (std::vector<std::string>{"obj-1"}));
}

// Inserting with a text leaves the text in the new box's editor and lists the classes it
// starts; the box sits at the given point, ends any other edit, and one undo removes it.
TEST_F(BoxInsertion, InsertingWithATextPutsItInTheEditorAndListsItsCompletions)
{
    open(kPatch);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(c->boxComponentFromBox(box("obj-1"))->beginEdit(nullptr));
    ASSERT_EQ(edited()->getObject(), box("obj-1"));
    const t_atom_long undos = undoCount();
    object* made = insert("trig", 40, 60);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, newBox());
    EXPECT_EQ(placeOf(made), std::make_pair(40.0, 60.0));
    ASSERT_NE(edited(), nullptr);
    EXPECT_EQ(edited()->getObject(), made);
    juce::TextEditor* editor = editorOf(made);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->getText().startsWith("trig")) << editor->getText();
    EXPECT_TRUE(tt::run_until([&] {
        return popupOf(made) && popupOf(made)->isListVisible() &&
               popupOf(made)->sectionNames(gensym("text_completion")).contains("trigger");
    }));
    EXPECT_EQ(undoCount(), undos + 1);

    undo();
    EXPECT_EQ(newBox(), nullptr);
    EXPECT_EQ(edited(), nullptr);
}

// The view's insertion of a box dictionary has the controller open the new box for editing.
TEST_F(BoxInsertion, ABoxDictionaryInsertedByTheViewOpensForEditing)
{
    open(kPatch);
    ASSERT_FALSE(HasFatalFailure());
    t_dictionary* d = dictionary_sprintf("@patching_position 40 60 @kivclass newobj");
    ASSERT_NE(d, nullptr);
    patcherview_doinsert(reinterpret_cast<object*>(view), d);
    object_free(d);
    pump();
    object* made = newBox();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(placeOf(made), std::make_pair(40.0, 60.0));
    ASSERT_NE(edited(), nullptr);
    EXPECT_EQ(edited()->getObject(), made);
    EXPECT_TRUE(c->getSelectedBoxes().empty());
}

// With Shift held, patching mechanics on and the view not in presentation, the new box is
// connected to the selected box; any of the three missing leaves it unconnected.
TEST_F(BoxInsertion, ShiftUnderPatchingMechanicsConnectsTheNewBoxToTheSelection)
{
    static t_atom_long s_mechanics = 0;
    kiv::patcherview::neighbours().preference_long = [](const char* name) -> t_atom_long {
        return std::string(name) == "patchingmechanics" ? s_mechanics : 0;
    };
    open(kPatch);
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* what;
        t_atom_long mechanics;
        bool shift, presentation;
        bool connected;
    } const cases[] = {
        {"all three", 1, true, false, true},
        {"no mechanics", 0, true, false, false},
        {"no shift", 1, false, false, false},
        {"presentation", 1, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        s_mechanics = k.mechanics;
        object_attr_setlong(view, gensym("presentation"), k.presentation ? 1 : 0);
        pump();
        select({"obj-1"});
        if (k.shift)
            tt::set_key(display.get(), XK_Shift_L, true);
        ASSERT_TRUE(handle_sent_events(display.get()));
        object* made = insert(nullptr, 40, 160);
        if (k.shift)
            tt::set_key(display.get(), XK_Shift_L, false);
        ASSERT_NE(made, nullptr);
        int joined = 0;
        for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
            joined += jpatchline_get_box1(l) == box("obj-1") && jpatchline_get_box2(l) == made;
        EXPECT_EQ(joined, k.connected ? 1 : 0);
        undo();
        EXPECT_EQ(newBox(), nullptr);
        EXPECT_TRUE(cords().empty());
    }
    object_attr_setlong(view, gensym("presentation"), 0);
}


// Closing the window while the inserted box is in editing with its completion list showing frees
// the box, its editor and the list together: keys that follow reach nothing freed.
TEST_F(BoxInsertion, ClosingTheWindowWhileTheNewBoxIsEditedLeavesNothingBehind)
{
    open(kPatch);
    ASSERT_FALSE(HasFatalFailure());
    object* made = insert("trig", 40, 60);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return popupOf(made) && popupOf(made)->isListVisible(); }));
    // The window's only view takes its patcher with it.
    object_method(view, gensym("close"));
    patcher = nullptr;
    view = nullptr;
    c = nullptr;
    pump();
    press(XK_e);
    press(XK_Return);
    pump();
}

}  // namespace
}  // namespace kiv::test
