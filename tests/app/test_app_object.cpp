#include <gtest/gtest.h>

#include "appobject/app_object.h"
#include "kiv/jloadbang.h"
#include "kiv/keyevents.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

// The program's own start-up, so the object is tested as patches and files reach it.
class AppObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override { kiv::app::stop_layers(); }

    static void send(const char* selector, std::initializer_list<const char*> words = {})
    {
        std::vector<atom> av(words.size());
        long i = 0;
        for (const char* w : words)
            atom_setsym(&av[i++], gensym(w));
        object* app = static_cast<object*>(gensym("kiv")->binding);
        ASSERT_NE(app, nullptr);
        object_method_typed(app, gensym(selector), static_cast<long>(av.size()), av.data(), nullptr);
    }
};

TEST_F(AppObject, IsBoundToKivAfterStartUp)
{
    EXPECT_EQ(gensym("kiv")->binding, kiv::app::app_object());
    EXPECT_NE(kiv::app::app_object(), nullptr);
}

TEST_F(AppObject, FontMapMessagesReachTheFontMap)
{
    char found = 0;
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &found), gensym("Monaco"));
    EXPECT_EQ(found, 0);
    send("fontmap", {"Monaco", "DejaVu Sans Mono"});
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &found), gensym("DejaVu Sans Mono"));
    EXPECT_EQ(found, 1);
    send("genericfontmap", {"Geneva", "DejaVu Sans"});
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &found), gensym("DejaVu Sans"));
}

TEST_F(AppObject, LoadbangSuspensionNests)
{
    const long before = loadbang_suspended();
    send("loadbangsuspend");
    send("loadbangsuspend");
    EXPECT_EQ(loadbang_suspended(), before + 2);
    send("loadbangresume");
    send("loadbangresume");
    EXPECT_EQ(loadbang_suspended(), before);
}

}  // namespace
