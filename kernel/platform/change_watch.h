// Folder change notification: one thread reads the system's change events for every watched
// folder and calls each watch's function with its target. The function runs on that thread
// with the watch table locked: it must be short and must not add or remove watches.
#pragma once

namespace kiv::platform {

using ChangeFn = void (*)(void* target);

// Watches the folder at the native path; a token above 0, or -1 when it cannot be watched.
// The thread starts with the first watch.
long change_watch_add(const char* folder, ChangeFn fn, void* target);
// Ends the watch. Once this returns its function is not called again.
void change_watch_remove(long token);
// Ends every watch and the thread (at shutdown; a later watch starts it again).
void change_watch_shutdown();

}  // namespace kiv::platform
