// The console data object's fields, shared by its class, posting and row files.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "console/kivwindow.h"
#include "console/postqueue.h"
#include "kiv/object.h"
#include "kiv/qelem.h"

namespace kiv::app {

// Made with the object, freed with it.
struct KivwindowState {
    explicit KivwindowState(int queuesize) : queue(queuesize) {}
    ~KivwindowState();

    // Main thread only.
    std::vector<Postrow*> rows;
    Postrow* openrow = nullptr;
    std::map<symbol*, t_atom_long> classes;
    std::map<object*, t_atom_long> patchers;
    std::map<object*, t_atom_long> objects;
    std::map<object*, t_atom_long> devices;
    int64_t lastrows = 0, lasterrors = 0, lastwarnings = 0;
    // Shared with posting threads.
    Postqueue queue;
    t_qelem* drainqelem = nullptr;
    t_qelem* updateqelem = nullptr;
    t_qelem* overflowqelem = nullptr;  // the overflow notice
    t_sysqelem* sysqelem = nullptr;  // drains while messages are traced
    std::atomic<int64_t> errors{0}, warnings{0};
    std::atomic<int64_t> dropped{0};  // posts the full queue could not take
    std::atomic<bool> overflow{false};
    std::atomic<object*> overflowsource{nullptr};
    std::atomic<uint64_t> overflowsource_id{0};
};

struct t_kivwindow {
    object ob;
    object* loop;  // attribute "loop", copied into each new row
    KivwindowState* s;
};

// The settings every console data object reads.
extern std::atomic<int> s_kivwindow_queuesize;
extern std::atomic<int> s_kivwindow_dequeuechunksize;

// Sends the notification with sixteen zero bytes as data.
void kivwindow_notify_zeroes(t_kivwindow* w, symbol* message);
// Arms the drain and the update notice (any thread).
void kivwindow_arm(t_kivwindow* w);
// Tells the user once per burst that the queue could not hold every line (main thread).
void kivwindow_notifyoverflow(t_kivwindow* w);
// Forgets a freed object the console had attached to.
void kivwindow_forget(t_kivwindow* w, object* sender);

}  // namespace kiv::app
