// The "thispatcher" box: passes its messages to the patcher that holds it, on the main thread,
// and marks itself current meanwhile so that the patcher's replies leave its own outlets.
#include <algorithm>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/patchercontrol.h"

namespace {

using kiv::objects::add_method;
using kiv::objects::as_method;

// Relays messages to the patcher found under "#P" at construction. thispatcher_anything chooses a
// queue, and forward_now later delivers the message with t_current set, so that the two exported
// outlet functions can tell the patcher where to reply. A second piece of shared state is the
// binding of "#Q": a new box takes it, saved lines addressed to "#Q" reach the box through it, and
// "end" or freeing the box gives it up.
struct t_thispatcher {
    object ob;
    object* patcher;
    void* left;   // replies to window queries
    void* right;  // the patcher's path
    char savewindow;
};

// The thispatcher whose message the patcher is receiving on this thread.
thread_local t_thispatcher* t_current = nullptr;

symbol* sym_Q()
{
    static symbol* const s = gensym("#Q");
    return s;
}

kivclass* make_thispatcher_class();

void forward_now(t_thispatcher* x, symbol* s, short ac, atom* av)
{
    static symbol* const s_bgcolor = gensym("bgcolor");
    if (!x->patcher)
        return;
    // The patcher is sent this colour under another name, so the selector is replaced before
    // delivery.
    if (s == s_bgcolor)
        s = gensym("locked_bgcolor");
    // Delivery may lead to another forward on the same thread; restoring the earlier box instead
    // of null keeps the outer one's replies going to its own outlets.
    t_thispatcher* const previous = t_current;
    t_current = x;
    typedmess(x->patcher, s, ac, av);
    t_current = previous;
}

void thispatcher_anything(t_thispatcher* x, symbol* s, long ac, atom* av)
{
    static symbol* const s_always[] = {gensym("replace"), gensym("patcher"), gensym("wclose")};
    static symbol* const s_window = gensym("window");
    // The count is passed on as a short, so longer lists are cut to 32767 atoms.
    const auto n = static_cast<short>(std::min<long>(ac, 32767));
    const method fn = as_method(&forward_now);
    // These three messages go to the low queue each time. "window" joins them once the box no
    // longer holds "#Q"; while it does, between creation and "end", "window" takes the medium
    // queue.
    const bool queued = std::find(std::begin(s_always), std::end(s_always), s) != std::end(s_always) ||
                        (s == s_window && sym_Q()->binding != x);
    if (queued)
        defer_low(x, fn, s, n, av);
    else
        defer_medium(x, fn, s, n, av);
}

void thispatcher_savewindow(t_thispatcher* x, t_atom_long n)
{
    x->savewindow = n != 0;
}

void thispatcher_end(t_thispatcher* x)
{
    // A box created later may have taken the name, and its binding must survive this one's end.
    if (sym_Q()->binding == x)
        sym_Q()->binding = nullptr;
}

// Shows a tab of the tabbed window this patcher belongs to, by index or by name.
void thispatcher_setactivetab(t_thispatcher* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !x->patcher)
        return;
    auto* self = reinterpret_cast<t_jpatcher*>(x->patcher);
    t_jpatcher* ask = self;
    // The patcher to ask is the top one when "showontab" is 2, otherwise the parent; a patcher
    // without a parent asks itself.
    if (object_attr_getlong(self, gensym("showontab")) == 2)
        ask = jpatcher_get_toppatcher(self);
    else if (t_jpatcher* parent = jpatcher_get_parentpatcher(self))
        ask = parent;
    void* tab = nullptr;
    if (atom_gettype(av) == atomtype_long)
        tab = object_method(ask, gensym("gettabpatcherbyindex"), reinterpret_cast<void*>(atom_getlong(av)));
    else if (atom_gettype(av) == atomtype_symbol)
        tab = object_method(ask, gensym("gettabpatcherbyname"), atom_getsym(av));
    // An unknown index or name, or an argument of another type, changes nothing.
    if (!tab)
        return;
    if (object* view = jpatcher_get_firstview(static_cast<object*>(tab)))
        object_method(view, gensym("showtab"));
}

// The legacy text form: the box, the patcher's window lines when asked, then "end".
void thispatcher_save(t_thispatcher* x, binbuf* b)
{
    // The order matters on reading back: creating the box binds "#Q", the window lines use that
    // binding, and "end" must come last because it clears it.
    binbuf_vinsert(b, "ss", gensym("#N"), gensym("thispatcher"));
    if (x->savewindow && x->patcher) {
        object_method(x->patcher, gensym("savewindow"), b, sym_Q());
        // Writes the flag itself too, so a reloaded box will save its window again.
        binbuf_vinsert(b, "ssl", sym_Q(), gensym("savewindow"), static_cast<t_atom_long>(1));
    }
    binbuf_vinsert(b, "ss", sym_Q(), gensym("end"));
}

void thispatcher_assist(t_thispatcher*, void*, long m, long a, char* s)
{
    const char* text = m == kiv::objects::kAssistInlet ? " Messages (write,dispose,etc.) to Send to Patcher"
                       : a == 0                        ? " Output From window info Messages"
                                                       : " Pathname If patcher Is a File";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void* thispatcher_new()
{
    auto* x = static_cast<t_thispatcher*>(object_alloc(kiv::objects::box_class<make_thispatcher_class>()));
    if (!x)
        return nullptr;
    x->patcher = static_cast<object*>(gensym("#P")->binding);
    // The right outlet is made first because outlets are added from right to left.
    x->right = outlet_new(x, nullptr);
    x->left = outlet_new(x, nullptr);
    x->savewindow = 0;
    sym_Q()->binding = x;
    return x;
}

// A box freed while still bound to "#Q" takes the binding with it.
void thispatcher_free(t_thispatcher* x)
{
    thispatcher_end(x);
}

kivclass* make_thispatcher_class()
{
    kivclass* c = class_new("thispatcher", as_method(&thispatcher_new), as_method(&thispatcher_free),
                            sizeof(t_thispatcher), nullptr, 0);
    if (!c)
        return nullptr;
    // Catches each selector without a handler of its own and passes it to the patcher.
    add_method(c, &thispatcher_anything, "anything", atomtype_gimme);
    add_method(c, &thispatcher_savewindow, "savewindow", atomtype_long);
    add_method(c, &thispatcher_end, "end");
    add_method(c, &thispatcher_setactivetab, "setactivetab", atomtype_gimme);
    add_method(c, &thispatcher_save, "save", atomtype_cant);
    add_method(c, &thispatcher_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

extern "C" {

void thispatcher_initclass(void)
{
    kiv::objects::box_class<make_thispatcher_class>();
}

KIV_EXPORT void* thispatcher_getoutlet1(void)
{
    // Null unless a forward is running on the calling thread, so the patcher must ask while it
    // handles the message.
    return t_current ? t_current->left : nullptr;
}

KIV_EXPORT void* thispatcher_getoutlet2(void)
{
    return t_current ? t_current->right : nullptr;
}

}  // extern "C"
