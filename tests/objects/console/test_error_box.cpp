// The error box: what it outputs for console errors, switching it on and off, and that it
// stops listening when freed and never loops on errors its own output causes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/console/console_test_support.h"

namespace {

using kiv::test::Caught;
using kiv::test::make_box;
using kiv::test::Recorder;
using kiv::test::send;

TEST(ErrorBox, OutputsEachErrorWithItsSourceName)
{
    Recorder lines;
    void* box = make_box("error", "1");
    ASSERT_NE(box, nullptr);
    Caught caught(box);
    void* source = make_box("print", "src");
    struct Row {
        void (*post)(void* source);
        const char* expected;  // "" when nothing is output
    };
    const Row rows[] = {
        {[](void* s) { object_error(static_cast<object*>(s), "bad value %d here", 7); }, "error src: bad value 7 here"},
        {[](void*) { error("no source %s", "at all"); }, "error no source at all"},
        {[](void* s) { object_warn(static_cast<object*>(s), "only a warning"); }, ""},
        {[](void* s) { object_post(static_cast<object*>(s), "only a post"); }, ""},
    };
    for (const Row& r : rows) {
        caught.log.clear();
        r.post(source);
        if (*r.expected)
            EXPECT_EQ(caught.log, std::vector<std::string>{r.expected});
        else
            EXPECT_TRUE(caught.log.empty());
    }
    object_free(source);
    object_free(box);
}

TEST(ErrorBox, NumbersSwitchListeningOnAndOff)
{
    Recorder lines;
    void* box = make_box("error", "");
    Caught caught(box);
    struct Row {
        const char* message;  // sent before the error, or "" for none
        size_t outputs;       // outputs for one error
    };
    const Row rows[] = {
        {"", 0},
        {"int 1", 1},
        {"int 1", 1},  // a second 1 does not subscribe it twice
        {"int 0", 0},
        {"int 0", 0},
        {"float 2.9", 1},
        {"float 0.9", 0},
        {"int -3", 1},
    };
    for (const Row& r : rows) {
        if (*r.message)
            send(box, r.message);
        caught.log.clear();
        error("ping");
        EXPECT_EQ(caught.log.size(), r.outputs) << r.message;
    }
    object_free(box);
}

TEST(ErrorBox, AFreedBoxNoLongerListens)
{
    Recorder lines;
    void* freed = make_box("error", "1");
    void* kept = make_box("error", "1");
    Caught caught(kept);
    object_free(freed);
    // The kept box is now the first subscriber; an error reaches only it, and safely.
    EXPECT_EQ(error_subscribe(static_cast<object*>(kept)), 0);
    error("after");
    EXPECT_EQ(caught.log, std::vector<std::string>{"error after"});
    object_free(kept);
}

TEST(ErrorBox, OutputThatPostsAnErrorDoesNotComeBack)
{
    Recorder lines;
    void* box = make_box("error", "1");
    void* print = make_box("print", "echo @level 2");
    void* out = outlet_nth(box, 0);
    outlet_add(out, print);
    Caught caught(box);
    error("first");
    // The print box posts the error again; it does not reach the box that caused it.
    EXPECT_EQ(caught.log, std::vector<std::string>{"error first"});
    std::vector<kiv::test::Line> got = lines.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (kiv::test::Line{"echo", POST_KIND_ERROR, POST_FLAGS_FORMATTED, "error first"}));
    object_free(print);
    object_free(box);
}

// Frees the object it holds when it receives anything.
struct Freer {
    object ob;
    void* victim;
};

void freer_anything(Freer* x, symbol*, long, atom*)
{
    if (x->victim)
        object_free(x->victim);
    x->victim = nullptr;
}

TEST(ErrorBox, APrintBoxFreedByTheReactionToItsOwnErrorLineIsLeftAlone)
{
    static kivclass* c = [] {
        kivclass* k = class_new("errbox_test_freer", nullptr, nullptr, sizeof(Freer), nullptr, 0);
        class_addmethod(k, kiv::test::to_method(&freer_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    Recorder lines;
    void* box = make_box("error", "1");
    auto* freer = static_cast<Freer*>(object_alloc(c));
    freer->victim = make_box("print", "doomed @level 2 @popup 1 @time 1");
    outlet_add(outlet_nth(box, 0), freer);
    atom one;
    atom_setlong(&one, 1);
    atom result;
    object_method_typed(freer->victim, gensym("int"), 1, &one, &result);
    EXPECT_EQ(freer->victim, nullptr);
    EXPECT_EQ(lines.take().size(), 1u);
    object_free(box);
    object_free(freer);
}

TEST(ErrorBox, HoverTexts)
{
    kiv::test::expect_hover_texts("error", "",
                                  {{1, 0, " 1 Turns Error Listening On, 0 Turns It Off"}, {2, 0, " Error Message Output"}});
}

}  // namespace
