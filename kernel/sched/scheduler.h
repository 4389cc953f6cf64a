// Kernel-internal parts of the scheduler: process-wide state, list locking and the clock
// list operations shared by clocks, polls and runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "kiv/sched.h"

namespace kiv::sched {

// Due times at or beyond this are ignored by every set.
inline constexpr double kNeverDue = 32000000000.0;

struct SchedState {
    std::atomic<long> throttle{40};
    std::atomic<double> slop{25.0};
    std::atomic<std::int32_t> stop_count{0};
    std::atomic<bool> in_poll{false};
    std::atomic<bool> closing{false};
    std::atomic<std::int32_t> scheduler_count{0};
    std::atomic<std::int32_t> chained_count{0};
    std::atomic<void (*)(void)> poll_trigger{nullptr};
    std::atomic<long (*)(void)> should_stop{nullptr};
    std::atomic<t_midi_rawinput_fn> midi_rawinput{nullptr};
    std::atomic<t_midi_input_fn> midi_input{nullptr};
    std::atomic<t_midi_mapping_fn> midi_mapping{nullptr};
};
SchedState& state();

// Fields that other threads read without the list mutex are accessed atomically.
inline double load(const double& d)
{
    return std::atomic_ref<double>(const_cast<double&>(d)).load(std::memory_order_relaxed);
}
inline void store(double& d, double v)
{
    std::atomic_ref<double>(d).store(v, std::memory_order_relaxed);
}
inline t_clock** cell_of(t_clock* c)
{
    return std::atomic_ref<t_clock**>(c->list_cell).load(std::memory_order_acquire);
}
inline void set_cell(t_clock* c, t_clock** cell)
{
    std::atomic_ref<t_clock**>(c->list_cell).store(cell, std::memory_order_release);
}
inline bool is_chained(const t_scheduler* s)
{
    return std::atomic_ref<t_atom_long>(const_cast<t_atom_long&>(s->chained))
               .load(std::memory_order_acquire) != 0;
}
inline char load_flag(const char& f)
{
    return __atomic_load_n(&f, __ATOMIC_ACQUIRE);
}
inline void store_flag(char& f, char v)
{
    __atomic_store_n(&f, v, __ATOMIC_RELEASE);
}

// The scheduler whose list, mutex and times s uses: the global one when s is chained or
// null, else s.
inline t_scheduler* resolve(t_scheduler* s)
{
    return (!s || is_chained(s)) ? g_global_scheduler : s;
}

// Locks the list mutex of s's resolved scheduler (checked again after locking, since
// chaining may move s meanwhile); returns the locked scheduler, null when there is none.
t_scheduler* lock_list(t_scheduler* s);
void unlock_list(t_scheduler* locked);

// Takes a set clock out of the list its cell names and clears the cell; under the list
// mutex. A queued main-thread element is taken out of the main queue too.
void list_unset(t_clock* c);
// Puts the clock into r's list after every clock due no later; under r's list mutex.
void list_insert(t_scheduler* r, t_clock* c, double due, double reported);
// Drops every clock of r's list without running it; under r's list mutex (or none).
void list_empty(t_scheduler* r);
// Sets the clock at requested + offset (the common path of every set and delay).
void clock_insert2(t_clock* c, double requested, double offset);

// Runs the callback of a clock taken off a list inside a clock event context.
void clock_fire(method callback, void* argument);

// The slop of a poll or run (the audio vector when takeover and overdrive are on).
double current_slop();

// The time a delay counts from for this clock.
double present_time(t_clock* c);

// The takeover time, read atomically.
double takeover_time();

// Whether p is a live scheduler object.
bool is_scheduler(void* p);
// Object teardown: purges the object's clocks from its own scheduler (when it is still a
// live scheduler) and, when different, from the global one.
void purge_object_clocks(void* own_scheduler, void* x);
// Object teardown: frees the scheduler when it is a live scheduler owned by the object.
void free_scheduler_if_owned(void* scheduler, void* x);

}  // namespace kiv::sched
