// A fixture for scheduler tests: the global scheduler emptied and reset around each test,
// clocks that record their runs, and owner objects (plain or box) with an obex.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "../objects/object_test_support.h"
#include "kiv/kernel.h"
#include "kiv/sched.h"
#include "classes/method_call.h"
#include "sched/midi_seam.h"
#include "sched/scheduler.h"

namespace kiv::test {

// One run of a recording clock, as seen from inside its callback.
struct ClockRun {
    int id;
    double time;           // clock_getftime
    t_atom_long whole;     // gettime
    long in_poll;          // sched_isinpoll
    t_scheduler* current;  // scheduler_get
};

class SchedFixture : public ::testing::Test {
protected:
    t_scheduler* g = nullptr;

    void SetUp() override
    {
        systhread_init();
        scheduler_init();
        g = scheduler_getglobal();
        ASSERT_NE(g, nullptr);
        reset_scheduler();
    }

    void TearDown() override
    {
        reset_scheduler();
        for (t_clock* c : clocks_)
            freeobject(c);
        clocks_.clear();
        for (t_scheduler* s : schedulers_)
            freeobject(s);
        schedulers_.clear();
    }

    // Empties the global list and puts every setting back to its start value, its time too:
    // as in a process just started, its estimate outside a poll is the timer's reading.
    void reset_scheduler()
    {
        systhread_mutex_lock(g->list_mutex);
        kiv::sched::list_empty(g);
        for (double* t : {&g->time, &g->audio_time, &g->timer_base, &g->last_estimate})
            kiv::sched::store(*t, 0.0);
        systhread_mutex_unlock(g->list_mutex);
        sched_restart();
        sched_setpollthrottle(40, nullptr);
        sched_setslop(25.0, nullptr);
        g_kiv_preempt = 0;
        sched_set_midiin_sendinput_method(nullptr);
        sched_set_stdin_sendinput_method(nullptr);
        sched_set_stdin_handlemapping_method(nullptr);
        sched_set_triggerschedpollmethod(nullptr);
        kiv::sched::midi_seam_reset();
        std::lock_guard<std::mutex> hold(runs_lock());
        runs().clear();
    }

    static std::mutex& runs_lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<ClockRun>& runs()
    {
        static std::vector<ClockRun> r;
        return r;
    }

    static void record(void* arg)
    {
        ClockRun run{static_cast<int>(reinterpret_cast<std::intptr_t>(arg)), 0.0, gettime(), sched_isinpoll(),
                     scheduler_get()};
        clock_getftime(&run.time);
        std::lock_guard<std::mutex> hold(runs_lock());
        runs().push_back(run);
    }
    static method record_method() { return kiv::objects::as_method(&record); }

    // A recording clock whose argument is its id (freed after the test).
    t_clock* make_clock(int id) { return make_clock_on(id, g); }
    t_clock* make_clock_on(int id, t_scheduler* s)
    {
        t_clock* c = clock_new_withscheduler(reinterpret_cast<void*>(static_cast<std::intptr_t>(id)),
                                             record_method(), s);
        clocks_.push_back(c);
        return c;
    }
    // An unchained scheduler (freed after the test, after the clocks).
    t_scheduler* make_scheduler()
    {
        t_scheduler* s = scheduler_new(nullptr, nullptr, nullptr);
        schedulers_.push_back(s);
        return s;
    }

    void poll_at(double t) { sched_takepoll(1, &t); }

    std::vector<ClockRun> ran() const
    {
        std::lock_guard<std::mutex> hold(runs_lock());
        return runs();
    }
    std::vector<int> ran_ids() const
    {
        std::vector<int> out;
        for (const ClockRun& r : ran())
            out.push_back(r.id);
        return out;
    }
    std::vector<double> ran_times() const
    {
        std::vector<double> out;
        for (const ClockRun& r : ran())
            out.push_back(r.time);
        return out;
    }

    int count_global_clocks()
    {
        systhread_mutex_lock(g->list_mutex);
        int n = 0;
        for (t_clock* c = g->first; c; c = c->next)
            ++n;
        systhread_mutex_unlock(g->list_mutex);
        return n;
    }

    // An object with an obex; a box object when asked (its teardown takes the scheduler's
    // region). The caller frees it.
    static void* make_owner(bool box)
    {
        struct owner {
            object ob;
            void* obex;
        };
        static kivclass* classes[2] = {nullptr, nullptr};
        static std::mutex making;
        std::lock_guard<std::mutex> hold(making);
        kivclass*& c = classes[box ? 1 : 0];
        if (!c) {
            c = class_new(unique_name(box ? "sched_box_owner" : "sched_owner").c_str(), nullptr, nullptr,
                          sizeof(owner), nullptr, 0);
            class_obexoffset_set(c, offsetof(owner, obex));
            if (box)
                c->flags |= CLASS_FLAG_BOX;
        }
        return object_alloc(c);
    }

private:
    std::vector<t_clock*> clocks_;
    std::vector<t_scheduler*> schedulers_;
};

}  // namespace kiv::test
