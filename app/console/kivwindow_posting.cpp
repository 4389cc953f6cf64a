// Posting into the console data from any thread, and the main-thread passes that drain the
// queue, tell views about new rows and report a flood the queue could not hold.
#include <cstdarg>
#include <cstdio>

#include "console/kivwindow_internal.h"
#include "console/referents.h"
#include "kiv/jaccess.h"
#include "kiv/jerrorbar.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "text/translate.h"
#include "messages/msg_debug_hooks.h"
#include "objects/object_live.h"

namespace kiv::app {

// Carries lines from posting threads to the main thread and reports the outcome there.
// kivwindow_poststring makes a row, queues it and arms the main-thread work; kivwindow_drain moves
// one chunk into the row list and re-arms while rows remain, and kivwindow_update_notice reports a
// changed row count. When the queue is full the row is dropped, and the first drop of a burst
// leaves its source for kivwindow_notifyoverflow.
void kivwindow_notifyoverflow(t_kivwindow* w)
{
    object* source = w->s->overflowsource.exchange(nullptr);
    const uint64_t id = w->s->overflowsource_id.exchange(0);
    // The source may be gone by now: a registered one must still hold its registration, any
    // other must still be a live object (never read before that is known).
    const bool live = id ? referent_id(source) == id : kiv::objects::live_object_usable(source);
    if (source && live) {
        // A translation whose conversions differ from the text's is not used.
        char text[512];
        snprintf_tr(text, sizeof text,
                    "Too many lines (more than %ld) were posted to the Kiv Console at once; output truncated.",
                    long(w->s->queue.size()));
        object_error_obtrusive(source, "%s", text);
    }
    // Cleared last, after the source and id have been taken, so a new burst cannot overwrite them
    // halfway through.
    w->s->overflow.store(false);
}

void kivwindow_arm(t_kivwindow* w)
{
    if (kiv::objects::g_msg_debug_tracing.load(std::memory_order_relaxed)) {
        sysqelem_set(w->s->sysqelem);
        return;
    }
    qelem_set(w->s->drainqelem);
    qelem_set(w->s->updateqelem);
}

void kivwindow_poststring(t_kivwindow* w, object* source, long type, long flags, const char* text)
{
    static symbol* const s_info = gensym("info");
    t_ptr_int badge = 0;
    if (type == 4) {
        object* shown = source;
        // The source may name another object to show and supply a badge; the row is then made for
        // that object with type 0.
        if (source && !object_isnogood(source) && zgetfn(source, s_info))
            object_method(source, s_info, &shown, &badge);
        source = shown;
        type = 0;
    } else if (type == POST_KIND_ERROR || type == POST_KIND_BUG) {
        // Counted before the row is queued, so errors lost to a full queue are included.
        ++w->s->errors;
    } else if (type == POST_KIND_WARNING) {
        ++w->s->warnings;
    }
    Postrow* row = postrow_new(source, type, flags, text, badge, std::atomic_ref<object*>(w->loop).load());
    if (!row)
        return;
    if (!w->s->queue.enqueue(&row, 1)) {
        ++w->s->dropped;
        if (!w->s->overflow.exchange(true)) {
            // The id is stored before the source, because the notice takes the source first and
            // must then find the matching id.
            w->s->overflowsource_id.store(row->referent ? row->referent_id : 0);
            w->s->overflowsource.store(source);
            qelem_set(w->s->overflowqelem);
        }
        // The queue did not take the row, so it is still owned here; it is freed only after its
        // referent has been read.
        postrow_free(row);
    }
    kivwindow_arm(w);
}

void kivwindow_drain(t_kivwindow* w)
{
    static symbol* const s_add = gensym("add");
    std::vector<Postrow*> rows = w->s->queue.dequeue(s_kivwindow_dequeuechunksize.load());
    if (rows.empty())
        return;
    if (kivwindow_addrows(w, rows.data(), rows.size()))
        kivwindow_notify_zeroes(w, s_add);
    // Re-arming instead of looping keeps each pass short: 300 waiting rows at a chunk size of 128
    // take three passes of 128, 128 and 44.
    if (w->s->queue.ready() > 0)
        kivwindow_arm(w);
}

void kivwindow_update_notice(t_kivwindow* w)
{
    static symbol* const s_updated = gensym("kivwindow_updated");
    KivwindowState& s = *w->s;
    const auto rows = int64_t(s.rows.size());
    if (rows == s.lastrows)
        return;
    s.lastrows = rows;
    t_atom_long data = 1;
    const int64_t errors = s.errors.load();
    const int64_t warnings = s.warnings.load();
    // Errors outrank warnings: if both counts rose, the notice carries -1, and the new warnings
    // are not reported separately later.
    if (errors != s.lasterrors) {
        data = -1;
    } else if (warnings != s.lastwarnings) {
        data = -2;
    }
    s.lasterrors = errors;
    s.lastwarnings = warnings;
    // The number itself travels in the pointer argument, so receivers must cast it back and not
    // dereference it.
    object_notify(w, s_updated, reinterpret_cast<void*>(data));
}

void kivwindow_notify_zeroes(t_kivwindow* w, symbol* message)
{
    char zeroes[16] = {};
    object_notify(w, message, zeroes);
}

}  // namespace kiv::app

KIV_EXPORT void object_error_obtrusive_va(object* x, const char* fmt, va_list args)
{
    static symbol* const s_box = gensym("#B");
    object* patcher = nullptr;
    if (x && !object_isnogood(x)) {
        patcher = jbox_get_patcher(x);
        void* box = nullptr;
        // An object that is not itself a box may have one stored under "#B", whose patcher is used
        // instead.
        if (!patcher && object_obex_lookup(x, s_box, &box) == 0 && box)
            patcher = jbox_get_patcher(static_cast<object*>(box));
    }
    if (!patcher) {
        // The argument list is consumed once, either here or by the formatting below, so it needs
        // no copy.
        object_post_va(x, POST_KIND_ERROR, fmt, args);
        return;
    }
    char text[2048] = "";
    if (fmt)
        std::vsnprintf(text, sizeof text, fmt, args);
    jpatcher_error_obtrusive_owner(reinterpret_cast<t_jpatcher*>(patcher), x, text, nullptr, 0, nullptr, nullptr,
                                   nullptr);
}

KIV_EXPORT void object_error_obtrusive(object* x, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    object_error_obtrusive_va(x, fmt, args);
    va_end(args);
}
