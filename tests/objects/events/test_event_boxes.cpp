// loadbang, freebang, savebang and active answer the messages their patcher and its views send them;
// closebang follows a patcher and its views through their notifications. The patchers and
// views here are small registered stand-ins with the attributes closebang reads.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(EventBoxes, EventMessagesAndDoubleClickBang)
{
    run_cases({
        {"loadbang", "", {{0, "bang", {"0: bang"}}}},
        {"freebang", "", {{0, "bang", {"0: bang"}}}},
        {"savebang", "", {{0, "bang", {"0: bang"}}}},
        {"closebang", "", {{0, "bang", {"0: bang"}}}},
        {"active", "", {{0, "int 1", {"0: int 1"}}, {0, "int 5", {"0: int 1"}}, {0, "int 0", {"0: int 0"}}}},
    });
    struct Row {
        const char* cls;
        const char* selector;
        Lines out;
    };
    // closebang is the odd one out: a double-click makes it bang, but the message of its own name
    // gives no output.
    for (const Row& r : {Row{"loadbang", "loadbang", {"bang"}}, Row{"loadbang", "dblclick", {"bang"}},
                         Row{"freebang", "freebang", {"bang"}}, Row{"freebang", "dblclick", {"bang"}},
                         Row{"savebang", "savebang", {"bang"}}, Row{"savebang", "dblclick", {"bang"}},
                         Row{"closebang", "dblclick", {"bang"}}, Row{"closebang", "closebang", {}}}) {
        void* box = make_box(r.cls, "");
        ASSERT_NE(box, nullptr) << r.cls;
        // The catcher is attached before the message is sent, so the log holds exactly what this
        // selector caused.
        Caught out(box, 0);
        object_method(box, gensym(r.selector));
        EXPECT_EQ(out.log, r.out) << r.cls << " " << r.selector;
        object_free(box);
        // The double-click is offered to the editor as "Retrigger".
        kivclass* c = class_findbyname(gensym("box"), gensym(r.cls));
        method_object* mo = class_getmethod_object(c, gensym("dblclick"));
        ASSERT_NE(mo, nullptr) << r.cls;
        EXPECT_EQ(object_attr_getsym(mo, gensym("label")), gensym("Retrigger")) << r.cls;
    }
}

TEST(EventBoxes, HoverTexts)
{
    expect_hover_texts("loadbang", "", {{2, 0, " Outputs bang When Patcher Window is Loaded"}});
    expect_hover_texts("freebang", "", {{2, 0, " Sends bang When Patcher Is Freed"}});
    expect_hover_texts("savebang", "", {{2, 0, " Sends bang When Patcher Is Saved"}});
    expect_hover_texts("closebang", "", {{2, 0, " Sends bang When Patcher Window Is Closed"}});
    expect_hover_texts("active", "", {{2, 0, " 1 When Window Active, 0 When Window Inactive"}});
}

// A patcher: its top-level patcher (null: itself) and its first view.
struct FakePatcher {
    object ob;
    void* toppatcher;
    void* firstview;
};

// A view: the next view of its patcher and whether it shows.
struct FakeView {
    object ob;
    void* nextview;
    char visible;
};

// Builds a class without constructor or destructor whose attributes are read and written straight
// at the given struct offsets. It is registered in "nobox", and each type name must match the
// field behind its offset.
kivclass* fake_class(const char* name, long size, std::initializer_list<std::tuple<const char*, const char*, long>> attrs)
{
    kivclass* c = class_new(name, nullptr, nullptr, size, nullptr, 0);
    for (auto [attr, type, offset] : attrs)
        class_addattr(c, attr_offset_new(attr, gensym(type), 0, nullptr, nullptr, offset));
    class_register(gensym("nobox"), c);
    return c;
}

// Makes a patcher without views; a null top marks it as a top-level patcher. The caller owns the
// result.
void* new_patcher(void* top)
{
    // The class is static so that it is created and registered on the first call and shared by the
    // later ones.
    static kivclass* c = fake_class("events_test_patcher", sizeof(FakePatcher),
                                    {{"toppatcher", "object", offsetof(FakePatcher, toppatcher)},
                                     {"firstview", "object", offsetof(FakePatcher, firstview)}});
    auto* p = static_cast<FakePatcher*>(object_alloc(c));
    p->toppatcher = top;
    // Registered under a unique name, so that other objects can attach to the patcher and receive
    // what notify() sends for it.
    return object_register(gensym("nobox"), symbol_unique(), p);
}

// Makes a visible view and appends it after the given view, or makes it the patcher's first view
// when after is null. With both arguments null the view stays unlinked, which the linkview steps
// need. When after is given, patcher is not looked at.
FakeView* new_view(void* patcher, FakeView* after)
{
    static kivclass* c = fake_class("events_test_view", sizeof(FakeView),
                                    {{"nextview", "object", offsetof(FakeView, nextview)},
                                     {"visible", "char", offsetof(FakeView, visible)}});
    auto* v = static_cast<FakeView*>(object_alloc(c));
    v->visible = 1;
    if (after)
        after->nextview = v;
    else if (patcher)
        static_cast<FakePatcher*>(patcher)->firstview = v;
    return v;
}

// A closebang made inside the patcher, its outlet caught.
class ClosebangIn {
public:
    // Binds "#P" to the patcher just while the box is being made, then puts the old binding back
    // so that boxes made later do not land in this patcher. A null patcher gives a box outside any
    // patcher.
    explicit ClosebangIn(void* patcher)
    {
        symbol* p = gensym("#P");
        void* saved = p->binding;
        p->binding = patcher;
        box_ = make_box("closebang", "");
        p->binding = saved;
        caught_ = std::make_unique<Caught>(box_, 0);
    }
    // The body runs before the members are destroyed, so the box is freed while its catcher still
    // exists.
    ~ClosebangIn() { object_free(box_); }
    ClosebangIn(const ClosebangIn&) = delete;
    ClosebangIn& operator=(const ClosebangIn&) = delete;
    void* box() const { return box_; }
    // The bangs since the last call.
    std::size_t bangs()
    {
        const std::size_t n = caught_->log.size();
        caught_->log.clear();
        return n;
    }

private:
    void* box_;
    std::unique_ptr<Caught> caught_;
};

// One step of a scenario: its name for failure messages, the action, and the number of bangs that
// action alone must cause.
struct Event {
    const char* what;
    std::function<void()> run;
    std::size_t bangs;
};

// Runs the steps in order on the same box. The count is taken and cleared after each step, so a
// late or doubled bang shows up at the step that caused it.
void run_events(ClosebangIn& c, std::initializer_list<Event> events)
{
    for (const Event& e : events) {
        e.run();
        EXPECT_EQ(c.bangs(), e.bangs) << e.what;
    }
}

// Goes through the attribute setter instead of writing the field, because closebang learns of the
// change from the notification the setter sends.
void set_visible(FakeView* v, long on)
{
    object_attr_setlong(v, gensym("visible"), on);
}

// Sends the message in the patcher's name with the view as data. The firstview and nextview links
// stay as they are.
void notify(void* patcher, const char* msg, void* view)
{
    object_notify(patcher, gensym(msg), view);
}

// In a subpatcher every window that goes from visible to gone counts once, whether it is hidden,
// freed or unlinked. A view that was already hidden adds nothing when it is freed or unlinked.
TEST(Closebang, SubpatcherWindowsClosing)
{
    void* top = new_patcher(nullptr);
    FakeView* top_view = new_view(top, nullptr);
    void* sub = new_patcher(top);
    FakeView* w1 = new_view(sub, nullptr);
    FakeView* w2 = new_view(sub, w1);
    ClosebangIn c(sub);
    FakeView* w3 = new_view(nullptr, nullptr);  // not yet one of sub's views
    FakeView* w4 = new_view(nullptr, nullptr);
    // The steps build on each other: w1 is shown again before it is freed, so its free gives 1,
    // while w2 is still hidden and gives 0. When the subpatcher goes, none of its views is left
    // showing, hence 0.
    run_events(c, {
                      {"hide w1", [&] { set_visible(w1, 0); }, 1},
                      {"hide w1 again", [&] { set_visible(w1, 0); }, 0},
                      {"show w1", [&] { set_visible(w1, 1); }, 0},
                      {"hide w2", [&] { set_visible(w2, 0); }, 1},
                      {"free hidden w2", [&] { object_free(w2); }, 0},
                      {"free w1", [&] { object_free(w1); }, 1},
                      {"link w3", [&] { notify(sub, "linkview", w3); }, 0},
                      {"hide w3", [&] { set_visible(w3, 0); }, 1},
                      {"unlink hidden w3", [&] { notify(sub, "unlinkview", w3); }, 0},
                      {"w3 no longer heard", [&] { set_visible(w3, 1), set_visible(w3, 0); }, 0},
                      {"link w4", [&] { notify(sub, "linkview", w4); }, 0},
                      {"unlink w4", [&] { notify(sub, "unlinkview", w4); }, 1},
                      {"free the subpatcher", [&] { object_free(sub); }, 0},
                  });
    // After being unlinked these two views belong to no patcher, so the test frees them itself.
    object_free(w3);
    object_free(w4);
    object_free(top_view);
    object_free(top);
}

// For a top-level patcher, hiding or unlinking the first view is silent and the bang comes when
// the patcher is freed. A further view such as v2 still bangs when it is hidden.
TEST(Closebang, TopPatcherFirstViewAndFree)
{
    void* top = new_patcher(nullptr);
    FakeView* v1 = new_view(top, nullptr);
    FakeView* v2 = new_view(top, v1);
    ClosebangIn c(top);
    run_events(c, {
                      {"hide the first view", [&] { set_visible(v1, 0); }, 0},
                      {"show it", [&] { set_visible(v1, 1); }, 0},
                      {"unlink the first view", [&] { notify(top, "unlinkview", v1); }, 0},
                      {"hide v2", [&] { set_visible(v2, 0); }, 1},
                      {"free the top patcher", [&] { object_free(top); }, 1},
                      {"free v2 afterwards", [&] { object_free(v2); }, 0},
                  });
    object_free(v1);
}

// Freeing the top-level patcher while its windows show closes it once, whichever of the
// patcher and its views goes first.
TEST(Closebang, TopPatcherFreedWithItsViewsVisible)
{
    for (const bool view_first : {false, true}) {
        SCOPED_TRACE(view_first ? "first view freed first" : "patcher freed first");
        void* top = new_patcher(nullptr);
        FakeView* v1 = new_view(top, nullptr);
        FakeView* v2 = new_view(top, v1);
        ClosebangIn c(top);
        if (view_first)
            object_free(v1);
        // The bangs are counted once, after the patcher and both views are gone, so the total must
        // be 1 in either order.
        object_free(top);
        if (!view_first)
            object_free(v1);
        object_free(v2);
        EXPECT_EQ(c.bangs(), 1u);
    }
}

TEST(Closebang, LoadbangAttachesToViewsMadeSince)
{
    void* top = new_patcher(nullptr);
    void* sub = new_patcher(top);
    ClosebangIn c(sub);
    // Made after the box and without a linkview notification, so closebang does not know this view
    // until loadbang makes it look again.
    FakeView* v = new_view(sub, nullptr);
    // The first step ends with the view visible again; otherwise the last step would change
    // nothing and could not bang.
    run_events(c, {
                      {"hide an unknown view", [&] { set_visible(v, 0), set_visible(v, 1); }, 0},
                      {"loadbang", [&] { object_method(c.box(), gensym("loadbang")); }, 0},
                      {"hide it", [&] { set_visible(v, 0); }, 1},
                  });
    object_free(v);
    object_free(sub);
    object_free(top);
}

// Outside any patcher the box only bangs when told to.
TEST(Closebang, WithoutPatcher)
{
    ClosebangIn c(nullptr);
    object_method(c.box(), gensym("loadbang"));
    EXPECT_EQ(c.bangs(), 0u);
}

}  // namespace
}  // namespace kiv::test
