// Patcher queries over fake patchers: top-level patchers (with the outlet fallback),
// subpatchers, the walk over every patcher, and the loading test.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/inlet.h"
#include "kiv/kernel.h"
#include "kiv/outlet.h"
#include "kiv/patcher.h"
#include "object_test_support.h"
#include "objects/app_patcher_interface.h"
#include "classes/method_call.h"
#include "patcher_test_support.h"

using kiv::objects::as_method;

namespace {

// A fake patcher: its parent (null at the top) and what its walk methods answer.
struct fake_patcher {
    // The header comes first, so a fake_patcher* and its object* share one address; results are
    // compared with &top->ob on that ground.
    object ob;
    fake_patcher* parent;
    void* box;  // the box holding it ("getvnewobj")
    // Borrowed, not owned. patcher() writes only the parent, so the walk counts on object_alloc to
    // leave this null when no list is set.
    std::vector<fake_patcher*>* subpatchers;
    void* firstview;
};

// A plain object that may have outlets and inlets.
struct query_object {
    object ob;
};

// A window of the fake "jwind" class: its patcher, and whether "subpatcher" answers the
// window itself instead of the patcher.
struct fake_window {
    object ob;
    void* patcher;
    long answers_itself;
};

// SetUpTestSuite fills these once. The fixture's helpers allocate from them, so no helper may run
// earlier.
kivclass* g_patcher_class = nullptr;
kivclass* g_plain_class = nullptr;
kivclass* g_window_class = nullptr;
// Entries are borrowed, may repeat and may even be patchers cast to windows, so nothing is freed
// through this list.
std::vector<fake_window*> g_windows;

using QueryPatchers = kiv::test::ParentChainPatchers<fake_patcher>;

// "subpatcher": itself for index 0, nothing otherwise.
void* patcher_subpatcher(fake_patcher* x, t_atom_long index, void*)
{
    // A loop over the indexes gets x at 0 and ends on the null at 1.
    return index == 0 ? x : nullptr;
}
void patcher_getvnewobj(fake_patcher* x, void** out)
{
    *out = x->box;
}
void patcher_getparent(fake_patcher* x, void** out)
{
    *out = x->parent;
}
// Calls fn on itself and its subpatchers not yet in the table; a non-zero answer stops.
void patcher_traverseunique(fake_patcher* x, patcher_visit_fn fn, void* arg, t_hashtab* visited,
                            t_atom_long* stop)
{
    // The table is keyed by symbols, so the address is written out as decimal text and interned.
    // The same patcher reached by another path gives the same key.
    symbol* key = gensym(std::to_string(reinterpret_cast<std::uintptr_t>(x)).c_str());
    void* seen = nullptr;
    // The stop flag is tested first, so once it is set the remaining siblings at every level
    // return at once. A lookup answer of 0 means the key was found.
    if (*stop || hashtab_lookup(visited, key, &seen) == 0)
        return;
    // Stored before the visit and the recursion, so a cycle back to x ends at the lookup above.
    hashtab_storeflags(visited, key, x, 2);
    if (fn(&x->ob, arg)) {
        *stop = 1;
        return;
    }
    if (x->subpatchers) {
        for (fake_patcher* s : *x->subpatchers)
            patcher_traverseunique(s, fn, arg, visited, stop);
    }
}

void* window_subpatcher(fake_window* x, t_atom_long index, void*)
{
    if (index != 0)
        return nullptr;
    return x->answers_itself ? static_cast<void*>(x) : x->patcher;
}
void window_iterate(void*, void (*visitor)(void*, void*), void* context)
{
    // The visitor must not add or remove windows, as that would invalidate the running loop.
    for (fake_window* w : g_windows)
        visitor(w, context);
}

// A class answering "subpatcher" with a result atom: the index-th of three children.
struct subpatcher_holder {
    object ob;
    fake_patcher* children[3];
};
kivclass* g_holder_class = nullptr;
// The answer travels in rv; the returned null carries nothing. With no argument the index is 0,
// and an index outside 0 to 2 leaves rv as the caller set it.
void* holder_subpatcher(subpatcher_holder* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    t_atom_long i = ac ? atom_getlong(av) : 0;
    if (i >= 0 && i < 3)
        atom_setobj(rv, x->children[i]);
    return nullptr;
}

// TearDown frees made_ from front to back. Plain objects are inserted at the front and patchers
// appended, so an object goes before the patcher that its "#P" entry names.
class PatcherQuery : public ::testing::Test {
protected:
    // Runs once for the suite, since registering the same names in "nobox" a second time would be
    // refused.
    static void SetUpTestSuite()
    {
        obex_init();
        attr_init();
        // The name is what counts here: ispatcher answers 1 for these objects because their class
        // is called "jpatcher".
        g_patcher_class = class_new("jpatcher", nullptr, nullptr, sizeof(fake_patcher), nullptr, 0);
        // With atomtype_cant the method gets the index as a plain argument. The holder class below
        // uses atomtype_gimmeback and gets atoms and a result atom instead.
        class_addmethod(g_patcher_class, as_method(&patcher_subpatcher), "subpatcher", atomtype_cant, 0);
        class_addmethod(g_patcher_class, as_method(&patcher_getvnewobj), "getvnewobj", atomtype_cant, 0);
        class_addmethod(g_patcher_class, as_method(&patcher_getparent), "getparent", atomtype_cant, 0);
        class_addmethod(g_patcher_class, as_method(&patcher_traverseunique), "traverseunique", atomtype_cant,
                        0);
        class_register(gensym("nobox"), g_patcher_class);
        g_plain_class = class_new("pq_plain", nullptr, nullptr, sizeof(query_object), nullptr, 0);
        // This class has no "subpatcher" method, which the missing-method case relies on.
        class_addmethod(g_plain_class, as_method(&nullfn), "bang", 0);
        class_register(gensym("nobox"), g_plain_class);
        g_window_class = class_new("jwind", nullptr, nullptr, sizeof(fake_window), nullptr, 0);
        class_addmethod(g_window_class, as_method(&window_subpatcher), "subpatcher", atomtype_cant, 0);
        // patcher_eachdo takes no window list, so this method is its only way to g_windows.
        class_addmethod(g_window_class, as_method(&window_iterate), "iterate", atomtype_cant, 0);
        class_register(gensym("nobox"), g_window_class);
        g_holder_class = class_new("pq_holder", nullptr, nullptr, sizeof(subpatcher_holder), nullptr, 0);
        class_addmethod(g_holder_class, as_method(&holder_subpatcher), "subpatcher", atomtype_gimmeback, 0);
        class_register(gensym("nobox"), g_holder_class);
    }

    void SetUp() override { kiv::set_patcher_interface(&patchers_); }
    void TearDown() override
    {
        // Detached here because patchers_ is a member and dies with the fixture.
        kiv::set_patcher_interface(nullptr);
        for (void* o : made_)
            object_free(o);
        // The windows were freed just above, so pointers kept here would dangle in the next test.
        g_windows.clear();
    }

    fake_patcher* patcher(fake_patcher* parent = nullptr)
    {
        auto p = static_cast<fake_patcher*>(object_alloc(g_patcher_class));
        p->parent = parent;
        made_.push_back(p);
        return p;
    }
    query_object* object_in(fake_patcher* p)
    {
        auto o = static_cast<query_object*>(object_alloc(g_plain_class));
        // The "#P" entry is what puts an object in a patcher; without it the object belongs to
        // none.
        if (p)
            object_obex_store(o, gensym("#P"), p);
        made_.insert(made_.begin(), o);  // freed before the patchers
        return o;
    }
    fake_window* window(void* p, long answers_itself)
    {
        auto w = static_cast<fake_window*>(object_alloc(g_window_class));
        w->patcher = p;
        w->answers_itself = answers_itself;
        made_.push_back(w);
        g_windows.push_back(w);
        return w;
    }

    QueryPatchers patchers_;
    std::vector<void*> made_;
};

TEST_F(PatcherQuery, PatcherTestsGoByClassName)
{
    fake_patcher* p = patcher();
    query_object* o = object_in(nullptr);
    EXPECT_EQ(ispatcher(p), 1);
    EXPECT_EQ(ispatcher(o), 0);
    EXPECT_EQ(ispatcher(nullptr), 0);
    EXPECT_EQ(isbpatcher(p), 0);
    EXPECT_EQ(isbpatcher(nullptr), 0);
}

TEST_F(PatcherQuery, TopPatcherIsTheOutermostPatcher)
{
    fake_patcher* top = patcher();
    // Three levels deep, so an answer that climbed only one parent would give the middle patcher
    // and fail.
    fake_patcher* sub = patcher(patcher(top));
    EXPECT_EQ(object_top_patcher(object_in(sub)), &top->ob);
    EXPECT_EQ(object_top_patcher(sub), &top->ob) << "a patcher is its own starting point";
    EXPECT_EQ(object_top_patcher(object_in(nullptr)), nullptr);
    EXPECT_EQ(object_top_patcher(nullptr), nullptr);
    kiv::set_patcher_interface(nullptr);
    EXPECT_EQ(object_top_patcher(object_in(sub)), nullptr) << "no patcher layer: nothing known";
}

TEST_F(PatcherQuery, FallbackFollowsTheFirstOutletsFirstReceiver)
{
    fake_patcher* top = patcher();
    query_object* box = object_in(patcher(top));
    // With no "#P" entry the plain query has nothing to go on, so an answer for this object can
    // only come from its outlet.
    query_object* loose = object_in(nullptr);
    void* out = outlet_new(loose, nullptr);
    ASSERT_NE(out, nullptr);

    EXPECT_EQ(object_top_patcher_with_fallback(loose), nullptr) << "no connection yet";
    ASSERT_EQ(outlet_add(out, box), 0);
    // Connecting the outlet changes nothing for the query without fallback.
    EXPECT_EQ(object_top_patcher(loose), nullptr);
    EXPECT_EQ(object_top_patcher_with_fallback(loose), &top->ob);
    EXPECT_EQ(object_top_patcher_with_fallback(box), &top->ob) << "its own patcher comes first";

    // A receiver that is an inlet stands for its owner.
    query_object* other = object_in(nullptr);
    void* other_out = outlet_new(other, nullptr);
    void* in = inlet_new(box, nullptr);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(outlet_add(other_out, in), 0);
    EXPECT_EQ(object_top_patcher_with_fallback(other), &top->ob);

    // A receiver in no patcher gives nothing.
    query_object* lonely = object_in(nullptr);
    void* lonely_out = outlet_new(lonely, nullptr);
    ASSERT_EQ(outlet_add(lonely_out, object_in(nullptr)), 0);
    EXPECT_EQ(object_top_patcher_with_fallback(lonely), nullptr);
}

TEST_F(PatcherQuery, SubpatcherCallsTheClassMethodAndAdvancesTheIndex)
{
    // Without a "subpatcher" method: null, index unchanged.
    t_atom_long index = 4;
    EXPECT_EQ(object_subpatcher(object_in(nullptr), &index, nullptr), nullptr);
    EXPECT_EQ(index, 4);

    // Direct form: called with the index.
    fake_patcher* p = patcher();
    index = 0;
    EXPECT_EQ(object_subpatcher(p, &index, nullptr), p);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(object_subpatcher(p, &index, nullptr), nullptr);
    // The index moves on even when the answer is null: 0 gives p and leaves 1, then 1 gives null
    // and leaves 2.
    EXPECT_EQ(index, 2);

    // Result-atom form: the result's object, else null.
    auto h = static_cast<subpatcher_holder*>(object_alloc(g_holder_class));
    // At the front, so the holder is freed before the children that patcher() appends.
    made_.insert(made_.begin(), h);
    for (auto& c : h->children)
        c = patcher();
    std::vector<void*> seen;
    index = 0;
    // Indexes 0, 1 and 2 give the children and 3 gives the null that ends the loop. Those four
    // calls leave the index at 4.
    while (void* s = object_subpatcher(h, &index, nullptr))
        seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<void*>{h->children[0], h->children[1], h->children[2]}));
    EXPECT_EQ(index, 4);
}

struct visit_log {
    std::vector<object*> visited;
    size_t stop_after = 0;  // 0: never stop
};
// Answers 1 from the visit that brings the count up to stop_after. With stop_after 1 that is the
// first visit.
t_atom_long record_visit(object* p, void* arg)
{
    auto log = static_cast<visit_log*>(arg);
    log->visited.push_back(p);
    return (log->stop_after && log->visited.size() >= log->stop_after) ? 1 : 0;
}

TEST_F(PatcherQuery, EachdoVisitsEveryPatcherOnce)
{
    fake_patcher* a = patcher();
    fake_patcher* a_sub = patcher(a);
    std::vector<fake_patcher*> a_children{a_sub};
    a->subpatchers = &a_children;
    fake_patcher* b = patcher();
    // Windows that answer "subpatcher" with themselves: the patchers stand as their windows.
    g_windows.push_back(reinterpret_cast<fake_window*>(a));
    // The cast is harmless to the walk, as window_iterate hands entries on as void* and the method
    // found is that of the patcher class.
    g_windows.push_back(reinterpret_cast<fake_window*>(a_sub));  // a subpatcher's window: skipped
    g_windows.push_back(reinterpret_cast<fake_window*>(b));
    // TearDown frees through made_ and not through this list, so the repeated entry is not freed
    // twice.
    g_windows.push_back(reinterpret_cast<fake_window*>(a));  // the same patcher again

    visit_log log;
    patcher_eachdo(record_visit, &log);
    // a_sub comes second because the walk goes down from a before it reaches b, not because of its
    // own entry in the list.
    EXPECT_EQ(log.visited, (std::vector<object*>{&a->ob, &a_sub->ob, &b->ob}));

    visit_log first_only{{}, 1};
    // The second walk reaches a again, so the table of visited patchers does not outlive one call.
    patcher_eachdo(record_visit, &first_only);
    EXPECT_EQ(first_only.visited.size(), 1u) << "a visitor that stops is called once";
}

TEST_F(PatcherQuery, EachdoGoesFromAWindowToItsPatcherAttribute)
{
    fake_patcher* p = patcher();
    // With 0 the window's "subpatcher" method answers p too, so method and attribute lead to the
    // same patcher.
    fake_window* w = window(p, 0);
    ASSERT_EQ(object_addattr(w, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                                offsetof(fake_window, patcher))),
              0);
    visit_log log;
    patcher_eachdo(record_visit, &log);
    EXPECT_EQ(log.visited, (std::vector<object*>{&p->ob}));
}

TEST_F(PatcherQuery, EachdoWithoutWindowClassMethodDoesNothing)
{
    visit_log log;
    // The visitor is null and no window is listed, so the call must return without calling
    // anything.
    patcher_eachdo(nullptr, &log);
    EXPECT_TRUE(log.visited.empty());
}

TEST_F(PatcherQuery, LoadingTestReadsTheBoxDictionaryAndTheEventContexts)
{
    fake_patcher* top = patcher();
    fake_patcher* sub = patcher(top);
    std::vector<fake_patcher*> none;
    for (fake_patcher* p : {top, sub}) {
        // The parent field can serve as "toppatcher" because sub is nested just one level deep.
        ASSERT_EQ(object_addattr(p, attr_offset_new("toppatcher", gensym("object"), 0, nullptr, nullptr,
                                                    offsetof(fake_patcher, parent))),
                  0);
        ASSERT_EQ(object_addattr(p, attr_offset_new("firstview", gensym("object"), 0, nullptr, nullptr,
                                                    offsetof(fake_patcher, firstview))),
                  0);
    }
    sub->parent = top;
    top->parent = nullptr;
    // "toppatcher" of sub is top (its parent field); top answers its own "firstview".
    symbol* s_D = gensym("#D");
    // The binding belongs to a symbol shared by the whole process, so it is put back at the end.
    void* saved = s_D->binding;
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0) << "nothing being made";

    t_dictionary* d = dictionary_new();
    s_D->binding = d;
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0) << "no \"#P\" entry";
    dictionary_appendobject(d, gensym("#P"), &sub->ob);
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 1) << "top patcher without a view";

    query_object* view = object_in(nullptr);
    // Only top gets a view. sub still has none, so the 0 below shows that the view is looked up on
    // the top patcher.
    top->firstview = view;
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0) << "a view and no enclosing event";

    struct {
        t_atom_long kind, variant, expected;
    } cases[] = {
        {EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_COMMAND, 1},
        {EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_MOUSE, 0},
        {EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, 1},
        {EVENTCONTEXT_KIND_QUEUE, 0, 0},
    };
    // The view set above keeps the patcher half of the test at 0, so each result comes from the
    // event contexts alone. The outer context decides, even with another one inside it.
    for (const auto& c : cases) {
        eventcontext_begin(c.kind, c.variant, 0, nullptr);
        eventcontext_begin(EVENTCONTEXT_KIND_SCHEDULER, 0, 0, nullptr);  // an inner context of another kind
        EXPECT_EQ(is_loading_patcher_or_in_ui_command(), c.expected) << c.kind << "/" << c.variant;
        // One end for each begin, or a context would leak into the next case.
        eventcontext_end();
        eventcontext_end();
    }
    top->firstview = nullptr;
    // Restored before d is freed, so "#D" never points at a dead dictionary.
    s_D->binding = saved;
    dictionary_chuckentry(d, gensym("#P"));  // the dictionary does not own the patcher
    object_free(d);
}

}  // namespace
