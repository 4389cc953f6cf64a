// What the file layer and its tests see of a watcher beyond the exported calls.
#pragma once

#include "kiv/filewatcher.h"
#include "kiv/sched.h"

namespace kiv::files {

// Called when the watcher reports: the watched file's name ("" for a folder) and the path.
using WatcherReport = void (*)(void* data, const char* name, short path);

// A watcher that reports to a function in place of an owner's "filechanged" method.
t_filewatcher* filewatcher_new_report(WatcherReport fn, void* data, short path, const char* name);
// The watcher's settle clock (a main-thread clock set 1000 ms after each event).
t_clock* filewatcher_clock(t_filewatcher* w);
// Marks a watcher that only keeps a cache fresh: its settle clock is nothing a run waits for.
void filewatcher_set_background(t_filewatcher* w);
// Whether the clock is the settle clock of such a watcher (under the scheduler's list lock).
bool clock_is_background_watch(const t_clock* c);
// One change event, as the notification thread delivers it.
void filewatcher_event(t_filewatcher* w);
// The settle time after the last event, in milliseconds.
inline constexpr double kWatcherSettleMs = 1000.0;

}  // namespace kiv::files
