// File watchers: change events restart a one-second clock; when it fires a folder watch
// reports, and a file watch reports only when the file's modification time moved.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "filelookup/filewatcher_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "platform/change_watch.h"

using kiv::files::WatcherReport;

struct _filewatcher {
    WatcherReport report;
    void* data;
    short path;
    std::string name;
    // Nanoseconds since 1970 of the file's last seen modification; 0 for a folder or a missing file.
    int64_t moddate = 0;
    t_clock* clock = nullptr;
    // Above 0 only while subscribed; filewatcher_stop uses it to remove the subscription.
    long token = 0;
    char started = 0;
    bool background = false;
};

namespace {

// The file's modification time in nanoseconds, 0 when it cannot be read.
int64_t file_moddate(short path, const char* name)
{
    char native[MAX_PATH_CHARS];
    struct stat st;
    if (path_toabsolutesystempath(path, name, native) != 0 || ::stat(native, &st) != 0)
        return 0;
    // Whole nanoseconds keep two saves within one second apart: 5 s and 250 ns give 5000000250.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Runs as the settle clock's callback. A positive path is never reported, just as
// filewatcher_start refuses to watch one.
void update(t_filewatcher* w)
{
    if (w->path > 0)
        return;
    if (!w->name.empty()) {
        const int64_t now = file_moddate(w->path, w->name.c_str());
        // Tests for a different time and not a later one, so a file replaced by an older copy is
        // reported, and so is a deleted one, whose time reads as 0.
        if (now == w->moddate)
            return;
        w->moddate = now;
    } else {
        w->moddate = 0;
    }
    // The report may free the watcher: copy what it needs first.
    const std::string name = w->name;
    w->report(w->data, name.c_str(), w->path);
}

void on_event(void* target)
{
    kiv::files::filewatcher_event(static_cast<t_filewatcher*>(target));
}

void owner_report(void* owner, const char* name, short path)
{
    // The path travels in a pointer-sized argument; going through t_atom_long keeps the sign of a
    // negative path.
    object_method(owner, gensym("filechanged"), const_cast<char*>(name),
                  reinterpret_cast<void*>(static_cast<t_atom_long>(path)));
}

}  // namespace

namespace kiv::files {

// Builds the watcher without starting it. A name that stands for a folder becomes a folder watch:
// the path moves to that subfolder and the name is emptied, which is how update tells the two
// kinds apart. Returns null without a report function or when the subfolder has no path.
t_filewatcher* filewatcher_new_report(WatcherReport fn, void* data, short path, const char* name)
{
    if (!fn)
        return nullptr;
    short watched = path;
    std::string file = name ? name : "";
    if (!file.empty() && path <= 0 && path_namesfolder(path, file.c_str(), 1)) {
        short sub = 0;
        if (path_getpath(path, file.c_str(), &sub) != 0 || !sub) {
            error("filewatcher_new: error in path_getpath(), fatal.\n");
            return nullptr;
        }
        watched = sub;
        file.clear();
    }
    if (file.size() >= MAX_PATH_CHARS)
        file.resize(MAX_PATH_CHARS - 1);
    auto* w = new _filewatcher{fn, data, watched, file};
    w->clock = clock_new_withscheduler(w, kiv::objects::as_method(&update), scheduler_get());
    if (w->clock)
        clock_set_mainthread(w->clock, 1);
    return w;
}

t_clock* filewatcher_clock(t_filewatcher* w)
{
    return w ? w->clock : nullptr;
}

void filewatcher_set_background(t_filewatcher* w)
{
    if (w)
        w->background = true;
}

// The callback is compared before the argument is cast: only a clock that runs update is known to
// carry a watcher.
bool clock_is_background_watch(const t_clock* c)
{
    return c && c->callback == kiv::objects::as_method(&update) && c->argument &&
           static_cast<const t_filewatcher*>(c->argument)->background;
}

// Each event sets the clock anew, so a burst gives one report: events at 0, 400 and 900 ms lead to
// a single update at 1900 ms.
void filewatcher_event(t_filewatcher* w)
{
    if (w && w->clock)
        clock_fdelay(w->clock, kWatcherSettleMs);
}

}  // namespace kiv::files

extern "C" {

t_filewatcher* filewatcher_new(void* owner, short path, const char* name)
{
    return kiv::files::filewatcher_new_report(&owner_report, owner, path, name);
}

short filewatcher_start(t_filewatcher* w)
{
    if (!w || w->path > 0)
        return -1;
    if (!w->name.empty()) {
        // This time is the baseline that update compares with. A named file must exist when the
        // watch starts.
        w->moddate = file_moddate(w->path, w->name.c_str());
        if (!w->moddate)
            return -1;
    }
    // Drops the old subscription and any pending report first; otherwise the new token would
    // overwrite the old one, which could then no longer be removed.
    if (w->started)
        filewatcher_stop(w);
    char native[MAX_PATH_CHARS];
    // The empty name yields the folder itself, even for a file watch. Changes to neighbouring
    // files therefore set the clock too, and update filters them out by modification time.
    if (path_toabsolutesystempath(w->path, "", native) != 0) {
        error("filewatcher: %s: can't reference file, error %d", w->name.c_str(), -1);
        return -1;
    }
    w->token = kiv::platform::change_watch_add(native, &on_event, w);
    if (w->token < 0) {
        error("filewatcher: %s: can't subscribe to file, error %d", w->name.c_str(), errno);
        w->token = 0;
    }
    w->started = 1;
    return 0;
}

short filewatcher_start_result(t_filewatcher* w)
{
    return filewatcher_start(w);
}

void filewatcher_stop(t_filewatcher* w)
{
    if (!w)
        return;
    // The subscription goes before the clock is unset; in the other order an event arriving in
    // between would set the clock again.
    if (w->token > 0)
        kiv::platform::change_watch_remove(w->token);
    w->token = 0;
    w->started = 0;
    if (w->clock)
        clock_unset(w->clock);
}

void filewatcher_free(t_filewatcher* w)
{
    if (!w)
        return;
    filewatcher_stop(w);
    if (w->clock)
        freeobject(w->clock);
    delete w;
}

short filewatcher_getpath(const t_filewatcher* w)
{
    return w ? w->path : 0;
}

char filewatcher_getstarted(const t_filewatcher* w)
{
    return w ? w->started : 0;
}

// Whole seconds, rounded down: 1500000000 ns gives 1.
t_atom_long filewatcher_getmoddate(const t_filewatcher* w)
{
    return w ? static_cast<t_atom_long>(w->moddate / 1000000000LL) : 0;
}

}
