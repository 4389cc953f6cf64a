// Completion in the program: a patcher opened through the program's start-up, one of its object
// boxes edited, and a prefix of a loaded class name typed with real keys on the display.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>

#include "autocomplete/autocompletion_component.h"
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "appobject/userhistory.h"
#include "kiv/sysmem.h"
#include "input_support.h"
// Xlib names an event type KeyPress.
#undef KeyPress

namespace {

namespace tt = kiv::toolkit::test;

// The patcher holds a single box, so jpatcher_get_firstobject yields it. The box covers x 20 to
// 100 and y 20 to 42, which leaves the far corner of the 400 by 300 rectangle free for the
// pointer.
constexpr const char* kOneBox = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 400.0, 300.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 20.0, 20.0, 80.0, 22.0 ], "text" : "trigger b b" } } ],
  "lines" : [ ] } })";

// The one-box patcher written into the folder, loaded and shown in a window.
void show_one_box(const kiv::test::TempFolder& folder, const char* stem, t_jpatcher*& patcher,
                  kiv::patcherview::PatcherComponent*& c)
{
    const std::string file = folder.path() + "/" + stem + ".kivpat";
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before fileload reads it.
    std::ofstream(file) << kOneBox;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    patcher = static_cast<t_jpatcher*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    // Only a patcher that loaded without a view is made visible here; one that already has a view
    // keeps it.
    if (!jpatcher_getfirstview(patcher))
        jpatcher_vis(patcher);
    sched_dequeue();
    sysqelem_dequeue();
    auto* view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
    ASSERT_NE(view, nullptr);
    c = view->component;
    ASSERT_NE(c, nullptr);
    // A failed ASSERT returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop before they use patcher or c.
    ASSERT_TRUE(tt::run_until([&] { return c->isShowing(); }));
}

TEST(BoxCompletionKeys, TypingAPrefixInAnObjectBoxListsTheLoadedClass)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_one_box(folder, "complete", patcher, c));
    object* box = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher));
    auto* bc = kiv::patcherview::as_box_component(c->getBoxComponent(box));
    ASSERT_NE(bc, nullptr);

    tt::TestDisplay display = tt::open_test_display();
    ASSERT_TRUE(display);
    // The pointer rests in the window's far corner, away from the box and the popup under it.
    const auto corner = c->getScreenBounds().getBottomRight() - juce::Point<int>(8, 8);
    tt::warp_pointer(display.get(), corner.x, corner.y);

    ASSERT_TRUE(bc->beginEdit(nullptr));
    auto* editor = bc->getTextfieldComponent()->getEditor();
    ASSERT_NE(editor, nullptr);
    editor->grabKeyboardFocus();
    // The display delivers real keys to whatever holds the focus, so typing must wait until the
    // editor has it.
    ASSERT_TRUE(tt::run_until([&] { return editor->hasKeyboardFocus(true); }));
    // With the old text selected, the first key replaces "trigger b b" instead of adding to it.
    editor->selectAll();
    for (KeySym k : {XK_t, XK_r, XK_i, XK_g}) {
        tt::set_key(display.get(), k, true);
        tt::set_key(display.get(), k, false);
    }
    // The popup is looked up again on each call, and the result is null when there is no text
    // field or no completion component, so callers test it before use.
    auto popup = [&] {
        auto* tf = bc->getTextfieldComponent();
        return tf ? dynamic_cast<kiv::patcherview::AutoCompletionComponent*>(tf->getAutoCompletion()) : nullptr;
    };
    // The old text "trigger b b" also starts with "trig", so the text check alone could pass
    // before a key is handled; the visible list with its section is what shows that completion
    // ran. The result is kept in a bool so that a failure still reaches the cleanup at the end.
    const bool listed = tt::run_until([&] {
        return editor->getText().startsWith("trig") && popup() && popup()->isListVisible() &&
               popup()->sectionNames(gensym("text_completion")).contains("trigger");
    });
    EXPECT_TRUE(listed) << editor->getText() << " popup " << (popup() != nullptr);
    if (listed) {
        EXPECT_EQ(popup()->sectionNames(gensym("text_completion"))[0], "trigger");
        // The untyped rest of the best name is filled in and highlighted.
        EXPECT_TRUE(tt::run_until([&] { return editor->getText() == "trigger"; })) << editor->getText();
        // The four typed letters take positions 0 to 3, and the filled-in "ger" takes 4 to 6; the
        // range's end is exclusive, hence 7.
        EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(4, 7));
        EXPECT_TRUE(popup()->isOnDesktop());
        // Screen y grows downwards, so the list must start at or below the editor's bottom edge
        // and not cover the text being typed.
        EXPECT_GE(popup()->getScreenY(), editor->getScreenBounds().getBottom());
    }

    tt::set_key(display.get(), XK_Escape, true);
    tt::set_key(display.get(), XK_Escape, false);
    // Sent keys are handled and the input released while the patcher still exists; then the
    // patcher is freed, and the layers stop last.
    EXPECT_TRUE(kiv::test::handle_sent_events(display.get()));
    kiv::test::release_input(display.get());
    object_free(patcher);
    kiv::app::stop_layers();
}

// Class names entered with real keys into an object box are remembered, the latest first and
// once each.
TEST(BoxCompletionKeys, ClassNamesEnteredWithKeysAreRememberedLatestFirst)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    kiv::patcherview::PatcherComponent* c = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_one_box(folder, "remember", patcher, c));
    tt::TestDisplay display = tt::open_test_display();
    ASSERT_TRUE(display);
    // A rectangle's bottom-right point lies just outside it, so stepping back 8 pixels puts the
    // pointer inside the window.
    const auto corner = c->getScreenBounds().getBottomRight() - juce::Point<int>(8, 8);
    tt::warp_pointer(display.get(), corner.x, corner.y);

    // The newobj entries, most recent first, with their dates.
    auto remembered = [] {
        t_atom_long count = 0;
        kiv::app::t_historyentry* entries = nullptr;
        // The search hands back an array that this lambda must free. The names are copied into
        // strings first, so the returned vector does not depend on it.
        kiv::app::userhistory_search(gensym("newobj"), "", &count, &entries);
        std::vector<std::pair<std::string, t_atom_long>> out;
        for (t_atom_long i = 0; i < count; ++i)
            out.emplace_back(entries[i].text->name, entries[i].date);
        if (entries)
            sysmem_freeptr(entries);
        return out;
    };
    // The history may already hold entries, so the expected dates below are counted from this
    // starting state.
    const auto before = remembered();
    // Types the text into the (first) box, with the completion's filled-in rest removed, and
    // enters it.
    auto enter = [&](const std::vector<KeySym>& keys, const char* text) {
        // The newest date before this entry, or 0 for an empty history. Without it, a history that
        // already had the same name on top would satisfy the final wait before Return was handled.
        const t_atom_long top = remembered().empty() ? 0 : remembered()[0].second;
        object* box = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher));
        auto* bc = kiv::patcherview::as_box_component(c->getBoxComponent(box));
        ASSERT_NE(bc, nullptr);
        ASSERT_TRUE(bc->beginEdit(nullptr));
        auto* editor = bc->getTextfieldComponent()->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->grabKeyboardFocus();
        ASSERT_TRUE(tt::run_until([&] { return editor->hasKeyboardFocus(true); }));
        editor->selectAll();
        for (KeySym k : keys) {
            tt::set_key(display.get(), k, true);
            tt::set_key(display.get(), k, false);
        }
        ASSERT_TRUE(tt::run_until([&] { return editor->getText().startsWith(text); })) << editor->getText();
        // Completion may have extended the typed name to a longer one. The added rest is
        // highlighted, so a single Delete removes just that; when the text already matches, no key
        // is sent.
        if (editor->getText() != text) {
            tt::set_key(display.get(), XK_Delete, true);
            tt::set_key(display.get(), XK_Delete, false);
            ASSERT_TRUE(tt::run_until([&] { return editor->getText() == text; })) << editor->getText();
        }
        tt::set_key(display.get(), XK_Return, true);
        tt::set_key(display.get(), XK_Return, false);
        // Waiting for the new entry here keeps the next call from starting before this one is
        // recorded.
        ASSERT_TRUE(tt::run_until([&] {
            const auto now = remembered();
            return !now.empty() && now[0].first == text && now[0].second > top;
        }));
    };
    enter({XK_p, XK_r, XK_i, XK_n, XK_t}, "print");
    enter({XK_p, XK_a, XK_c, XK_k}, "pack");
    // Entering "print" a second time tests both rules: it must move back above "pack" and must not
    // appear twice.
    enter({XK_p, XK_r, XK_i, XK_n, XK_t}, "print");
    const auto after = remembered();
    for (const char* text : {"print", "pack"})
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [text](const auto& e) { return e.first == text; }), 1);
    ASSERT_GE(after.size(), 2u);
    const t_atom_long latest = before.empty() ? 0 : before[0].second;
    // Each entry takes the next date after the newest. If the latest was 10, the first "print"
    // gets 11, "pack" 12 and the second "print" 13, which replaces 11; the top two are then 13 and
    // 12. With an empty history they are 3 and 2.
    EXPECT_EQ(after[0], (std::pair<std::string, t_atom_long>{"print", latest + 3}));
    EXPECT_EQ(after[1], (std::pair<std::string, t_atom_long>{"pack", latest + 2}));

    EXPECT_TRUE(kiv::test::handle_sent_events(display.get()));
    kiv::test::release_input(display.get());
    object_free(patcher);
    kiv::app::stop_layers();
}

}  // namespace
