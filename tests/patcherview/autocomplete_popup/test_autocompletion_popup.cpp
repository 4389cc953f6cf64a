// The completion popup of an edited box: a provider that answers from a table of candidates,
// keys typed into the box's editor (real keys on the display, and key presses handed to the
// editor), and the window that shows under the box.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "autocomplete/autocompletion_component.h"
#include "autocomplete/autocompletion_content.h"
#include "kiv/autocompletion.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/jautocomplete.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "patcherview/textedit/textedit_fixture.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
// Xlib names an event type KeyPress.
#undef KeyPress

namespace kiv::test {
namespace {

using kiv::patcherview::AutoCompletionComponent;

// What the provider answers.
struct Table {
    // Raw pointers, so the strings must outlive the test. A candidate matches when it contains the
    // typed word anywhere, ignoring case.
    std::vector<const char*> names;
    // Name and value pairs that tc_query stores in a fresh hashtab. An empty list leaves the
    // history pointer null.
    std::vector<std::pair<const char*, long>> history;
    // Grows with every query until SetUp replaces the table, so the tests read a pair at its head
    // or its tail.
    std::vector<t_atom_long> kinds;  // query kinds asked
    // When false, the argument and attribute methods answer zero records. Together with
    // negativeCount they answer -1 and a single zeroed record.
    bool withArguments = false;
    bool negativeCount = false;      // text completion answers a count of -1 with its names
    symbol* opened = nullptr;        // reference page asked for
    // Copied by value, so it can still be read after the provider call has returned.
    t_eventcontext context{};        // the event context "tokenmode" ran in
};

// The provider methods are plain functions that get no pointer to the test, so the fixture and the
// provider share this one static table.
Table& table()
{
    static Table t;
    return t;
}

// Classifies the caret by the first blank. In "metro 5 @ac 1" the blank is at 5, so a caret at 0
// to 5 is in the name. A caret at 11 is past it, and the "@" makes the answer attributes. The
// start handed back is the beginning of the text in all three cases.
t_atom_long tc_tokenmode(object*, const char* text, t_atom_long caret, const char** start)
{
    if (const t_eventcontext* ec = eventcontext_get())
        table().context = *ec;
    *start = text;
    const char* blank = std::strchr(text, ' ');
    if (!blank || caret <= blank - text)
        return AUTOCOMPLETE_TOKEN_NAME;
    // The search covers everything after the first blank and ignores the caret, so a caret beside
    // the "5" of "metro 5 @ac 1" gives attributes too.
    return std::strchr(blank, '@') ? AUTOCOMPLETE_TOKEN_ATTRIBUTES : AUTOCOMPLETE_TOKEN_ARGUMENTS;
}

// Fills parallel arrays of names and kinds, newly allocated on each call that finds something. The
// outputs are set to zero and null first, so the early returns leave a valid empty answer.
void tc_query(object*, const char* word, t_atom_long kind, t_atom_long* count, symbol*** names, symbol*** kinds,
              t_hashtab** history, t_atom_long* sort)
{
    table().kinds.push_back(kind);
    *sort = 1;
    *count = 0;
    *names = *kinds = nullptr;
    *history = nullptr;
    // Kinds other than 0 normally answer nothing. With negativeCount they answer the matches with
    // their true count, which gives that test some rows to show beside the refused ones.
    if (kind != 0 && !table().negativeCount)
        return;
    std::vector<symbol*> found;
    for (const char* n : table().names)
        if (juce::String(n).containsIgnoreCase(word))
            found.push_back(gensym(n));
    // Without a match no array is allocated and the pointers stay null.
    if (found.empty())
        return;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(found.size() * sizeof(symbol*)));
    *kinds = reinterpret_cast<symbol**>(sysmem_newptr(found.size() * sizeof(symbol*)));
    for (size_t i = 0; i < found.size(); ++i) {
        (*names)[i] = found[i];
        (*kinds)[i] = gensym("object");
    }
    *count = kind == 0 && table().negativeCount ? -1 : static_cast<t_atom_long>(found.size());
    // Runs after the match check, so a word without candidates gets no history either.
    if (!table().history.empty()) {
        *history = hashtab_new(0);
        for (auto& [n, v] : table().history)
            hashtab_storelong(*history, gensym(n), v);
    }
}

// Swaps the name and keeps the rest of the text from its first blank on. Name "pak" over "pa 5"
// gives "pak 5" with start and end both 3, an empty selection right after the name. Text without a
// blank is replaced whole.
void tc_replacenametext(object*, const char* name, const char* text, t_atom_long, char** out, t_atom_long* s,
                        t_atom_long* e)
{
    const char* rest = std::strchr(text, ' ');
    *out = autocomplete_strdup((std::string(name) + (rest ? rest : "")).c_str());
    *s = *e = static_cast<t_atom_long>(std::strlen(name));
}

void tc_argumentinfo(object*, symbol*, t_atom_long* count, t_autocomplete_argument** records)
{
    *count = 0;
    *records = nullptr;
    // The array is real and holds one zeroed record while the count is -1, so a reader has to
    // judge by the count and not by the pointer.
    if (table().withArguments && table().negativeCount) {
        *records = reinterpret_cast<t_autocomplete_argument*>(sysmem_newptrclear(sizeof(t_autocomplete_argument)));
        *count = -1;
        return;
    }
    if (!table().withArguments)
        return;
    auto* r = reinterpret_cast<t_autocomplete_argument*>(sysmem_newptrclear(sizeof(t_autocomplete_argument)));
    // The link inside the description splits it into three runs: the text before it, "clocker" and
    // the text after it. The link test below counts them.
    r[0] = {gensym("interval"), nullptr, autocomplete_strdup("float"), nullptr,
            autocomplete_strdup("See <o>clocker</o> too"), 1};
    *records = r;
    *count = 1;
}

void tc_attributeinfo(object*, symbol*, t_atom_long* count, t_autocomplete_attribute** records)
{
    *count = 0;
    *records = nullptr;
    // The same pairing as in tc_argumentinfo: a valid one-record array with a count of -1.
    if (table().withArguments && table().negativeCount) {
        *records = reinterpret_cast<t_autocomplete_attribute*>(sysmem_newptrclear(sizeof(t_autocomplete_attribute)));
        *count = -1;
        return;
    }
    if (!table().withArguments)
        return;
    auto* r = reinterpret_cast<t_autocomplete_attribute*>(sysmem_newptrclear(2 * sizeof(t_autocomplete_attribute)));
    // The two names start differently, so the partial token "@ac" keeps "active" and drops
    // "offset".
    r[0] = {gensym("active"), autocomplete_strdup("int"), autocomplete_strdup("On or off"), nullptr, 0, 1, nullptr};
    r[1] = {gensym("offset"), autocomplete_strdup("float"), nullptr, autocomplete_strdup("Offset"), 0, 2,
            autocomplete_strdup("0. 0.")};
    *records = r;
    *count = 2;
}

// Serves two message names, "getnametextandicon" and "getdescription", and answers both with null.
// The surface is written only if the caller passed a place for it.
void tc_nothing(object*, symbol*, symbol*, char** text, void** surface)
{
    *text = nullptr;
    if (surface)
        *surface = nullptr;
}

void register_completing_box()
{
    using kiv::objects::as_method;
    register_ttext("tcbox");
    // The class is looked up again by name because the methods below are added to the class that
    // register_ttext registered.
    kivclass* c = class_findbyname(sym("box"), sym("tcbox"));
    class_addmethod(c, as_method(&tc_tokenmode), "tokenmode", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_query), "autocompletion_query", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_replacenametext), "replacenametext", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_argumentinfo), "getargumentinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_attributeinfo), "getattributeinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_nothing), "getnametextandicon", atomtype_cant, 0);
    class_addmethod(c, as_method(&tc_nothing), "getdescription", atomtype_cant, 0);
}

// Owns one empty "tcbox" in a shown window. Provider, statics and hooks are set up before the box
// is made, and the tests then fill table() before they type.
class AutoCompletionPopup : public TextEditTest {
protected:
    void SetUp() override
    {
        TextEditTest::SetUp();
        register_completing_box();
        // Drops the candidates, flags and recorded kinds of the test before.
        table() = Table();
        // The remembered popup size lives in statics. Without this reset, a size set in one test
        // would change the bounds that another expects.
        AutoCompletionComponent::resetClassStatics();
        kiv::patcherview::install_box_autocompletion();
        // Records the symbol and opens nothing, so a test can read which page a link asked for.
        kiv::patcherview::neighbours().open_reference_page = [](symbol* s) { table().opened = s; };
        show();
        b = textBox("tcbox", "");
    }
    void TearDown() override
    {
        // The hook is shared by the whole process, so it is cleared here and does not last into
        // other tests.
        kiv::patcherview::neighbours().open_reference_page = nullptr;
        AutoCompletionComponent::resetClassStatics();
        TextEditTest::TearDown();
    }

    // Looked up afresh on each call. It is null while the box has no text field, or when the
    // field's completion is absent or of another type.
    AutoCompletionComponent* popup() const
    {
        auto* tf = viewOf(b)->getTextfieldComponent();
        return tf ? dynamic_cast<AutoCompletionComponent*>(tf->getAutoCompletion()) : nullptr;
    }
    // Goes straight to the editor, needing neither a display nor the keyboard focus. The text
    // character is 0, which suits arrows, backspace and Escape but types nothing.
    void press(int code, juce::ModifierKeys mods = {}) { editorOf(b)->keyPressed(juce::KeyPress(code, mods, 0)); }
    // What the typing posted (the list's updates) has been handled.
    void settle() { ASSERT_TRUE(kiv::toolkit::test::run_posted()); }
    juce::StringArray shown() const
    {
        return popup() ? popup()->sectionNames(gensym("text_completion")) : juce::StringArray();
    }
    juce::Rectangle<int> contentBounds() const { return popup()->getContentComponent()->getBounds(); }

    ttext* b = nullptr;
};

TEST_F(AutoCompletionPopup, RealKeysShowRankedNamesAndAutofillTheTopOne)
{
    // All three contain "metr" when case is ignored. The exact match of the filled-in name comes
    // first, and "xmetro", which has a history value of 3, is expected before "Metronome".
    table().names = {"metro", "Metronome", "xmetro"};
    table().history = {{"xmetro", 3}};
    kiv::toolkit::test::TestDisplay display = kiv::toolkit::test::open_test_display();
    ASSERT_TRUE(display);
    ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
    editorOf(b)->grabKeyboardFocus();
    // The pointer stays away from where the popup opens.
    kiv::toolkit::test::warp_pointer(display.get(), 390, 290);
    // Focus arrives asynchronously from the display, and real keys sent before it would not reach
    // the editor.
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return editorOf(b)->hasKeyboardFocus(true); }));
    for (KeySym k : {XK_m, XK_e, XK_t, XK_r}) {
        kiv::toolkit::test::set_key(display.get(), k, true);
        kiv::toolkit::test::set_key(display.get(), k, false);
    }
    // Waits for text, popup and autofill together, since real keys are handled over several turns
    // of the message loop. The null check stands before the use of popup().
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return editorText(b).rfind("metr", 0) == 0 && popup() &&
                                                           popup()->isListVisible() && editorText(b) == "metro"; }))
        << editorText(b);
    EXPECT_EQ(shown(), juce::StringArray({"metro", "xmetro", "Metronome"}));
    // The untyped part is highlighted, so typing on replaces it.
    EXPECT_EQ(editorOf(b)->getHighlightedRegion(), juce::Range<int>(4, 5));
    // Under the box, on the desktop, as a temporary window that takes no keys.
    EXPECT_TRUE(popup()->isOnDesktop());
    // The mask requires both bits and leaves the other style flags open.
    EXPECT_EQ(popup()->getDesktopWindowStyleFlags() & 0x402, 0x402);
    EXPECT_GE(popup()->getScreenY(), editorOf(b)->getScreenBounds().getBottom());
    EXPECT_EQ(contentBounds().getWidth(), 350);
    EXPECT_EQ(contentBounds().getHeight(), 140);
    // The button spans 15 to 3 pixels above the lower edge, which places it inside the 20-pixel
    // bottom border.
    EXPECT_EQ(popup()->getDoneButton()->getBounds(), juce::Rectangle<int>(7, popup()->getHeight() - 15, 12, 12));
    // Provider calls run in the provider's own event context.
    EXPECT_EQ(table().context.kind, EVENTCONTEXT_KIND_UI);
    EXPECT_EQ(table().context.variant, 773);
    EXPECT_EQ(table().context.data, static_cast<void*>(b));
    // Word of 4 characters: text completion, then descriptions with kind 2.
    ASSERT_GE(table().kinds.size(), 2u);
    // Earlier keys have recorded kinds of their own, so just the last two entries belong to the
    // full word.
    EXPECT_EQ(std::vector<t_atom_long>(table().kinds.end() - 2, table().kinds.end()), (std::vector<t_atom_long>{0, 2}));

    kiv::toolkit::test::set_key(display.get(), XK_Escape, true);
    kiv::toolkit::test::set_key(display.get(), XK_Escape, false);
    // Either outcome counts as closed: the popup is gone, or it is there with its list hidden.
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return !popup() || !popup()->isListVisible(); }));
}

TEST_F(AutoCompletionPopup, ShortWordsAskKindOneAndDeletingNeverAutofills)
{
    table().names = {"metro", "mtof"};
    typeInto(b, "m");
    settle();
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(std::vector<t_atom_long>(table().kinds.begin(), table().kinds.begin() + 2),
              (std::vector<t_atom_long>{0, 1}));
    EXPECT_EQ(editorText(b), "metro");  // typing autofills
    // Typing "m" left "etro" highlighted. Without clearing that, backspace would remove the whole
    // highlight and leave "m" instead of taking one character and leaving "metr".
    editorOf(b)->setHighlightedRegion({0, 0});
    editorOf(b)->moveCaretToEnd();
    press(juce::KeyPress::backspaceKey);
    settle();
    EXPECT_EQ(editorText(b), "metr");  // deleting does not
    EXPECT_TRUE(popup()->isListVisible());
}

// A provider's negative count is no rows: nothing is read before its array.
TEST_F(AutoCompletionPopup, ANegativeCountFromTheProviderIsNoRows)
{
    table().names = {"metro", "mtof"};
    table().negativeCount = true;
    typeInto(b, "m");
    settle();
    ASSERT_TRUE(popup() && popup()->isListVisible());  // the description matches still show
    EXPECT_EQ(popup()->getNumRowsForSection(gensym("text_completion")), 0);
    // Both names contain "m", and the description query carries its true count of 2.
    EXPECT_EQ(popup()->getNumRowsForSection(gensym("descriptions_tags")), 2);
    EXPECT_EQ(editorText(b), "m");  // nothing to fill in
}

// Negative record counts are no rows either.
TEST_F(AutoCompletionPopup, NegativeArgumentAndAttributeCountsAreNoRows)
{
    table().names = {"metro"};
    table().withArguments = true;
    table().negativeCount = true;
    typeInto(b, "metro 5 @ac 1");
    // Typing ends at position 13. Position 11 is right after "@ac", the token to complete.
    editorOf(b)->setCaretPosition(11);
    popup()->tryToComplete(false);
    settle();
    EXPECT_EQ(popup()->getNumRowsForSection(gensym("arguments")), 0);
    EXPECT_EQ(popup()->getNumRowsForSection(gensym("attributes")), 0);
}

TEST_F(AutoCompletionPopup, ArrowKeysWrapDownwardsAndStopAtTheTop)
{
    table().names = {"pack", "pak", "pattr"};
    typeInto(b, "pa");
    settle();
    ASSERT_NE(popup(), nullptr);
    auto* list = popup()->getListBox();
    ASSERT_NE(list, nullptr);
    // Gives the arrow keys a known starting row, whatever typing had selected.
    list->selectRow(0);
    press(juce::KeyPress::upKey);
    EXPECT_EQ(list->getSelectedRow(), 0);
    // Row 2 is the last of the three, so the third press wraps round to row 0.
    for (int expected : {1, 2, 0}) {
        press(juce::KeyPress::downKey);
        EXPECT_EQ(list->getSelectedRow(), expected);
    }
    // From row 0 this moves to row 1, which is "pak".
    press(juce::KeyPress::downKey);
    EXPECT_EQ(editorText(b), "pak");  // choosing a row puts its name in place
}

TEST_F(AutoCompletionPopup, AttributeRowsReplaceThePartialTokenAndArgumentRowsOnlyDescribe)
{
    table().names = {"metro"};
    table().withArguments = true;
    typeInto(b, "metro 5 @ac 1");
    editorOf(b)->setCaretPosition(11);
    // Moving the caret is not typing, so completion is asked for explicitly at the new position.
    popup()->tryToComplete(false);
    settle();
    ASSERT_TRUE(popup()->isListVisible());
    EXPECT_EQ(popup()->getTokenMode(), AUTOCOMPLETE_TOKEN_ATTRIBUTES);
    // The header counts both attributes of the object, while the rows below it are filtered by the
    // partial token.
    EXPECT_EQ(popup()->getSectionHeaderName(gensym("attributes")), "metro Attributes (2)");
    EXPECT_EQ(popup()->getNumRowsForSection(gensym("attributes")), 1);  // only "active" starts with "ac"
    juce::Image icon;
    juce::String text, detail;
    popup()->getSectionItem(gensym("attributes"), 0, icon, nullptr, text, detail);
    EXPECT_EQ(text, "@active");
    EXPECT_EQ(detail, "(int)");
    popup()->argumentsAttributesAutocompleteWithSelectedRow(gensym("attributes"), 0);
    EXPECT_EQ(editorText(b), "metro 5 @active 1");
    // "metro 5 " takes 8 characters and "@active" 7, so the caret stands at 15, after the
    // completed token and before " 1".
    EXPECT_EQ(editorOf(b)->getCaretPosition(), 15);

    // An argument row shows its description and leaves the text; its link opens the page.
    popup()->argumentsAttributesAutocompleteWithSelectedRow(gensym("arguments"), 0);
    EXPECT_EQ(editorText(b), "metro 5 @active 1");
    auto* description = popup()->getContent()->getDescription();
    ASSERT_EQ(description->getRuns().size(), 3u);
    EXPECT_EQ(description->getRuns()[1].link, "object clocker");
    // Sends the link's own string to the receiver of link actions, so no mouse click on the
    // description is needed.
    object_method(kiv::patcherview::autocompletion_actant(), gensym("action"), "object clocker");
    EXPECT_EQ(table().opened, gensym("clocker"));
}

TEST_F(AutoCompletionPopup, SizeFollowsRowsUntilTheUserResizesIt)
{
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i)
        many.push_back("line" + std::to_string(100 + i));
    // The table keeps bare pointers. The symbol's name is interned, so it stays valid when the
    // local strings are gone.
    for (auto& s : many)
        table().names.push_back(gensym(s.c_str())->name);
    typeInto(b, "line");
    settle();
    ASSERT_TRUE(popup() && popup()->isListVisible());
    // Twenty-five matches give 200 pixels, where the test with three names expects 140.
    EXPECT_EQ(contentBounds().getHeight(), 200);
    // The user may size it within 250 by 150 and 5000 by 5000, below a 20-pixel bottom border.
    const auto* limits = popup()->getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ((std::vector<int>{limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(),
                                limits->getMaximumHeight()}),
              (std::vector<int>{250, 150, 5000, 5000}));
    EXPECT_EQ(popup()->getBorderThickness(), juce::BorderSize<int>(0, 0, 20, 0));
    EXPECT_EQ(AutoCompletionComponent::rememberedSize(), juce::Point<int>(0, 0));  // our own sizing is not remembered

    popup()->setSize(420, 300);  // as the corner resizer does
    const auto remembered = AutoCompletionComponent::rememberedSize();
    // The remembered size is that of the content: 300 less the 20-pixel bottom border is 280, and
    // the width has no border to lose.
    EXPECT_EQ(remembered, juce::Point<int>(420, 280));
    press(juce::KeyPress::escapeKey);
    viewOf(b)->endEdit();
    settle();

    // A second box gets a popup of its own, so a matching size there must come from the shared
    // statics and not from the first component.
    ttext* other = textBox("tcbox", "", "obj-2");
    ASSERT_TRUE(viewOf(other)->beginEdit(nullptr));
    // press() is tied to the first box, so these keys go to the other editor directly, with their
    // characters, as typed text.
    for (char ch : std::string("line1"))
        editorOf(other)->keyPressed(juce::KeyPress(ch, 0, static_cast<juce::juce_wchar>(ch)));
    settle();
    auto* again = dynamic_cast<AutoCompletionComponent*>(viewOf(other)->getTextfieldComponent()->getAutoCompletion());
    ASSERT_TRUE(again && again->isListVisible());
    EXPECT_EQ(again->getContentComponent()->getBounds().getWidth(), 420);
    EXPECT_EQ(again->getContentComponent()->getBounds().getHeight(), 280);
}

TEST_F(AutoCompletionPopup, MovingTheWindowHidesTheList)
{
    table().names = {"metro"};
    typeInto(b, "me");
    settle();
    ASSERT_TRUE(popup() && popup()->isListVisible());
    // A change of the editor's size alone must keep the list open. The window move that follows is
    // what hides it.
    editorOf(b)->setSize(editorOf(b)->getWidth(), editorOf(b)->getHeight() + 4);
    EXPECT_TRUE(popup()->isListVisible());
    window->setTopLeftPosition(window->getX() + 30, window->getY());
    EXPECT_FALSE(popup()->isListVisible());
}

}  // namespace
}  // namespace kiv::test
