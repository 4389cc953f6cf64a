// A project's search path as numbered slots, through the project class's "pathslot_" messages,
// and the files objects report they use, which the project copies into its category folders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "projects/project.h"
#include "projects/project_items.h"
#include "projects/project_pathslots.h"
#include "program_support.h"
#include "started_app_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sends a project its "pathslot_" messages and checks the answers against folders made on disk and
// against the project's own list of entries. The fixture creates the project in folder "P" of a
// temporary folder, so each test starts with one slot, the project's own folder. Slot numbers in
// messages count from 1, while the search path list counts from 0, so slot 2 is list index 1. A
// derived fixture adds file kinds and sends file reports, then reads the category folders to see
// what was copied. The last two tests look files up on a second thread while the main thread
// changes the project.
class ProjectPathSlots : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        StartedApp::SetUp();
        // A fatal assertion only leaves the function it is in, so a failed base set-up has to be
        // noticed here before the project is made.
        if (HasFatalFailure())
            return;
        x_ = project_new(gensym("P"), folder_id("P"), PROJECT_FLAG_NODATABASE);
        ASSERT_NE(x_, nullptr);
        // The slot numbers written into the tests rely on this count: the first folder added
        // becomes slot 2.
        ASSERT_EQ(slots(), 1);
    }

    // GoogleTest calls this even after a failed SetUp, so the project may be null. It is freed
    // while the app is still running.
    void TearDown() override
    {
        if (x_)
            object_free(x_);
        StartedApp::TearDown();
    }

    // Creating a folder that already exists is no error, so the tests also call this in
    // expectations just to get a folder's full path. The result has no trailing slash.
    std::string dir(const std::string& rel)
    {
        fs::create_directories(base_ / rel);
        return (base_ / rel).string();
    }

    // The slash added at the end makes the text name a folder with no file after it. A failure
    // gives 0, which report() takes as "no folder".
    short folder_id(const std::string& rel)
    {
        const std::string text = dir(rel) + "/";
        short vol = 0;
        char name[MAX_FILENAME_CHARS] = "";
        return path_frompathname(text.c_str(), &vol, name) == 0 ? vol : 0;
    }

    // The count comes back as the message's return value itself, not through an out argument,
    // hence the cast from pointer to integer.
    long slots() { return long(reinterpret_cast<t_atom_long>(object_method(x_, gensym("pathslot_getprefsize")))); }

    t_atom_long flags(t_atom_long slot)
    {
        // Starts at -1 so that a message which wrote nothing cannot pass for a flag word of 0.
        t_atom_long f = -1;
        EXPECT_EQ(object_method(x_, gensym("pathslot_getflags"), slot, &f), nullptr);
        return f;
    }

    // A null symbol becomes the text "(null)", so a missing answer fails the comparison with a
    // readable message instead of crashing the test.
    std::string name(t_atom_long slot)
    {
        symbol* s = nullptr;
        object_method(x_, gensym("pathslot_getname"), slot, &s);
        return s ? s->name : "(null)";
    }

    std::string path(t_atom_long slot)
    {
        symbol* s = nullptr;
        object_method(x_, gensym("pathslot_getpath"), slot, &s);
        return s ? s->name : "(null)";
    }

    // Suits the messages that return non-null for yes. "pathslot_setpath" and
    // "pathslot_removeslot" work the other way round, null meaning success, so the tests call
    // those directly.
    bool answers(const char* msg, t_atom_long slot)
    {
        return object_method(x_, gensym(msg), slot) != nullptr;
    }

    // Appends a slot for the folder (made under the base folder) through "pathslot_addslot".
    void add(const std::string& rel, t_atom_long flagword, const char* label = nullptr)
    {
        const long before = slots();
        // One past the last slot is the number that appends: with one slot present the new folder
        // is sent as slot 2.
        object_method(x_, gensym("pathslot_addslot"), t_atom_long(before + 1), gensym(dir(rel).c_str()), flagword,
                      label ? gensym(label) : nullptr);
        ASSERT_EQ(slots(), before + 1) << rel;
    }

    // Must stay declared before base_, because members are initialised in declaration order and
    // base_ reads this folder's path.
    kiv::test::TempFolder folder_;
    const fs::path base_ = fs::path(folder_.path());
    t_project* x_ = nullptr;
};

TEST_F(ProjectPathSlots, TheOwnFolderSlotIsReadOnlyIncludedAndCannotBeRemoved)
{
    EXPECT_EQ(name(1), "project default");
    EXPECT_EQ(path(1), (base_ / "P").string());
    EXPECT_TRUE(answers("pathslot_isreadonly", 1));
    EXPECT_TRUE(answers("pathslot_isincludedincollective", 1));
    EXPECT_TRUE(answers("pathslot_isvalid", 1));
    EXPECT_EQ(flags(1), 1);
    // Cleared by hand so that the check below shows the flag message itself marked the search path
    // as changed.
    x_->searchpathchanged = 0;
    object_method(x_, gensym("pathslot_setflags"), t_atom_long(1), t_atom_long(257));
    EXPECT_EQ(flags(1), 1) << "slot 1 never reports bit 8";
    EXPECT_TRUE(x_->searchpathchanged);
    // Non-null is the refusal here; the same message returns null for slot 2 further down.
    EXPECT_NE(object_method(x_, gensym("pathslot_removeslot"), t_atom_long(1)), nullptr);
    EXPECT_EQ(slots(), 1);
    // Nor can its path be replaced.
    EXPECT_NE(object_method(x_, gensym("pathslot_setpath"), t_atom_long(1), gensym(dir("A").c_str())), nullptr);
    ASSERT_EQ(slots(), 1);
    EXPECT_EQ(path(1), (base_ / "P").string());
    EXPECT_TRUE(static_cast<t_pathslot*>(linklist_getindex(x_->searchpath, 0))->self);

    add("A", 0);
    EXPECT_FALSE(answers("pathslot_isreadonly", 2));
    EXPECT_FALSE(answers("pathslot_isincludedincollective", 2));
    x_->searchpathchanged = 0;
    EXPECT_EQ(object_method(x_, gensym("pathslot_removeslot"), t_atom_long(2)), nullptr);
    EXPECT_EQ(slots(), 1);
    EXPECT_TRUE(x_->searchpathchanged);
}

TEST_F(ProjectPathSlots, FlagsReadBackWithBitZeroForEveryIncludedEntry)
{
    struct Case {
        t_atom_long set;
        t_atom_long read;
        bool recursive;
        bool included;
    };
    // Bit 0 asks for subfolders and 256 for inclusion in a collective. Setting 256 alone reads
    // back as 257, so the flag word cannot tell whether subfolders are on, and the entry's own
    // fields are checked as well. The last row, 514, holds only bits that are dropped.
    const Case cases[] = {
        {0, 0, false, false},
        {1, 1, true, false},
        {256, 257, false, true},
        {257, 257, true, true},
        {2 | 512, 0, false, false},
    };
    add("A", 0);
    // All cases go to the same slot in turn, so each must replace the one before: 514 after 257
    // has to clear both fields.
    for (const Case& c : cases) {
        object_method(x_, gensym("pathslot_setflags"), t_atom_long(2), c.set);
        EXPECT_EQ(flags(2), c.read) << c.set;
        const auto* s = static_cast<t_pathslot*>(linklist_getindex(x_->searchpath, 1));
        EXPECT_EQ(bool(s->recursive), c.recursive) << c.set;
        EXPECT_EQ(bool(s->includeincollective), c.included) << c.set;
    }
    // A new slot takes the same flag word.
    add("B", 256);
    EXPECT_EQ(flags(3), 257);
    EXPECT_EQ(flags(9), 0) << "absent";
}

TEST_F(ProjectPathSlots, NamesPathsAndSetPathKeepTheSlotsPlaceFlagsAndLabel)
{
    add("A", 257, "first");
    add("B", 0);
    add("C", 0);
    EXPECT_EQ(name(2), "first");
    // Without a label the name is built from the slot number less one: slot 3 gives 2, and slot 9,
    // which does not exist, still gives 8.
    EXPECT_EQ(name(3), "project_searchpath_2");
    EXPECT_EQ(name(9), "project_searchpath_8");
    EXPECT_EQ(path(9), "");
    object_method(x_, gensym("pathslot_setname"), t_atom_long(3), gensym("second"));
    EXPECT_EQ(name(3), "second");

    x_->searchpathchanged = 0;
    const std::string d = dir("D");
    EXPECT_EQ(object_method(x_, gensym("pathslot_setpath"), t_atom_long(2), gensym(d.c_str())), nullptr);
    ASSERT_EQ(slots(), 4);
    EXPECT_EQ(path(2), d);
    EXPECT_EQ(name(2), "first");
    EXPECT_EQ(flags(2), 257);
    EXPECT_EQ(path(3), dir("B"));
    EXPECT_TRUE(x_->searchpathchanged);

    // A folder that does not exist is refused, and the slot stays as it was.
    const std::string missing = (base_ / "missing").string();
    EXPECT_NE(object_method(x_, gensym("pathslot_setpath"), t_atom_long(3), gensym(missing.c_str())), nullptr);
    ASSERT_EQ(slots(), 4);
    EXPECT_EQ(path(3), dir("B"));
    EXPECT_EQ(name(3), "second");

    // A folder inside the project's folder is stored as relative.
    const std::string inner = dir("P/inner");
    object_method(x_, gensym("pathslot_setpath"), t_atom_long(4), gensym(inner.c_str()));
    EXPECT_TRUE(static_cast<t_pathslot*>(linklist_getindex(x_->searchpath, 3))->relative);
    // Index 1 is slot 2, which now holds "D", a folder beside "P" and not inside it.
    EXPECT_FALSE(static_cast<t_pathslot*>(linklist_getindex(x_->searchpath, 1))->relative);
}

TEST_F(ProjectPathSlots, TheListHoldsValidEntriesWithSubfoldersAndEndsWithANul)
{
    dir("P/sub");
    // Two levels deep, to show that a slot with bit 0 set lists subfolders all the way down. "F"
    // is added without the bit, so its subfolder must stay out.
    dir("R/one/two");
    dir("F/flat");
    add("R", 1);
    add("F", 0);
    // An empty slot, and one kept unresolved as a project file keeps a missing folder.
    object_method(x_, gensym("pathslot_addslot"), t_atom_long(4), nullptr, t_atom_long(0), nullptr);
    // The entry dictionary stays the test's own and is freed right after the call.
    t_dictionary* entry = dictionary_new();
    project_searchpath_doadd(x_, gensym((base_ / "gone").c_str()), 0, -1, 1, 0, 0, nullptr, entry, 0);
    object_free(entry);
    // The project's folder, "R", "F", the empty slot and the missing folder. Slot 6, asked about
    // below, is past the end.
    ASSERT_EQ(slots(), 5);
    EXPECT_EQ(path(4), "<none>");
    EXPECT_FALSE(answers("pathslot_isvalid", 4));
    EXPECT_FALSE(answers("pathslot_isvalid", 5));
    EXPECT_FALSE(answers("pathslot_isvalid", 6));

    // The caller receives the handle and must free it, which happens once the text has been copied
    // out.
    auto h = static_cast<t_handle>(object_method(x_, gensym("pathslot_listpaths")));
    ASSERT_NE(h, nullptr);
    const t_atom_long size = sysmem_handlesize(h);
    ASSERT_GT(size, 0);
    EXPECT_EQ((*h)[size - 1], '\0');
    const std::string text(*h, size_t(size - 1));
    sysmem_freehandle(h);
    // The line break is part of the search text, so looking for "R" cannot be satisfied by the
    // line of "R/one".
    auto line = [&](const std::string& rel) { return (base_ / rel).string() + "\n"; };
    auto at = [&](const std::string& rel) { return text.find(line(rel)); };
    EXPECT_EQ(std::strlen(text.c_str()), text.size()) << "one NUL, at the end";
    for (const char* rel : {"P", "P/sub", "R", "R/one", "R/one/two", "F"})
        EXPECT_NE(at(rel), std::string::npos) << rel << " in\n" << text;
    EXPECT_EQ(at("F/flat"), std::string::npos) << text;
    EXPECT_EQ(text.find("gone"), std::string::npos) << text;
    EXPECT_LT(at("P"), at("R"));
    // Slots are listed in order, and the subfolders of one come before the next slot.
    EXPECT_LT(at("R/one/two"), at("F"));
}

// Gives the project two file kinds, on which the tests' target folders depend: a .wav report ends
// up in "P/media" and a .txt report in "P/data".
class ProjectFileUsage : public ProjectPathSlots {
protected:
    void SetUp() override
    {
        ProjectPathSlots::SetUp();
        if (HasFatalFailure())
            return;
        // The kinds of sound and text files, as a "fileformat" line gives them.
        for (const auto& [suffix, type, kind] : {std::tuple{".wav", "WAVE", "audiofile"}, {".txt", "TEXT", "textfile"}}) {
            std::vector<atom> av(5);
            atom_setsym(&av[0], gensym(suffix));
            atom_setsym(&av[1], gensym(type));
            atom_setlong(&av[2], 0);
            atom_setsym(&av[3], gensym(""));
            atom_setsym(&av[4], gensym(kind));
            send_atoms("fileformat", av);
        }
    }

    void put(const std::string& rel, const std::string& text)
    {
        fs::create_directories((base_ / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the project looks at it. An existing file is overwritten.
        std::ofstream(base_ / rel, std::ios::binary) << text;
    }

    // A missing file reads as "(none)", which keeps it distinct from an empty one.
    std::string read(const std::string& rel) const
    {
        std::ifstream in(base_ / rel, std::ios::binary);
        if (!in)
            return "(none)";
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A typed report to the project: flags, the name and, when given, a folder.
    void report(const char* msg, t_atom_long flags, const std::string& name, short folder = 0)
    {
        atom av[3];
        atom_setlong(av, flags);
        atom_setsym(av + 1, gensym(name.c_str()));
        atom_setlong(av + 2, folder);
        atom rv;
        // Folder 0 shortens the message to two atoms, leaving the project to find the file by
        // name.
        object_method_typed(x_, gensym(msg), folder ? 3 : 2, av, &rv);
    }
};

TEST_F(ProjectFileUsage, AReportedFileIsCopiedOnceIntoTheFolderOfItsCategory)
{
    put("src/clip.wav", "audio");
    put("src/notes.txt", "text");
    const short src = folder_id("src");
    report("addfile", 0, "clip.wav", src);
    EXPECT_EQ(read("P/media/clip.wav"), "audio");
    // Reported again, the file in the project is kept.
    put("P/media/clip.wav", "mine");
    report("addfiletype", 0, "clip.wav", src);
    EXPECT_EQ(read("P/media/clip.wav"), "mine");
    // Flag bit 0 skips the report.
    report("addfile", 1, "notes.txt", src);
    EXPECT_EQ(read("P/data/notes.txt"), "(none)");
    // The other reports change nothing.
    for (const char* msg : {"addpathname", "copyfolder", "makefolder", "addpackage"})
        report(msg, 0, "notes.txt");
    EXPECT_EQ(read("P/data/notes.txt"), "(none)");
}

TEST_F(ProjectFileUsage, AFileReportedByNameIsFoundThroughTheProject)
{
    put("src/notes.txt", "text");
    report("addfilename", 0, "notes.txt");
    EXPECT_EQ(read("P/data/notes.txt"), "(none)") << "not on the project's search path";
    add("src", 0);
    // Comes after the slot is added, so that the rebuilt cache takes in "src".
    project_pathcache_rebuild(x_);
    report("addfilename", 0, "notes.txt");
    EXPECT_EQ(read("P/data/notes.txt"), "text");
}

// Objects whose events belong to the project look files up through it on any thread (a clock's
// owner on the scheduler thread), while the main thread rebuilds its cache.
TEST_F(ProjectFileUsage, LookupsOnAnotherThreadFindTheFileWhileTheCacheIsRebuilt)
{
    put("src/notes.txt", "text");
    add("src", 0);
    project_pathcache_rebuild(x_);
    constexpr int kLookups = 400;
    std::atomic<bool> started{false};
    // Needs no atomic: only the finder writes it, and the main thread reads it after the join.
    int found = 0;
    std::thread finder([&] {
        started.store(true);
        for (int i = 0; i < kLookups; ++i) {
            char name[MAX_FILENAME_CHARS] = "notes.txt";
            short vol = 0;
            t_fourcc type = 0;
            // Adds 1 only when the lookup succeeds and also gives a folder. The out arguments are
            // fresh in each pass, so an earlier hit cannot count twice.
            found += project_object_locatefile(x_, name, &vol, &type, nullptr, 0, 0) == KIV_ERR_NONE && vol != 0;
        }
    });
    // Waits for the thread to run, so that the rebuilds overlap the lookups instead of finishing
    // before them.
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 40; ++i)
        project_pathcache_rebuild(x_);
    finder.join();
    // No lookup may miss. A cache seen half rebuilt would leave the count below 400.
    EXPECT_EQ(found, kLookups);
}

// The same while the main thread replaces and removes the item the lookups find: a lookup
// never reads an item the main thread has freed.
TEST_F(ProjectFileUsage, LookupsOnAnotherThreadFindAnItemWhileTheMainThreadReplacesIt)
{
    put("src/notes.txt", "text");
    const short src = folder_id("src");
    ASSERT_NE(project_additem(x_, gensym("data"), gensym("notes.txt"), src, 1), nullptr);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    int wrong = 0;
    std::thread finder([&] {
        started.store(true);
        while (!done.load()) {
            char name[MAX_FILENAME_CHARS] = "notes.txt";
            short vol = 0;
            t_fourcc type = 0;
            // A failed lookup is allowed, since the item may be deleted at that moment. Only a
            // success that names another folder is wrong.
            if (project_object_locatefile(x_, name, &vol, &type, nullptr, 0, 0) == KIV_ERR_NONE && vol != src)
                ++wrong;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 3000; ++i) {
        t_dataspec* item = project_additem(x_, gensym("data"), gensym("notes.txt"), src, 1);
        // Odd passes delete the item and even ones leave it, so the next add alternates between
        // replacing an item and adding one anew.
        if (i % 2 && item)
            project_delete_dataspec(x_, item, 1);
    }
    // Must be set before the join, as the finder loops until it sees it.
    done.store(true);
    finder.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
