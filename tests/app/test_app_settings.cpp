// The application object's settings messages through the program's own start-up: the ranges
// each setter accepts, replies sent only to bound receivers, the overdrive lock, the conditional
// messages and the engine lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/reply_recorder.h"

#include "appobject/app_settings.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "shell/startup.h"

namespace {

// Sends text messages to the application object and reads its answers through a recorder that
// listens under the name settings_ear. Each test runs between start_layers in SetUp and
// stop_layers in TearDown, and the object is reachable through the symbol kiv only in that span.
// send turns a line into a selector and typed atoms; ask builds on it, clearing the recorder,
// adding the recorder's name to the query and returning the newest reply. Some values outlive the
// layers, so a test that changes them has to put them back before it ends.
class AppSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        ear_ = std::make_unique<kiv::test::ReplyRecorder>("settings_ear");
    }

    void TearDown() override
    {
        // The recorder was made after the layers started, so it goes before they stop.
        ear_.reset();
        kiv::app::stop_layers();
    }

    std::vector<std::string>& heard() { return ear_->heard; }

    // Looked up again at each call, because the layers start and stop around each test.
    static object* app() { return static_cast<object*>(gensym("kiv")->binding); }

    // Sends "selector words..."; a word that reads as a number is sent as one.
    static void send(const std::string& line)
    {
        // Words are split at single spaces. Two spaces in a row would give an empty word, which
        // goes out as an empty symbol.
        std::vector<std::string> words;
        size_t at = 0;
        while (at < line.size()) {
            const size_t end = line.find(' ', at);
            words.push_back(line.substr(at, end - at));
            // After the last word find returns npos: substr takes the rest of the line and at
            // moves to the end, which stops the loop.
            at = end == std::string::npos ? line.size() : end + 1;
        }
        std::vector<atom> av;
        for (size_t i = 1; i < words.size(); ++i) {
            atom a;
            char* rest = nullptr;
            const double v = std::strtod(words[i].c_str(), &rest);
            // A word is a number only when strtod has read all of it, so "7" is one and "gl3" is
            // not. The test for an empty word is needed because strtod stops at the terminator
            // there too.
            if (rest && *rest == 0 && !words[i].empty()) {
                // The decimal point picks the atom type: "20.0" is sent as a float, "7" as a long.
                if (words[i].find('.') != std::string::npos)
                    atom_setfloat(&a, v);
                else
                    atom_setlong(&a, static_cast<t_atom_long>(v));
            } else {
                atom_setsym(&a, gensym(words[i].c_str()));
            }
            av.push_back(a);
        }
        // The first word is the selector and is not among the arguments, so a line needs at least
        // one word.
        object_method_typed(app(), gensym(words[0].c_str()), static_cast<long>(av.size()), av.data(), nullptr);
    }

    // The last reply heard after sending the query to the ear.
    std::string ask(const std::string& query)
    {
        // Cleared first, so a query that gets no answer returns an empty string and not an older
        // reply. The check on colour slot 16 depends on this.
        heard().clear();
        send(query + " settings_ear");
        return heard().empty() ? "" : heard().back();
    }

    std::unique_ptr<kiv::test::ReplyRecorder> ear_;
};

TEST_F(AppSettings, SettersKeepTheirRanges)
{
    struct Case {
        const char* set;
        const char* query;
        const char* reply;  // after the set
    };
    // What the kernel keeps for the whole process goes back at the end, for the cases after.
    struct Kept {
        const char* query;
        const char* set;
    };
    const Kept kept[] = {{"sendinterval", "interval"},         {"getslop", "setslop"},
                         {"geteventinterval", "seteventinterval"}, {"getpollthrottle", "setpollthrottle"},
                         {"getqueuethrottle", "setqueuethrottle"}, {"getsysqelemthrottle", "setsysqelemthrottle"}};
    std::vector<std::string> restore;
    // Swaps the type word of each reply for the setter's name: "float 20.000000" becomes "interval
    // 20.000000". A reply without a space would make substr throw, so each of these queries must
    // be answered.
    for (const Kept& k : kept) {
        const std::string reply = ask(k.query);
        restore.push_back(std::string(k.set) + reply.substr(reply.find(' ')));
    }
    const std::string slot3 = ask("getboxcolor 3");
    // Slot 3 is kept the same way: "list r g b" becomes "boxcolor 3 r g b 0", with the closing 0
    // that the other boxcolor messages here carry as well.
    restore.push_back("boxcolor 3" + slot3.substr(slot3.find(' ')) + " 0");
    // Each row starts from the value the row before it left.
    const Case cases[] = {
        {"interval 1.0", "sendinterval", "float 1.000000"},
        {"interval 0.5", "sendinterval", "float 1.000000"},
        {"interval 25.0", "sendinterval", "float 1.000000"},
        {"interval 20.0", "sendinterval", "float 20.000000"},
        {"setslop 30.0", "getslop", "float 30.000000"},
        {"setslop 0.9", "getslop", "float 30.000000"},
        {"seteventinterval 7", "geteventinterval", "int 7"},
        {"seteventinterval -5", "geteventinterval", "int 0"},
        {"setpollthrottle 55", "getpollthrottle", "int 55"},
        {"setpollthrottle 0", "getpollthrottle", "int 55"},
        {"setqueuethrottle 66", "getqueuethrottle", "int 66"},
        {"setqueuethrottle -1", "getqueuethrottle", "int 66"},
        {"setsysqelemthrottle 77", "getsysqelemthrottle", "int 77"},
        {"refreshrate 0.0", "getrefreshrate", "float 30.000000"},
        {"refreshrate 50.0", "getrefreshrate", "float 50.000000"},
        {"setdefaultpatcherwidth 100", "getdefaultpatcherwidth", "int 600"},
        {"setdefaultpatcherwidth 101", "getdefaultpatcherwidth", "int 101"},
        {"setdefaultpatcherheight 65636", "getdefaultpatcherheight", "int 400"},
        {"setdefaultpatcherheight 300", "getdefaultpatcherheight", "int 300"},
        {"autoboxedit 1", "getautoboxedit", "int 1"},
        // One flag for both names: the one the patcher view's typing reads.
        {"autoboxedit 0", "getautoboxedit_patching", "int 0"},
        {"autoboxedit 1", "getautoboxedit_patching", "int 1"},
        {"autoboxedit_patching 0", "getautoboxedit", "int 0"},
        {"setdlgtofilepath 0", "getsetdlgtofilepath", "int 0"},
        {"setdlgtofilepath 1", "getsetdlgtofilepath", "int 1"},
        {"glengine gl3", "getgfxengine", "glcore"},
    };
    // Bad values end in two ways. "setpollthrottle 0" is refused and leaves the 55 of the row
    // before, while "seteventinterval -5" is stored as 0. Moving a row can therefore change what
    // its neighbours should expect.
    for (const Case& c : cases) {
        send(c.set);
        EXPECT_EQ(ask(c.query), c.reply) << c.set;
    }
    EXPECT_TRUE(kiv::app::app_optionsdirty());
    // The conditional messages in the next test depend on this same system name and on the runtime
    // number asked for below.
    EXPECT_EQ(ask("getsystem"), "macintosh");
    EXPECT_EQ(ask("getarch"), "x64");
    EXPECT_EQ(ask("getruntime"), "int 1");
    EXPECT_EQ(ask("getimportfontscale"), "float 1.000000");
    // Box colour slots 1 to 15 take a colour; 0 and 16 are left alone.
    const std::string slot0 = ask("getboxcolor 0");
    // With position 0, rfind can match only at the start, so this checks that the reply begins
    // with "list ".
    EXPECT_EQ(slot0.rfind("list ", 0), 0u) << slot0;
    send("boxcolor 0 1 2 3 0");
    EXPECT_EQ(ask("getboxcolor 0"), slot0);
    send("boxcolor 3 255 128 0 0");
    send("boxcolor 16 1 2 3 0");
    EXPECT_EQ(ask("getboxcolor 3"), "list 255 128 0");
    // Slot 16 gives no reply at all, unlike slot 0, which can be read but not set.
    EXPECT_EQ(ask("getboxcolor 16"), "");
    // The checks above are EXPECTs, so a failed one does not end the test before the kept values
    // are sent back.
    for (const std::string& line : restore)
        send(line);
    // These two settings were not read beforehand; they go back to fixed values.
    send("autoboxedit 0");
    send("glengine glcore");
}

TEST_F(AppSettings, RepliesReachBoundReceiversOnly)
{
    send("getslop nobody_bound_here");
    send("geteventinterval nobody_bound_here");
    EXPECT_TRUE(heard().empty());
    // A message for one system or for the runtime reaches the application object only when its
    // condition holds.
    send("system windows getarch settings_ear");
    send("runtime 0 getarch settings_ear");
    EXPECT_TRUE(heard().empty());
    // The words after the condition are a message of their own: selector getarch with the argument
    // settings_ear.
    send("system macintosh getarch settings_ear");
    send("runtime 1 getruntime settings_ear");
    // This has to be an ASSERT, since the next lines index the replies. They arrive in the order
    // sent.
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0], "x64");
    EXPECT_EQ(heard()[1], "int 1");
    heard().clear();
    send("sendattr eventinterval settings_ear");
    ASSERT_EQ(heard().size(), 1u);
    // Only the attribute's name is compared, so the test does not depend on the interval in force.
    EXPECT_EQ(heard()[0].rfind("eventinterval ", 0), 0u) << heard()[0];
}

TEST_F(AppSettings, TheOverdriveLockRestoresTheStateItFound)
{
    struct Case {
        bool before;
        t_atom_long lock;
        bool locked;
    };
    // The lock forces overdrive to the value of lock, whatever it was, and the unlock brings the
    // old state back. In the first row overdrive goes on, off and on again.
    const Case cases[] = {{true, 0, false}, {false, 1, true}, {true, 1, true}, {false, 0, false}};
    for (const Case& c : cases) {
        object_attr_setlong(app(), gensym("overdrive"), c.before);
        kiv::app::app_lockoverdrive(app(), c.lock);
        EXPECT_EQ(object_attr_getlong(app(), gensym("overdrive")) != 0, c.locked) << c.before << c.lock;
        kiv::app::app_unlockoverdrive(app(), c.lock);
        EXPECT_EQ(object_attr_getlong(app(), gensym("overdrive")) != 0, c.before) << c.before << c.lock;
    }
    // More unlocks than locks leave the lock open and overdrive as it was.
    object_attr_setlong(app(), gensym("overdrive"), 1);
    // No lock is held here. If this unlock were counted, the lock and unlock that follow would no
    // longer pair up, and overdrive would not go off and then on again as checked.
    kiv::app::app_unlockoverdrive(app(), 1);
    kiv::app::app_lockoverdrive(app(), 0);
    EXPECT_EQ(object_attr_getlong(app(), gensym("overdrive")), 0);
    kiv::app::app_unlockoverdrive(app(), 0);
    EXPECT_EQ(object_attr_getlong(app(), gensym("overdrive")), 1);
    // Overdrive runs the scheduler on its own thread for the rest of the process: off again.
    object_attr_setlong(app(), gensym("overdrive"), 0);
}

TEST_F(AppSettings, EnginesAreOfferedOnceAndOnlyForThisSystem)
{
    // Reads the names that the gfxengine attribute lists in its enumvals. The call hands over an
    // array that the caller frees; when it fails, the list is empty.
    auto offered = [] {
        long ac = 0;
        atom* av = nullptr;
        std::vector<std::string> names;
        if (object_attr_attr_getvalueof(app(), gensym("gfxengine"), gensym("enumvals"), &ac, &av) == 0) {
            for (long i = 0; i < ac; ++i)
                names.push_back(atom_getsym(av + i)->name);
            sysmem_freeptr(av);
        }
        return names;
    };
    // The offered engines outlive the run: put them back afterwards.
    long saved_count = 0;
    atom* saved = nullptr;
    // Without the old list nothing could be put back, so the test ends here before it changes
    // anything.
    ASSERT_EQ(object_attr_attr_getvalueof(app(), gensym("gfxengine"), gensym("enumvals"), &saved_count, &saved), 0);
    // The atoms are copied because the array is freed on the next line, while the list is needed
    // again at the end.
    const std::vector<atom> kept(saved, saved + saved_count);
    sysmem_freeptr(saved);
    const std::vector<std::string> before = offered();
    send("installglengine testengine");
    send("installglengine testengine");
    // The optional second word ties an engine to one system: "windows" keeps it off the list here,
    // "mac" lets it on.
    send("installglengine otherengine windows");
    send("installglengine macengine mac");
    // The comparison includes the order: new engines come after the old ones, and testengine
    // appears once although it was sent twice.
    std::vector<std::string> expected = before;
    expected.push_back("testengine");
    expected.push_back("macengine");
    EXPECT_EQ(offered(), expected);
    // The comparison before this is an EXPECT, so the old list returns even when it fails.
    object_attr_attr_setvalueof(app(), gensym("gfxengine"), gensym("enumvals"), static_cast<long>(kept.size()),
                                const_cast<atom*>(kept.data()));
}

}  // namespace
