// The queue of patchers waiting for their tree pass, the suspension count, the tree pass and
// its Command-and-Shift inhibit. Main thread only.
#include "kiv/eventcontext.h"
#include "kiv/jloadbang.h"
#include "kiv/jtree.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::patcher {
namespace {

// Sends loadbang through patcher trees, at once by loadbang_patcher or later from a queue that
// loadbang_dequeue empties when the last suspension ends. The queue is a singly linked list
// starting at s_head, with its links kept by the patchers and reached by the getnextloadbang and
// setnextloadbang messages. Both passes call jpatcher_loadbang_parameter on the top patcher, then
// walk its tree post-order. A patcher must leave the list through loadbang_deleteobject before it
// is freed, or a later walk would follow a dead link.
long s_suspendcount = 0;
t_jpatcher* s_head = nullptr;
char s_inloadbang = 0;
char s_disabled = 0;
char s_nolbdisable = 0;

symbol* sym_loadbang()
{
    static symbol* s = gensym("loadbang");
    return s;
}

t_jpatcher* next_of(t_jpatcher* p)
{
    t_jpatcher* next = nullptr;
    object_method(p, gensym("getnextloadbang"), &next);
    return next;
}

t_atom_long send_loadbang(t_jpatcher* p, void*)
{
    object_method(p, sym_loadbang());
    return 0;
}

t_atom_long dequeue_and_send(t_jpatcher* p, void*)
{
    // Taken off first, so that a subpatcher queued on its own and also lying in a queued parent's
    // tree is not sent loadbang again from the queue.
    loadbang_deleteobject(p);
    return send_loadbang(p, nullptr);
}

void show_inhibited(t_jpatcher* p)
{
    const char* text = str_tr("loadbang inhibited (due to cmd and shift keys down)");
    if (const t_loadbang_hooks* h = loadbang_hooks(); h->error_obtrusive)
        h->error_obtrusive(p, text, gensym_tr("loadbang_disable_noshow"));
    else
        object_warn(reinterpret_cast<object*>(p), "%s", text);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

long loadbang_suspend(void)
{
    using namespace kiv::patcher;
    // The first suspension empties the queue; a nested one keeps what was queued since.
    if (s_suspendcount == 0)
        loadbang_clearqueue();
    return ++s_suspendcount;
}

long loadbang_resume(void)
{
    using namespace kiv::patcher;
    // An unbalanced resume leaves the count at 0.
    if (s_suspendcount == 0)
        return 0;
    // After two suspends the first resume returns 1 and runs nothing, the second reaches 0 and
    // runs the queue. Inside a loading context the queue is left waiting.
    if (--s_suspendcount == 0 && !eventcontext_insideclass(EVENTCONTEXT_KIND_LOADING))
        loadbang_dequeue();
    return s_suspendcount;
}

long loadbang_suspended(void)
{
    return kiv::patcher::s_suspendcount;
}

void loadbang_queueobject(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    // Queued twice, a patcher would close the list into a loop.
    loadbang_deleteobject(p);
    // New patchers go in front: A then B queued gives B, A, so B is run first.
    object_method(p, gensym("setnextloadbang"), s_head);
    s_head = p;
}

void loadbang_clearqueue(void)
{
    using namespace kiv::patcher;
    if (g_kiv_debug)
        post("loadbang_clearqueue");
    // A dequeue in progress keeps its list, whose patchers still wait for their pass.
    if (!s_inloadbang)
        s_head = nullptr;
}

void loadbang_deleteobject(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    t_jpatcher* before = nullptr;
    for (t_jpatcher* q = s_head; q; before = q, q = next_of(q)) {
        if (q != p)
            continue;
        if (before)
            object_method(before, gensym("setnextloadbang"), next_of(q));
        else
            s_head = next_of(q);
        return;
    }
}

void loadbang_dequeue(void)
{
    using namespace kiv::patcher;
    // A call from within a pass ends here; the loop already running rereads s_head and takes what
    // was queued meanwhile.
    if (s_inloadbang)
        return;
    s_inloadbang = 1;
    while (t_jpatcher* head = s_head) {
        eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, head);
        jpatcher_loadbang_parameter(head);
        jpatcher_traverse_flags(head, dequeue_and_send, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
        eventcontext_end();
        // The walk reaches the head last; a head it could not reach still leaves the queue.
        if (s_head == head)
            loadbang_deleteobject(head);
    }
    s_inloadbang = 0;
}

void loadbang_patcher(t_jpatcher* p)
{
    using namespace kiv::patcher;
    const t_loadbang_hooks* h = loadbang_hooks();
    if (h->cmdshift_down && h->cmdshift_down() && !s_nolbdisable) {
        // The walk below still takes place; the flag lets receivers ask loadbang_disabled while it
        // lasts.
        s_disabled = 1;
        if (p)
            show_inhibited(p);
    }
    if (p) {
        jpatcher_loadbang_parameter(p);
        jpatcher_traverse_flags(p, send_loadbang, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
    }
    s_disabled = 0;
}

char loadbang_disabled(void)
{
    return kiv::patcher::s_disabled;
}

void noloadbangdisable_set(char flag)
{
    kiv::patcher::s_nolbdisable = flag;
}

char noloadbangdisable_get(void)
{
    return kiv::patcher::s_nolbdisable;
}

}
