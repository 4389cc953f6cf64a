// array.filter keeps the elements the patch accepts; array.some and array.every tell whether
// some or every element passes the patch's test. Each element goes out with its index and the
// box waits for the answer 0 or 1 at "in1".
#include <algorithm>
#include <string>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "arrays/asking.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// Asks the patch about one element after another and collects the answers. filter_bang copies the
// input and enters proceed, which sends an element and either takes an answer that came back
// during the send and goes on, or returns and leaves the run waiting. filter_answer stores a later
// answer and enters proceed again. When index reaches the count, conclude forms the result from
// passed and sends it. The run's state is used under its mutex, which is released around sends, so
// a cancel or a new bang can end the run in between.
enum : long { kFilter = 0, kSome = 1, kEvery = 2 };

struct t_filter {
    t_arrayop op;  // plain: result (some, every), element, index
    Asking run;
    // As long as the run's copy during a run, empty otherwise.
    std::vector<char>* passed;  // per element of the run
    long answer;                // -1 while waiting, else 0 or 1
};

kivclass* s_filter = nullptr;
kivclass* s_some = nullptr;

void* filter_new(symbol* s, long, atom*)
{
    const bool filter = s == gensym("array.filter");
    auto x = static_cast<t_filter*>(object_alloc(filter ? s_filter : s_some));
    if (!x)
        return nullptr;
    x->op.created_as = s;
    x->op.mode = filter ? kFilter : s == gensym("array.every") ? kEvery : kSome;
    intin(x, 1);
    if (filter) {
        // Outlets are made from right to left: index, element, then the result. For array.filter
        // the result is the frame's own array outlet, so the set-up call follows these two and
        // plain[0] stays unused.
        x->op.plain[2] = intout(x);
        x->op.plain[1] = outlet_new(x, nullptr);
        arrayobj_setupobject_direct(x, 1, 1);
        add_atom_cache(x);
    } else {
        arrayobj_setupobject_direct(x, 1, 0);
        x->op.plain[2] = intout(x);
        x->op.plain[1] = outlet_new(x, nullptr);
        x->op.plain[0] = intout(x);
    }
    asking_init(x->run);
    x->passed = new std::vector<char>();
    x->answer = -1;
    return x;
}

void filter_free(t_filter* x)
{
    asking_free(x->run);
    delete x->passed;
}

void drop(t_filter* x)
{
    asking_drop(x->run);
    x->passed->clear();
    x->answer = -1;
}

// The result of the whole run, sent with the mutex released.
void conclude(t_filter* x)
{
    // Copied because drop clears the vector before the result is worked out and sent.
    const std::vector<char> passed = *x->passed;
    if (x->op.mode == kFilter) {
        FrameLock f(x, 0, 1);
        const long n = asking_count(x->run);
        atom* kept = cache_acquire(x, n);
        if (kept) {
            long k = 0;
            for (long i = 0; i < n; ++i)
                if (passed[static_cast<size_t>(i)])
                    kept[k++] = x->run.copy->atoms[i];
            // The kept atoms come straight from the run's copy, so the output is filled before
            // drop frees that copy.
            set_value(f.out(0), k, kept);
            cache_release(x, kept);
        }
    }
    // The run ends before its result goes out, so a bang coming back from the outlet can start a
    // new one.
    drop(x);
    // For the elements 4, 7, 9 and the answers 1, 0, 1, array.filter gives 4 9, array.some gives 1
    // and array.every gives 0.
    const bool some = std::any_of(passed.begin(), passed.end(), [](char c) { return c != 0; });
    const bool every = std::all_of(passed.begin(), passed.end(), [](char c) { return c != 0; });
    asking_unlocked(x->run, [x, some, every] {
        if (x->op.mode == kFilter)
            arrayobj_outlets_send(x);
        else
            outlet_int(x->op.plain[0], (x->op.mode == kSome ? some : every) ? 1 : 0);
    });
}

// Asks about the elements from the current one on, until one waits for its answer.
void proceed(t_filter* x)
{
    while (x->run.copy) {
        if (x->run.index >= asking_count(x->run)) {
            conclude(x);
            return;
        }
        // Reset before the send, because filter_answer accepts an answer while this is negative.
        x->answer = -1;
        // The run was dropped or replaced during the sends, so index and passed may belong to
        // another run and are not touched.
        if (!asking_send(x->run, x->op.plain[2], x->op.plain[1]))
            return;
        if (x->answer < 0)
            return;  // waits for "in1"
        (*x->passed)[static_cast<size_t>(x->run.index++)] = static_cast<char>(x->answer);
    }
}

void filter_bang(t_filter* x)
{
    systhread_mutex_lock(x->run.mutex);
    drop(x);
    {
        FrameLock f(x, 1, 0);
        // An empty array starts no run: proceed finds no copy, and no result is sent.
        if (asking_start(x->run, f.count(0), f.atoms(0)))
            x->passed->assign(static_cast<size_t>(asking_count(x->run)), 0);
    }
    proceed(x);
    systhread_mutex_unlock(x->run.mutex);
}

void filter_answer(t_filter* x, t_atom_long r)
{
    systhread_mutex_lock(x->run.mutex);
    // An answer without a run, or a second one for the same element, is ignored.
    if (x->run.copy && x->answer < 0) {
        x->answer = r != 0 ? 1 : 0;
        // During a send the answer is just noted, and the loop in proceed picks it up. Long arrays
        // answered at once therefore do not nest one call per element.
        if (!x->run.inside) {
            (*x->passed)[static_cast<size_t>(x->run.index++)] = static_cast<char>(x->answer);
            proceed(x);
        }
    }
    systhread_mutex_unlock(x->run.mutex);
}

void filter_cancel(t_filter* x)
{
    systhread_mutex_lock(x->run.mutex);
    // The run ends without a result; a send in progress notices the drop and stops its loop.
    drop(x);
    systhread_mutex_unlock(x->run.mutex);
}

void filter_assist(t_filter* x, void*, long m, long a, char* s)
{
    if (x->op.mode == kFilter) {
        assist_text(s, m, a, {"array in", "filter inclusion response (0/1)"},
                    {"filtered array out", "element value", "element index"});
        return;
    }
    const bool every = x->op.mode == kEvery;
    // Gives "every element of input array passes test (0/1)" or "some elements of input array pass
    // test (0/1)".
    const std::string result = std::string(every ? "every element" : "some elements") + " of input array pass" +
                               (every ? "es" : "") + " test (0/1)";
    assist_text(s, m, a, {"array in", "test response (0/1)"}, {result, "element value", "element index"});
}

void filter_helpname(t_filter* x, char* s)
{
    helpname(s, x->op.mode == kEvery ? "array.every" : "array.some");
}

kivclass* filter_class(const char* name, long outcount)
{
    kivclass* c = op_class(name, as_method(filter_new), as_method(filter_free), sizeof(t_filter), 1, outcount,
                           as_method(filter_bang), as_method(filter_assist), atomtype_gimme);
    class_addmethod(c, as_method(filter_answer), "in1", atomtype_long, 0);
    class_addmethod(c, as_method(filter_cancel), "cancel", 0);
    return c;
}

}  // namespace

void filter_init()
{
    s_filter = filter_class("array.filter", 1);
    op_register(s_filter, {});
}

void some_init()
{
    s_some = filter_class("array.some", 0);
    class_addmethod(s_some, as_method(filter_helpname), "helpname", atomtype_cant, 0);
    op_register(s_some, {"array.every"});
}

}  // namespace kiv::objects::arrays
