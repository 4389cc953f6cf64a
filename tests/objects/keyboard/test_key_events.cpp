// Key presses and releases reach the event listeners and every key or keyup box. The two tests
// after the first run before any key (or keyup) box exists in the process, in a process of
// their own (fresh_process.txt): a key event answers whether such a box was ever made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/keyevents.h"
#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Records the "key" and "keyup" notifications of the global event notifier.
struct Listener {
    object ob;
    // Points to the owning KeyListener's lines. A plain pointer, since object_alloc gets only the
    // class and runs no C++ constructor for this struct.
    Lines* heard;
};

void listener_notify(Listener* x, symbol*, symbol* msg, void*, void* data)
{
    // The cast is unchecked, so this listener may be attached only to a notifier whose data is a
    // t_keyevent. A press with 98, 11, 2 and 66 is recorded as "key 98 11 2 66".
    const auto* e = static_cast<const t_keyevent*>(data);
    x->heard->push_back(std::string(msg->name) + " " + std::to_string(e->character) + " " +
                        std::to_string(e->keycode) + " " + std::to_string(e->modifiers) + " " +
                        std::to_string(e->independent));
}

class KeyListener {
public:
    KeyListener()
    {
        // Set up once per process, since several tests construct a KeyListener and the class must
        // be registered a single time.
        static kivclass* c = [] {
            kivclass* k = class_new("keyboard_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
            class_addmethod(k, to_method(&listener_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        // Bound by the objects layer's start-up.
        notifier_ = gensym("##eventnotifier##")->binding;
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_NE(notifier_, nullptr);
        listener_ = static_cast<Listener*>(object_alloc(c));
        // Set before the attach below: from then on a notification may arrive and write through
        // this pointer.
        listener_->heard = &heard;
        EXPECT_EQ(object_attach_byptr_register(listener_, notifier_, gensym("nobox")), 0);
    }
    ~KeyListener()
    {
        // Detached before it is freed, so that the notifier is not left with a listener that no
        // longer exists.
        object_detach_byptr(listener_, notifier_);
        object_free(listener_);
    }
    // A copy would detach and free the same listener a second time.
    KeyListener(const KeyListener&) = delete;
    KeyListener& operator=(const KeyListener&) = delete;
    Lines heard;

private:
    void* notifier_;
    Listener* listener_;
};

TEST(KeyEvents, StartUpBindsTheEventNotifierOnce)
{
    void* notifier = gensym("##eventnotifier##")->binding;
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(object_classname(notifier), gensym("##global_eventnotifier##"));
    // A repeated start-up succeeds and keeps the notifier already bound, so listeners attached to
    // it stay connected.
    EXPECT_EQ(kiv_objects_init(), 0);
    EXPECT_EQ(gensym("##eventnotifier##")->binding, notifier);
}

TEST(KeyEvents, WithoutKeyBoxesOnlyTheListenersHear)
{
    KeyListener l;
    // The answer is 0 because no key box has been made yet, though the listener still hears the
    // event.
    EXPECT_EQ(kiv_unicodekeydown(97, 0, 0, 65), 0);
    EXPECT_EQ(kiv_unicodekeyup(97, 0, 0, 65), 0);
    // With the listeners-only flag the answer is 1 even without a box.
    EXPECT_EQ(kiv_unicodekeydown_flags(98, 11, 2, 66, KIV_KEYEVENT_LISTENERS_ONLY), 1);
    EXPECT_EQ(l.heard, (Lines{"key 97 0 0 65", "keyup 97 0 0 65", "key 98 11 2 66"}));
}

// Key boxes of one class, every outlet caught into one log as "box.outlet: message".
class KeyBoxes {
public:
    KeyBoxes(const char* cls, int count)
    {
        for (int b = 0; b < count; ++b) {
            void* box = make_box(cls, "");
            boxes_.push_back(box);
            for (long n = 0; n < outlet_count(box); ++n) {
                // The tag holds box and outlet in one number: outlet 3 of box 1 is 13, while box 0
                // has the bare outlet number.
                catchers_.push_back(tagged_catcher(&log_, 10 * b + n));
                outlet_add(outlet_nth(box, n), catchers_.back());
            }
        }
    }
    ~KeyBoxes()
    {
        // Boxes go before the catchers their outlets are connected to. Entries already released by
        // free_box are null and skipped.
        for (void* b : boxes_)
            if (b)
                object_free(b);
        for (TaggedCatcher* c : catchers_)
            object_free(c);
    }
    KeyBoxes(const KeyBoxes&) = delete;
    KeyBoxes& operator=(const KeyBoxes&) = delete;
    void* box(int b) const { return boxes_[b]; }
    void free_box(int b)
    {
        object_free(boxes_[b]);
        // Cleared so that the destructor does not free the box again.
        boxes_[b] = nullptr;
    }
    Lines take()
    {
        // Swapping empties the log, so each call gives only what arrived since the previous one.
        Lines out;
        out.swap(log_);
        return out;
    }

private:
    std::vector<void*> boxes_;
    std::vector<TaggedCatcher*> catchers_;
    Lines log_;
};

TEST(KeyEvents, EveryKeyBoxReportsRightToLeft)
{
    KeyBoxes keys("key", 2);
    ASSERT_NE(keys.box(1), nullptr);
    EXPECT_EQ(inlet_count(keys.box(0)), 0);
    EXPECT_EQ(outlet_count(keys.box(0)), 4);
    EXPECT_EQ(kiv_unicodekeydown(97, 0, 0, 65), 1);
    const Lines both = keys.take();
    Lines first, second;
    // Splits the log by box, so the test does not depend on which box reports first. The second
    // character matters: "1: int 0" is outlet 1 of box 0, "11: int 0" is outlet 1 of box 1.
    for (const std::string& l : both)
        (l[0] == '1' && l[1] != ':' ? second : first).push_back(l);
    // The rightmost outlet fires first: independent code, modifiers, platform code, then the
    // character.
    EXPECT_EQ(first, (Lines{"3: int 65", "2: int 0", "1: int 0", "0: int 97"}));
    EXPECT_EQ(second, (Lines{"13: int 65", "12: int 0", "11: int 0", "10: int 97"}));
    // Releases go to keyup boxes only; the other key box keeps reporting once one is freed.
    EXPECT_EQ(kiv_unicodekeyup(97, 0, 0, 65), 0);
    EXPECT_EQ(keys.take(), Lines{});
    keys.free_box(0);
    EXPECT_EQ(kiv_unicodekeydown(98, 5, 0, 66), 1);
    EXPECT_EQ(keys.take(), (Lines{"13: int 66", "12: int 0", "11: int 5", "10: int 98"}));
}

TEST(KeyEvents, ModifiersCodesAndRepeats)
{
    KeyBoxes keys("key", 1);
    KeyListener l;
    struct Row {
        const char* what;
        t_atom_long character, keycode, modifiers, independent;
        Lines out;
    };
    // Shift comes out as 512 and command adds 256, hence 768; caps lock, option and control
    // together make 7168, and the button flags add nothing. A character of 0 silences outlet 0 and
    // a platform code of -1 silences outlet 1, whereas a platform code of 0 is still sent. A
    // repeat sends nothing from the box.
    const Row rows[] = {
        {"shift-A", 65, 0, KIV_MOD_SHIFT, 65, {"3: int 65", "2: int 512", "1: int 0", "0: int 65"}},
        {"command-shift-A", 65, 0, KIV_MOD_COMMAND | KIV_MOD_SHIFT, 65, {"3: int 65", "2: int 768", "1: int 0", "0: int 65"}},
        {"caps, option, control, buttons dropped", 97, 0,
         KIV_MOD_CAPSLOCK | KIV_MOD_OPTION | KIV_MOD_CONTROL | KIV_MOD_LEFTBUTTON | KIV_MOD_POPUP, 65,
         {"3: int 65", "2: int 7168", "1: int 0", "0: int 97"}},
        {"arrow key, no character", 0, 123, 0, 28, {"3: int 28", "2: int 0", "1: int 123"}},
        {"no platform code", 120, -1, 0, 88, {"3: int 88", "2: int 0", "0: int 120"}},
        {"repeat", 65, 0, KIV_MOD_REPEAT | KIV_MOD_SHIFT, 65, {}},
    };
    for (const Row& r : rows) {
        l.heard.clear();
        // The answer is 1 for the repeat as well, although the box stays silent.
        EXPECT_EQ(kiv_unicodekeydown(r.character, r.keycode, r.modifiers, r.independent), 1) << r.what;
        EXPECT_EQ(keys.take(), r.out) << r.what;
        // Listeners hear each row exactly once, including the repeat that the box ignores.
        EXPECT_EQ(l.heard.size(), 1u) << r.what;
    }
    // For presses the flag keeps the event from the boxes, yet the answer is still 1.
    EXPECT_EQ(kiv_unicodekeydown_flags(97, 0, 0, 65, KIV_KEYEVENT_LISTENERS_ONLY), 1);
    EXPECT_EQ(keys.take(), Lines{});
}

TEST(KeyEvents, KeyupBoxesReportReleasesOnly)
{
    KeyBoxes ups("keyup", 1);
    // A press must leave the keyup box silent.
    kiv_unicodekeydown(97, 0, 0, 65);
    EXPECT_EQ(ups.take(), Lines{});
    EXPECT_EQ(kiv_unicodekeyup(97, 3, KIV_MOD_SHIFT, 65), 1);
    EXPECT_EQ(ups.take(), (Lines{"3: int 65", "2: int 512", "1: int 3", "0: int 97"}));
    // The listeners-only flag is no restriction for releases.
    EXPECT_EQ(kiv_unicodekeyup_flags(97, 3, 0, 65, KIV_KEYEVENT_LISTENERS_ONLY), 1);
    EXPECT_EQ(ups.take().size(), 4u);
}

TEST(KeyEvents, HoverTextsAndKeyboardMark)
{
    // The second number in each entry follows the outlet order seen above: 0 for the character, 3
    // for the independent code.
    expect_hover_texts("key", "", {{2, 0, "ASCII Code of Key Pressed"}, {2, 3, "Platform-Independent Keyboard Code of Key Pressed"}});
    expect_hover_texts("keyup", "", {{2, 1, "Platform-Specific Keyboard Code of Key Released"}, {2, 2, "Modifier Keys of Key Released"}});
    for (const char* cls : {"key", "keyup"}) {
        void* k = make_box(cls, "");
        // Checks only that both classes answer to this name; the method is not called.
        EXPECT_NE(object_method(k, gensym("(keyboard)")), nullptr) << cls;
        object_free(k);
    }
}

}  // namespace
}  // namespace kiv::test
