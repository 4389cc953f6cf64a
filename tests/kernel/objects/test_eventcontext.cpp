// Event contexts per thread, the event reporter and the global event notifier.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/kernel.h"
#include "kiv/outlet.h"
#include "object_test_support.h"
#include "objects/app_patcher_interface.h"
#include "objects/eventcontext_internal.h"
#include "classes/method_call.h"
#include "patcher_test_support.h"
#include "support/log_capture.h"

using kiv::objects::as_method;

namespace {

// Drives the stack of event contexts that each thread has: beginning a context pushes a record,
// ending one pops it, and the tests look at the innermost record or search the whole stack. Later
// tests follow the object a context carries, through replacement, freeing and scheduler callbacks.
// The Reporter fixture then opens a context, sends a message to a reporter object and compares the
// text its outlet delivers to a listener. Begins and ends must balance, because some tests expect
// an empty stack or an unused pool at the start or end.
TEST(EventContext, NestedContextsStackAndUnwind)
{
    // Needs a thread with no context open, so a context left over from an earlier test stops this
    // one here.
    ASSERT_EQ(eventcontext_get(), nullptr);
    EXPECT_EQ(evnum_get(), 0);
    t_eventcontext* outer = eventcontext_begin(EVENTCONTEXT_KIND_LOADING, 1024, 0, nullptr);
    t_eventcontext* inner = eventcontext_begin(EVENTCONTEXT_KIND_UI, 256, 7, &outer);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(eventcontext_get(), inner);
    EXPECT_EQ(inner->previous, outer);
    EXPECT_EQ(inner->value, 7);
    EXPECT_GT(inner->id, outer->id);
    EXPECT_EQ(evnum_get(), inner->id);
    // The search covers the enclosing contexts too: LOADING belongs to the outer record while UI
    // is the innermost.
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_KIND_LOADING), 1);
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_KIND_UI), 1);
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_KIND_MIDI), 0);
    evnum_incr();
    EXPECT_EQ(evnum_get(), inner->id) << "identifiers advance only with new contexts";

    eventcontext_end();
    EXPECT_EQ(eventcontext_get(), outer);
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_KIND_UI), 0);
    eventcontext_end();
    EXPECT_EQ(eventcontext_get(), nullptr);
    eventcontext_end();  // nothing open: nothing happens
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_EQ(evnum_get(), 0);
}

TEST(EventContext, SetSwapsWithoutLinking)
{
    // Setting hands back the context that was current and installs the given one. While null is
    // installed the record stays in use but cannot be found, so it must be put back before the end
    // call, which would otherwise find nothing to close.
    t_eventcontext* ec = eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, nullptr);
    EXPECT_EQ(eventcontext_set(nullptr), ec);
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_EQ(eventcontext_insideclass(EVENTCONTEXT_KIND_UI), 0);
    EXPECT_EQ(eventcontext_set(ec), nullptr);
    EXPECT_EQ(eventcontext_get(), ec);
    eventcontext_end();
}

TEST(EventContext, ThreadsDoNotSeeEachOther)
{
    t_eventcontext* mine = eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
    // Starts as a non-null pointer, so the null expected below can only come from the thread's own
    // lookup. The -1 in inside_startup serves the same purpose.
    t_eventcontext* seen_there = mine;
    t_eventcontext* theirs = nullptr;
    t_atom_long inside_startup = -1;
    std::thread t([&] {
        seen_there = eventcontext_get();
        theirs = eventcontext_begin(EVENTCONTEXT_KIND_MIDI, 0, 0, nullptr);
        inside_startup = eventcontext_insideclass(EVENTCONTEXT_KIND_STARTUP);
        eventcontext_end();
    });
    // The join orders the thread's writes before the reads below. The context in theirs has ended
    // by then, so its pointer is only compared and not followed.
    t.join();
    EXPECT_EQ(seen_there, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(inside_startup, 0);
    EXPECT_EQ(eventcontext_get(), mine);
    eventcontext_end();
}

TEST(EventContext, BeyondThePoolRecordsComeFromTheHeapAndGoBack)
{
    // Counts what is already in use so that the loop fills exactly the rest of the 256 records:
    // with 0 in use it opens 256 contexts, with 3 it opens 253.
    const long before = kiv::objects::eventcontext_pool_inuse();
    std::vector<t_eventcontext*> open;
    for (int i = 0; i < 256 - before; ++i)
        open.push_back(eventcontext_begin(EVENTCONTEXT_KIND_QUEUE, 0, 0, nullptr));
    EXPECT_EQ(kiv::objects::eventcontext_pool_inuse(), 256);
    t_eventcontext* heap = eventcontext_begin(EVENTCONTEXT_KIND_QUEUE, 0, 0, nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->inuse, 0) << "a heap record is not a pool record";
    for (t_eventcontext* ec : open)
        EXPECT_NE(ec, heap);
    EXPECT_GE(sysmem_ptrsize(heap), sizeof(t_eventcontext)) << "a kernel memory block";
    eventcontext_end();  // gives the heap record back (ASan reports a leak otherwise)
    EXPECT_EQ(eventcontext_get(), open.back());
    // The heap record was innermost and is already gone, so one end for each pool record brings
    // the stack back to where it began.
    for (size_t i = 0; i < open.size(); ++i)
        eventcontext_end();
    EXPECT_EQ(kiv::objects::eventcontext_pool_inuse(), before);
    // Pool records are taken again, first fit.
    t_eventcontext* again = eventcontext_begin(EVENTCONTEXT_KIND_QUEUE, 0, 0, nullptr);
    // The first record opened was the first free one at that time. Everything opened since has
    // been returned, so the search stops at it again.
    EXPECT_EQ(again, open.front());
    eventcontext_end();
}

// Eight threads with 40 contexts each can hold 320 at once, more than the 256 pool records, so
// pool and heap records can mix under contention. Each context carries its thread number as kind
// and its depth as variant, which exposes a record handed to two owners.
TEST(EventContext, ManyThreadsShareThePool)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the slots are read after the joins, so the counters
    // need no lock.
    std::vector<int> errors(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &errors] {
            for (int round = 0; round < 200; ++round) {
                std::vector<t_eventcontext*> mine;
                for (int depth = 0; depth < 40; ++depth)
                    mine.push_back(eventcontext_begin(t, depth, 0, nullptr));
                // Unwinds from the innermost: mine[39] must be current first, then mine[38] once
                // it has ended, down to mine[0].
                for (int depth = 39; depth >= 0; --depth) {
                    t_eventcontext* ec = eventcontext_get();
                    if (ec != mine[depth] || ec->kind != t || ec->variant != depth)
                        ++errors[t];
                    eventcontext_end();
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(errors, std::vector<int>(8, 0));
    // An absolute zero, unlike the relative count in the pool test: no thread of the process may
    // still hold a pool record here.
    EXPECT_EQ(kiv::objects::eventcontext_pool_inuse(), 0);
}

struct context_object {
    object ob;
};

// The replace call takes the old object first and the new one second. Asking to replace b changes
// nothing while the innermost context holds a; asking to replace a puts b there and leaves the
// outer context alone. Freeing is wider and clears a from the outer context as well.
TEST(EventContext, ObjectsAreReplacedAndClearedInTheContexts)
{
    obex_init();
    kivclass* c = class_new("ec_thing", nullptr, nullptr, sizeof(context_object), nullptr, 0);
    void* a = object_alloc(c);
    void* b = object_alloc(c);
    t_eventcontext* outer = eventcontext_begin(EVENTCONTEXT_KIND_QUEUE, 0, 0, a);
    t_eventcontext* inner = eventcontext_begin(EVENTCONTEXT_KIND_QUEUE, 0, 0, a);
    kiv::objects::eventcontext_replace_object(b, a);
    EXPECT_EQ(inner->data, a) << "only an object that is the current one is replaced";
    kiv::objects::eventcontext_replace_object(a, b);
    EXPECT_EQ(inner->data, b);
    EXPECT_EQ(outer->data, a) << "only the innermost context";
    object_free(a);
    EXPECT_EQ(outer->data, nullptr) << "a freed object leaves every context";
    EXPECT_EQ(inner->data, b);
    eventcontext_end();
    eventcontext_end();
    object_free(b);
}

// Scheduler callbacks run inside contexts of their kinds, with their argument as object.
t_atom_long g_seen_kind = -1;
void* g_seen_data = nullptr;
// Ignores its argument and reads the object from the current context, so the test sees what the
// scheduler put there. With no context open it stores -1 and null.
void note_context(void*)
{
    t_eventcontext* ec = eventcontext_get();
    g_seen_kind = ec ? ec->kind : -1;
    g_seen_data = ec ? ec->data : nullptr;
}

TEST(EventContext, QueueCallbacksRunInsideAQueueContext)
{
    int token = 0;
    t_qelem* q = qelem_new(&token, &note_context);
    qelem_set(q);
    // Runs the queued callback before it returns, which is why the globals can be read straight
    // after. The context around the callback is closed again by then.
    sched_dequeue();
    EXPECT_EQ(g_seen_kind, EVENTCONTEXT_KIND_QUEUE);
    EXPECT_EQ(g_seen_data, &token);
    EXPECT_EQ(eventcontext_get(), nullptr);
    qelem_free(q);
}

// ---- the event reporter and the notifier ----

struct context_patcher {
    object ob;
    // Set only for the nested patcher of the load cases, where a box inside it reports the file
    // name and project of the patcher above.
    context_patcher* parent;
    symbol* filename;
    void* project;
};
struct fake_project {
    object ob;
    symbol* name;
};
struct listener {
    object ob;
    // Points at the fixture's vector and is not owned. It must be set before an event arrives,
    // because the handler appends without checking.
    std::vector<std::string>* heard;
};

kivclass* g_context_patcher_class;
kivclass* g_project_class;
kivclass* g_box_class;
kivclass* g_listener_class;

// Joins the message name and its arguments with spaces into one line. Longs are printed as numbers
// and everything else is read as a symbol, so it suits only messages made of those two.
void listener_event(listener* x, symbol* s, t_atom_long ac, atom* av)
{
    std::string line = s->name;
    for (t_atom_long i = 0; i < ac; ++i) {
        line += ' ';
        line += av[i].a_type == atomtype_long ? std::to_string(atom_getlong(&av[i])) : atom_getsym(&av[i])->name;
    }
    x->heard->push_back(line);
}

using ContextPatchers = kiv::test::ParentChainPatchers<context_patcher>;

// Passes no getter or setter, so the value is found by its byte offset in the object.
void* attr(const char* name, const char* type, size_t offset)
{
    return attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<long>(offset));
}

class Reporter : public ::testing::Test {
protected:
    // Runs once for the suite, since the classes are registered under fixed names. The names
    // "jpatcher" and "project" also matter to the tests, as they appear in the expected lines as
    // the class of the context's object.
    static void SetUpTestSuite()
    {
        obex_init();
        attr_init();
        ASSERT_EQ(eventreporter_init(), 0);
        ASSERT_EQ(eventreporter_init(), 0) << "a second call keeps the class";
        g_context_patcher_class = class_new("jpatcher", nullptr, nullptr, sizeof(context_patcher), nullptr, 0);
        class_register(gensym("nobox"), g_context_patcher_class);
        g_project_class = class_new("project", nullptr, nullptr, sizeof(fake_project), nullptr, 0);
        class_register(gensym("nobox"), g_project_class);
        g_box_class = class_new("ec_box", nullptr, nullptr, sizeof(context_object), nullptr, 0);
        class_register(gensym("nobox"), g_box_class);
        g_listener_class = class_new("ec_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        // The gimme signature delivers the symbol, count and atoms that listener_event takes.
        class_addmethod(g_listener_class, as_method(&listener_event), "event", atomtype_gimme, 0);
        class_register(gensym("nobox"), g_listener_class);
    }

    void SetUp() override
    {
        kiv::set_patcher_interface(&patchers_);
        reporter_ = object_new_list(gensym("box"), gensym("eventreporter"), 0, nullptr);
        ASSERT_NE(reporter_, nullptr);
        listener_ = static_cast<listener*>(object_alloc(g_listener_class));
        listener_->heard = &heard_;
        ASSERT_EQ(outlet_add(outlet_nth(reporter_, 0), listener_), 0);
    }
    // Frees the reporter before the listener its outlet is connected to, then the made objects
    // from front to back. The interface is withdrawn last; it is a member of the fixture, so it
    // must not stay installed after the fixture is destroyed.
    void TearDown() override
    {
        object_free(reporter_);
        object_free(listener_);
        for (void* o : made_)
            object_free(o);
        kiv::set_patcher_interface(nullptr);
    }

    context_patcher* patcher(const char* filename, void* project)
    {
        auto p = static_cast<context_patcher*>(object_alloc(g_context_patcher_class));
        p->filename = gensym(filename);
        p->project = project;
        object_addattr(p, attr("filename", "symbol", offsetof(context_patcher, filename)));
        object_addattr(p, attr("project", "object", offsetof(context_patcher, project)));
        made_.push_back(p);
        return p;
    }
    fake_project* project(const char* name)
    {
        auto p = static_cast<fake_project*>(object_alloc(g_project_class));
        p->name = gensym(name);
        object_addattr(p, attr("name", "symbol", offsetof(fake_project, name)));
        made_.push_back(p);
        return p;
    }
    // Links the box to its patcher under "#P"; a null patcher gives a box that belongs to none.
    // Inserting at the front makes TearDown free boxes before the patchers they refer to.
    void* box_in(context_patcher* p)
    {
        void* b = object_alloc(g_box_class);
        object_obex_store(b, gensym("#P"), p);
        made_.insert(made_.begin(), b);
        return b;
    }
    // Sends the message while the context is open on this same thread, since the reporter
    // describes the current context and not the message. Returns the last line heard, or a text no
    // event line can equal if nothing came out.
    std::string report(t_atom_long kind, t_atom_long variant, void* data)
    {
        heard_.clear();
        eventcontext_begin(kind, variant, 0, data);
        typedmess(reporter_, gensym("anything_at_all"), 0, nullptr);
        eventcontext_end();
        return heard_.empty() ? std::string("(nothing)") : heard_.back();
    }

    ContextPatchers patchers_;
    void* reporter_ = nullptr;
    listener* listener_ = nullptr;
    std::vector<std::string> heard_;
    std::vector<void*> made_;
};

TEST_F(Reporter, DescribesALoadWithPatcherAndProject)
{
    context_patcher* saved = patcher("song.kivpat", project("tour"));
    context_patcher* untitled = patcher("", project(""));
    context_patcher* loose = patcher("loose.kivpat", nullptr);
    context_patcher* sub = patcher("", nullptr);
    sub->parent = saved;

    struct {
        t_atom_long kind, variant;
        void* data;
        std::string expected;
    } cases[] = {
        {8, 1024, box_in(saved), "event class_loading variant_construction 0 ec_box song.kivpat tour"},
        {8, 1024, box_in(sub), "event class_loading variant_construction 0 ec_box song.kivpat tour"},
        {8, 1025, untitled, "event class_loading variant_loadbang 0 jpatcher patcher_untitled project_untitled"},
        {8, 1027, loose, "event class_loading variant_aqvd 0 jpatcher loose.kivpat <none>"},
        {2, 256, project("solo"), "event class_ui variant_command 0 project <none> solo"},
        {4, 0, nullptr, "event class_scheduler variant_none 0 <none> <none> <none>"},
        {13, 9999, nullptr, "event class_other variant_other 0 <none> <none> <none>"},
        {0, 257, box_in(nullptr), "event class_unknown variant_other 0 ec_box <none> <none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report(c.kind, c.variant, c.data), c.expected);
}

TEST_F(Reporter, OutsideAnyContextPostsAndSendsDefaults)
{
    kiv::test::LogCapture log;
    heard_.clear();
    typedmess(reporter_, gensym("bang"), 0, nullptr);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0], "event <none> <none> 0 <none> <none> <none>");
    EXPECT_TRUE(log.contains("no event context"));
}

TEST(EventNotifier, InitTwiceMakesOneBoundInstance)
{
    obex_init();
    symbol* bound = gensym("##eventnotifier##");
    EXPECT_EQ(global_eventnotifier_init(), 1);
    void* first = bound->binding;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_classname(first), gensym("##global_eventnotifier##"));
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("##global_eventnotifier##")), object_class(first));
    EXPECT_EQ(global_eventnotifier_init(), 1);
    EXPECT_EQ(bound->binding, first);

    // An instance that lost its binding is not replaced.
    bound->binding = nullptr;
    EXPECT_EQ(global_eventnotifier_init(), 0);
    // Puts the process-wide binding back, after which init reports 1 again.
    bound->binding = first;
    EXPECT_EQ(global_eventnotifier_init(), 1);
}

}  // namespace
