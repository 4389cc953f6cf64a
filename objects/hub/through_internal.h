// The hub record shared by the bound hub and its per-scheduler peers, and what the files of
// this folder share.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/through.h"

namespace kiv::hub {
struct QueuedMessage;
}

struct t_through {
    object ob;
    void* outlet;
    symbol* name;
    // Bound hub: clients holding it; peer: receivers in its group. Atomic.
    int32_t count;
    // The shared value of the name's value boxes, guarded by value_lock.
    atom* value;
    t_atom_long value_count;
    t_systhread_mutex value_lock;
    // None for the bound hub; the peer's scheduler otherwise.
    t_scheduler* scheduler;
    // Set while the record's clock routine delivers (read under its scheduler's region).
    char delivering;
    t_systhread_mutex pending_lock;
    std::vector<kiv::hub::QueuedMessage*>* pending;
    t_clock* clock;
    // Bound hub only: the peers in the order made, guarded by peer_lock (light kind).
    t_systhread_rwlock peer_lock;
    std::vector<t_through*>* peers;
    // Set when a peer lost its last receiver while the peer list was busy.
    int32_t orphans;
};

namespace kiv::hub {

// A copy of one message, shared by every peer that queues it; freed with its last reference,
// after which the completion routine runs.
struct QueuedMessage {
    std::atomic<int32_t> refs{1};
    symbol* selector = nullptr;
    std::vector<atom> atoms;
    t_through_done done = nullptr;
    void* argument = nullptr;
};

void queued_release(QueuedMessage* m);

kivclass* through_class();
// A sender's hold on a bound hub for the length of one send: the last client's detach meanwhile
// leaves the hub to the release, which frees it after the walk.
void hub_hold(t_through* hub);
void hub_release(t_through* hub);
// A record: the bound hub (s null) or a peer of s.
t_through* record_new(symbol* name, t_scheduler* s);
void record_free(t_through* x);

// The peer of the scheduler, with the peer lock held for reading by the caller; or null.
t_through* find_peer_locked(t_through* hub, t_scheduler* s);
// Frees a peer already taken out of the peer list.
void free_peer(t_through* p);
// Takes the peers that lost every receiver out of the list and frees them; nothing when the
// peer list is busy (a later delivery or removal tries again).
void reap_orphans(t_through* hub);

// Sends the message out of the record's outlet (nothing without connections).
void send_direct(t_through* x, symbol* s, long ac, atom* av);
// The clock routine of a record: delivers what was queued for its scheduler.
void send_pending(t_through* x);

}  // namespace kiv::hub
