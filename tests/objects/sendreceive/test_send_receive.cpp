// The send and receive boxes: changing a receive's name, joining a busy hub later, the preset
// records gathered through a send, and named sends of the if box reaching receive boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/preset_capture.h"
#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(Receive, SetChangesTheNameOnce)
{
    void* r = make_box("receive", "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(inlet_count(r), 1);
    void* s = make_box("send", "setname");
    Caught got(r);
    struct Step {
        const char* to_receive;  // message to the receive, or null
        const char* to_send;
        Lines expected;          // new lines after the send
        int clients;             // of the hub "setname"
    };
    const Step steps[] = {
        {nullptr, "int 1", {}, 1},
        {"set setname", "int 2", {"int 2"}, 2},
        {"set setname", "int 3", {"int 3"}, 2},  // the same name changes nothing
        {"set", "int 4", {}, 1},                 // an empty name detaches
        {"set", "int 5", {}, 1},
        {"set setname", "int 6", {"int 6"}, 2},
    };
    for (const Step& step : steps) {
        got.log.clear();
        if (step.to_receive)
            message(r, step.to_receive);
        message(s, step.to_send);
        EXPECT_EQ(got.log, step.expected) << step.to_send;
        EXPECT_EQ(hub_of("setname")->count, step.clients) << step.to_send;
    }
    // A name held by another kind of object: the receive keeps its hub.
    std::vector<std::string> other_log;
    auto* other = static_cast<Catcher*>(object_alloc(catcher_class()));
    other->log = &other_log;
    gensym("setother")->binding = other;
    console().take();
    message(r, "set setother");
    EXPECT_EQ(console().first_error(), "setother: already exists");
    got.log.clear();
    message(s, "int 7");
    EXPECT_EQ(got.log, (Lines{"int 7"}));
    gensym("setother")->binding = nullptr;
    object_free(other);
    object_free(r);
    object_free(s);

    void* named = make_box("receive", "setname");
    EXPECT_EQ(inlet_count(named), 0);
    object_free(named);
}

// A receive that must make a peer while the peer list is read (a delivery on this thread)
// joins on a later main-thread pass, or reports that it could not.
TEST(Receive, ABusyHubIsJoinedLaterOrReported)
{
    for (bool busy_at_retry : {false, true}) {
        Sched b;
        Patch pb(b.s);
        void* s = make_box("send", "busy");
        t_through* hub = hub_of("busy");
        console().take();
        systhread_rwlock_rdlock(hub->peer_lock);
        void* r = pb.make("receive", "busy");
        ASSERT_NE(r, nullptr);
        if (!busy_at_retry)
            systhread_rwlock_rdunlock(hub->peer_lock);
        sched_dequeue();
        if (busy_at_retry)
            systhread_rwlock_rdunlock(hub->peer_lock);
        EXPECT_EQ(console().first_error(), busy_at_retry ? "can't connect receive (probably busy)" : "");
        Caught got(r);
        message(s, "int 9");
        EXPECT_EQ(got.log, busy_at_retry ? Lines{} : Lines{"int 9"});
        EXPECT_EQ(peer_schedulers(hub), busy_at_retry ? std::vector<t_scheduler*>{} : std::vector<t_scheduler*>{b.s});
        object_free(r);
        object_free(s);
    }
}

// Appends one preset record of n integers, as an object with stored state does.
struct Presetter {
    object ob;
    long n;
};

void presetter_preset(Presetter* x)
{
    binbuf* b = preset_capture_get();
    if (!b)
        return;
    std::vector<atom> record(3);
    atom_setobj(&record[0], x);
    atom_setsym(&record[1], object_classname(x));
    atom_setsym(&record[2], gensym("int"));
    for (long i = 0; i < x->n; ++i) {
        record.emplace_back();
        atom_setlong(&record.back(), i);
    }
    binbuf_insert(b, nullptr, static_cast<short>(record.size()), record.data());
}

// The records of the buffer, one line each; an object atom reads "<send>" when it is the send.
Lines records(binbuf* b, void* send)
{
    Lines out(1);
    long index = 0;
    long word = 0;
    atom a;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        if (a.a_type == atomtype_semicolon) {
            out.emplace_back();
            continue;
        }
        std::string& line = out.back();
        if (!line.empty())
            line += " ";
        line += a.a_type == atomtype_object ? (a.a_w.w_obj == send ? "<send>" : "<other>") : atom_text(a);
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

TEST(Send, PresetRewritesTheReceiversRecordsAsTheSends)
{
    static kivclass* c =
        test_class("named_test_presetter", sizeof(Presetter), {{to_method(&presetter_preset), "preset", 0}});
    void* s = make_box("send", "presets");
    void* r1 = make_box("receive", "presets");
    void* r2 = make_box("receive", "presets");
    auto* small = static_cast<Presetter*>(object_alloc(c));
    small->n = 1;
    auto* large = static_cast<Presetter*>(object_alloc(c));
    large->n = 300;  // longer than any fixed record buffer
    void* pack = make_box("pack", "4 3");
    outlet_add(outlet_nth(r1, 0), small);
    outlet_add(outlet_nth(r1, 0), pack);
    outlet_add(outlet_nth(r2, 0), large);

    message(s, "preset");  // no capture installed: nothing to write to
    binbuf* capture = binbuf_new();
    void* before = preset_capture_set(capture);
    message(s, "preset");
    EXPECT_EQ(preset_capture_get(), capture);
    preset_capture_set(before);

    std::string long_record = "<send> send int";
    for (int i = 0; i < 300; ++i)
        long_record += " " + std::to_string(i);
    EXPECT_EQ(records(capture, s), (Lines{long_record, "<send> send list 4 3", "<send> send int 0"}));
    freeobject(capture);
    object_free(pack);
    object_free(r2);
    object_free(r1);
    object_free(s);
    object_free(large);
    object_free(small);
}

TEST(Send, IfBoxSendsReachReceiveBoxes)
{
    void* r = make_box("receive", "iffoo");
    void* x = make_box("if", "$f1 >= 0.5 then send iffoo $f1");
    ASSERT_NE(x, nullptr);
    Caught got(r);
    send(x, "float 0.7");
    send(x, "float 0.2");
    EXPECT_EQ(got.log, (Lines{"float 0.7"}));
    object_free(x);
    object_free(r);
}

TEST(SendReceive, HoverTexts)
{
    void* keep = make_box("send", "hover");
    expect_hover_texts("receive", "hover", {{1, 0, "set Changes Receive Source (currently hover)"},
                                            {2, 0, "Message Received from send hover"}});
    expect_hover_texts("receive", "", {{1, 0, "set Changes Receive Source (currently not assigned)"}, {2, 0, ""}});
    expect_hover_texts("send", "hover", {{1, 0, "Message to Send to receive hover"}});
    object_free(keep);
}

}  // namespace
}  // namespace kiv::test
