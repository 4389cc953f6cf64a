// The patcher's small messages: background colour, file names, saving requests in a runtime
// target, focus, closing views and the folder answer of "path".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// A view that records the messages it gets; "wclose" also takes it out of its patcher's list.
struct fake_view {
    // The object header comes first, so a pointer to the view can also be used as an object
    // pointer.
    object ob;
    t_jpatcher* patcher;
    // Borrowed from the test, which must keep the vector alive for as long as the view can get
    // messages.
    std::vector<std::string>* log;
};

void fake_view_record(fake_view* x, const char* what)
{
    x->log->push_back(what);
}
void fake_view_rawwindsave(fake_view* x)
{
    fake_view_record(x, "rawwindsave");
}
void fake_view_wclose(fake_view* x)
{
    fake_view_record(x, "wclose");
    // Takes the view out of the list without freeing it; whoever allocated the view still has to
    // free it.
    linklist_chuckobject(x->patcher->views, x);
}

void fake_view_fullscreen(fake_view* x, t_jpatcher*, t_atom_long v)
{
    fake_view_record(x, ("fullscreen " + std::to_string(v)).c_str());
}
void fake_view_topmost(fake_view* x, t_jpatcher*, t_atom_long v)
{
    fake_view_record(x, ("topmost " + std::to_string(v)).c_str());
}

kivclass* fake_view_class()
{
    // The class is built and registered on the first call and then shared by all tests, so the
    // name is registered once per run.
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("fake_view", nullptr, nullptr, sizeof(fake_view), nullptr, 0);
        class_addmethod(k, as_method(&fake_view_rawwindsave), "rawwindsave", atomtype_cant, 0);
        class_addmethod(k, as_method(&fake_view_wclose), "wclose", atomtype_cant, 0);
        class_addmethod(k, as_method(&fake_view_fullscreen), "fullscreen", atomtype_cant, 0);
        class_addmethod(k, as_method(&fake_view_topmost), "topmost", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// A "nobox" class with a single method.
kivclass* one_method_class(const char* name, long size, method m, const char* selector, short type)
{
    // Registers a new class on each call, so callers keep the result in a static variable.
    kivclass* k = class_new(name, nullptr, nullptr, size, nullptr, 0);
    class_addmethod(k, m, selector, type, 0);
    class_register(sym("nobox"), k);
    return k;
}

// Records the selectors it receives.
struct fake_receiver {
    object ob;
    std::vector<std::string>* log;
};

void fake_receiver_anything(fake_receiver* x, symbol* s, t_atom_long, atom*)
{
    // Only the selector is kept. The path test relies on this, since the folder arrives as the
    // selector and not as an argument.
    x->log->push_back(s->name);
}

class PatcherMessages : public BoxTest {
protected:
    // Puts a view at the end of the patcher's list and also notes it in made, so it is freed in
    // TearDown even if "wclose" has taken it out of the list by then.
    fake_view* add_view()
    {
        auto v = static_cast<fake_view*>(object_alloc(fake_view_class()));
        v->patcher = p;
        v->log = &views_log;
        linklist_append(p->views, v);
        made.push_back(v);
        return v;
    }
    void TearDown() override
    {
        // The list is emptied first so that it holds no freed views, and the base teardown comes
        // last because the list is reached through p.
        linklist_clear(p->views);
        for (fake_view* v : made)
            object_free(v);
        BoxTest::TearDown();
    }
    std::vector<std::string> views_log;
    std::vector<fake_view*> made;
};

TEST_F(PatcherMessages, BackgroundColour)
{
    struct Case {
        const char* args;
        t_jrgba expected;
    };
    const Case cases[] = {
        {"255", {1, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
        {"0 255 51", {0, 1, 0.2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Starts from half of everything, so a component the message fails to write, alpha
        // included, shows up as 0.5.
        p->locked_bgcolor = t_jrgba{0.5, 0.5, 0.5, 0.5};
        // "brgb" takes components from 0 to 255 and divides them: 51 / 255 = 0.2. Components not
        // given count as 0, and alpha becomes 1, so "255" is opaque red and an empty message
        // opaque black.
        object_method_parse(p, sym("brgb"), c.args, nullptr);
        t_jrgba got{};
        jpatcher_get_locked_bgcolor(reinterpret_cast<object*>(p), &got);
        EXPECT_DOUBLE_EQ(got.red, c.expected.red);
        EXPECT_DOUBLE_EQ(got.green, c.expected.green);
        EXPECT_DOUBLE_EQ(got.blue, c.expected.blue);
        EXPECT_DOUBLE_EQ(got.alpha, c.expected.alpha);
    }
    // "brgba" takes its four values as they are, on the 0 to 1 scale.
    object_method_parse(p, sym("brgba"), "0.25 0.5 0.75 0.5", nullptr);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.green, 0.5);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.alpha, 0.5);
}

TEST_F(PatcherMessages, FilenameSetsTheNameWithoutTheSuffix)
{
    struct Case {
        const char* given;
        const char* name;
    };
    // The program's file formats name the patcher suffix.
    fileformat_add(sym(".json"), sym("JSON"), 0, sym("patcher"), sym("patcher"));
    // Only the suffix registered for patchers is cut from the name: "song.json" becomes "song",
    // while "notes.txt" stays whole. The filename field keeps the full text in each case.
    for (const Case& c : {Case{"song.json", "song"}, Case{"notes.txt", "notes.txt"}, Case{"plain", "plain"}}) {
        SCOPED_TRACE(c.given);
        // This method gets plain C arguments, so the zero is passed at pointer size and not as an
        // int.
        object_method(p, sym("filename"), c.given, reinterpret_cast<void*>(t_atom_long{0}));
        EXPECT_EQ(object_attr_getsym(p, sym("name")), sym(c.name));
        EXPECT_EQ(p->filename, sym(c.given));
    }
}

TEST_F(PatcherMessages, ClassNamespaceAndName)
{
    object_method_parse(p, sym("setclassnamespace"), "otherns", nullptr);
    EXPECT_EQ(p->classnamespace, sym("otherns"));
    object_method_parse(p, sym("patcher"), "sub", nullptr);
    EXPECT_EQ(object_attr_getsym(p, sym("name")), sym("sub"));
}

TEST_F(PatcherMessages, WindowMessagesGoToTheFirstView)
{
    object_method_parse(p, sym("fullscreen"), "1", nullptr);
    EXPECT_TRUE(views_log.empty()) << "no view";
    add_view();
    add_view();
    object_method_parse(p, sym("fullscreen"), "1", nullptr);
    object_method_parse(p, sym("topmost"), "0", nullptr);
    // Two views are open but each message is logged once, because it goes to the first view and
    // not to all of them.
    EXPECT_EQ(views_log, (std::vector<std::string>{"fullscreen 1", "topmost 0"}));
}

TEST_F(PatcherMessages, CodeOnlyMessagesAreNotReachedFromPatches)
{
    object_attr_setsym(p, sym("name"), sym("kept"));
    // Sent as text from a patch, the message must not find the method that the direct call in the
    // file name test reaches, so the name stays "kept".
    object_method_parse(p, sym("filename"), "other.json 0", nullptr);
    EXPECT_EQ(object_attr_getsym(p, sym("name")), sym("kept"));
    method_object* edit = class_getmethod_object(object_class(p), sym("editobject"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(object_attr_getsym(edit, sym("label")), sym("Open"));
}

// The answer comes back in the pointer that typedmess returns, so it is cast to an integer: -1
// without an object, 0 with one.
TEST_F(PatcherMessages, GrabfocusNeedsAnObject)
{
    EXPECT_EQ(reinterpret_cast<t_atom_long>(typedmess(p, sym("grabfocus"), 0, nullptr)), -1);
    tbox* b = box({});
    atom a;
    atom_setobj(&a, b);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(typedmess(p, sym("grabfocus"), 1, &a)), 0);
    // Runs anything the call has put off while the box still exists.
    sched_dequeue();
}

TEST_F(PatcherMessages, WcloseReachesEveryViewWhileTheyLeave)
{
    add_view();
    add_view();
    add_view();
    // Each view leaves the list during its own "wclose", so the list shrinks while it is being
    // worked through. A plain walk by index would close the first view, find the third at index 1,
    // and miss the second.
    typedmess(p, sym("wclose"), 0, nullptr);
    EXPECT_EQ(views_log, (std::vector<std::string>{"wclose", "wclose", "wclose"}));
    EXPECT_EQ(linklist_getsize(p->views), 0);
}

// A view whose closing frees the patcher's other views, as a window takes its views with it.
void closing_view_wclose(fake_view* x)
{
    fake_view_record(x, "wclose, closing the others");
    // The others are collected before the list is cleared, since they could not be found through
    // it afterwards. The closing view drops out of the list too but isn't freed here; the test
    // does that.
    std::vector<object*> others;
    for (t_atom_long i = 0, n = linklist_getsize(x->patcher->views); i < n; ++i)
        if (linklist_getindex(x->patcher->views, i) != x)
            others.push_back(static_cast<object*>(linklist_getindex(x->patcher->views, i)));
    linklist_clear(x->patcher->views);
    for (object* o : others)
        object_free(o);
}

TEST_F(PatcherMessages, WcloseSkipsViewsFreedMeanwhile)
{
    static kivclass* closing = one_method_class("closing_view", sizeof(fake_view),
                                                kiv::objects::as_method(&closing_view_wclose), "wclose", atomtype_cant);
    auto first = static_cast<fake_view*>(object_alloc(closing));
    first->patcher = p;
    first->log = &views_log;
    linklist_append(p->views, first);
    for (int i = 0; i < 2; ++i) {
        // These views are not made with add_view: the first view frees them while closing, and an
        // entry in made would have TearDown free them a second time.
        auto v = static_cast<fake_view*>(object_alloc(fake_view_class()));
        v->patcher = p;
        v->log = &views_log;
        linklist_append(p->views, v);
    }
    typedmess(p, sym("wclose"), 0, nullptr);
    // A single entry shows that the two freed views were not sent "wclose". The patcher has to
    // notice that they are gone before it calls them.
    EXPECT_EQ(views_log, std::vector<std::string>{"wclose, closing the others"});
    EXPECT_EQ(linklist_getsize(p->views), 0);
    object_free(first);
}

TEST_F(PatcherMessages, WriteAsksTheViewOutsideARuntime)
{
    add_view();
    typedmess(p, sym("write"), 0, nullptr);
    // The save request is queued and not sent at once, so the queue has to run before the view
    // hears of it.
    sched_dequeue();
    EXPECT_EQ(views_log, std::vector<std::string>{"rawwindsave"});
}

TEST(PatcherMessagesRuntime, WriteDoesNothing)
{
    // The runtime flags must be set when the layer starts, so this test doesn't use the fixture
    // and makes and frees its own patcher and view.
    PatcherLayer layer(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(layer.patcher, 0);
    t_jpatcher* p = new_patcher();
    std::vector<std::string> log;
    auto v = static_cast<fake_view*>(object_alloc(fake_view_class()));
    v->patcher = p;
    v->log = &log;
    linklist_append(p->views, v);
    typedmess(p, sym("write"), 0, nullptr);
    typedmess(p, sym("writeas"), 0, nullptr);
    // Running the queue makes the empty log mean that nothing was put off either, not just that
    // nothing was sent at once.
    sched_dequeue();
    EXPECT_TRUE(log.empty());
    // The view leaves the list before it is freed, so the patcher holds no dead pointer when it is
    // freed in turn.
    linklist_clear(p->views);
    object_free(v);
    object_free(p);
}

// The hook takes no arguments, so the test hands it the outlet through this variable.
void* s_outlet = nullptr;
void* fake_getoutlet2()
{
    return s_outlet;
}

TEST_F(PatcherMessages, PathAnswersThroughTheThispatcherOutlet)
{
    static kivclass* rc = one_method_class("fake_receiver", sizeof(fake_receiver),
                                           kiv::objects::as_method(&fake_receiver_anything), "anything", atomtype_gimme);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kiv_path_message";
    std::filesystem::create_directories(dir);
    short folder = 0;
    char file[512] = "";
    ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file), 0);
    p->path = folder;
    t_jpatcher* sub = new_patcher();
    // The inner patcher gets no folder of its own here. The answer must come from p, which it
    // reaches through its creation parent.
    sub->creationparent = reinterpret_cast<object*>(p);

    std::vector<std::string> log;
    // The source only owns the outlet and gets no messages, so its log is left unset.
    auto source = static_cast<fake_receiver*>(object_alloc(rc));
    auto sink = static_cast<fake_receiver*>(object_alloc(rc));
    sink->log = &log;
    s_outlet = outlet_new(source, nullptr);
    outlet_add(s_outlet, sink);

    typedmess(sub, sym("path"), 0, nullptr);
    // Without a hook there is no outlet to answer through, and the message passes quietly.
    EXPECT_TRUE(log.empty()) << "no hook";

    t_jpatcher_hooks h{};
    h.thispatcher_getoutlet2 = fake_getoutlet2;
    jpatcher_sethooks(&h);
    typedmess(sub, sym("path"), 0, nullptr);
    ASSERT_EQ(log.size(), 1u);
    // The folder is given with a slash at the end, so a file name can be added to it directly.
    EXPECT_EQ(log[0].back(), '/');
    EXPECT_NE(log[0].find("kiv_path_message/"), std::string::npos) << log[0];

    s_outlet = nullptr;
    typedmess(sub, sym("path"), 0, nullptr);
    // With the hook in place but no outlet returned, nothing is sent and the log still holds the
    // one earlier answer.
    EXPECT_EQ(log.size(), 1u) << "no serving thispatcher";
    // The hooks are taken off before h goes out of scope and before the objects behind the outlet
    // are freed.
    jpatcher_sethooks(nullptr);
    object_free(sub);
    object_free(sink);
    object_free(source);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kiv::test
