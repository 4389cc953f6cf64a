// The seq box restarted or stopped by what its own playback reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/seq/seq_test_support.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

// Sends its message to the box when it receives the pitch, the first time only.
struct Trigger {
    object ob;
    void* box;
    t_atom_long pitch;
    const char* message;
};

void trigger_int(Trigger* t, t_atom_long n)
{
    if (n != t->pitch || !t->message)
        return;
    const char* m = t->message;
    t->message = nullptr;
    send(t->box, m);
}

kivclass* trigger_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("seq_test_trigger", nullptr, nullptr, sizeof(Trigger), nullptr, 0);
        class_addmethod(k, to_method(&trigger_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class SeqReentry : public SeqBoxTest {};

TEST_F(SeqReentry, MessagesFromThePlaybackTakeEffectAtOnce)
{
    const struct {
        const char* message;  // sent when pitch 61 goes out
        Log expected;
    } rows[] = {
        // The event under way is finished, then playback starts again from the first event.
        {"start", {"1000 144", "1000 60", "1000 100", "1100 144", "1100 61", "1100 100", "1100 144", "1100 60",
                   "1100 100", "1200 144", "1200 61", "1200 100", "1300 144", "1300 62", "1300 100", "1300 bang"}},
        {"stop", {"1000 144", "1000 60", "1000 100", "1100 144", "1100 61"}},
    };
    for (const auto& r : rows) {
        SeqBoxTest::TearDown();
        SeqBoxTest::SetUp();
        at(0, [this] { send(x, "record"); });
        at(0, [this] { send(x, "int 144"), send(x, "int 60"), send(x, "int 100"); });
        at(100, [this] { send(x, "int 144"), send(x, "int 61"), send(x, "int 100"); });
        at(200, [this] { send(x, "int 144"), send(x, "int 62"), send(x, "int 100"); });
        at(200, [this] { send(x, "stop"); });
        Log log;
        catch_outlet(x, 0, log);
        catch_outlet(x, 1, log);
        auto* t = static_cast<Trigger*>(object_alloc(trigger_class()));
        t->box = x;
        t->pitch = 61;
        t->message = r.message;
        outlet_add(outlet_nth(x, 0), t);
        at(1000, [this] { send(x, "start"); });
        advance(3000);
        EXPECT_EQ(log, r.expected) << r.message;
        object_free(t);
    }
}

}  // namespace
}  // namespace kiv::test
