// The console data class: its life, its messages and the console's settings.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

#include "classes/method_call.h"
#include "console/kivwindow_internal.h"
#include "console/referents.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app {

// Defines the console data class and keeps one global instance that a post from any thread can
// create on demand. kivwindow_post counts itself in s_posting, gets the instance from
// kivwindow_for_posts and hands it the line; the queue elements made with each object later call
// back to drain, notify and report overflow. kivwindow_shutdown closes posting, detaches the
// instance under s_setup, waits for s_posting to reach zero and then frees it. The typed calls go
// through messages, so they serve global and private objects alike.
std::atomic<int> s_kivwindow_queuesize{10000};
std::atomic<int> s_kivwindow_dequeuechunksize{128};

namespace {

constexpr int kMinimumQueueSize = 10000;
constexpr int kMinimumChunkSize = 128;

kivclass* s_class = nullptr;
std::atomic<t_kivwindow*> s_instance{nullptr};
std::recursive_mutex s_setup;  // one set-up at a time (a first post may come from any thread)
bool s_making = false;         // posts made while the instance is made reach the terminal only
std::atomic<bool> s_open{false};  // posts make the console data (between console_open and shutdown)
std::atomic<int> s_posting{0};    // posts in progress into the global instance

void drain_fn(void* w)
{
    kivwindow_drain(static_cast<t_kivwindow*>(w));
}

void sysqelem_fn(void* w, t_sysqelem*)
{
    kivwindow_drain(static_cast<t_kivwindow*>(w));
}

void overflow_fn(void* w)
{
    kivwindow_notifyoverflow(static_cast<t_kivwindow*>(w));
}

void update_fn(void* w)
{
    kivwindow_update_notice(static_cast<t_kivwindow*>(w));
}

void* kivwindow_new()
{
    auto* w = static_cast<t_kivwindow*>(object_alloc(s_class));
    if (!w)
        return nullptr;
    // The queue takes its size from the setting at this moment; a later change of the setting
    // resizes only the global instance.
    w->s = new KivwindowState(s_kivwindow_queuesize.load());
    w->s->drainqelem = qelem_new(w, &drain_fn);
    w->s->updateqelem = qelem_new(w, &update_fn);
    w->s->overflowqelem = qelem_new(w, &overflow_fn);
    w->s->sysqelem = sysqelem_new(w, &sysqelem_fn, nullptr, nullptr);
    // Each object registers under a fresh unique name, so private ones can exist beside the global
    // one.
    object_register(gensym("nobox"), symbol_unique(), w);
    return w;
}

void kivwindow_free(t_kivwindow* w)
{
    if (w->s) {
        // The queue elements go before the state, because their callbacks reach into w->s and
        // would otherwise find it deleted.
        qelem_free(w->s->drainqelem);
        qelem_free(w->s->updateqelem);
        qelem_free(w->s->overflowqelem);
        if (w->s->sysqelem)
            object_free(w->s->sysqelem);
        delete w->s;
        w->s = nullptr;
    }
    object_unregister(w);
}

t_kiv_err kivwindow_notify(t_kivwindow* w, symbol*, symbol* msg, void* sender, void*)
{
    static symbol* const s_free = gensym("free");
    // Other notifications are ignored; only a sender being freed matters, since rows and counts
    // may still refer to it.
    if (msg == s_free)
        kivwindow_forget(w, static_cast<object*>(sender));
    return 0;
}

void kivwindow_getsize(t_kivwindow* w, t_atom_long* size)
{
    if (size)
        *size = t_atom_long(w->s->rows.size());
}

// Fills whichever outputs the caller passed. The name and text are pointers into the row and its
// symbol, not copies, so they must not be kept beyond the row's life.
void kivwindow_getdata(t_kivwindow* w, t_atom_long index, Postrow** row, object** referent, object** loop,
                       const char** name, const char** text, t_atom_long* type)
{
    const auto& rows = w->s->rows;
    if (index < 0 || size_t(index) >= rows.size()) {
        // Past the end only the referent is written; the other outputs keep the caller's values,
        // so callers must set them beforehand.
        if (referent)
            *referent = nullptr;
        return;
    }
    Postrow* r = rows[size_t(index)];
    if (row)
        *row = r;
    if (referent)
        *referent = referent_of(r);
    if (loop)
        *loop = r->loop;
    if (name)
        *name = r->name ? r->name->name : "";
    if (text)
        *text = r->text;
    if (type)
        *type = r->type;
}

void kivwindow_clearmsg(t_kivwindow* w)
{
    kivwindow_clear(w);
}

void kivwindow_getalltext(t_kivwindow* w, t_handle handle)
{
    if (!handle)
        return;
    const std::string text = kivwindow_gettext(w->s->rows);
    // The extra byte holds the terminating zero, which kivwindow_alltext takes off again. If the
    // resize fails the handle is left without the text.
    if (sysmem_resizehandle(handle, t_atom_long(text.size() + 1)) == 0)
        std::memcpy(*handle, text.c_str(), text.size() + 1);
}

// The setting a setter's first atom gives, or -1 when there is none or it is below the minimum
// (or too large for a queue).
int setting_value(long argc, atom* argv, int minimum)
{
    if (argc < 1 || !argv)
        return -1;
    const t_atom_long value = atom_getlong(argv);
    // With the queue minimum of 10000, 9999 gives -1 and 10000 passes; anything above 16777216
    // gives -1 too, so the result always fits an int.
    return value < minimum || value > (1 << 24) ? -1 : int(value);
}

t_kiv_err get_long(t_atom_long value, long* argc, atom** argv)
{
    if (!argc || !argv)
        return -1;
    // A caller that brings no atom gets one allocated here, which it then owns; otherwise its own
    // first atom is overwritten.
    if (!*argc || !*argv) {
        *argv = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*argv)
            return -1;
    }
    *argc = 1;
    atom_setlong(*argv, value);
    return 0;
}

}  // namespace

object* kivwindow_global()
{
    return reinterpret_cast<object*>(s_instance.load());
}

namespace {

// The global instance, made now when it is missing and posts may make it.
t_kivwindow* kivwindow_for_posts()
{
    if (t_kivwindow* w = s_instance.load())
        return w;
    if (!s_open.load())
        return nullptr;
    // A set-up in progress on another thread is never waited for: it may be waiting for a lock
    // this thread holds (the kernel's registry posts while it holds its own).
    std::unique_lock<std::recursive_mutex> hold(s_setup, std::try_to_lock);
    if (!hold.owns_lock())
        return nullptr;
    // The lock is recursive, so a post made by this thread during the set-up gets this far;
    // kivwindow_initclass then returns at once because of s_making, and the instance is still
    // null.
    kivwindow_initclass();
    return s_instance.load();
}

}  // namespace

bool kivwindow_post(object* source, long type, long flags, const char* text)
{
    // The count must rise before the instance is read. Shutdown clears the instance first and
    // reads the count second, so a post either finds null or is waited for.
    s_posting.fetch_add(1);
    t_kivwindow* w = kivwindow_for_posts();
    if (w)
        kivwindow_poststring(w, source, type, flags, text);
    s_posting.fetch_sub(1);
    return w != nullptr;
}

void kivwindow_open_for_posts(bool open)
{
    s_open.store(open);
}

void kivwindow_initclass()
{
    using kiv::objects::as_method;
    std::lock_guard<std::recursive_mutex> hold(s_setup);
    if (s_instance.load() || s_making)
        return;
    s_making = true;
    // The class outlives the instance, so a set-up after a shutdown or a failed creation makes a
    // new object without registering the class twice.
    if (!s_class) {
        s_class = class_new("kivwindow", as_method(&kivwindow_new), as_method(&kivwindow_free), sizeof(t_kivwindow),
                            nullptr, 0);
        class_addmethod(s_class, as_method(&kivwindow_notify), "notify", atomtype_cant, 0);
        class_addmethod(s_class, as_method(&kivwindow_getsize), "getsize", atomtype_cant, 0);
        class_addmethod(s_class, as_method(&kivwindow_getdata), "getdata", atomtype_cant, 0);
        class_addmethod(s_class, as_method(&kivwindow_clearmsg), "clear", atomtype_cant, 0);
        class_addmethod(s_class, as_method(&kivwindow_getalltext), "getalltext", atomtype_cant, 0);
        class_addattr(s_class, attr_offset_new("loop", gensym("object"), 0, nullptr, nullptr,
                                               offsetof(t_kivwindow, loop)));
        class_register(gensym("nobox"), s_class);
    }
    s_open.store(true);
    auto* w = static_cast<t_kivwindow*>(object_new(gensym("nobox"), gensym("kivwindow")));
    if (w)
        gensym("__kivwindow__")->binding = w;
    // Published only after construction, so other threads never see a half-made object. If
    // creation failed this stores null and the next call tries again.
    s_instance.store(w);
    s_making = false;
}

t_kivwindow* kivwindow_new_private()
{
    // Making a private object also makes the global one if it is missing, because both come from
    // the same set-up.
    kivwindow_initclass();
    return s_class ? static_cast<t_kivwindow*>(object_new(gensym("nobox"), gensym("kivwindow"))) : nullptr;
}

void kivwindow_shutdown()
{
    t_kivwindow* w = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(s_setup);
        s_open.store(false);
        w = s_instance.exchange(nullptr);
        symbol* binding = gensym("__kivwindow__");
        // The binding is cleared only while it still points to this instance, so another object
        // bound to the name since then is left alone.
        if (w && binding->binding == w)
            binding->binding = nullptr;
    }
    if (w) {
        // A post that took the instance before it was forgotten ends first.
        while (s_posting.load() > 0)
            std::this_thread::yield();
        object_free(w);
    }
    referents_clear();
}

t_atom_long kivwindow_size(object* w)
{
    static symbol* const s_getsize = gensym("getsize");
    t_atom_long size = 0;
    object_method(w, s_getsize, &size);
    return size;
}

object* kivwindow_referent_at(object* w, t_atom_long index)
{
    static symbol* const s_getdata = gensym("getdata");
    object* referent = nullptr;
    object_method(w, s_getdata, index, nullptr, &referent);
    return referent;
}

std::string kivwindow_alltext(object* w)
{
    static symbol* const s_getalltext = gensym("getalltext");
    t_handle handle = sysmem_newhandle(0);
    if (!handle)
        return {};
    object_method(w, s_getalltext, handle);
    const t_atom_long size = sysmem_handlesize(handle);
    // The size includes the terminating zero: three characters of text make a handle of 4 bytes
    // and a string of 3. A handle still at size 0 gives an empty string.
    std::string text = size > 0 ? std::string(*handle, size_t(size - 1)) : std::string();
    sysmem_freehandle(handle);
    return text;
}

int kivwindow_queuesize(t_kivwindow* w)
{
    return w->s->queue.size();
}

int kivwindow_pending(t_kivwindow* w)
{
    return w->s->queue.ready();
}

t_kiv_err kivwindowcontroller_attr_getqueuesize(object*, void*, long* argc, atom** argv)
{
    return get_long(s_kivwindow_queuesize.load(), argc, argv);
}

t_kiv_err kivwindowcontroller_attr_setqueuesize(object*, void*, long argc, atom* argv)
{
    const int value = setting_value(argc, argv, kMinimumQueueSize);
    if (value < 0)
        return -1;
    // Setting the same value again skips the resize. Private objects keep the size they were made
    // with.
    if (value != s_kivwindow_queuesize.exchange(value)) {
        if (t_kivwindow* w = s_instance.load())
            w->s->queue.resize(value);
    }
    return 0;
}

t_kiv_err kivwindowcontroller_attr_getdequeuechunksize(object*, void*, long* argc, atom** argv)
{
    return get_long(s_kivwindow_dequeuechunksize.load(), argc, argv);
}

t_kiv_err kivwindowcontroller_attr_setdequeuechunksize(object*, void*, long argc, atom* argv)
{
    const int value = setting_value(argc, argv, kMinimumChunkSize);
    if (value < 0)
        return -1;
    // Nothing needs resizing: each drain pass reads this value afresh, so it takes effect from the
    // next pass.
    s_kivwindow_dequeuechunksize.store(value);
    return 0;
}

}  // namespace kiv::app
