// The undo log's file work, done by a thread of its own in the order it was asked for: the
// main thread hands over the whole text of a log or asks for a log to go, and goes on.
#pragma once

#include <string>

namespace kiv::editor::undo {

// Replaces the file with the text (through a temporary file of its folder, flushed to the disk
// and renamed over it, so a crash mid-write leaves the old log whole). A write still waiting
// for the same file is dropped: only the newest text matters.
void log_write(const std::string& path, std::string text);
// Deletes the file once the work asked for before is done.
void log_delete(const std::string& path);
// Waits until the work asked for so far is done.
void log_flush();
// What the work asked for so far leaves at the path, without waiting for it: 1 a file, 0 no
// file, -1 when no work for the path is waiting or under way.
int log_pending(const std::string& path);
// While held, the thread takes up no further work (for tests that need work to wait).
void log_hold(bool held);

}  // namespace kiv::editor::undo
