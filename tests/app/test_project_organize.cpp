// Project folders organised, consolidated and deconsolidated on disk, exports refused, the
// category model's answers and the project commands, in a program started in this process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "project_folder_fixture.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/hashtab.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/jdrag.h"
#include "kiv/linklist.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/objectnew.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/watched_object.h"
#include "classes/method_call.h"
#include "projects/project.h"
#include "projects/project_device.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_model.h"
#include "projects/project_newfile.h"
#include "projects/project_organize.h"
#include "shell/startup.h"
#include "support/log_capture.h"
#include "text_editors_probe.h"
#include "filepanels/filepanel_dialog.h"

namespace {

namespace fs = std::filesystem;

// Projects made by make() are listed in projects_ and freed in TearDown. A test that frees one
// itself clears the list straight afterwards, so that TearDown does not come to the same pointer
// again.
class ProjectOrganizeTest : public kiv::test::ProjectFolderFixture {
protected:
    void SetUp() override
    {
        ProjectFolderFixture::SetUp();
        // A fatal assertion inside the base SetUp leaves only that function, so the outcome is
        // asked for here. Without the check the rest would go on with a fixture that is half set
        // up.
        if (HasFatalFailure())
            return;
        // Sound files are a kind that the program's definition files give; none are read here.
        fileformat_add(gensym(".wav"), gensym("WAVE"), 0, gensym("WAVE"), gensym("audiofile"));
        piece_ = base_ / "Piece";
        // Several tests wipe this folder between their cases. They need not make it again by hand,
        // because file() creates the parent folders of whatever it writes.
        fs::create_directories(piece_);
    }

    void TearDown() override
    {
        // The list is gone through before the base fixture is taken down, and a project that no
        // longer passes object_isnogood is skipped rather than freed.
        for (t_project* x : projects_)
            if (!object_isnogood(x))
                object_free(x);
        ProjectFolderFixture::TearDown();
    }

    static void file(const fs::path& p, const std::string& text = "x")
    {
        // Opening the stream truncates, so a second call for the same path replaces the text. The
        // stream is a temporary that closes at the end of its statement, so the text is on disk
        // when the call returns.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // A WAVE file of no samples, with a tag after its header that tells copies apart.
    static std::string wav(const std::string& tag = "")
    {
        // The length 44 is passed because the text holds zero bytes. Built from the pointer alone,
        // the string would end at the first of them, after the four letters of RIFF.
        std::string h("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0", 44);
        // The size field counts what follows the first 8 bytes: 44 - 8 = 36, plus the tag. With
        // the tag "global" that is 42, written low byte first as 0x2a, 0, 0, 0 into bytes 4 to 7.
        // The data block keeps its length of zero, so the tag lies after it.
        const uint32_t riff = uint32_t(36 + tag.size());
        for (int i = 0; i < 4; ++i)
            h[size_t(4 + i)] = char((riff >> (8 * i)) & 0xff);
        return h + tag;
    }

    static std::string text_of(const fs::path& p)
    {
        // A file that cannot be opened gives an empty string, the same as an empty file. Comparing
        // with a text that is not empty therefore also proves that the file is there.
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The project with its autoorganize off, so that only the calls of a test move files.
    t_project* make(const fs::path& where = {})
    {
        // An empty path stands for the Piece folder. A null result is handed on without being
        // listed, and the tests assert on it.
        t_project* x = project_new(gensym("Piece"), id(where.empty() ? piece_ : where),
                                   PROJECT_FLAG_NODATABASE | PROJECT_FLAG_NOAUTOOPEN);
        if (x) {
            x->autoorganize = 0;
            projects_.push_back(x);
        }
        return x;
    }

    t_dataspec* add(t_project* x, const fs::path& p)
    {
        // The result of project_add_file is not looked at. The item starts as null and stays so if
        // the call fills in nothing, which is what the callers assert on.
        t_dataspec* item = nullptr;
        project_add_file(x, p.filename().c_str(), id(p.parent_path()), nullptr, &item);
        return item;
    }

    static std::vector<std::string> entries(const fs::path& folder)
    {
        // Lists one level only, files, folders and links alike. The error code form makes a
        // missing folder an empty list instead of an exception, and the sort is needed because a
        // directory is read in no set order.
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path piece_;
    std::vector<t_project*> projects_;
};

TEST_F(ProjectOrganizeTest, ARootDuplicateOfAPatcherGoesToADatedDuplicatesFolderWithAWarning)
{
    file(piece_ / "patchers/main.kivpat", "{\"inside\":1}");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "patchers/main.kivpat"), nullptr);
    // The root copy is written after the item was added, so the item stands for the file in
    // "patchers". Its text differs in length from the inner one, so the two cannot pass as the
    // same file.
    file(piece_ / "main.kivpat", "{\"root copy, longer\":1}");
    kiv::test::LogCapture log;
    // Across these tests project_organize answers 1 when it moved or merged something and 0 when
    // it left the folder as it was.
    EXPECT_EQ(project_organize(x, 0), 1);
    EXPECT_FALSE(fs::exists(piece_ / "main.kivpat"));
    EXPECT_EQ(text_of(piece_ / "patchers/main.kivpat"), "{\"inside\":1}");
    const std::vector<std::string> dated = entries(piece_ / "duplicates");
    ASSERT_EQ(dated.size(), 1u);
    // rfind with position 0 is a test of the start of the name. The rest of the name depends on
    // the clock, so it is checked by length alone: 11 characters of prefix and 19 of date and
    // time, 30 in all.
    EXPECT_EQ(dated[0].rfind("duplicates_", 0), 0u);
    EXPECT_EQ(dated[0].size(), std::string("duplicates_2026-12-20_01-02-03").size()) << dated[0];
    EXPECT_EQ(text_of(piece_ / "duplicates" / dated[0] / "main.kivpat"), "{\"root copy, longer\":1}");
    EXPECT_TRUE(log.contains("Multiple files named main.kivpat were found in the project folder. The copy in the root "
                             "was disabled to " + dated[0] + "."));
}

TEST_F(ProjectOrganizeTest, IdenticalFilesMergeSilentlyAndLooseFilesMoveToTheirCategory)
{
    file(piece_ / "patchers/main.kivpat", "{}");
    file(piece_ / "loop.wav", wav());
    file(piece_ / "notes.txt", "n");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "patchers/main.kivpat"), nullptr);
    ASSERT_NE(add(x, piece_ / "loop.wav"), nullptr);
    file(piece_ / "main.kivpat", "{}");
    // The copy takes the time of the first file so that date, size and text all agree. That is the
    // case where the two become one without a warning.
    fs::last_write_time(piece_ / "main.kivpat", fs::last_write_time(piece_ / "patchers/main.kivpat"));
    kiv::test::LogCapture log;
    EXPECT_EQ(project_organize(x, 0), 1);
    // The copies of main.kivpat have become the one in "patchers", and loop.wav has gone to
    // "media" because it is an item. notes.txt was never added to the project, so it is still in
    // the root.
    EXPECT_EQ(entries(piece_), (std::vector<std::string>{"media", "notes.txt", "patchers"}));
    EXPECT_TRUE(fs::exists(piece_ / "media/loop.wav"));
    EXPECT_FALSE(log.contains("Multiple files named"));
    // Not an item: left in the root unless forced.
    EXPECT_EQ(project_organize(x, 0), 0);
    // The second argument forces the loose files that are not items to move too, which sends
    // notes.txt to "data".
    EXPECT_EQ(project_organize(x, 1), 1);
    EXPECT_TRUE(fs::exists(piece_ / "data/notes.txt"));
}

TEST_F(ProjectOrganizeTest, OpenDocumentsNestedSlotsAndIgnoredFoldersKeepFilesWhereTheyAre)
{
    // Each case sets one of the three conditions on the same simple project. Without it loop.wav
    // would go to "media", as the other tests show, so a result of 0 comes from that condition
    // alone.
    struct Case {
        const char* what;
        bool open;
        bool nestedslot;
        bool ignored;
    } cases[] = {
        {"an open patcher", true, false, false},
        {"a slot folder inside the project", false, true, false},
        {"a folder holding .kivignore", false, false, true},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Folder and project are made afresh for each case, since a slot folder or a .kivignore
        // left from the one before would hide what the next one tests.
        fs::remove_all(piece_, ec);
        fs::create_directories(piece_);
        const fs::path where = c.ignored ? piece_ / "keep" : piece_;
        file(where / "loop.wav", wav());
        if (c.ignored)
            file(piece_ / "keep/.kivignore", "");
        t_project* x = make();
        ASSERT_NE(x, nullptr) << c.what;
        ASSERT_NE(add(x, where / "loop.wav"), nullptr) << c.what;
        // The count is set by hand and no patcher is really open. It goes back to 0 before the
        // project is freed, so that freeing does not meet a count with nothing behind it.
        if (c.open)
            x->openpatchers = 1;
        if (c.nestedslot) {
            fs::create_directories(piece_ / "lib");
            // The slot folder lies inside the project folder, and loop.wav is outside the slot.
            // Having such a slot is enough to keep the whole project from being organised.
            ASSERT_EQ(project_searchpath_doadd(x, gensym((piece_ / "lib").c_str()), 0, -1, 1, 0, 0, nullptr, nullptr, 0), 1);
        }
        EXPECT_EQ(project_organize(x, 0), 0) << c.what;
        EXPECT_TRUE(fs::exists(where / "loop.wav")) << c.what;
        EXPECT_FALSE(fs::exists(piece_ / "media")) << c.what;
        x->openpatchers = 0;
        object_free(x);
        projects_.clear();
    }
}

TEST_F(ProjectOrganizeTest, ALinkBackToTheProjectFolderIsNotFollowed)
{
    file(piece_ / "loop.wav", wav());
    // A walk that followed this link would come to Piece/back/back and so on, and would meet
    // loop.wav again under each of those names.
    fs::create_directory_symlink(piece_, piece_ / "back");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "loop.wav"), nullptr);
    EXPECT_EQ(project_organize(x, 0), 1);
    EXPECT_TRUE(fs::exists(piece_ / "media/loop.wav"));
    EXPECT_TRUE(fs::is_symlink(piece_ / "back"));
}

TEST_F(ProjectOrganizeTest, ConsolidatingGathersEveryItemIntoItsCategoryFolderAsLocal)
{
    const fs::path elsewhere = base_ / "elsewhere";
    file(elsewhere / "loop.wav", wav());
    file(piece_ / "main.kivpat", "{}");
    file(piece_ / "stray/notes.txt", "n");
    file(piece_ / "ignored/.kivignore", "");
    file(piece_ / "ignored/kept.txt", "k");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    t_dataspec* main = add(x, piece_ / "main.kivpat");
    t_dataspec* loop = add(x, elsewhere / "loop.wav");
    t_dataspec* notes = add(x, piece_ / "stray/notes.txt");
    t_dataspec* kept = add(x, piece_ / "ignored/kept.txt");
    ASSERT_TRUE(main && loop && notes && kept);
    // Set to 0 so that the check at the end shows consolidation turning it to 1. The file lies
    // outside the project folder, and consolidation copies it: the original must still be in
    // "elsewhere".
    loop->local = 0;
    // The second argument gives the direction, 1 to consolidate and 0 to deconsolidate. The third
    // asks for an archive, which this test does not want.
    EXPECT_EQ(project_consolidate(x, 1, 0), 0);
    EXPECT_TRUE(fs::exists(piece_ / "patchers/main.kivpat"));
    EXPECT_TRUE(fs::exists(piece_ / "media/loop.wav"));
    EXPECT_TRUE(fs::exists(elsewhere / "loop.wav"));
    EXPECT_TRUE(fs::exists(piece_ / "data/notes.txt"));
    EXPECT_TRUE(fs::exists(piece_ / "ignored/kept.txt"));
    // kept.txt is an item, but the .kivignore beside it outranks that: the file stays in its
    // folder and is not copied to "data". It is also left out of the loop over the local flags
    // below.
    EXPECT_FALSE(fs::exists(piece_ / "data/kept.txt"));
    EXPECT_FALSE(fs::exists(piece_ / "_ConsolidateTemp"));
    // Once notes.txt has moved to "data" its old folder is empty, and an emptied folder does not
    // stay behind.
    EXPECT_FALSE(fs::exists(piece_ / "stray"));
    for (t_dataspec* item : {main, loop, notes})
        EXPECT_EQ(item->local, 1) << item->name->name;
}

TEST_F(ProjectOrganizeTest, DeconsolidatingAnItemFoundGloballyMakesItGlobalAndKeepsTheCopyInDeletedItems)
{
    const fs::path global = base_ / "global";
    // The global and the project file share a name but not their text, so the checks below can
    // tell which one ended where.
    file(global / "loop.wav", wav("global"));
    file(piece_ / "media/loop.wav", wav("project"));
    file(piece_ / "media/own.wav", wav("own"));
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    t_dataspec* loop = add(x, piece_ / "media/loop.wav");
    t_dataspec* own = add(x, piece_ / "media/own.wav");
    ASSERT_TRUE(loop && own);
    // The folder is in the search path only for the one call that needs it. It is taken out again
    // before the checks, so that later tests in this process do not find its loop.wav.
    path_addpath(id(global), 0, 0);
    EXPECT_EQ(project_consolidate(x, 0, 0), 0);
    path_removepath(id(global));
    EXPECT_EQ(loop->local, 0);
    EXPECT_EQ(text_of(piece_ / "_DeletedItems/media/loop.wav"), wav("project"));
    // own.wav has no file of the same name in the search path. Its copy in the project is the only
    // one, so it must stay.
    EXPECT_EQ(text_of(piece_ / "media/own.wav"), wav("own"));
    EXPECT_FALSE(fs::exists(piece_ / "_ConsolidateTemp"));
}

// A document that stays open when asked to close.
struct StubbornDocument {
    // The header comes first because the program handles its objects through pointers to this
    // part.
    object ob;
};
// Class names are registered for the whole process, so the class is made once and the pointer kept
// for later runs of the test.
kivclass* s_stubborn_document_class = nullptr;

TEST_F(ProjectOrganizeTest, ADocumentRefusingToCloseStopsConsolidationBeforeAnyDiskChange)
{
    if (!s_stubborn_document_class) {
        s_stubborn_document_class = class_new("projorg_stubborn", nullptr, nullptr, sizeof(StubbornDocument), nullptr, 0);
        // The method answers the request to close by doing nothing, so the document is still there
        // after consolidation has asked.
        class_addmethod(s_stubborn_document_class, kiv::objects::as_method(+[](void*) {}), "wclose", atomtype_cant, 0);
        class_register(gensym("nobox"), s_stubborn_document_class);
    }
    file(piece_ / "main.kivpat", "{}");
    file(piece_ / "stray/notes.txt", "n");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    t_dataspec* main = add(x, piece_ / "main.kivpat");
    ASSERT_NE(main, nullptr);
    auto* doc = static_cast<object*>(object_alloc(s_stubborn_document_class));
    main->document = doc;
    x->openpatchers = 1;
    // The listing is taken after the document is in place. When it is the same afterwards, no
    // temporary or category folder was made and main.kivpat did not leave the root.
    const std::vector<std::string> before = entries(piece_);
    EXPECT_EQ(project_consolidate(x, 1, 0), -1);
    EXPECT_EQ(entries(piece_), before);
    EXPECT_EQ(main->document, doc);
    // The project has to let go of the document before it is freed: the pointer is cleared, the
    // count set back and the attachment removed. The project itself lives on until TearDown and
    // must not find the freed document then.
    main->document = nullptr;
    x->openpatchers = 0;
    object_detach_byptr(x, doc);
    object_free(doc);
}

TEST_F(ProjectOrganizeTest, ExportNeedsOneTopLevelPatcherAndDefaultsToAnAudioEffect)
{
    file(piece_ / "patchers/a.kivpat", "{}");
    file(piece_ / "patchers/b.kivpat", "{}");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    t_dataspec* a = add(x, piece_ / "patchers/a.kivpat");
    t_dataspec* b = add(x, piece_ / "patchers/b.kivpat");
    ASSERT_TRUE(a && b);
    // The first patcher is top-level without being set here. Raising b makes two, which is
    // refused, and lowering it leaves a alone, which the command accepts.
    b->toplevel = 1;
    kiv::test::LogCapture log;
    EXPECT_EQ(project_do_exportaqvd(x), -1);
    EXPECT_TRUE(log.contains("Project needs to have exactly one top-level patcher."));
    EXPECT_EQ(object_commandenabled(x, gensym("exportaqvd")), 0);
    b->toplevel = 0;
    EXPECT_EQ(object_commandenabled(x, gensym("exportaqvd")), 1);
    // Emptied so that the next message can only come from asking for the device type.
    log.clear();
    EXPECT_EQ(project_export_devicetype(x), 0x61616161);
    EXPECT_TRUE(log.contains("No Kiv for Arvo device type specified in the Project Inspector, exporting as Audio Effect"));
    // A type is four characters packed into one number. 0x69696969 is "iiii", and a type that is
    // set is answered as it stands instead of the default.
    x->aqvdtype = 0x69696969;
    EXPECT_EQ(project_export_devicetype(x), 0x69696969);
}

TEST_F(ProjectOrganizeTest, SaveCollSaysThatNothingIsBuilt)
{
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    // Asked as a command with the caller's result atom, and as a menu or toolbar sends it: a
    // message with the item's number, answering in the result atom.
    for (const bool asMessage : {false, true}) {
        kiv::test::LogCapture log;
        atom result;
        // The atom starts at 7 so that finding 0 afterwards proves that the command wrote its
        // answer.
        atom_setlong(&result, 7);
        if (asMessage) {
            atom id;
            atom_setlong(&id, 3);
            object_method_typed(x, gensym("savecoll"), 1, &id, &result);
        } else {
            object_handlecommand(x, gensym("savecoll"), &result, nullptr, nullptr);
        }
        EXPECT_EQ(atom_getlong(&result), 0) << asMessage;
        EXPECT_TRUE(log.contains("Building a collective from project Piece is not supported.")) << asMessage;
        EXPECT_FALSE(log.contains("Successfully built")) << asMessage;
    }
}

t_atom_long model_call(t_project* x, const char* msg, void* a = nullptr, void* b = nullptr, void* c = nullptr,
                       void* d = nullptr, void* e = nullptr)
{
    // Five arguments are passed whatever the message takes, with null for those it does not use.
    // The methods answer in a pointer-sized value, read here as a number; a caller that expects a
    // symbol casts it back.
    return reinterpret_cast<t_atom_long>(object_method(x, gensym(msg), a, b, c, d, e));
}

void* as_arg(t_atom_long v)
{
    // The arguments of a message travel as pointers, so a plain number is carried in the bits of
    // one.
    return reinterpret_cast<void*>(v);
}

std::vector<std::string> names_of(long count, atom* atoms)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(atom_getsym(atoms + i)->name);
    // The array belongs to the caller of the model, and this helper frees it once the names are
    // copied. The atoms must not be used after the call, and a null array with a count of 0 gives
    // an empty list.
    if (atoms)
        sysmem_freeptr(atoms);
    return out;
}

TEST_F(ProjectOrganizeTest, TheCategoryModelAnswersTheViewsQuestions)
{
    file(piece_ / "patchers/main.kivpat", "{}");
    file(piece_ / "patchers/b.kivpat", "{}");
    file(piece_ / "patchers/c.kivpat", "{}");
    file(piece_ / "patchers/d.kivpat", "{}");
    file(base_ / "drops/loop.wav", wav());
    file(base_ / "drops/thing.zzq", "?");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    // Four patchers are on disk but only this one is added for now. The model answers from the
    // items of the project and not from the folder, so the first listing has one name.
    t_dataspec* main = add(x, piece_ / "patchers/main.kivpat");
    ASSERT_NE(main, nullptr);
    symbol* patchers = gensym("patchers");
    symbol* media = gensym("media");
    EXPECT_EQ(model_call(x, "getnumcategories"), 6);
    EXPECT_EQ(reinterpret_cast<symbol*>(model_call(x, "getcategoryreference", as_arg(1))), media);
    symbol* header = nullptr;
    model_call(x, "getcategoryheadername", gensym("externals"), &header);
    EXPECT_STREQ(header->name, "Externals");

    // The count starts at 9 to show that a category without items sets it to 0 besides answering
    // -1.
    long count = 9;
    atom* atoms = nullptr;
    EXPECT_EQ(model_call(x, "getitemsforcategory", media, &count, &atoms), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(model_call(x, "getitemsforcategory", patchers, &count, &atoms), 0);
    EXPECT_EQ(names_of(count, atoms), std::vector<std::string>{"main.kivpat"});
    // The item is asked for first under a category it is not in and then under its own, where it
    // has no implicit items. Both are answered with -1.
    EXPECT_EQ(model_call(x, "getimplicititemsforcategoryitem", media, gensym("main.kivpat"), &count, &atoms), -1);
    EXPECT_EQ(model_call(x, "getimplicititemsforcategoryitem", patchers, gensym("main.kivpat"), &count, &atoms), -1);

    symbol* name = nullptr;
    symbol* kind = nullptr;
    long flags = 0;
    model_call(x, "getitemincategory", patchers, gensym("main.kivpat"), &name, &kind, &flags);
    EXPECT_STREQ(kind->name, "patcher");
    // The only patcher counts as top-level though the test never asked for it. It was added by a
    // call, which makes it explicit, and it lies in the project folder, which makes it local.
    EXPECT_EQ(flags, PROJECT_ITEM_TOPLEVEL | PROJECT_ITEM_EXPLICIT | PROJECT_ITEM_LOCAL);

    // Drops of files: the kind must fit the category.
    struct Drop {
        const char* category;
        const char* file;
        t_atom_long accepted;
    } drops[] = {
        {"patchers", "loop.wav", 0},
        {"media", "loop.wav", 1},
        {"other", "thing.zzq", 1},
        {"media", "thing.zzq", 0},
    };
    for (const Drop& d : drops) {
        atom path;
        // The path is handed over as an atom, with a count of one before it. loop.wav is known as
        // a sound because SetUp registered its extension, while .zzq is registered nowhere here
        // and so fits "other" alone.
        atom_setsym(&path, gensym((base_ / "drops" / d.file).c_str()));
        EXPECT_EQ(model_call(x, "candropfiles", gensym(d.category), nullptr, as_arg(1), &path), d.accepted)
            << d.category << " " << d.file;
    }

    // A move down within the category lands just before the target.
    for (const char* n : {"b.kivpat", "c.kivpat", "d.kivpat"})
        ASSERT_NE(add(x, piece_ / "patchers" / n), nullptr) << n;
    // Before the move the order is main, b, c, d. Taking main out leaves b, c, d, and putting it
    // back before d gives b, c, main, d.
    EXPECT_EQ(project_model_drop(x, patchers, gensym("d.kivpat"), gensym("main.kivpat"), gensym("patcher"), true), 1);
    EXPECT_EQ(model_call(x, "getitemsforcategory", patchers, &count, &atoms), 0);
    EXPECT_EQ(names_of(count, atoms), (std::vector<std::string>{"b.kivpat", "c.kivpat", "main.kivpat", "d.kivpat"}));

    // The menu of a missing item: four entries, only the removal enabled.
    t_dataspec* gone = add(x, piece_ / "patchers/d.kivpat");
    (void)gone;
    // The flag is set by hand and the file is still on disk, so the menu must follow the flag.
    main->missing = 1;
    long n = 0;
    symbol** texts = nullptr;
    model_call(x, "getcontextualmenu", patchers, gensym("main.kivpat"), &n, &texts);
    ASSERT_EQ(n, 4);
    std::vector<std::string> menu;
    for (long i = 0; i < n; ++i)
        menu.push_back(texts[i]->name);
    // The caller frees the array of entries. The entries are symbols, which are shared and not
    // freed with it.
    sysmem_freeptr(texts);
    // An opening parenthesis at the start of an entry marks it as disabled, and a single hyphen is
    // a separator line.
    EXPECT_EQ(menu, (std::vector<std::string>{"(Open", "(Reveal in Finder", "-", "Remove From Project"}));
    main->missing = 0;
    model_call(x, "getcontextualmenu", patchers, gensym("main.kivpat"), &n, &texts);
    EXPECT_EQ(n, 8);
    if (texts) {
        EXPECT_STREQ(texts[0]->name, "Open");
        EXPECT_STREQ(texts[4]->name, "Don't Open on Project Load");
        EXPECT_STREQ(texts[7]->name, "Update Dependencies");
        sysmem_freeptr(texts);
    }
}

TEST_F(ProjectOrganizeTest, CommandsAreEnabledAsTheProjectAllows)
{
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    struct Case {
        const char* command;
        t_atom_long enabled;
    } cases[] = {
        {"showprojectfolder", 1}, {"consolidate", 1},        {"archive", 1},         {"deconsolidate", 1},
        {"showopenactions", 1},   {"savecoll", 1},           {"dupeproject", 1},     {"exportaqvd", 0},
        {"projectviewmode", 1},   {"projectsearchpaths", 1}, {"addexistingfile", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(object_commandenabled(x, gensym(c.command)), c.enabled) << c.command;
    // A window's view takes the answer only when the project marks the command handled.
    for (const char viewmode : {0, 1}) {
        // The mark starts at -1 so that 1 can only have been written by the call. A disabled
        // command must be marked as well: its answer is 0, but it is still the answer of the
        // project.
        long handled = -1;
        x->viewmode = viewmode;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("updatecommand"), gensym("projectviewmode"), &handled)), 1);
        EXPECT_EQ(handled, 1) << int(viewmode);
        handled = -1;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("updatecommand"), gensym("exportaqvd"), &handled)), 0);
        EXPECT_EQ(handled, 1) << int(viewmode);
    }
    // The loop ends with the view mode at 1, and the command switches it to the other value, 0.
    object_handlecommand(x, gensym("projectviewmode"), nullptr, nullptr, nullptr);
    EXPECT_EQ(x->viewmode, 0);
}

// A drag source standing in for the project's view box.
struct ProjOrgDragSource {
    object ob;
    // Given to the class as an attribute at this offset, so that the role can be read from the
    // source by its name without knowing this struct.
    symbol* dragrole;
};
kivclass* s_projorg_dragsource_class = nullptr;

TEST_F(ProjectOrganizeTest, SortedItemsRefuseDragsFromTheirOwnView)
{
    if (!s_projorg_dragsource_class) {
        kivclass* c = class_new("projorg_dragsource", nullptr, nullptr, sizeof(ProjOrgDragSource), nullptr, 0);
        class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(ProjOrgDragSource, dragrole)));
        class_register(gensym("nobox"), c);
        // Kept only after the class is complete and registered, so a pointer that is not null
        // means that the class can be used.
        s_projorg_dragsource_class = c;
    }
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    auto* view = static_cast<object*>(object_alloc(s_projorg_dragsource_class));
    ASSERT_NE(view, nullptr);
    reinterpret_cast<ProjOrgDragSource*>(view)->dragrole = gensym("patcher");
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, view, nullptr);
    // This makes the source of the drag the project's own view. The three questions below then
    // give 1 while unsorted, 0 when sorted, and 1 again when sorted but with the view no longer
    // the project's own.
    x->viewbox = view;
    EXPECT_EQ(model_call(x, "item_acceptsdrag", gensym("patchers"), nullptr, drag), 1);
    x->sortmode = 1;
    EXPECT_EQ(model_call(x, "item_acceptsdrag", gensym("patchers"), nullptr, drag), 0);
    // Clearing the pointer also matters for the end of the test: the view is freed there while the
    // project lives on until TearDown.
    x->viewbox = nullptr;
    EXPECT_EQ(model_call(x, "item_acceptsdrag", gensym("patchers"), nullptr, drag), 1);
    jdrag_new();
    object_free(view);
}

}  // namespace

namespace {

using ProjectOrganizeSafetyTest = ProjectOrganizeTest;

// Every file below the folder with its text, as "relative path=text".
std::vector<std::string> tree_of(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The walk does not enter links to folders, which is the iterator's default. It ends quietly
    // at the first error, and a missing folder gives an empty list.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink()) {
            std::ifstream in(it->path());
            std::stringstream text;
            text << in.rdbuf();
            out.push_back(fs::relative(it->path(), folder).string() + "=" + text.str());
        }
    // In this order a name with a number added comes first, because a space sorts before the
    // equals sign: "main.kivpat 1=" stands before "main.kivpat=".
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ProjectOrganizeSafetyTest, NoWalkGoesThroughALinkToAFolderOutsideTheProject)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and one loop can
        // run all three operations.
        long (*run)(t_project*);
    } cases[] = {
        {"organising, forced", [](t_project* x) { return project_organize(x, 1); }},
        {"consolidating", [](t_project* x) { return project_consolidate(x, 1, 0); }},
        {"deconsolidating", [](t_project* x) { return project_consolidate(x, 0, 0); }},
    };
    const fs::path outside = base_ / "outside";
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(piece_, ec);
        fs::remove_all(outside, ec);
        file(outside / "loop.wav", wav("outside"));
        file(outside / "mine.txt", "m");
        file(piece_ / "main.kivpat", "{}");
        fs::create_directory_symlink(outside, piece_ / "samples");
        t_project* x = make();
        ASSERT_NE(x, nullptr) << c.what;
        ASSERT_NE(add(x, piece_ / "main.kivpat"), nullptr) << c.what;
        // The item is added by its path through the link, so the project has a reason to move or
        // set aside a file that really lies outside.
        ASSERT_NE(add(x, piece_ / "samples/loop.wav"), nullptr) << c.what;
        // The result is not looked at. What counts is that the outside folder keeps both its files
        // with their text and that the link is still a link.
        c.run(x);
        EXPECT_EQ(tree_of(outside), (std::vector<std::string>{"loop.wav=" + wav("outside"), "mine.txt=m"})) << c.what;
        EXPECT_TRUE(fs::is_symlink(piece_ / "samples")) << c.what;
        object_free(x);
        projects_.clear();
    }
}

TEST_F(ProjectOrganizeSafetyTest, FilesAlreadyMovedAsideAreNeverReplaced)
{
    // Two root copies moved aside in the same second.
    file(piece_ / "patchers/main.kivpat", "{\"inside\":1}");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "patchers/main.kivpat"), nullptr);
    for (const char* text : {"{\"first root copy\":1}", "{\"second root copy, other\":1}"}) {
        file(piece_ / "main.kivpat", text);
        long changed = 0;
        // The inner call is used because it takes the name of the folder for duplicates. With a
        // fixed name both copies land in the same one, which the dated name would give only when
        // both runs fall in one second.
        project_do_organize(x, id(piece_), "Piece", &changed, "duplicates_same", 0);
    }
    // The first copy keeps its name and the second is given " 1", so neither replaces the other
    // and the patcher in "patchers" is not touched.
    EXPECT_EQ(tree_of(piece_), (std::vector<std::string>{"duplicates/duplicates_same/main.kivpat 1={\"second root copy, other\":1}",
                                                         "duplicates/duplicates_same/main.kivpat={\"first root copy\":1}",
                                                         "patchers/main.kivpat={\"inside\":1}"}));
    object_free(x);
    projects_.clear();

    // Two deconsolidations each leave their project copy in "_DeletedItems".
    std::error_code ec;
    fs::remove_all(piece_, ec);
    const fs::path global = base_ / "global";
    file(global / "loop.wav", wav("global"));
    // Each round puts a new copy in "media" and makes a new project. The second round finds
    // "_DeletedItems/media/loop.wav" taken by the first and must choose another name.
    for (const char* tag : {"first", "second"}) {
        file(piece_ / "media/loop.wav", wav(tag));
        t_project* y = make();
        ASSERT_NE(y, nullptr) << tag;
        ASSERT_NE(add(y, piece_ / "media/loop.wav"), nullptr) << tag;
        path_addpath(id(global), 0, 0);
        EXPECT_EQ(project_consolidate(y, 0, 0), 0) << tag;
        path_removepath(id(global));
        object_free(y);
        projects_.clear();
    }
    EXPECT_EQ(tree_of(piece_), (std::vector<std::string>{"_DeletedItems/media/loop.wav 1=" + wav("second"),
                                                         "_DeletedItems/media/loop.wav=" + wav("first")}));

    // What an earlier run left in the temporary folder stops the next one.
    fs::remove_all(piece_, ec);
    file(piece_ / "_ConsolidateTemp/main.kivpat", "{\"left over\":1}");
    file(piece_ / "main.kivpat", "{}");
    t_project* z = make();
    ASSERT_NE(z, nullptr);
    ASSERT_NE(add(z, piece_ / "main.kivpat"), nullptr);
    kiv::test::LogCapture log;
    // The call answers 0 even though it did nothing. That it stopped shows only in the message and
    // in main.kivpat, which is still in the root and not in "patchers".
    EXPECT_EQ(project_consolidate(z, 1, 0), 0);
    EXPECT_TRUE(log.contains("_ConsolidateTemp from an earlier run still holds files"));
    EXPECT_EQ(tree_of(piece_), (std::vector<std::string>{"_ConsolidateTemp/main.kivpat={\"left over\":1}", "main.kivpat={}"}));
}

TEST_F(ProjectOrganizeSafetyTest, FilesOfTheSameDateAndSizeMergeOnlyWhenTheirContentsAgree)
{
    // The folders are walked in no set order: either copy may reach "data" first.
    struct Case {
        const char* what;
        // "diff" and "same" are both four characters long and the dates are made equal below, so
        // only the contents can tell the two files apart.
        const char* second;
        std::vector<std::string> texts;
    } cases[] = {
        {"identical", "same", {"same"}},
        {"different", "diff", {"diff", "same"}},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(piece_, ec);
        file(piece_ / "a/notes.txt", "same");
        file(piece_ / "b/notes.txt", c.second);
        fs::last_write_time(piece_ / "b/notes.txt", fs::last_write_time(piece_ / "a/notes.txt"));
        t_project* x = make();
        ASSERT_NE(x, nullptr) << c.what;
        // The files are not items of the project, so they move only because organising is forced.
        EXPECT_EQ(project_organize(x, 1), 1) << c.what;
        std::vector<std::string> texts;
        for (const std::string& entry : tree_of(piece_))
            texts.push_back(entry.substr(entry.find('=') + 1));
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_TRUE(fs::exists(piece_ / "data/notes.txt")) << c.what;
        object_free(x);
        projects_.clear();
    }
}

TEST_F(ProjectOrganizeSafetyTest, ConsolidatingMovesEachInnerFolderAndLeavesAnIgnoredOneInPlace)
{
    file(piece_ / "media/inner/deep.wav", wav("deep"));
    file(piece_ / "media/inner/loose.txt", "l");
    file(piece_ / "media/top.wav", wav("top"));
    file(piece_ / "media/ign/.kivignore", "");
    file(piece_ / "media/ign/kept.txt", "k");
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "media/inner/deep.wav"), nullptr);
    ASSERT_NE(add(x, piece_ / "media/top.wav"), nullptr);
    EXPECT_EQ(project_consolidate(x, 1, 0), 0);
    // deep.wav is an item and moves up from the inner folder to "media" itself. loose.txt is not,
    // so it goes to "_DeletedItems" under its old path. The folder with .kivignore stays whole
    // where it was, and top.wav ends in the same place.
    EXPECT_EQ(tree_of(piece_), (std::vector<std::string>{"_DeletedItems/media/inner/loose.txt=l", "media/deep.wav=" + wav("deep"),
                                                         "media/ign/.kivignore=", "media/ign/kept.txt=k",
                                                         "media/top.wav=" + wav("top")}));
}

// Marks a file or folder immutable (no rename, no entry added or taken away, even for root)
// while in scope; ok is false where the file system has no such mark.
class ProjOrgImmutable {
public:
    // The default for ok is set before this body runs, so it holds the result of the attempt. The
    // user of the class must look at it, since nothing is thrown when the mark is refused.
    explicit ProjOrgImmutable(const fs::path& p) : path_(p) { ok = set(true); }
    ~ProjOrgImmutable()
    {
        // Taken off only if it was put on here. A mark left behind would keep the next case and
        // the end of the test from removing the folder.
        if (ok)
            set(false);
    }
    // A copy would take the mark off when it goes, while the first object still counts on it.
    ProjOrgImmutable(const ProjOrgImmutable&) = delete;
    ProjOrgImmutable& operator=(const ProjOrgImmutable&) = delete;
    bool ok = false;

private:
    bool set(bool on)
    {
        // Reading is enough to change the flags and is the one way to open a folder. O_NONBLOCK
        // keeps the open from waiting on a special file.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        // The flags are read first and one bit is changed, so that the others stay as they were.
        // If the reading fails nothing is written, because the second call stands behind the &&.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    fs::path path_;
};

// Moves that fail part-way through consolidation: every file is still in the project folder
// afterwards with its text, and what could not be moved stays where it was.
TEST_F(ProjectOrganizeSafetyTest, AMoveThatFailsPartWayLosesNoFile)
{
    struct Case {
        const char* what;
        const char* stuck;  // made immutable for the run
        std::vector<std::string> kept;  // entries that must be there afterwards
        const char* error;  // posted, or null
    } cases[] = {
        {"a root file that cannot move", "loose.txt", {"loose.txt=l", "patchers/main.kivpat={}"}, nullptr},
        {"a category folder that cannot change", "media", {"media/top.wav=" + wav("top"), "patchers/main.kivpat={}"}, nullptr},
        {"a folder for deleted items that cannot be made", "_DeletedItems",
         {"_ConsolidateTemp/loose.txt=l", "_DeletedItems=d", "patchers/main.kivpat={}"},
         "some files could not be moved and were kept there"},
        {"a project folder that cannot change", ".", {"loose.txt=l", "main.kivpat={}"}, "could not make _ConsolidateTemp"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(piece_, ec);
        file(piece_ / "main.kivpat", "{}");
        file(piece_ / "loose.txt", "l");
        file(piece_ / "media/top.wav", wav("top"));
        // One side is made a string so that the characters are compared and not two addresses.
        if (c.stuck == std::string("_DeletedItems"))
            file(piece_ / "_DeletedItems", "d");
        t_project* x = make();
        ASSERT_NE(x, nullptr) << c.what;
        ASSERT_NE(add(x, piece_ / "main.kivpat"), nullptr) << c.what;
        ASSERT_NE(add(x, piece_ / "media/top.wav"), nullptr) << c.what;
        // Consolidation changes the paths, so the texts alone are compared before and after. Equal
        // sorted lists mean that no file was lost, doubled or altered.
        std::vector<std::string> before;
        for (const std::string& entry : tree_of(piece_))
            before.push_back(entry.substr(entry.find('=') + 1));
        std::sort(before.begin(), before.end());
        kiv::test::LogCapture log;
        {
            // The block limits the mark to the one call. It is gone before the tree is read and
            // before the next case empties the folder.
            ProjOrgImmutable stuck(piece_ / c.stuck);
            if (!stuck.ok)
                GTEST_SKIP() << "the file system keeps no immutable mark";
            // A move that fails part-way does not turn the result into an error, so the places of
            // the files and the log tell what happened.
            EXPECT_EQ(project_consolidate(x, 1, 0), 0) << c.what;
        }
        std::vector<std::string> after;
        const std::vector<std::string> tree = tree_of(piece_);
        for (const std::string& entry : tree)
            after.push_back(entry.substr(entry.find('=') + 1));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.what;
        for (const std::string& entry : c.kept)
            EXPECT_NE(std::find(tree.begin(), tree.end(), entry), tree.end()) << c.what << ": " << entry;
        if (c.error)
            EXPECT_TRUE(log.contains(c.error)) << c.what;
        object_free(x);
        projects_.clear();
    }
}

// The save panel answers the path (empty: cancels) while in scope.
class ProjOrgSavePanel {
public:
    explicit ProjOrgSavePanel(std::string answer) : answer_(std::move(answer))
    {
        // Requests to open a file are cancelled, so only saving gets an answer. The save runner
        // holds the address of this object, which is why the object cannot be copied and takes the
        // runners away when it goes.
        kiv::toolkit::filepanels::set_panel_runners(
            [](const kiv::toolkit::filepanels::OpenRequest&, juce::Array<juce::File>&) { return false; },
            [this](const kiv::toolkit::filepanels::SaveRequest&, juce::File& chosen) {
                // Counted before the answer is looked at, so a cancelled panel counts as asked
                // too.
                ++asked;
                if (answer_.empty())
                    return false;
                chosen = juce::File(answer_);
                return true;
            });
    }
    ~ProjOrgSavePanel() { kiv::toolkit::filepanels::set_panel_runners(nullptr, nullptr); }
    ProjOrgSavePanel(const ProjOrgSavePanel&) = delete;
    ProjOrgSavePanel& operator=(const ProjOrgSavePanel&) = delete;
    int asked = 0;

private:
    std::string answer_;
};

TEST_F(ProjectOrganizeTest, ANewFileIsWrittenIntoItsCategoryAndAdded)
{
    struct Case {
        const char* what;
        const char* chosen;  // below the project folder; null cancels
        const char* written;  // where the file ends, null for nowhere
        const char* category;
    } cases[] = {
        // (This process runs as the runtime, which writes no patcher.)
        {"a file aimed at the project folder", "todo.txt", "data/todo.txt", "data"},
        {"a file in a folder of its own", "notes/todo.txt", "notes/todo.txt", "data"},
        {"a cancelled panel", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(piece_, ec);
        file(piece_ / "patchers/main.kivpat", "{\"mine\":1}");
        fs::create_directories(piece_ / "notes");
        t_project* x = make();
        ASSERT_NE(x, nullptr) << c.what;
        ProjOrgSavePanel panel(c.chosen ? (piece_ / c.chosen).string() : std::string());
        // The editors open before the call are remembered, so that those opened by it can be
        // counted and freed without touching windows of other tests.
        std::vector<object*> before;
        for (const auto& [editor, text] : kiv::test::registered_text_editors())
            before.push_back(editor);
        t_dataspec* item = project_do_add_newfile(x, nullptr, nullptr);
        // A new text file opens in a text window of its own.
        size_t opened = 0;
        for (const auto& [editor, text] : kiv::test::registered_text_editors())
            if (std::find(before.begin(), before.end(), editor) == before.end()) {
                ++opened;
                object_free(editor);
            }
        EXPECT_EQ(opened, c.written ? 1u : 0u) << c.what;
        EXPECT_EQ(panel.asked, 1) << c.what;
        EXPECT_EQ(text_of(piece_ / "patchers/main.kivpat"), "{\"mine\":1}") << c.what;
        if (!c.written) {
            EXPECT_EQ(item, nullptr) << c.what;
        } else {
            ASSERT_NE(item, nullptr) << c.what;
            EXPECT_TRUE(fs::exists(piece_ / c.written)) << c.what;
            // The category must give back the very item that the call returned, not another one of
            // the same name.
            EXPECT_EQ(project_spec_from_cat_item_impl(x, gensym(c.category), item->name, 0), item) << c.what;
        }
        object_free(x);
        projects_.clear();
    }
}

TEST_F(ProjectOrganizeTest, ReloadingMakesTheProjectAgainFromItsFile)
{
    file(piece_ / "Piece.kivproj",
         "{\"name\":\"Piece\",\"version\":1,\"contents\":{\"patchers\":{\"main.kivpat\":{\"kind\":\"patcher\",\"local\":1}}}}");
    file(piece_ / "patchers/main.kivpat", "{}");
    // This project is not listed in projects_, because reloading replaces it. The test does not
    // use the old pointer after that and lists the new one instead.
    t_project* x = project_load("Piece.kivproj", id(piece_));
    ASSERT_NE(x, nullptr);
    t_project* again = project_do_reload(x);
    ASSERT_NE(again, nullptr);
    projects_.push_back(again);
    // Symbols are unique for each name, so comparing the pointers compares the names.
    EXPECT_EQ(again->name, gensym("Piece"));
    t_linklist* list = project_loaded_list();
    long found = 0;
    // Counting the matches, rather than stopping at the first, also shows a project that was
    // listed twice. A missing list counts as empty.
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        found += linklist_getindex(list, i) == again;
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(fs::exists(piece_ / "patchers/main.kivpat"));
}

// What a patcher's project and store hold when the patcher is saved: the saver answers the save.
struct ProjOrgExportSeen {
    int saves = 0;
    std::string name;
    t_project* project = nullptr;
    short folder = 0;
    t_atom_long type = 0, devpathtype = 0;
    std::string browsertext, devpath;
    char readonly = 0, viewmode = 0, includepackages = 0, autoorganize = 0, hidden = 0;
    t_atom_long frozen = 0;
    bool aqvdentry = false;
    // Starts as a pointer that is not null, so that finding null later proves the lookup filled it
    // in: the entry exists and holds null.
    void* aqvdvalue = reinterpret_cast<void*>(1);
    bool embedded = false, media = false, toplevel = false;
};
ProjOrgExportSeen s_projorg_export_seen;
// Where the stand-in saver writes the patcher text (the test process makes none).
std::filesystem::path s_projorg_export_target;
const char* const kProjOrgExportText = "{\"patcher\":{\"boxes\":[]}}";
kivclass* s_projorg_export_saver_class = nullptr;

void projorg_export_goandsave(object*, t_jpatcher* p, t_handle, t_atom_long* handled)
{
    // All values are copied out during the save, because the export frees the patcher together
    // with its project before the test can look at them.
    ProjOrgExportSeen& seen = s_projorg_export_seen;
    ++seen.saves;
    auto* d = reinterpret_cast<t_project*>(p->project);
    seen.project = d;
    if (d) {
        seen.name = d->name ? d->name->name : "";
        seen.folder = d->folder;
        seen.type = d->aqvdtype;
        seen.browsertext = d->browsertext ? d->browsertext->name : "";
        seen.devpathtype = d->devpathtype;
        seen.devpath = d->devpath ? d->devpath->name : "";
        seen.readonly = d->readonly;
        seen.viewmode = d->viewmode;
        seen.includepackages = d->includepackages;
        seen.autoorganize = d->autoorganize;
        seen.hidden = d->hideprojectwindow;
        // The project must name as its parent the same patcher that points to it.
        seen.embedded = d->parentpatcher == reinterpret_cast<object*>(p);
        seen.media = project_spec_from_cat_item_impl(d, gensym("media"), gensym("loop.wav"), 0) != nullptr;
        seen.toplevel = project_spec_from_cat_item_impl(d, gensym("patchers"), gensym("main.kivpat"), 0) != nullptr;
    }
    object_obex_lookuplong(p, gensym("frozen"), &seen.frozen);
    seen.aqvdentry = object_obex_lookup(p, gensym("##aqvd##"), &seen.aqvdvalue) == 0;
    // Only the plain patcher text is written here. The blocks of the device file found around it
    // afterwards are therefore added by the export once the save is done.
    std::ofstream(s_projorg_export_target) << kProjOrgExportText;
    *handled = 1;
}

TEST_F(ProjectOrganizeTest, ExportingGivesTheDevicePatcherAProjectLikeTheExportedOneAndSavesIt)
{
    if (!s_projorg_export_saver_class) {
        // The struct of the stubborn document serves again because the saver, too, needs nothing
        // beyond the object header.
        s_projorg_export_saver_class = class_new("projorg_export_saver", nullptr, nullptr, sizeof(StubbornDocument), nullptr, 0);
        class_addmethod(s_projorg_export_saver_class, kiv::objects::as_method(&projorg_export_goandsave), "goandsave",
                        atomtype_cant, 0);
        class_register(gensym("nobox"), s_projorg_export_saver_class);
    }
    file(piece_ / "patchers/main.kivpat", "{}");
    file(piece_ / "media/loop.wav", wav());
    t_project* x = make();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(add(x, piece_ / "patchers/main.kivpat"), nullptr);
    ASSERT_NE(add(x, piece_ / "media/loop.wav"), nullptr);
    // These fields are given values so that the checks on what the saver saw can tell whether each
    // was carried over to the project of the device.
    x->browsertext = gensym("Echo");
    x->readonly = 0;
    x->viewmode = 1;
    x->includepackages = 1;
    x->devpathtype = 2;
    x->devpath = gensym("../dev");
    auto* saver = static_cast<object*>(object_alloc(s_projorg_export_saver_class));
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_TRUE(saver && p);
    // Saving the patcher goes to its saver, so this is what brings the export to
    // projorg_export_goandsave.
    reinterpret_cast<t_jpatcher*>(p)->saver = saver;
    // The record is static and outlives a test, so an earlier run must not leave its count or
    // values in it.
    s_projorg_export_seen = {};
    // The listing expected is made before the export: what is there now and Piece.aqvd. Any
    // temporary file left over would show as a difference.
    std::vector<std::string> after = entries(piece_);
    after.push_back("Piece.aqvd");
    std::sort(after.begin(), after.end());
    s_projorg_export_target = piece_ / "Piece.aqvd";
    // The patcher is taken over: freed with its project.
    EXPECT_EQ(project_export_towrite(x, p, "Piece.aqvd", id(piece_), 0x69696969), 0);
    EXPECT_EQ(entries(piece_), after);
    // The saved text is the patcher block of a device file of the type.
    t_handle data = nullptr;
    ASSERT_EQ(loader_loadaqvd_tohandle("Piece.aqvd", id(piece_), &data), 0);
    ASSERT_NE(data, nullptr);
    // The length comes from the handle and not from a closing zero, so bytes too many at the end
    // would also fail the comparison.
    EXPECT_EQ(std::string(*data, size_t(sysmem_handlesize(data))), kProjOrgExportText);
    sysmem_freehandle(data);
    std::ifstream written(piece_ / "Piece.aqvd", std::ios::binary);
    std::string head(12, '\0');
    written.read(head.data(), 12);
    EXPECT_EQ(head.substr(0, 4), "reda");
    // The type stands in bytes 8 to 11 of the file, and 0x69696969 is written there as "iiii".
    // Bytes 4 to 7 are read but not compared.
    EXPECT_EQ(head.substr(8, 4), "iiii");
    object_free(saver);
    const ProjOrgExportSeen& seen = s_projorg_export_seen;
    EXPECT_EQ(seen.saves, 1);
    ASSERT_NE(seen.project, nullptr);
    EXPECT_NE(seen.project, x);
    EXPECT_EQ(seen.name, "Piece.aqvd");
    EXPECT_EQ(seen.folder, x->folder);
    EXPECT_EQ(seen.type, 0x69696969);
    EXPECT_EQ(seen.browsertext, "Echo");
    EXPECT_EQ(seen.readonly, 0);
    EXPECT_EQ(seen.viewmode, 1);
    EXPECT_EQ(seen.includepackages, 1);
    EXPECT_EQ(seen.devpathtype, 2);
    EXPECT_EQ(seen.devpath, "../dev");
    // A new project organises its folder; the exported one here does not.
    EXPECT_EQ(seen.autoorganize, 0);
    EXPECT_EQ(seen.hidden, 1);
    EXPECT_TRUE(seen.embedded);
    EXPECT_TRUE(seen.media);
    // The sound file goes over to the new project but the top-level patcher does not. It is not
    // lost, since the exported project still lists it.
    EXPECT_FALSE(seen.toplevel);
    EXPECT_EQ(seen.frozen, 1);
    EXPECT_TRUE(seen.aqvdentry);
    EXPECT_EQ(seen.aqvdvalue, nullptr);
    // The exported project keeps its items.
    EXPECT_NE(project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("main.kivpat"), 0), nullptr);
}

class ProjectDeviceArchiveTest : public ProjectOrganizeTest {
protected:
    // A device file of the blocks and a device project of that name whose patcher says where.
    t_project* device(const std::string& blocks)
    {
        // The bytes are written as they are given, so a test can hand over a damaged file as well
        // as a good one.
        file(piece_ / "Dev.aqvd", blocks);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        if (!patcher_)
            return nullptr;
        // The folder's id is stored as a number in the bits of the pointer, and the flag says so:
        // the table must not take it for an object.
        object_obex_storeflags(patcher_, gensym("vol"), reinterpret_cast<void*>(t_atom_long(id(piece_))),
                               HASHTAB_FLAG_DATA);
        // The patcher is stored in its own table, so the entry is flagged as a reference. As an
        // owned object it would be freed by the very patcher that is being freed.
        object_obex_storeflags(patcher_, gensym("##aqvd##"), patcher_, HASHTAB_FLAG_REFERENCE);
        // The project is not put into projects_. For it the test class frees patcher_ and nothing
        // else.
        return project_newfromdevicepatcher(gensym("Dev.aqvd"), patcher_);
    }

    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        ProjectOrganizeTest::TearDown();
    }

    static std::string blocks(t_fourcc kind, const char* note, const std::string& patcher)
    {
        t_handle h = aqvd_makeblocks(kind, note ? gensym(note) : nullptr, patcher.data(), t_atom_long(patcher.size()));
        // The bytes are copied with their length before the handle goes, since the blocks may hold
        // zeros.
        std::string out(*h, size_t(sysmem_handlesize(h)));
        sysmem_freehandle(h);
        return out;
    }

    object* patcher_ = nullptr;
};

TEST_F(ProjectDeviceArchiveTest, ADeviceProjectIsArchivedAsItsDeviceFileInAZip)
{
    const std::string original = blocks(AQVD_KIND_INSTRUMENT, "Echo", "{\"patcher\":{\"boxes\":[]}}");
    t_project* x = device(original);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(project_is_device(x), 0);
    fs::create_directories(base_ / "out");
    // The name chosen has no extension. The archive is then looked for with .zip added to it,
    // while the folder inside bears the bare name.
    ProjOrgSavePanel panel((base_ / "out/Dev archive").string());
    EXPECT_EQ(project_consolidate(x, 1, 1), 0);
    EXPECT_EQ(panel.asked, 1);
    juce::ZipFile zip(juce::File((base_ / "out/Dev archive.zip").string()));
    // The folder of the archive's name, holding the device file.
    ASSERT_EQ(zip.getNumEntries(), 2);
    EXPECT_EQ(zip.getEntry(0)->filename, "Dev archive/");
    const juce::String entry = zip.getEntry(1)->filename;
    // The part between "Dev_" and the extension is left open, so the check is on the start and the
    // end of the name.
    EXPECT_TRUE(entry.startsWith("Dev archive/Dev_") && entry.endsWith(".aqvd")) << entry;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(1));
    ASSERT_NE(in, nullptr);
    juce::MemoryBlock bytes;
    in->readIntoMemoryBlock(bytes);
    // The device file goes into the archive byte for byte, with its blocks, and is not made again
    // from the project.
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()), original);
    // The holding folder goes with the archive.
    char temp[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_tempfolder(), "", temp), 0);
    EXPECT_FALSE(fs::exists(fs::path(temp) / "Dev archive.parts"));
}

TEST_F(ProjectDeviceArchiveTest, ABrokenDeviceFileMakesNoArchiveAndSaysSo)
{
    // The cases are cut from well-formed blocks. Dropping the last 3 bytes leaves a patcher block
    // that claims more than there is, the first 12 bytes alone are the kind block, and from byte
    // 12 on that block is missing. A note of 200 characters takes the leading blocks past 128
    // bytes.
    const std::string good = blocks(AQVD_KIND_AUDIO, nullptr, "{\"patcher\":{}}");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a patcher block longer than the file", good.substr(0, good.size() - 3)},
        {"no patcher block", blocks(AQVD_KIND_AUDIO, nullptr, "{}").substr(0, 12)},
        {"leading blocks over 128 bytes", blocks(AQVD_KIND_AUDIO, std::string(200, 'n').c_str(), "{}")},
        {"no kind block", good.substr(12)},
    };
    for (const auto& c : cases) {
        if (patcher_)
            object_free(patcher_);
        // Null until device() makes the next patcher, so that leaving the test in between does not
        // free the old one a second time in TearDown.
        patcher_ = nullptr;
        std::error_code ec;
        fs::remove_all(base_ / "out", ec);
        fs::create_directories(base_ / "out");
        t_project* x = device(c.bytes);
        ASSERT_NE(x, nullptr) << c.what;
        ProjOrgSavePanel panel((base_ / "out/Dev archive.zip").string());
        kiv::test::LogCapture log;
        EXPECT_EQ(project_consolidate(x, 1, 1), -1) << c.what;
        EXPECT_TRUE(log.contains("Dev.aqvd: could not create device project archive")) << c.what;
        // Nothing may be left where the archive was to go, not even one that was begun.
        EXPECT_EQ(entries(base_ / "out"), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace

namespace {

// The project window closed while a file panel of the project waits: the project goes on a later
// turn, which the panel's wait lets come; nothing is written or added afterwards.
TEST_F(ProjectOrganizeTest, AProjectGoneWhileItsFilePanelWaitsIsLeftAlone)
{
    namespace fp = kiv::toolkit::filepanels;
    file(piece_ / "patchers/main.kivpat", "{}");
    file(base_ / "elsewhere/existing.txt", "e");
    for (const bool adding_new : {true, false}) {
        SCOPED_TRACE(adding_new ? "Add New File" : "Add Existing File");
        t_project* x = make();
        ASSERT_NE(x, nullptr);
        t_dictionary* d = dictionary_sprintf("@defrect 0 0 300 500");
        atom a;
        atom_setobj(&a, d);
        auto* window = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
        ASSERT_NE(window, nullptr);
        x->window = window;
        // Window and project are tied as they are when the project is shown: the pointer lets the
        // project find its window, and the attachment lets it hear that the window goes.
        object_attach_byptr_register(x, window, gensym("nobox"));
        // The plain pointer cannot tell that its object has gone. The watcher answers null from
        // then on, and both the loop below and the final check depend on that.
        kiv::toolkit::WatchedObject project(&x->ob);
        auto close_window = [&] {
            object_free(window);
            // Freeing the window does not free the project at once, so the scheduler is run until
            // it is gone. The limit of 10 turns makes a project that stays a failed check instead
            // of an endless loop.
            for (int i = 0; i < 10 && project.get(); ++i)
                sched_dequeue();
        };
        // Both runners close the window and then answer with a file as if the user had chosen one.
        // So only the absence of the project can keep that file from being written or added.
        fp::set_panel_runners(
            [&](const fp::OpenRequest&, juce::Array<juce::File>& out) {
                close_window();
                out.add(juce::File((base_ / "elsewhere/existing.txt").string()));
                return true;
            },
            [&](const fp::SaveRequest&, juce::File& out) {
                close_window();
                out = juce::File((piece_ / "todo.txt").string());
                return true;
            });
        if (adding_new)
            EXPECT_EQ(project_do_add_newfile(x, nullptr, nullptr), nullptr);
        else
            object_handlecommand(x, gensym("addexistingfile"), nullptr, nullptr, nullptr);
        // The runners refer to variables of this round of the loop, so they are removed before
        // those go out of scope.
        fp::set_panel_runners(nullptr, nullptr);
        EXPECT_EQ(project.get(), nullptr);
        // The list still holds the pointer of the project that went with its window, and TearDown
        // must not come to it.
        projects_.clear();
        // Both places are checked: the path that the panel answered, and "data", where a new text
        // file aimed at the project folder would end.
        EXPECT_FALSE(fs::exists(piece_ / "todo.txt"));
        EXPECT_FALSE(fs::exists(piece_ / "data/todo.txt"));
    }
}

}  // namespace
