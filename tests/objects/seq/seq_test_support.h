// Fixtures of the sequencer tests: logical time driven by polls of the global scheduler (the
// timer thread stopped), messages sent at chosen times, a receiver that records each output
// with its time, and a temporary folder for files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/systimer.h"
#include "objects/objects_test_support.h"

namespace kiv::test {

// Records "<ms from the origin> <message>" for each message it receives.
struct TimedCatcher {
    object ob;
    std::vector<std::string>* log;
    double origin;
};

inline void timed_put(TimedCatcher* x, const std::string& text)
{
    double t = 0;
    clock_getftime(&t);
    // Whole milliseconds without a fraction, else six places.
    char when[48];
    const double ms = t - x->origin;
    if (ms == static_cast<double>(static_cast<long long>(ms)))
        std::snprintf(when, sizeof when, "%lld ", static_cast<long long>(ms));
    else
        std::snprintf(when, sizeof when, "%.6f ", ms);
    x->log->push_back(when + text);
}
inline void timed_int(TimedCatcher* x, t_atom_long n)
{
    timed_put(x, std::to_string(n));
}
inline void timed_bang(TimedCatcher* x)
{
    timed_put(x, "bang");
}
inline void timed_anything(TimedCatcher* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    timed_put(x, t);
}

inline kivclass* timed_catcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("seq_test_timed", nullptr, nullptr, sizeof(TimedCatcher), nullptr, 0);
        class_addmethod(k, to_method(&timed_int), "int", atomtype_long, 0);
        class_addmethod(k, to_method(&timed_bang), "bang", 0);
        class_addmethod(k, to_method(&timed_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class SeqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        systimer_stop();  // only the test moves the global scheduler's time
        static double next_origin = 1e6;
        origin_ = now_ = next_origin;
        next_origin += 1e7;
        poll(now_);
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_seq_XXXXXX";
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
        console().take();
    }
    void TearDown() override
    {
        for (void* c : catchers_)
            object_free(c);
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    // Polls at every 5 ms up to origin + ms (clocks within the slop run at their own time).
    void advance(double ms)
    {
        const double t = origin_ + ms;
        while (now_ + 5 < t) {
            now_ += 5;
            poll(now_);
        }
        now_ = t;
        poll(now_);
    }
    // Runs f inside a poll at origin + ms, as a clock would.
    void at(double ms, const std::function<void()>& f)
    {
        auto run = [](std::function<void()>* g) { (*g)(); };
        std::function<void()> copy = f;
        t_clock* c = clock_new_withscheduler(&copy, to_method(+run), scheduler_getglobal());
        clock_fset(c, origin_ + ms);
        advance(ms);
        object_free(c);
    }
    // A timed catcher on outlet n of the box, writing into log.
    void catch_outlet(void* box, long n, std::vector<std::string>& log)
    {
        auto* c = static_cast<TimedCatcher*>(object_alloc(timed_catcher_class()));
        c->log = &log;
        c->origin = origin_;
        outlet_add(outlet_nth(box, n), c);
        catchers_.push_back(c);
    }
    std::string path(const char* name) const { return folder_ + "/" + name; }
    void write_file(const char* name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read_file(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Sends "<selector> <folder>/<name>" to the box.
    void file_message(void* box, const char* selector, const char* name, const char* more = "")
    {
        send(box, (std::string(selector) + " " + path(name) + more).c_str());
    }
    // What "print" posts.
    std::vector<std::string> printed(void* box)
    {
        console().take();
        send(box, "print");
        return console().take();
    }

    double origin_ = 0;
    double now_ = 0;
    std::string folder_;

private:
    static void poll(double t) { sched_takepoll(1, &t); }
    std::vector<void*> catchers_;
};

// A fixture with one seq box, x.
class SeqBoxTest : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        x = make_box("seq", "");
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        object_free(x);
        SeqTest::TearDown();
    }
    void* x = nullptr;
};

}  // namespace kiv::test
