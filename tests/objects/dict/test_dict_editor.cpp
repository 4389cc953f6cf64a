// The dict box's editor window, headless: a stand-in "jed" editor and alert.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boxes/box_common.h"
#include "dict_test_support.h"
#include "kiv/dicthooks.h"

namespace kiv::test {
namespace {

// The stand-in editor: its text, and what it was asked to do.
struct FakeJed {
    // The object header comes first, so that a pointer to the struct also serves as an object
    // pointer.
    object ob;
    symbol* title;
    t_atom_long scratch;
    t_atom_long visible;
    t_atom_long dirty;
    // Held by pointer because object_alloc only provides memory and runs no string constructor.
    // fake_jed_new makes it and fake_jed_free deletes it.
    std::string* text;
    int opened;
    std::thread::id made_on;
};

void* fake_jed_new(symbol*, long, atom*)
{
    auto x = static_cast<FakeJed*>(object_alloc(class_findbyname(gensym("nobox"), gensym("jed"))));
    x->text = new std::string;
    x->made_on = std::this_thread::get_id();
    return x;
}

void fake_jed_free(FakeJed* x)
{
    delete x->text;
}

void fake_jed_settext(FakeJed* x, char* text, symbol*)
{
    *x->text = text ? text : "";
}

void fake_jed_gettext(FakeJed* x, char*** out)
{
    *out = sysmem_newhandle(static_cast<t_atom_long>(x->text->size() + 1));
    // The extra byte copies the terminating zero, so the caller can read the handle as a C string.
    std::memcpy(**out, x->text->c_str(), x->text->size() + 1);
}

void fake_jed_openwindow(FakeJed* x)
{
    ++x->opened;
}

kivclass* fake_jed_class()
{
    // The static local registers the class once per process, however many tests call this.
    static kivclass* c = [] {
        kivclass* k = class_new("jed", to_method(&fake_jed_new), to_method(&fake_jed_free), sizeof(FakeJed), nullptr,
                                atomtype_gimme, 0);
        objects::add_offset_attr(k, "title", "symbol", 0, nullptr, nullptr, offsetof(FakeJed, title), {});
        objects::add_offset_attr(k, "scratch", "long", 0, nullptr, nullptr, offsetof(FakeJed, scratch), {});
        objects::add_offset_attr(k, "visible", "long", 0, nullptr, nullptr, offsetof(FakeJed, visible), {});
        objects::add_offset_attr(k, "dirty", "long", 0, nullptr, nullptr, offsetof(FakeJed, dirty), {});
        class_addmethod(k, to_method(&fake_jed_settext), "settext", atomtype_cant, 0);
        class_addmethod(k, to_method(&fake_jed_gettext), "gettext", atomtype_cant, 0);
        class_addmethod(k, to_method(&fake_jed_openwindow), "openwindow", 0);
        class_register(gensym("nobox"), k);
        // The real dict class is prepared for editing in the same one-time step, so tests call
        // this function before they make a box to edit.
        dictobj_register_editor(class_findbyname(gensym("box"), gensym("dict")));
        return k;
    }();
    return c;
}

struct Alert {
    std::string message;
    std::string buttons;
    // The number of the button that answers, 1 for the first and 2 for the second.
    long answer = 1;
    object* freed_meanwhile = nullptr;  // freed while the question is up, as a modal loop may
};

// The hook is a plain function, so the tests and fake_advise share this one record. Assigning
// Alert{} resets it between cases.
Alert& alert()
{
    static Alert a;
    return a;
}

long fake_advise(void*, const char* message, const char*, const char* first, const char* second)
{
    alert().message = message;
    // A question with one button passes null for the second, and then no separator is added.
    alert().buttons = std::string(first) + (second ? std::string(" | ") + second : "");
    // The pointer is cleared before the object is freed, so it is freed once even if a second
    // question follows. A null pointer afterwards tells the test that the question was really
    // asked.
    if (object* gone = std::exchange(alert().freed_meanwhile, nullptr))
        object_free(gone);
    return alert().answer;
}

class DictEditorCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_jed_class();
        t_dict_ui_hooks hooks{};
        hooks.advise = fake_advise;
        dict_set_ui_hooks(&hooks);
        alert() = Alert{};
        x = dict_box("edited_box");
        set_contents(x, R"({"a":1})");
        send(x, "edit");
        ASSERT_NE(x->editor, nullptr);
        jed = reinterpret_cast<FakeJed*>(x->editor);
        // Drops what the set-up posted, so that first_error sees only lines of the test itself.
        console().take();
    }
    void TearDown() override
    {
        // The box goes while the fake alert is still installed, so a question asked during the
        // free would not reach a real dialog.
        object_free(x);
        dict_set_ui_hooks(nullptr);
    }
    // Plays the user closing the window with this text in it. The answer starts at 0, so a result
    // of 0 means that the box did not write one. The tests expect 3 when the close may go on and 4
    // when the window has to stay open.
    short close_with(const char* text)
    {
        *jed->text = text;
        short answer = 0;
        object_method(x, gensym("okclose"), const_cast<char*>("prompt"), &answer);
        return answer;
    }
    t_dictobj* x = nullptr;
    FakeJed* jed = nullptr;
};

// An "edit" sent from another thread (a timer's) opens the editor on the main thread.
TEST(DictEditorThreads, EditFromAnotherThreadOpensOnTheMainThread)
{
    fake_jed_class();
    t_dictobj* x = dict_box("threaded_editor_box");
    std::thread other([x] { object_method_typed(x, gensym("edit"), 0, nullptr, nullptr); });
    other.join();
    // The other thread has finished, yet there is no editor: the message only queued the opening.
    EXPECT_EQ(x->editor, nullptr);
    // The main thread works through the queue itself here. The limit of 20 rounds makes a lost
    // request fail the test instead of hanging it.
    for (int i = 0; i < 20 && !x->editor; ++i)
        sched_dequeue();
    ASSERT_NE(x->editor, nullptr);
    EXPECT_EQ(reinterpret_cast<FakeJed*>(x->editor)->made_on, std::this_thread::get_id());
    EXPECT_EQ(reinterpret_cast<FakeJed*>(x->editor)->opened, 1);
    object_free(x);
}

TEST_F(DictEditorCase, OpeningShowsTheDictionaryAsJson)
{
    EXPECT_EQ(jed->title, gensym("Dictionary Editor"));
    EXPECT_EQ(jed->scratch, 1);
    EXPECT_EQ(jed->opened, 1);
    EXPECT_NE(jed->text->find("\"a\" : 1"), std::string::npos) << *jed->text;
    send(x, "edit");
    // A second "edit" brings back the same editor, made visible and opened again, and makes no new
    // one.
    EXPECT_EQ(reinterpret_cast<FakeJed*>(x->editor), jed);
    EXPECT_EQ(jed->visible, 1);
    EXPECT_EQ(jed->opened, 2);
}

TEST_F(DictEditorCase, ClosingWithValidJsonAppliesIt)
{
    // As a local it detaches before TearDown frees the box it listens to.
    Modified m(x);
    EXPECT_EQ(close_with(R"({"b": 2})"), 3);
    EXPECT_EQ(box_json(x), R"({"b":2})");
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(alert().message, "");
}

TEST_F(DictEditorCase, InvalidJsonAsksToFixOrDiscard)
{
    // The first button refuses the close and posts no error. The second lets the window close,
    // drops the text with an error and keeps the old contents.
    alert().answer = 1;
    EXPECT_EQ(close_with("{ broken"), 4);
    EXPECT_EQ(alert().message, "Cannot Parse JSON: Please Fix The Errors");
    EXPECT_EQ(alert().buttons, "Stop and Fix Problem | Discard Changes and Continue");
    EXPECT_EQ(console().first_error(), "");
    alert().answer = 2;
    EXPECT_EQ(close_with("{ broken"), 3);
    EXPECT_EQ(console().first_error(), "unable to parse dictionary from the editor window");
    EXPECT_EQ(box_json(x), R"({"a":1})");
    // An empty text leaves the answer alone.
    EXPECT_EQ(close_with(""), 0);
}

// The question runs a modal loop, in which timers and queued calls may free the box: nothing of
// it is touched afterwards, whichever button answered, so no error names it.
TEST(DictEditorQuestions, ABoxFreedWhileItsEditorAsksIsNotTouchedAfter)
{
    fake_jed_class();
    t_dict_ui_hooks hooks{};
    hooks.advise = fake_advise;
    dict_set_ui_hooks(&hooks);
    struct Case {
        const char* message;
        long answer;
    };
    // Both messages that can ask are tried with both answers, because each answer takes its own
    // way back through the box's code.
    for (const Case& c : {Case{"okclose", 1}, Case{"okclose", 2}, Case{"edcansave", 1}, Case{"edcansave", 2}}) {
        alert() = Alert{};
        t_dictobj* x = dict_box("freed_while_asked");
        console().take();
        send(x, "edit");
        ASSERT_NE(x->editor, nullptr);
        *reinterpret_cast<FakeJed*>(x->editor)->text = "{ broken";
        alert().answer = c.answer;
        // From here the hook owns the end of the box, so the loop never frees x itself.
        alert().freed_meanwhile = &x->ob;
        char bad[] = "{ broken";
        char* handle = bad;
        short answer = 0;
        if (std::string(c.message) == "okclose")
            object_method(x, gensym("okclose"), const_cast<char*>("prompt"), &answer);
        else
            object_method(x, gensym("edcansave"), &handle);
        EXPECT_EQ(alert().freed_meanwhile, nullptr) << c.message << " " << c.answer;
        EXPECT_EQ(alert().message, "Cannot Parse JSON: Please Fix The Errors");
        // Discarding normally posts a parse error. Here it must not, even for answer 2, since the
        // box it would name is gone.
        EXPECT_EQ(console().first_error(), "") << c.message << " " << c.answer;
    }
    dict_set_ui_hooks(nullptr);
}

TEST_F(DictEditorCase, SavingAsksBeforeAndTheCloseForgetsTheEditor)
{
    char text[] = R"({"saved": true})";
    // The message takes a handle, a pointer to a char pointer, so the text needs a variable of its
    // own to point at.
    char* handle = text;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("edcansave"), &handle)), 1);
    // JSON true is stored as the number 1.
    EXPECT_EQ(box_json(x), R"({"saved":1})");
    char bad[] = "nope";
    handle = bad;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("edcansave"), &handle)), 0);
    // A refused save offers no way to discard, so there is one button, and the result 0 stops the
    // save.
    EXPECT_EQ(alert().buttons, "Stop and Fix Problem");
    EXPECT_EQ(object_method(x, gensym("getsyntax")), gensym(".js"));
    object_method(x, gensym("edclose"));
    EXPECT_EQ(x->editor, nullptr);
    // After edclose the box has forgotten the editor without freeing it, so the test frees it here
    // and TearDown frees only the box.
    object_free(jed);
}

}  // namespace
}  // namespace kiv::test
