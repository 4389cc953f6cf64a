// Dialogs: what the test mode suppresses, the name-and-password dialog typed into with the
// keyboard, and the asynchronous two-button alert.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_windows.h"
#include "kiv/jdialog.h"
#include "support/gui_window.h"
#include "support/toolkit_kernel.h"

// X's event name hides the toolkit's key class.
#undef KeyPress

namespace {

using kiv::toolkit::NameAndPasswordContentComponent;
using kiv::toolkit::test::press_keys;
using kiv::toolkit::test::run_until;
using kiv::toolkit::test::when_modal;

// Notes whether any modal component came up, and ends it.
class ModalSpy : private juce::Timer {
public:
    // Polls every 5 ms from the message loop, so it notices a modal component only while messages
    // are being dispatched. A test has to pump the loop before it reads seen.
    ModalSpy() { startTimer(5); }
    ~ModalSpy() override { stopTimer(); }
    bool seen = false;

private:
    void timerCallback() override
    {
        // Cancelling as well as noting keeps a call that unexpectedly runs a modal loop from
        // blocking the test: the loop ends and the expectation on seen reports it.
        if (juce::Component::getCurrentlyModalComponent() != nullptr) {
            seen = true;
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }
    }
};

class Dialogs : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
    }
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT has left the test body early, so test mode set
        // by one test doesn't reach the next.
        jdialog_settestmode(0);
        KernelTest::TearDown();
    }

    // Gives null when the modal component is no dialog window or holds some other content. Callers
    // test for that before they touch the fields.
    static NameAndPasswordContentComponent* content_of(juce::Component& modal)
    {
        auto* window = dynamic_cast<juce::DialogWindow*>(&modal);
        return window != nullptr ? dynamic_cast<NameAndPasswordContentComponent*>(window->getContentComponent())
                                 : nullptr;
    }

    kiv::toolkit::test::ModalWatchdog watchdog;
};

TEST_F(Dialogs, TestModeAnswersAtOnceWithoutAWindow)
{
    jdialog_settestmode(1);
    ModalSpy spy;
    // The three variables start with values the calls would be unlikely to write (null, 1 and 7),
    // so the checks at the end show that test mode leaves the results alone.
    char* text = nullptr;
    char toggle = 1;
    short path = 7;
    EXPECT_EQ(jdialog_showtext("Name?", "old", 0, &text), 0);
    EXPECT_EQ(jdialog_showtext_withtoggle("Name?", "old", "Again", 0, &text, &toggle), 0);
    EXPECT_EQ(jdialog_choosefolder(&path, 0), -1);
    EXPECT_EQ(jdialog_boxeditorwindow(nullptr, nullptr, "Text", "old", 0, &text), -1);
    // A dialog shown later would have been posted before this.
    ASSERT_TRUE(kiv::toolkit::test::run_posted());
    EXPECT_FALSE(spy.seen);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(toggle, 1);
    EXPECT_EQ(path, 7);
}

TEST_F(Dialogs, TheNameAndPasswordDialogShowsInTestModeAndKeepsFiveHundredElevenBytes)
{
    jdialog_settestmode(1);
    char name[512] = "someone";
    char password[512] = "";
    // The callback returns early when the content is of another type, and its expectations are
    // then skipped without a failure. This flag makes such a run fail.
    bool shown = false;
    // Has to be registered before the dialog call, which doesn't return until the dialog has
    // ended.
    when_modal([&shown](juce::Component& modal) {
        auto* content = content_of(modal);
        if (content == nullptr)
            return;
        shown = true;
        EXPECT_FALSE(content->toggle.isVisible());
        EXPECT_EQ(content->name_field.getText(), "someone");
        // Typed through the fields' key handling (a bare display has no window manager to give
        // the dialog the input focus reliably).
        content->name_field.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
        // The select-all before this makes the first letter replace "someone". Of the 600 letters
        // 511 are kept, which with the terminating zero fill the 512-byte buffer.
        for (int i = 0; i < 600; ++i)
            content->name_field.keyPressed(juce::KeyPress('a', {}, 'a'));
        for (const char c : {'s', '3'})
            content->password_field.keyPressed(juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c)));
        // triggerClick only posts the click, so the dialog ends from the message loop after this
        // callback has returned.
        content->confirm_button.triggerClick();
    });
    // Both buffers are read as the initial field values and then overwritten with the result.
    ASSERT_TRUE(jdialog_getnameandpassword(name, password));
    EXPECT_TRUE(shown);
    EXPECT_EQ(std::string(name), std::string(511, 'a'));
    EXPECT_STREQ(password, "s3");
}

TEST_F(Dialogs, TheCutKeepsWholeCharactersAndCancelWritesNothing)
{
    // 510 ASCII bytes and a two-byte character: the character does not fit.
    const juce::String typed = juce::String::repeatedString("a", 510) + juce::String::fromUTF8("\xc3\xa9x");
    char name[512] = "";
    char password[512] = "pw";
    char remember = 0;
    when_modal([&typed](juce::Component& modal) {
        if (auto* content = content_of(modal)) {
            EXPECT_TRUE(content->toggle.isVisible());
            EXPECT_EQ(content->password_field.getText(), "pw");
            content->name_field.setText(typed);
            // Both clicks are posted and handled in this order, so the toggle is on before the
            // confirm button ends the dialog.
            content->toggle.triggerClick();
            content->confirm_button.triggerClick();
        }
    });
    ASSERT_TRUE(jdialog_getnameandpasswordandremember(name, password, &remember));
    // The two-byte character would make 512 bytes where 511 fit, so it is dropped whole. The x
    // behind it would fit but is not moved up: the text ends at the cut.
    EXPECT_EQ(std::strlen(name), 510u);
    EXPECT_EQ(remember, 1);

    // The buffer still holds the 510 letters of the first run. A fresh value lets the last checks
    // tell an untouched buffer from a rewritten one.
    std::strcpy(name, "kept");
    remember = 0;
    when_modal([](juce::Component& modal) {
        if (auto* content = content_of(modal)) {
            content->name_field.setText("other");
            // The content component stores the toggle's state as soon as it is clicked, not on
            // confirm. The function around it must therefore keep that value from the caller when
            // the dialog is cancelled, which is why remember is expected to stay 0.
            content->toggle.triggerClick();
            content->cancel_button.triggerClick();
        }
    });
    EXPECT_FALSE(jdialog_getnameandpasswordandremember(name, password, &remember));
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(remember, 0);
}

using Content = NameAndPasswordContentComponent;

// The fields on their own in a dialog window, with the caller's result variables.
struct Fields {
    // An empty remember_text leaves the dialog without a visible toggle.
    explicit Fields(const juce::String& remember_text, const juce::String& name_label = "Name:")
        : content("enter name and password", name_label, "Password:", "ann", "secret", remember_text, "Cancel",
                  "Connect", false)
    {
        content.setSize(430, 220);
        // Hands over addresses of this object's own members, so a Fields must stay where it was
        // built. The call also stores the initial values at once. It stands in the constructor
        // body because the "unset" initialisers below have run by then and can't overwrite them.
        content.set_results(&name, &password, &remember);
    }
    int run()
    {
        // Blocks in the modal loop and returns its result, 1 for confirm and 0 for a close. The
        // content remains a member here, so a test can still look at it afterwards.
        return kiv::toolkit::NativeDialogWindow::showModalDialog({}, &content, nullptr, {}, false, false, false);
    }

    NameAndPasswordContentComponent content;
    juce::String name = "unset";
    juce::String password = "unset";
    // Neither 0 nor 1, so an unwritten result differs from both toggle states.
    char remember = 7;
};

TEST_F(Dialogs, TheFieldsEndWithTheirValuesOnConfirmAndWithZeroOnClose)
{
    struct Case {
        const char* what;
        std::function<void(Content&)> act;
        int result;
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"confirm without typing", [](Content& c) { c.confirm_button.triggerClick(); }, 1, "ann", "secret"},
        {"Return in the password field",
         [](Content& c) {
             // The letter lands behind the initial text, "secret" becoming "secretx", and Return
             // then acts like the confirm button.
             c.password_field.keyPressed(juce::KeyPress('x', {}, 'x'));
             c.password_field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
         },
         1, "ann", "secretx"},
        {"Escape in the name field",
         [](Content& c) { c.name_field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, 0, "ann", "secret"},
        {"the window's close button",
         [](Content& c) { c.findParentComponentOfClass<juce::DialogWindow>()->closeButtonPressed(); }, 0, "ann",
         "secret"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since typed text and results would carry over to the next.
        Fields fields("");
        // The results hold the initial values before anything is typed.
        EXPECT_EQ(fields.name, "ann") << c.what;
        EXPECT_EQ(fields.password, "secret") << c.what;
        when_modal([&c](juce::Component& modal) {
            if (auto* content = content_of(modal))
                c.act(*content);
        });
        EXPECT_EQ(fields.run(), c.result) << c.what;
        // A closed dialog also leaves "ann" and "secret" here, the values stored at the start.
        // Only the return value tells a close from a confirm.
        EXPECT_EQ(fields.name, c.name) << c.what;
        EXPECT_EQ(fields.password, c.password) << c.what;
        // No remember text: no toggle, and its result is left as it was.
        EXPECT_FALSE(fields.content.toggle.isVisible()) << c.what;
        EXPECT_EQ(fields.remember, 7) << c.what;
    }
}

TEST_F(Dialogs, TheRememberToggleSetsItsResultAndTheLabelsEndAgainstTheFields)
{
    Fields fields("Remember Me");
    EXPECT_TRUE(fields.content.toggle.isVisible());
    fields.content.toggle.triggerClick();
    // No dialog is run here: pumping messages is enough for the posted click to reach the toggle
    // and store its state.
    EXPECT_TRUE(run_until([&fields] { return fields.remember != 7; }));
    EXPECT_EQ(fields.remember, 1);

    // The right edge stays at 175, five pixels before the field at 180, whatever the label's
    // length, so a longer label can't run into the field.
    for (const char* label : {"Name:", "A much longer name label"}) {
        Fields other("", label);
        EXPECT_EQ(other.content.name_label.getRight(), 175) << label;
        EXPECT_EQ(other.content.password_label.getRight(), 175) << label;
        EXPECT_EQ(other.content.name_field.getX(), 180);
    }
}

TEST_F(Dialogs, TheTwoButtonAlertAnswersLaterThroughItsCallback)
{
    // These are the source of the colour expected at the end: 0.2 * 255 is 51, 0.3 * 255 is 76.5
    // and rounds to 77, and 0.4 * 255 is 102.
    t_jrgba panel{0.2, 0.3, 0.4, 1};
    jcolor_new(gensym("inspector_background"), &panel, nullptr, 0, "Inspector", "Inspector", nullptr);
    // Focus on a window of the program's own, as when a patch asks.
    kiv::toolkit::test::TestWindow window({100, 100, 300, 200});
    window.setWantsKeyboardFocus(true);
    window.toFront(true);
    run_until([&window] { return window.hasKeyboardFocus(false); });
    ASSERT_TRUE(kiv::toolkit::test::settle_window(window));
    auto display = kiv::toolkit::test::open_test_display();
    ASSERT_NE(display, nullptr);

    struct Case {
        KeySym key;
        long expected;
    };
    for (const Case c : {Case{XK_Escape, 0}, Case{XK_Return, 1}}) {
        // Neither of the two possible answers, so it marks that the callback hasn't run yet.
        long answer = -1;
        void* alert = nullptr;
        // The lambda captures nothing because it is passed as a plain function with a context
        // pointer. That context is the address of answer, which has to live until the callback has
        // run; the wait below sees to that within the same pass.
        EXPECT_EQ(jdialog_show2button_async(&answer, "Save?", "Keep the changes?", "Save", "Discard",
                                            [](void* context, long result) { *static_cast<long*>(context) = result; },
                                            &alert),
                  0);
        // Still unset after the call has returned, which shows that the answer doesn't come from
        // inside the call.
        EXPECT_EQ(answer, -1);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert, juce::Component::getCurrentlyModalComponent());
        // The keys are for the alert once it is on the screen.
        auto* peer = static_cast<juce::Component*>(alert)->getPeer();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(
            display.get(), static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()))));
        // Real key events go through the display here, unlike the direct keyPressed calls of the
        // tests above, so the alert's window must be viewable first.
        press_keys({c.key});
        EXPECT_TRUE(run_until([&answer] { return answer != -1; }));
        EXPECT_EQ(answer, c.expected);
    }
    // The alert colours stay on the default look.
    EXPECT_EQ(juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::AlertWindow::backgroundColourId),
              juce::Colour(51, 77, 102));
}

}  // namespace
