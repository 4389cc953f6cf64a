// Search-path preference slots: the slot rule, the getters, the saved search path read back
// through the application object's messages, and text preference files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/files/pathlist_test_support.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::list_paths;
using kiv::test::read_file;
using kiv::test::write_file;

// gensym returns the same symbol for the same text, so the tests can compare an empty slot with
// this by pointer.
symbol* none()
{
    return gensym("<none>");
}

// The application object's part in the saved search path: its messages call the path layer.
struct fake_app {
    object ob;
};
// When set, the saved file as each message of it arrives.
std::string s_watched_file;
std::vector<std::string> s_file_seen;
// Serves both search path messages; the selector in s tells the path layer which one came. The
// file is read before the call is passed on, so the snapshot shows its state when the message
// arrived and not what the message did to it.
void app_setsearchpath(fake_app* x, symbol* s, t_atom_long ac, atom* av)
{
    if (!s_watched_file.empty())
        s_file_seen.push_back(read_file(s_watched_file));
    path_setsearchpath(x, s, long(ac), av);
}

// Lines of a preference file begin with the word kiv, and the symbol's binding decides which
// object receives them. Each test binds the fake application object there, so reading a file ends
// up in path_setsearchpath.
class PathPrefs : public kiv::test::PathListFixture {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(obex_init(), 0);
        static kivclass* c = nullptr;
        // The static pointer keeps the class from being registered twice if the suite is set up
        // again in the same process, as when tests are repeated. The object is made anew each
        // time.
        if (!c) {
            c = class_new("pathprefs_app", nullptr, nullptr, sizeof(fake_app), nullptr, 0);
            // Both selectors lead to one function. The gimme type hands over the selector and the
            // atoms unchecked, which lets the slot number be left out.
            for (const char* sel : {"setsearchpath", "setsearchpath_nonrecursive"})
                class_addmethod(c, kiv::objects::as_method(&app_setsearchpath), sel, atomtype_gimme, 0);
            class_register(gensym("nobox"), c);
        }
        s_app = object_alloc(c);
    }
    static void TearDownTestSuite() { object_free(s_app); }
    void SetUp() override
    {
        PathListFixture::SetUp();
        gensym("kiv")->binding = s_app;
    }
    void TearDown() override
    {
        // Unbound before the base class tears down, so no message can reach the object from then
        // on.
        gensym("kiv")->binding = nullptr;
        PathListFixture::TearDown();
    }
    // Stores the path in the slot as the preferences do, without saving.
    long store(long slot, const char* path = "/x", t_atom_long flags = 1)
    {
        // The last argument 0 keeps this call from saving. Flag 1 is written to the file as
        // setsearchpath and flag 0 as setsearchpath_nonrecursive. The result is the highest slot
        // in use, not the size of the array.
        path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym(path), flags, none(), 0);
        return path_getprefsize(PATHLIST_KIND_SEARCH);
    }
    symbol* slot_path(long slot)
    {
        symbol* s = nullptr;
        path_getprefstring(PATHLIST_KIND_SEARCH, slot, &s);
        return s;
    }
    std::string settings()
    {
        short p = 0;
        EXPECT_EQ(preferences_path(nullptr, 1, &p), 0);
        return kiv::files::path_folder_name(p);
    }
    // The settings folder as the host file system names it, for reading and writing files around
    // the path layer; settings() gives the name that the path layer itself uses.
    std::string settings_native()
    {
        return native("user/data/Norwend/" + std::string(path_userkivfoldername()) + "/Settings");
    }

    static inline void* s_app = nullptr;
};

TEST_F(PathPrefs, SlotRule)
{
    // A new array has 16 slots. When they are full, a call without a usable slot gets 16 + 10 =
    // 26, but one that names slot 17 gets exactly 17. While reading, a user entry that asks for a
    // slot below 5 moves to the first free one from 5 on: with six in use, slot 2 becomes 7. One
    // that asks for 9 keeps it.
    struct Case {
        bool reading;
        long asked;
        t_atom_long flags;
        long prefill;  // slots 1..prefill in use before
        long slot;     // where the entry lands
        long size;     // the slot count after (the last slot in use)
    } cases[] = {
        {false, -1, 1, 0, 1, 1},     // a new array: a negative slot becomes 1
        {false, 0, 1, 0, 1, 1},      // so does slot 0
        {false, 20, 1, 0, 20, 20},   // a first slot past 16 sizes the array
        {false, 3, 1, 0, 3, 3},
        {false, -1, 1, 16, 26, 26},  // all 16 used: ten more slots, the last taken
        {false, 0, 1, 16, 26, 26},
        {false, 17, 1, 16, 17, 17},
        {true, 2, 1, 0, 5, 5},       // read back: user entries from slot 5
        {true, 2, 1, 4, 5, 5},
        {true, 2, 1, 6, 7, 7},       // the first free slot from 5 on
        {true, 9, 1, 6, 9, 9},
        {true, 2, 1, 16, 17, 17},    // none free: the array grows by one
        {true, 30, 1, 16, 30, 30},
        {true, 2, 0x11, 0, 2, 2},    // built-in entries keep their slot
    };
    for (const Case& c : cases) {
        kiv::test::clear_pathlists();
        // Filled before reading is switched on; otherwise the entries for slots 1 to 4 would
        // themselves be moved to 5 and above.
        for (long i = 1; i <= c.prefill; ++i)
            store(i, "/used");
        kiv::files::pathprefs_setreading(c.reading);
        path_setprefstring(PATHLIST_KIND_SEARCH, c.asked, gensym("/new"), c.flags, gensym("lbl"), 0);
        kiv::files::pathprefs_setreading(false);
        SCOPED_TRACE(testing::Message() << c.reading << " " << c.asked << " " << c.prefill);
        EXPECT_STREQ(slot_path(c.slot)->name, "/new");
        EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), c.size);
        symbol* label = nullptr;
        // Starts at a value that no case uses, so a getter that wrote nothing would be noticed.
        t_atom_long flags = -1;
        path_getpreflabel(0, c.slot, &label);
        path_getprefflags(0, c.slot, &flags);
        EXPECT_STREQ(label->name, "lbl");
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(PathPrefs, SlotsPastTheLimitAreRefused)
{
    store(3, "/kept");
    for (const bool reading : {false, true}) {
        kiv::files::pathprefs_setreading(reading);
        // The first number past the limit and one so large that an array of that size would be a
        // huge allocation. Both are refused in either mode, and the size stays 3.
        for (long slot : {32768L, 2000000000L})
            path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym("/huge"), 1, none(), 0);
        kiv::files::pathprefs_setreading(false);
    }
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 3);
    EXPECT_EQ(store(32767, "/last"), 32767) << "the limit itself is a slot";
}

TEST_F(PathPrefs, GettersBeforeAnySlotAndClamping)
{
    symbol* s = nullptr;
    t_atom_long flags = -1;
    EXPECT_EQ(path_getprefstring(PATHLIST_KIND_SEARCH, 3, &s), 0);
    EXPECT_EQ(s, none());
    // The help slot answers 1 while it is unset and 0 once it holds a path, while an unset search
    // slot answers 0 together with the empty symbol.
    EXPECT_EQ(path_getprefstring(PATHLIST_KIND_HELP, 0, &s), 1);
    EXPECT_EQ(s, none());
    EXPECT_EQ(path_getprefstring(PATHLIST_KIND_STARTUP, 0, &s), 0);
    EXPECT_STREQ(s->name, "kiv-startup");
    path_getprefflags(0, 1, &flags);
    EXPECT_EQ(flags, 0);
    // An untouched kind reports one slot and not zero, so loops from 1 to the size run once even
    // when nothing is stored.
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 1);
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_HELP), 1);

    store(2, "/second");
    EXPECT_STREQ(slot_path(-4)->name, "<none>") << "below 1 reads slot 1";
    EXPECT_STREQ(slot_path(2)->name, "/second");
    // The last slot here means the end of the array, not the last one in use: with only slot 2
    // filled, 99 gives the empty slot 16, and after slot 16 is stored it gives that path.
    EXPECT_EQ(slot_path(99), none()) << "past the count reads the last slot";
    store(16, "/last");
    EXPECT_STREQ(slot_path(99)->name, "/last");
    path_setprefstring(PATHLIST_KIND_HELP, 0, gensym("/help"), 0, none(), 0);
    EXPECT_EQ(path_getprefstring(PATHLIST_KIND_HELP, 0, &s), 0);
    EXPECT_STREQ(s->name, "/help");
}

TEST_F(PathPrefs, SavedSearchPathReadBackLandsInUserSlots)
{
    // The tests that expect a saved file set this target first. RuntimeNeitherSavesNorNeedsTheFile
    // leaves the target alone and finds no file.
    target(0x21);
    const short a = made("a");
    made("a/sub");
    made("b");
    const std::string folder = settings();
    ASSERT_FALSE(folder.empty());
    // Two lines ask for slot 2 and one for slot 3, all below the user range. Read in order they
    // land in 5, 6 and 7. A carriage return ends each message.
    write_file(settings_native() + "/kivsearchpaths.txt",
               "kiv setsearchpath 2 " + kernel("a") + " mine;\rkiv setsearchpath_nonrecursive 2 " + kernel("b") +
                   " theirs;\rkiv setsearchpath 3 " + kernel("gone") + " lost;\r");
    kiv::files::pathprefs_setreading(true);
    EXPECT_EQ(textpreferences_read("kivsearchpaths.txt", 0, 0), 0);
    kiv::files::pathprefs_setreading(false);

    EXPECT_EQ(slot_path(5)->name, kernel("a"));
    EXPECT_EQ(slot_path(6)->name, kernel("b"));
    EXPECT_EQ(slot_path(7)->name, kernel("gone")) << "a missing folder keeps its slot";
    t_atom_long flags = -1;
    path_getprefflags(0, 6, &flags);
    EXPECT_EQ(flags, 0);
    // The folder that is gone has a slot but no link. a brings its sub-folder along, while b is
    // listed alone.
    EXPECT_EQ(list_paths(g_path_pathlist_search),
              (std::vector<short>{a, kiv::test::folder_id(native("a/sub")), kiv::test::folder_id(native("b"))}));
    // The moved entries were saved in their new slots; the file reads back the same.
    EXPECT_EQ(read_file(settings_native() + "/kivsearchpaths.txt"),
              "kiv setsearchpath 5 " + kernel("a") + " mine;\rkiv setsearchpath_nonrecursive 6 " + kernel("b") +
                  " theirs;\rkiv setsearchpath 7 " + kernel("gone") + " lost;\r");
}

TEST_F(PathPrefs, SetSearchPathWithoutSlotGrowsAFullTableByTen)
{
    target(0x21);
    // Fills every slot of the first array, so the message below finds no free one and has to make
    // the array grow.
    for (long i = 1; i <= 16; ++i)
        store(i, "/used");
    const short a = made("a");
    // Only a path and a label, with no slot number in front; the path layer then picks the slot as
    // it does for a negative one.
    atom av[2];
    atom_setsym(&av[0], gensym(kernel("a").c_str()));
    atom_setsym(&av[1], gensym("late"));
    object_method_typed(s_app, gensym("setsearchpath_nonrecursive"), 2, av, nullptr);
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 26);
    EXPECT_EQ(slot_path(26)->name, kernel("a"));
    EXPECT_EQ(list_paths(g_path_pathlist_search), std::vector<short>{a});
    // Saved at once (not reading): user slots from 5 on, built-in slots never.
    const std::string saved = read_file(settings_native() + "/kivsearchpaths.txt");
    EXPECT_EQ(saved.find("setsearchpath 4 "), std::string::npos);
    EXPECT_NE(saved.find("kiv setsearchpath 5 /used <none>;\r"), std::string::npos);
    EXPECT_NE(saved.find("kiv setsearchpath_nonrecursive 26 " + kernel("a") + " late;\r"), std::string::npos);
}

TEST_F(PathPrefs, RuntimeNeitherSavesNorNeedsTheFile)
{
    store(5, "/x");
    path_saveprefpaths();
    EXPECT_FALSE(fs::exists(native("user/data/Norwend")));
    // Here the last argument does ask for saving, unlike in store, and still no file appears.
    path_setprefstring(PATHLIST_KIND_SEARCH, 6, gensym("/y"), 1, none(), 1);
    EXPECT_FALSE(fs::exists(settings_native() + "/kivsearchpaths.txt"));
}

TEST_F(PathPrefs, TextPreferenceFileIsMessagesEndedByReturn)
{
    const short folder = made("prefs");
    binbuf* b = textpreferences_open();
    ASSERT_NE(b, nullptr);
    // The letters give the type of each argument that follows, s for a symbol and l for a long.
    // The numbers carry an L because variadic arguments are not converted to the type that is
    // read.
    textpreferences_add(b, "slss", gensym("setsearchpath"), 5L, gensym("/p"), gensym("label"));
    // The option call puts setoption in front of the name, and the raw call leaves out the leading
    // kiv, as the expected text shows.
    textpreferences_addoption(b, "sl", gensym("searchformissingfiles"), 1L);
    textpreferences_addrect(b, "window", 1, 2, 3, 4);
    textpreferences_addraw(b, "ss", gensym("other"), gensym("word"));
    // Far longer than the new text, so an overwrite that did not cut the file would leave a tail
    // of x behind.
    write_file(native("prefs/p.txt"), std::string(4096, 'x'));  // replaced, not merged
    ASSERT_EQ(textpreferences_close(b, "p.txt", folder), 0);
    EXPECT_EQ(read_file(native("prefs/p.txt")),
              "kiv setsearchpath 5 /p label;\rkiv setoption searchformissingfiles 1;\rkiv window 1 2 3 4;\r"
              "other word;\r");

    // A write that fails keeps the old file whole.
    {
        // The text of 200 letters cannot fit in 16 bytes, so the write fails midway. The limit
        // ends with the braces, before the old file is checked.
        kiv::test::FileSizeLimit limit(16);
        binbuf* big = textpreferences_open();
        textpreferences_add(big, "s", gensym(std::string(200, 'w').c_str()));
        EXPECT_NE(textpreferences_close(big, "p.txt", folder), 0);
    }
    EXPECT_EQ(read_file(native("prefs/p.txt")).substr(0, 21), "kiv setsearchpath 5 /");
    EXPECT_EQ(fs::directory_iterator(native("prefs"))->path().filename(), "p.txt") << "no leftover";

    fs::remove_all(native("prefs"));
    // With its folder gone the file cannot be written: closing reports an error and does not
    // create the folder again.
    EXPECT_NE(textpreferences_close(textpreferences_open(), "p.txt", folder), 0);
    EXPECT_FALSE(fs::exists(native("prefs/p.txt")));
}

TEST_F(PathPrefs, ReadingTakesOnlyTheSettingsFolder)
{
    const short folder = made("elsewhere");
    write_file(native("elsewhere/kivsearchpaths.txt"), "kiv setsearchpath 5 /x y;\r");
    // The result is 0 although the file was not used, so success does not prove that anything was
    // read; the size that stays 1 does.
    EXPECT_EQ(textpreferences_read("kivsearchpaths.txt", folder, 0), 0);
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 1) << "nothing was read";
    EXPECT_EQ(textpreferences_read("absent.txt", 0, 0), -1);
    kiv::test::LogCapture log;
    // The third argument changes only the log here: the missing file still gives -1, but a message
    // is written as well.
    EXPECT_EQ(textpreferences_read("absent.txt", 0, 1), -1);
    EXPECT_TRUE(log.contains("textprefernces_default: not longer supported"));
}

TEST_F(PathPrefs, ReadingPutsTheDefaultFolderBack)
{
    const short a = made("a");
    made("a/sub");
    path_setdefault(a, 1);
    ASSERT_FALSE(settings().empty());
    write_file(settings_native() + "/t.txt", "kiv setsearchpath 5 /x y;\r");
    EXPECT_EQ(textpreferences_read("t.txt", 0, 0), 0);
    // The default list held a and a/sub before the read. The folder is put back without its
    // sub-folders, so one link remains.
    EXPECT_EQ(list_paths(g_path_pathlist_default), std::vector<short>{a});
}

TEST_F(PathPrefs, ReadingSavesOnceWhenDone)
{
    target(0x21);
    ASSERT_FALSE(settings().empty());
    const std::string file = settings_native() + "/kivsearchpaths.txt";
    const std::string text = "kiv setsearchpath 2 /a a;\rkiv setsearchpath 2 /b b;\rkiv setsearchpath 2 /c c;\r";
    write_file(file, text);
    // From here on app_setsearchpath records the file at each message. The list is cleared because
    // it is shared and may hold entries from an earlier run.
    s_watched_file = file;
    s_file_seen.clear();
    kiv::files::pathprefs_setreading(true);
    EXPECT_EQ(textpreferences_read("kivsearchpaths.txt", 0, 0), 0);
    s_watched_file.clear();
    // Three messages give three snapshots, all equal to the text first written. A save during the
    // read would have changed the second or third.
    EXPECT_EQ(s_file_seen, std::vector<std::string>(3, text)) << "not rewritten while read";
    EXPECT_EQ(read_file(file), text);
    // Leaving reading mode is what writes the file. Until then the moved slots exist only in
    // memory, even after textpreferences_read has returned.
    kiv::files::pathprefs_setreading(false);
    EXPECT_EQ(read_file(file), "kiv setsearchpath 5 /a a;\rkiv setsearchpath 6 /b b;\rkiv setsearchpath 7 /c c;\r");
}

}  // namespace
