// The program's main loop: it runs the toolkit's message loop (and with it the main-thread
// handlers the kernel triggers) and sleeps otherwise.
#pragma once

namespace kiv::app {

// Why a run of the loop ended.
enum class LoopEnd { quit, signal, idle };

// Installs the SIGINT and SIGTERM handlers for its lifetime (the previous ones come back when it goes). One at a time, on the main thread.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs until a quit request, SIGINT or SIGTERM, or, when until_idle is set, until no
    // clock is set, no queued work or received MIDI waits and no request or connection is
    // under way. A quit asked for before the run ends it at once.
    LoopEnd run(bool until_idle);
};

// Asks the loop to end; from any thread, also before the loop runs.
void request_quit();
// Forgets an earlier request (start of a run of the program).
void clear_quit_request();
bool quit_requested();

}  // namespace kiv::app
