// Project items, the project file, relative paths, loading and making projects, adding files,
// recent items and the drop loader, in a program started in this process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/folder_id_support.h"
#include "collective_bytes_support.h"
#include "program_support.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/obex.h"
#include "objects/app_interfaces_files.h"
#include "kiv/objectnew.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "alerts/alerts.h"
#include "filepanels/filepanel_dialog.h"
#include "projects/project.h"
#include "projects/project_device.h"
#include "projects/project_file.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_recent.h"
#include "projects/project_relpath.h"
#include "shell/dropload.h"
#include "shell/startup.h"
#include "support/log_capture.h"
#include "text_editors_probe.h"

namespace {

namespace fs = std::filesystem;

// Starts the program's layers inside the test process for each test and stops them after it, so
// every test has its own start and its own folder tree under base_. The helpers make files and
// projects there and turn dictionaries into text and back. Work the program defers runs when a
// test calls sched_dequeue.
class ProjectItemsTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name into templ, so it needs a buffer it may change. canonical
    // resolves links in the temporary folder's path, which gives the tests one spelling to compare
    // path texts with. started_ is set after the layers have started, so a failure before that
    // leaves TearDown nothing to stop.
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/projitemsXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        base_ = fs::canonical(templ);
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        fs::create_directories(base_ / "defaults");
        ASSERT_NE(project_setdefaultpath(id(base_ / "defaults"), 0), 0);
    }

    // The order matters: projects are freed while the layers still run, and the files go last,
    // when no project uses them. A project that is no longer a good object is passed over.
    void TearDown() override
    {
        for (t_project* x : projects_)
            if (!object_isnogood(x))
                object_free(x);
        if (started_)
            kiv::app::stop_layers();
        // With an error code remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // The kernel's file calls name a folder by a short id, so tests convert each path through
    // this.
    static short id(const fs::path& folder) { return kiv::test::folder_path_id(folder); }

    // "openfile" of the file found from the folder (the default path meanwhile), with the
    // queues run until done says so.
    static void openfile_in(const fs::path& where, const char* name, const char* file,
                            const std::function<bool()>& done)
    {
        const short before = path_getdefault();
        path_setdefault(id(where), 0);
        // The application object is reached through the binding of the symbol "kiv".
        auto* app = static_cast<object*>(gensym("kiv")->binding);
        ASSERT_NE(app, nullptr);
        // The message takes two symbols: first the name to open under, then the file.
        atom av[2];
        atom_setsym(av, gensym(name));
        atom_setsym(av + 1, gensym(file));
        object_method_typed(app, gensym("openfile"), 2, av, nullptr);
        // The opening is deferred, so it happens while the queues run. Ten passes at most: if done
        // never turns true the loop still ends, and the caller's own checks fail instead of the
        // test hanging.
        for (int i = 0; i < 10 && !done(); ++i)
            sched_dequeue();
        path_setdefault(before, 0);
    }

    // Makes the parent folders too and replaces a file that is already there. The stream is a
    // temporary, so the text is on disk when the function returns.
    static void file(const fs::path& p, const std::string& text = "x")
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    fs::path folder(const std::string& rel)
    {
        fs::create_directories(base_ / rel);
        return base_ / rel;
    }

    // Makes a project without database and without automatic opening, so that a test decides
    // itself what opens. The project is noted in projects_ and freed by TearDown, so tests do not
    // free it; a null result is returned but not noted.
    t_project* make(const char* name, const fs::path& where)
    {
        t_project* x = project_new(gensym(name), id(where), PROJECT_FLAG_NODATABASE | PROJECT_FLAG_NOAUTOOPEN);
        if (x)
            projects_.push_back(x);
        return x;
    }

    // Goes through a real file, "out.json" in the given folder, and returns its text, or an empty
    // text when writing fails. Each call replaces the file, so results to be compared must be kept
    // as strings.
    static std::string json_of(t_dictionary* d, const fs::path& where)
    {
        if (dictionary_write(d, "out.json", id(where)) != 0)
            return {};
        std::ifstream in(where / "out.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Returns null when the text cannot be read as a dictionary. Otherwise the caller frees the
    // dictionary; project_deserialize does not take it over.
    static t_dictionary* parse(const std::string& text, const fs::path& where)
    {
        std::ofstream(where / "in.json") << text;
        t_dictionary* d = nullptr;
        return dictionary_read("in.json", id(where), &d) == 0 ? d : nullptr;
    }

    // The names are copied into strings before the key array is given back, so the result does not
    // depend on that array. The order is that of the dictionary, which the round-trip test
    // compares.
    static std::vector<std::string> keys_of(t_dictionary* d)
    {
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i)
            out.push_back(keys[i]->name);
        if (keys)
            dictionary_freekeys(d, n, keys);
        return out;
    }

    fs::path base_;
    // True from a successful start_layers on; TearDown stops the layers only then.
    bool started_ = false;
    // The projects TearDown has to free. Tests that get one from project_newatpath add it
    // themselves, since that call does not pass through make.
    std::vector<t_project*> projects_;
};

TEST_F(ProjectItemsTest, RelativePathsBetweenFoldersAndFiles)
{
    file(base_ / "Piece/media/loop.wav");
    file(base_ / "Other/loop.wav");
    folder("Piece/sub");
    // From "Piece/sub" to "Other" the path climbs two folders, hence "../../Other/loop.wav". The
    // folder itself gives ".", with or without a slash at its end.
    struct Case {
        const char* from;
        std::string target;
        const char* expected;
    } cases[] = {
        {"Piece", (base_ / "Piece/media/loop.wav").string(), "./media/loop.wav"},
        {"Piece", (base_ / "Other/loop.wav").string(), "../Other/loop.wav"},
        {"Piece/sub", (base_ / "Other/loop.wav").string(), "../../Other/loop.wav"},
        {"Piece", (base_ / "Piece").string(), "."},
        {"Piece", (base_ / "Piece/").string(), "."},
    };
    for (const Case& c : cases) {
        // The "?" shows up in the comparison if the call leaves the buffer untouched.
        char out[MAX_PATH_CHARS] = "?";
        EXPECT_EQ(path_torelativepath(id(base_ / c.from), c.target.c_str(), out), 0) << c.target;
        EXPECT_STREQ(out, c.expected) << c.target;
    }
    char out[MAX_PATH_CHARS] = "?";
    // No relative path leads to another volume: the call returns -1 and the buffer holds the
    // target text unchanged.
    EXPECT_EQ(path_torelativepath(id(base_ / "Piece"), "Other Volume:/a/b.wav", out), -1);  // another volume
    EXPECT_STREQ(out, "Other Volume:/a/b.wav");
}

TEST_F(ProjectItemsTest, RelativeTextsResolveAgainstAFolder)
{
    file(base_ / "Piece/media/loop.wav");
    folder("Piece/sub");
    const short piece = id(base_ / "Piece");
    // A text that names an existing folder gives that folder's id and an empty name; one that
    // names a file gives the id of its folder and the file's name. The order of the two "./a/b"
    // rows matters: the first expects a refusal because the folder is missing, the second has it
    // created, after which the first could no longer fail.
    struct Case {
        const char* text;
        long create;
        long result;
        fs::path folder;
        const char* name;
    } cases[] = {
        {"..", 0, 0, base_, ""},
        {".", 0, 0, base_ / "Piece", ""},
        {"./media/loop.wav", 0, 0, base_ / "Piece/media", "loop.wav"},
        {"media/loop.wav", 0, 0, base_ / "Piece/media", "loop.wav"},
        {"../Piece/sub", 0, 0, base_ / "Piece/sub", ""},
        {"./a/b", 0, -1, {}, ""},
        {"./a/b", 1, 0, base_ / "Piece/a/b", ""},
        {"", 0, -1, {}, ""},
        {"a/b\\c", 0, -1, {}, ""},
    };
    for (const Case& c : cases) {
        char name[MAX_PATH_CHARS] = "?";
        short vol = 0;
        const long r = path_fromrelativepath(piece, c.text, name, &vol, c.create);
        // Any nonzero result counts as a refusal, so the table needs just 0 and -1.
        EXPECT_EQ(r == 0 ? 0 : -1, c.result) << c.text;
        // Folder and name are compared only when the call succeeded and was meant to; after a
        // refusal they have no expected value.
        if (r == 0 && c.result == 0) {
            EXPECT_EQ(vol, id(c.folder)) << c.text;
            EXPECT_STREQ(name, c.name) << c.text;
        }
    }
    EXPECT_TRUE(fs::is_directory(base_ / "Piece/a/b"));
}

TEST_F(ProjectItemsTest, AProjectFileRoundTripsByteForByte)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/main.kivpat", "{}");
    // No sound-file kind is defined here: the file is of kind "file", kept in "other" (reading
    // the project organises the folder).
    file(piece / "other/loop.wav");
    const fs::path extra = folder("Extra");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    x->aqvdtype = 1633771873;  // 'aaaa'
    x->browsertext = gensym("notes");
    // This folder lies beside the project's, so it must be written relative to it as "../Extra",
    // while the patchers' folder inside becomes "./patchers".
    project_searchpath_doadd(x, gensym(extra.string().c_str()), 1, -1, 1, 0, 0, gensym("extra"), nullptr, 0);
    ASSERT_EQ(project_add_file(x, "main.kivpat", id(piece / "patchers"), nullptr, nullptr), 1);
    ASSERT_EQ(project_add_file(x, "loop.wav", id(piece / "other"), nullptr, nullptr), 1);
    t_dictionary* first = project_serialize(x);
    ASSERT_NE(first, nullptr);
    // The vectors are compared element by element, so a key that is added, lost or moved fails the
    // test. A new key in the project file has to be entered here at its place.
    const std::vector<std::string> order{"name", "version", "creationdate", "modificationdate", "viewrect",
                                         "autoorganize", "hideprojectwindow", "showdependencies", "autolocalize",
                                         "browsertext", "contents", "layout", "searchpath", "detailsvisible",
                                         "aqvdtype", "readonly", "devpathtype", "devpath", "sortmode", "viewmode",
                                         "includepackages"};
    EXPECT_EQ(keys_of(first), order);
    t_atom_long type = 0;
    dictionary_getlong(first, gensym("aqvdtype"), &type);
    EXPECT_EQ(type, 1633771873);
    const std::string text = json_of(first, base_);
    EXPECT_NE(text.find("\"projectrelativepath\" : \"./patchers\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"projectrelativepath\" : \"../Extra\""), std::string::npos) << text;
    EXPECT_EQ(text.find("preferlocal"), std::string::npos);

    // A second project with the same name and folder reads the first one's dictionary and is
    // written out again. Equal texts show that reading keeps every value that writing produces,
    // the dates included.
    t_project* y = make("Piece", piece);
    ASSERT_NE(y, nullptr);
    project_deserialize(y, first);
    t_dictionary* second = project_serialize(y);
    EXPECT_EQ(json_of(second, base_), text);
    object_free(first);
    object_free(second);
}

TEST_F(ProjectItemsTest, ReadingTheProjectFileAppliesItsRulesAndWarnings)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/main.kivpat", "{}");
    // Without a "readonly" entry the project comes out read-only; an explicit 0 is needed to make
    // it writable. A "devpathtype" of 2 with "/tmp" is read back as 0. A newer version, an unknown
    // category or another name in the file leads to a warning, and the project is still usable.
    struct Case {
        const char* json;
        const char* warning;
        char readonly;
        t_atom_long devpathtype;
    } cases[] = {
        {R"({"name":"Piece"})", nullptr, 1, 0},
        {R"({"name":"Piece","readonly":0})", nullptr, 0, 0},
        {R"({"name":"Piece","devpathtype":2,"devpath":"/tmp"})", nullptr, 1, 0},
        {R"({"name":"Piece","version":2})", "project Piece created with a newer version of Kiv", 1, 0},
        {R"({"name":"Piece","contents":{"bogus":{}}})", "invalid category bogus in project Piece", 1, 0},
        {R"({"name":"Old"})", "project 'Old' has been renamed to 'Piece'", 1, 0},
    };
    for (const Case& c : cases) {
        t_project* x = make("Piece", piece);
        ASSERT_NE(x, nullptr);
        t_dictionary* d = parse(c.json, base_);
        ASSERT_NE(d, nullptr) << c.json;
        // A new capture for each case, so that a warning from an earlier row cannot satisfy a
        // later one.
        kiv::test::LogCapture log;
        project_deserialize(x, d);
        object_free(d);
        EXPECT_EQ(x->readonly, c.readonly) << c.json;
        EXPECT_EQ(x->devpathtype, c.devpathtype) << c.json;
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << c.json;
    }
}

TEST_F(ProjectItemsTest, AnItemIsFiledUnderTheCategoryOfItsKindAndFoundIgnoringCase)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/Main.kivpat", "{}");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    // The file lists the patcher under "media" on purpose: its kind has to win over the category
    // it is written in.
    t_dictionary* d = parse(R"({"name":"Piece","contents":{"media":{"Main.kivpat":{"kind":"patcher","local":1}}}})",
                            base_);
    ASSERT_NE(d, nullptr);
    project_deserialize(x, d);
    object_free(d);
    // The last argument of 1 ignores case, so "main.KIVPAT" finds "Main.kivpat" and the item keeps
    // the spelling of the file. With 0 the same text finds nothing.
    t_dataspec* item = project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("main.KIVPAT"), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->name->name, "Main.kivpat");
    EXPECT_EQ(project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("main.KIVPAT"), 0), nullptr);
    // The item was moved and not doubled: even with case ignored, "media" does not hold it.
    EXPECT_EQ(project_spec_from_cat_item_impl(x, gensym("media"), gensym("Main.kivpat"), 1), nullptr);
    EXPECT_FALSE(item->missing);
}

TEST_F(ProjectItemsTest, ExternalsShippedWithTheProgramOrExcludedAreNotAdded)
{
    const fs::path piece = folder("Piece");
    const fs::path ext = folder("ext");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    struct Case {
        const char* name;
        const char* property;
        const char* warning;
    } cases[] = {
        {"factory.qvo", "q52factoryexternal", "factory.qvo: cannot add Q52 factory externals to projects"},
        {"excluded.qvo", "q52excludefromcollectives", "excluded.qvo: cannot add excluded external to projects"},
        {"plain.qvo", "other", nullptr},
    };
    for (const Case& c : cases) {
        // An external is a folder here, and its property list is enough to decide: no library is
        // needed in it. The three bundles differ in the property key alone, so the third one shows
        // that having properties does not by itself refuse an external.
        file(ext / c.name / "Contents/Info.plist",
             std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Q52ObjectProperties</key><dict><key>") +
                 c.property + "</key><string>yes</string></dict></dict></plist>");
        kiv::test::LogCapture log;
        const long added = project_add_file(x, c.name, id(ext), nullptr, nullptr);
        // The call returns the number added: 0 for the two refused bundles, 1 for the plain one.
        EXPECT_EQ(added, c.warning ? 0 : 1) << c.name;
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << c.name;
    }
}

TEST_F(ProjectItemsTest, TheDetailsTextNamesKindPathAndOpening)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/main.kivpat", "{}");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    t_dataspec* item = nullptr;
    ASSERT_EQ(project_add_file(x, "main.kivpat", id(piece / "patchers"), nullptr, &item), 1);
    // The whole text is compared, markup included, so any change of wording has to be made here
    // too. The last line appears although make asked for no automatic opening: it tells how the
    // item is marked and not what this project did.
    EXPECT_EQ(kiv::app::project_details_text(x, item),
              "<b>main.kivpat</b><br />Kind: <i>patcher</i><br />Path: <i>" + (piece / "patchers/main.kivpat").string() +
                  "</i> (project folder)<br />Is opened on project load<br />");
    // This item is made by hand and belongs to no project, so the test marks it missing itself and
    // frees it itself below. With no file to name, the path is replaced by the word "missing".
    t_dataspec* gone = project_init_dataspec(nullptr, gensym("gone.txt"), nullptr, 1, 1, 0, 0);
    gone->missing = 1;
    EXPECT_EQ(kiv::app::project_details_text(x, gone),
              "<b>gone.txt</b><br />Kind: <i>textfile</i><br />Path: <i><b>missing</b></i><br />");
    project_free_dataspec(nullptr, gone);
}


TEST_F(ProjectItemsTest, OpeningATextItemOpensTheEditorAndStoresNoDocument)
{
    const fs::path piece = folder("Piece");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"notes.txt", "hello"}, {"settings.json", R"({"gain":1})"}};
    for (const Case& c : cases) {
        file(piece / "data" / c.name, c.text);
        t_dataspec* item = nullptr;
        ASSERT_EQ(project_add_file(x, c.name, id(piece / "data"), nullptr, &item), 1) << c.name;
        // Counted before opening, so that the check below sees exactly one new editor whatever is
        // registered already.
        const size_t before = kiv::test::registered_text_editors().size();
        // The result is 1, as for an opened patcher, but the item keeps no document and the count
        // of open patchers stays 0: an editor's life is not tied to the project.
        EXPECT_EQ(project_open_dataspec_vis(x, item, 0), 1) << c.name;
        EXPECT_EQ(item->document, nullptr) << c.name;
        EXPECT_EQ(x->openpatchers, 0) << c.name;
        // This is a copy of the registry, so freeing an editor inside the loop does not disturb
        // the iteration. Freeing them also leaves the next case without editors from this one.
        const auto editors = kiv::test::registered_text_editors();
        EXPECT_EQ(editors.size(), before + 1) << c.name;
        bool shown = false;
        for (const auto& [editor, text] : editors) {
            shown = shown || text == c.text;
            object_free(editor);
        }
        EXPECT_TRUE(shown) << c.name;
    }
}

TEST_F(ProjectItemsTest, FreeingAnOpenItemOrganisesTheProject)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/main.kivpat",
         R"({"patcher":{"fileversion":1,"rect":[0,0,100,100],"boxes":[],"lines":[]}})");
    t_project* x = make("Piece", piece);
    ASSERT_NE(x, nullptr);
    x->autoorganize = 1;
    t_dataspec* item = nullptr;
    ASSERT_EQ(project_add_file(x, "main.kivpat", id(piece / "patchers"), nullptr, &item), 1);
    // The watchers are removed first, so those found at the end must have been made by the
    // organising that follows the item's deletion.
    project_filewatchers_free(x);
    ASSERT_EQ(project_open_dataspec_vis(x, item, 0), 1);
    ASSERT_NE(item->document, nullptr);
    EXPECT_EQ(x->openpatchers, 1);
    // Deleting an item whose patcher is open also closes it, which takes openpatchers from 1 back
    // to 0.
    project_delete_dataspec(x, item, 1);
    EXPECT_EQ(x->openpatchers, 0);
    EXPECT_NE(x->folderwatchers[0], nullptr);
    EXPECT_NE(x->folderwatchers[1], nullptr);  // "patchers"
    EXPECT_EQ(x->folderwatchers[2], nullptr);  // no "media" folder
}

TEST_F(ProjectItemsTest, AProjectLoadsOnlyFromAFolderOfItsName)
{
    // The name matches when the folder differs in case ("piece"), goes on after it ("Piece
    // Project") or is a beginning of it ("Pie"). "Other" shares nothing with "Piece" and is
    // refused.
    struct Case {
        const char* folder;
        const char* file;
        bool loads;
    } cases[] = {
        {"piece", "Piece.kivproj", true},
        {"Piece Project", "Piece.kivproj", true},
        {"Pie", "Piece.kivproj", true},
        {"Other", "Piece.kivproj", false},
    };
    for (const Case& c : cases) {
        // The folder is made but no project file is put in it, so the outcome here follows from
        // the two names alone.
        const fs::path where = folder(c.folder);
        kiv::test::LogCapture log;
        t_project* x = project_load(c.file, id(where));
        EXPECT_EQ(x != nullptr, c.loads) << c.folder;
        EXPECT_EQ(log.contains("project 'Piece.kivproj' is probably not in its project folder (which should have the "
                               "same name)"),
                  !c.loads);
        EXPECT_EQ(log.contains("to avoid unwanted side effects, project 'Piece.kivproj' will not be loaded."), !c.loads);
        if (x) {
            // Loading the same file again returns the project that is already loaded and makes no
            // second one, so it is freed once.
            EXPECT_EQ(project_load(c.file, id(where)), x);
            object_free(x);
        }
    }
    // With no project left the list itself is null and not just empty; other tests wait for that.
    EXPECT_EQ(project_loaded_list(), nullptr);
}

TEST_F(ProjectItemsTest, ANewProjectTakesAFreeNameAndItsFirstPatcherOpensOnLoad)
{
    const fs::path where = folder("made");
    folder("made/Song");
    // The buffer goes in with the wanted name and comes back with the one used, here "Song-1",
    // because "made/Song" exists. It needs the full size, since the name can grow.
    char name[MAX_PATH_CHARS] = "Song";
    kiv::test::LogCapture log;
    t_project* x = project_newatpath(name, id(where), PROJECT_FLAG_NODATABASE, 0);
    ASSERT_NE(x, nullptr);
    projects_.push_back(x);
    EXPECT_STREQ(name, "Song-1");
    EXPECT_TRUE(log.contains("The project Song already exists. Using the name Song-1 instead"));
    file(base_ / "outside/one.kivpat", "{}");
    file(base_ / "outside/two.kivpat", "{}");
    // With autolocalize on, an added file from outside is copied into the project's folder for its
    // kind: "outside/one.kivpat" arrives as "Song-1/patchers/one.kivpat".
    x->autolocalize = 1;
    t_dataspec* one = nullptr;
    t_dataspec* two = nullptr;
    ASSERT_EQ(project_add_file(x, "one.kivpat", id(base_ / "outside"), nullptr, &one), 1);
    ASSERT_EQ(project_add_file(x, "two.kivpat", id(base_ / "outside"), nullptr, &two), 1);
    // Just the first patcher added becomes top-level; the second one must not open with the
    // project.
    EXPECT_TRUE(one->toplevel);
    EXPECT_FALSE(two->toplevel);
    EXPECT_TRUE(fs::exists(where / "Song-1/patchers/one.kivpat"));
    // A name that differs in case alone is a duplicate: nothing is added and the result is 0.
    EXPECT_EQ(project_add_file(x, "ONE.kivpat", id(base_ / "outside"), nullptr, nullptr), 0);
}

TEST_F(ProjectItemsTest, TopLevelPatchersOpenAfterTheLoadAndTheLastOneClosedFreesTheProject)
{
    const fs::path piece = folder("Piece");
    file(piece / "patchers/main.kivpat", R"({"patcher":{"fileversion":1,"rect":[0,0,100,100],"boxes":[],"lines":[]}})");
    file(piece / "Piece.kivproj",
         R"({"name":"Piece","contents":{"patchers":{"main.kivpat":{"kind":"patcher","local":1,"toplevel":1}}}})");
    t_project* x = project_load("Piece.kivproj", id(piece));
    ASSERT_NE(x, nullptr);
    t_dataspec* item = project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("main.kivpat"), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->document, nullptr);  // not before the deferred opening
    // The opening waits in the queues, so it takes a few passes; the limit of ten ends the loop if
    // the patcher does not open.
    for (int i = 0; i < 10 && !item->document; ++i)
        sched_dequeue();
    ASSERT_NE(item->document, nullptr);
    EXPECT_EQ(x->openpatchers, 1);
    // Frees the patcher the way its closing does. The project is not freed at once but by a later
    // pass of the queues, which the loop below waits for.
    object_free(item->document);
    for (int i = 0; i < 10 && project_loaded_list(); ++i)
        sched_dequeue();
    EXPECT_EQ(project_loaded_list(), nullptr);

    // A project freed before its deferred free runs is not touched again.
    x = project_load("Piece.kivproj", id(piece));
    ASSERT_NE(x, nullptr);
    item = project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("main.kivpat"), 0);
    for (int i = 0; i < 10 && !item->document; ++i)
        sched_dequeue();
    ASSERT_NE(item->document, nullptr);
    object_free(item->document);
    // The closed patcher has already queued the project's free, and the project is now freed
    // directly. The passes that follow run the queued call, which must find the project gone and
    // leave it alone.
    object_free(x);
    for (int i = 0; i < 3; ++i)
        sched_dequeue();
    EXPECT_EQ(project_loaded_list(), nullptr);

    // Without auto-open the patcher stays closed.
    t_project* quiet = make("Piece", piece);
    ASSERT_NE(quiet, nullptr);
    // The patcher is marked top-level here as well, so it is the flag set by make that keeps it
    // closed.
    t_dictionary* d = parse(R"({"name":"Piece","contents":{"patchers":{"main.kivpat":{"kind":"patcher","toplevel":1}}}})",
                            base_);
    project_deserialize(quiet, d);
    object_free(d);
    // Enough passes for a deferred opening to show itself if one had been queued.
    for (int i = 0; i < 3; ++i)
        sched_dequeue();
    t_dataspec* closed = project_spec_from_cat_item_impl(quiet, gensym("patchers"), gensym("main.kivpat"), 0);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->document, nullptr);
}

TEST_F(ProjectItemsTest, AnArchiveUnpacksIntoTheProjectsFolderAndLoadsUnlessTheApplicationSaysNo)
{
    file(base_ / "src/Zipped/Zipped.kivproj", R"({"name":"Zipped"})");
    file(base_ / "src/Zipped/patchers/a.kivpat", "{}");
    auto* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    ASSERT_NE(zip, nullptr);
    // Both paths are kept in named strings because the message below passes plain character
    // pointers into them.
    const std::string source = (base_ / "src/Zipped").string(), archive = (base_ / "Zipped.kivzip").string();
    object_method(zip, gensym("kivzip"), source.c_str(), archive.c_str());
    object_free(zip);
    ASSERT_TRUE(fs::exists(archive));
    // Unpacking also loads the project file found in the archive, so the result is a loaded
    // project that the test has to free.
    t_project* x = project_unpack("Zipped.kivzip", id(base_));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->name->name, "Zipped");
    object_free(x);
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    // With the application's attribute at 0 the same archive gives no project. It is set back to 1
    // after the check.
    object_attr_setlong(app, gensym("openkivzip"), 0);
    EXPECT_EQ(project_unpack("Zipped.kivzip", id(base_)), nullptr);
    object_attr_setlong(app, gensym("openkivzip"), 1);
}

TEST_F(ProjectItemsTest, ADeviceProjectIsWrittenWithoutItsName)
{
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    // This entry is what marks the patcher as a device; the project is tied to it through
    // parentpatcher below. Such a project is written without "name", while the other keys,
    // "version" for one, stay.
    object_obex_storelong(patcher, gensym("##aqvd##"), 1);
    t_project* x = project_new(gensym("Device"), PROJECT_NO_FOLDER, PROJECT_FLAG_NODATABASE | PROJECT_FLAG_NOAUTOOPEN);
    ASSERT_NE(x, nullptr);
    x->parentpatcher = patcher;
    t_dictionary* d = project_serialize(x);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("name")));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("version")));
    object_free(d);
    // The project goes before the patcher, since its parentpatcher still points there.
    object_free(x);
    object_free(patcher);
}

TEST_F(ProjectItemsTest, ReplacingAnExistingProjectFolderMovesItToTheTrash)
{
    const fs::path where = folder("made");
    file(where / "Song/keep.txt", "old work");
    // A link inside the old folder to a folder outside: what it points to stays.
    file(base_ / "elsewhere/other.txt", "other work");
    fs::create_directory_symlink(base_ / "elsewhere", where / "Song/link");
    char name[MAX_PATH_CHARS] = "Song";
    // The last argument of 1 asks for replacement, so the name stays "Song" and a new, empty
    // folder takes the place of the old one. With 0, as in the test of free names, the old folder
    // stays and the new one gets a number.
    t_project* x = project_newatpath(name, id(where), PROJECT_FLAG_NODATABASE, 1);
    ASSERT_NE(x, nullptr);
    projects_.push_back(x);
    EXPECT_STREQ(name, "Song");
    EXPECT_TRUE(fs::is_directory(where / "Song"));
    EXPECT_FALSE(fs::exists(where / "Song/keep.txt"));
    // The trash lies in the home folder, outside base_, so TearDown does not remove what this test
    // puts there.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(home) / ".local/share/Trash/files/Song/keep.txt"));
    EXPECT_TRUE(fs::exists(base_ / "elsewhere/other.txt"));
}

// An object bound to "dlprobe" records, when it gets "bang", whether a drop load runs.
long s_probe_bangs = 0;
// Holds the state at the latest bang, not a count: 1 when it came during a drop load, otherwise 0.
long s_probe_inside = 0;

void probe_bang(object*)
{
    ++s_probe_bangs;
    s_probe_inside = loader_in_dropload();
}

TEST_F(ProjectItemsTest, OpenActionsRunInsideTheDropLoadAndOpenfileHandsAProjectToIt)
{
    // The class has no constructor and one method: the probe is made with object_alloc directly,
    // and "bang" is all it has to understand.
    kivclass* c = class_new("dropload_probe", nullptr, nullptr, sizeof(object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&probe_bang)), "bang", 0);
    class_register(gensym("nobox"), c);
    auto* probe = static_cast<object*>(object_alloc(c));
    // The open actions are texts such as "dlprobe bang;", which reach their receiver through the
    // symbol's binding.
    gensym("dlprobe")->binding = probe;
    s_probe_bangs = s_probe_inside = 0;

    const fs::path piece = folder("Piece");
    // The project has two sources of open actions, the entry in its own file and "openactions.txt"
    // beside it. Each sends one bang, so one load gives 2.
    file(piece / "Piece.kivproj", R"({"name":"Piece","openactions_internal":"dlprobe bang;"})");
    file(piece / "openactions.txt", "dlprobe bang;\n");
    EXPECT_EQ(dropload("Piece.kivproj", id(piece)), 1);
    EXPECT_EQ(s_probe_bangs, 2);
    EXPECT_EQ(s_probe_inside, 1);
    // The state is back to 0 once dropload returns, although it was 1 while the actions ran.
    EXPECT_EQ(loader_in_dropload(), 0);
    ASSERT_NE(project_loaded_list(), nullptr);
    // Freed so that "openfile" below has to load the project anew; a project still loaded would
    // make the next check pass at once.
    object_free(static_cast<t_project*>(linklist_getindex(project_loaded_list(), 0)));

    // "openfile" finds the project file and hands it to the drop loader.
    openfile_in(piece, "openedproject", "Piece.kivproj", [] { return project_loaded_list() != nullptr; });
    ASSERT_NE(project_loaded_list(), nullptr);
    // Two bangs from the first load and two from this one.
    EXPECT_EQ(s_probe_bangs, 4);
    object_free(static_cast<t_project*>(linklist_getindex(project_loaded_list(), 0)));
    // Unbound before the probe is freed, so that the symbol does not keep a pointer to a freed
    // object.
    gensym("dlprobe")->binding = nullptr;
    object_free(probe);
}

TEST_F(ProjectItemsTest, NewProjectReplacesAnExistingFolderOnlyWhenTheUserSaysSo)
{
    namespace fp = kiv::toolkit::filepanels;
    const fs::path where = folder("chosen");
    file(where / "Song/keep.txt", "old work");
    const std::string answer = (where / "Song").string();
    int saves = 0;
    // Stands in for the save dialog: it answers with the existing folder and returns true, which
    // means that the user has chosen.
    fp::set_panel_runners(nullptr, [&](const fp::SaveRequest&, juce::File& chosen) {
        ++saves;
        chosen = juce::File(answer);
        return true;
    });
    std::vector<std::string> asked;
    // The runner below holds this by reference, so changing it later changes the next answer. The
    // number is an index into the alert's buttons: 0 is "Replace", 1 is "Cancel".
    int press = 1;  // "Cancel"
    kiv::app::AlertRunner before = kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        asked.push_back(r.message + " | " + r.titles[0] + " | " + r.titles[1]);
        return press;
    });
    // Cancelling the question gives no project and leaves the old folder as it was.
    EXPECT_EQ(project_newfrommenu(), nullptr);
    EXPECT_TRUE(fs::exists(where / "Song/keep.txt"));
    press = 0;  // "Replace"
    t_project* x = project_newfrommenu();
    // Both runners are put back before the first ASSERT that could leave the test, because they
    // refer to local variables that end with it.
    fp::set_panel_runners(nullptr, nullptr);
    kiv::app::set_alert_runner(before);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->name->name, "Song");
    EXPECT_FALSE(fs::exists(where / "Song/keep.txt"));
    // One dialog and one question for each of the two calls: a cancelled question does not ask for
    // another name.
    EXPECT_EQ(saves, 2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "A folder named \"Song\" already exists. | Replace | Cancel");
}

TEST_F(ProjectItemsTest, RecentListsStayEmpty)
{
    // Values the call must not leave behind: a count of 5 and a pointer that is not null show that
    // both results are really written.
    long count = 5;
    atom* list = reinterpret_cast<atom*>(1);
    recent_getlist(&count, &list);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    // Adding a file is accepted and has no effect: the lists stay empty after it.
    recent_add("a.kivpat", 0, 0, 0);
    recent_project_getlist(&count, &list);
    EXPECT_EQ(count, 0);
    EXPECT_GT(recent_openfile("nothing", 0, 0), 0);
    // Nothing is sent to a bound receiver: an object without methods would say so.
    auto* receiver = static_cast<object*>(object_new(gensym("nobox"), gensym("linklist")));
    ASSERT_NE(receiver, nullptr);
    gensym("recent_receiver")->binding = receiver;
    kiv::test::LogCapture log;
    atom a;
    atom_setsym(&a, gensym("recent_receiver"));
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    object_method_typed(app, gensym("sendrecentlist"), 1, &a, nullptr);
    object_method_typed(app, gensym("sendrecentprojectlist"), 1, &a, nullptr);
    EXPECT_FALSE(log.contains("doesn't understand"));
    gensym("recent_receiver")->binding = nullptr;
    object_free(receiver);
}

TEST_F(ProjectItemsTest, TheDropLoaderOpensAProjectAndSaysWhenItRuns)
{
    const fs::path piece = folder("Piece");
    file(piece / "Piece.kivproj", R"({"name":"Piece","version":1})");
    EXPECT_EQ(loader_in_dropload(), 0);
    EXPECT_EQ(dropload("Piece.kivproj", id(piece)), 1);
    EXPECT_EQ(loader_in_dropload(), 0);
    t_linklist* list = project_loaded_list();
    ASSERT_NE(list, nullptr);
    auto* x = static_cast<t_project*>(linklist_getindex(list, 0));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->name->name, "Piece");
    object_free(x);
    // A file that does not exist gives 0, so the result tells whether something was opened.
    EXPECT_EQ(dropload("missing.kivpat", id(piece)), 0);
    EXPECT_NE(class_findbyname(gensym("box"), gensym("onecopy")), nullptr);
}


// The box class "dlcatch" notes the patcher each of its boxes is made in: the patchers loaded.
kivclass* s_dlcatch_class = nullptr;
std::vector<object*> s_dl_loaded;

// While a patcher's boxes are made, the symbol "#P" is bound to that patcher. Noting the binding
// for each new box therefore tells which patchers were loaded, without asking the loader.
void* dlcatch_new()
{
    s_dl_loaded.push_back(static_cast<object*>(gensym("#P")->binding));
    return object_alloc(s_dlcatch_class);
}

// The class pointer outlives a test while the layers are started anew for each one, so the pointer
// alone does not show that the class is registered. The lookup decides, and the class is made
// again if it finds another one or none.
void dlcatch_register()
{
    if (s_dlcatch_class && class_findbyname(gensym("box"), gensym("dlcatch")) == s_dlcatch_class)
        return;
    s_dlcatch_class = class_new("dlcatch", reinterpret_cast<method>(reinterpret_cast<void (*)()>(&dlcatch_new)),
                                nullptr, sizeof(object), nullptr, 0);
    class_register(gensym("box"), s_dlcatch_class);
}

// Frees the patchers loaded so far.
void dl_free_loaded()
{
    // A patcher with two such boxes is noted twice; the check passes over it the second time, and
    // over an empty binding.
    for (object* p : s_dl_loaded)
        if (p && !object_isnogood(p))
            object_free(p);
    s_dl_loaded.clear();
}

TEST_F(ProjectItemsTest, DroppedFilesOpenByTheirKind)
{
    const fs::path piece = folder("Piece");
    // A lesson opens as one and counts as not opened: this one cannot be read.
    file(piece / "broken.kivlesson", "not a lesson");
    {
        kiv::test::LogCapture log;
        EXPECT_EQ(dropload("broken.kivlesson", id(piece)), 0);
        EXPECT_TRUE(log.contains("lesson broken.kivlesson: can't open"));
        // "openfile" hands a lesson found on the search path to the drop loader.
        log.clear();
        // The wait ends when the lesson's own error appears, which shows that "openfile" reached
        // the drop loader. The log was cleared before, so the message from the direct drop cannot
        // end it.
        openfile_in(piece, "openedlesson", "broken.kivlesson",
                    [&] { return log.contains("lesson broken.kivlesson: can't open"); });
        EXPECT_TRUE(log.contains("lesson broken.kivlesson: can't open"));
        EXPECT_FALSE(log.contains("cannot be opened here"));
    }
    // An external loads its class.
    fs::copy(KIV_APP_TEST_BUNDLES "/mousefollower.qvo", piece / "mousefollower.qvo", fs::copy_options::recursive);
    EXPECT_EQ(dropload("mousefollower.qvo", id(piece)), 1);
    EXPECT_NE(class_findbyname(gensym("box"), gensym("mousefollower")), nullptr);
    // Starts at 1 so that the 0 below must come from the call: opening an external enters nothing
    // in the recent list.
    long count = 1;
    atom* list = nullptr;
    recent_getlist(&count, &list);
    EXPECT_EQ(count, 0);
    // A file of no known kind is refused.
    file(piece / "notes.bin", std::string("\x01\x02\x03", 3));
    EXPECT_EQ(dropload("notes.bin", id(piece)), 0);
}

TEST_F(ProjectItemsTest, TheOpenCommandOpensByKindAndRunsNoCollectiveLoadEntries)
{
    namespace fp = kiv::toolkit::filepanels;
    const fs::path piece = folder("Piece");
    file(piece / "Piece.kivproj", R"({"name":"Piece","version":1})");
    dlcatch_register();
    // A patcher with a single "dlcatch" box: each load of it adds one entry to s_dl_loaded,
    // whichever way it is opened.
    const std::string catching = kiv::test::program_patcher(kiv::test::program_box("obj-1", "newobj", "dlcatch", 20), "");
    {
        const std::string bytes = kiv::test::one_patcher_collective("inside.kivpat", catching);
        std::ofstream(piece / "both.qvf", std::ios::binary) << bytes;
    }
    file(piece / "plain.kivpat", catching);
    std::vector<fs::path> answers;
    std::vector<std::string> patterns;
    // Stands in for the open dialog: each call takes the next file from answers, and an empty list
    // counts as cancelled. The patterns of the latest request are kept for the check at the end.
    fp::set_panel_runners(
        [&](const fp::OpenRequest& r, juce::Array<juce::File>& chosen) {
            patterns = r.patterns;
            if (answers.empty())
                return false;
            chosen.add(juce::File(answers.front().string()));
            answers.erase(answers.begin());
            return true;
        },
        nullptr);
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    // Cancelled: nothing opens.
    object_method(app, gensym("open"));
    EXPECT_EQ(project_loaded_list(), nullptr);
    EXPECT_TRUE(s_dl_loaded.empty());
    // A patcher loads.
    answers = {piece / "plain.kivpat"};
    object_method(app, gensym("open"));
    EXPECT_EQ(s_dl_loaded.size(), 1u);
    dl_free_loaded();
    // A collective chosen here runs no load entry; dropped, it does.
    answers = {piece / "both.qvf"};
    // The same file is opened in both ways: through the command no patcher is loaded, through
    // dropload exactly one is.
    object_method(app, gensym("open"));
    EXPECT_TRUE(s_dl_loaded.empty());
    EXPECT_EQ(dropload("both.qvf", id(piece)), 1);
    EXPECT_EQ(s_dl_loaded.size(), 1u);
    dl_free_loaded();
    // A project file loads the project.
    answers = {piece / "Piece.kivproj"};
    // This message leads to the same dialog as "open", and the answer is used up in the same way.
    object_method(app, gensym("jopen"));
    ASSERT_NE(project_loaded_list(), nullptr);
    object_free(static_cast<t_project*>(linklist_getindex(project_loaded_list(), 0)));
    fp::set_panel_runners(nullptr, nullptr);
    // Externals are not among the dialog's kinds.
    for (const std::string& p : patterns)
        EXPECT_EQ(p.find(".qvo"), std::string::npos) << p;
}

TEST_F(ProjectItemsTest, DeviceProjectsBelongToTheirDevicePatcher)
{
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    // The dictionary has no name in it: a device project takes its name from the patcher, so the
    // first attempts fail until one is stored there.
    t_dictionary* d = parse(R"({"version":1,"contents":{}})", base_);
    ASSERT_NE(d, nullptr);
    {
        kiv::test::LogCapture log;
        EXPECT_EQ(project_newfrompatcherdictionary(patcher, d), nullptr);
        EXPECT_TRUE(log.contains("device project: device patcher has no name!"));
        EXPECT_EQ(project_newfrompatcherdictionary(patcher, nullptr), nullptr);
    }
    // The name is stored as a symbol, and the cast is needed because the call takes an object
    // pointer.
    object_obex_store(patcher, gensym("##devicename##"), reinterpret_cast<object*>(gensym("Synth")));
    t_project* x = reinterpret_cast<t_project*>(interface_project_newfrompatcherdictionary(patcher, d));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->name->name, "Synth");
    EXPECT_EQ(x->parentpatcher, patcher);
    // The two refer to each other: the project through parentpatcher, the patcher through its
    // "project" attribute. The project is kept out of the list of loaded ones.
    EXPECT_EQ(object_attr_getobj(patcher, gensym("project")), x);
    EXPECT_EQ(project_loaded_list(), nullptr);
    EXPECT_NE(project_spec_from_cat_item_impl(x, gensym("patchers"), gensym("Synth"), 0), nullptr);
    // Cleared before the project is freed, so that the patcher does not keep a pointer to it.
    object_attr_setobj(patcher, gensym("project"), nullptr);
    object_free(x);
    object_free(d);

    // Without a patcher a project is still made, under the name given; its window is hidden and it
    // has no parent.
    t_project* y = reinterpret_cast<t_project*>(interface_project_newfromdevicepatcher(gensym("Bare"), nullptr));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->hideprojectwindow, 1);
    EXPECT_EQ(y->parentpatcher, nullptr);
    object_free(y);
    object_free(patcher);
}

}  // namespace

namespace {

using namespace kiv::test;

// One start: a project file opens its top-level patcher after the load (its loadbang prints)
// and the patcher finds an abstraction that only its project's folder holds; a project file in
// a folder of another name, one in a folder named "Desktop" and one in the home folder are refused
// with their errors.
TEST(ProjectFilesInProgram, AProjectOpensItsTopLevelPatcherAndMisplacedOnesAreRefused)
{
    TempFolder tmp;
    namespace fs = std::filesystem;
    const fs::path root = tmp.path();
    for (const char* f : {"Piece/patchers", "Piece/code", "Other", "Desktop"})
        fs::create_directories(root / f);
    // The first two boxes print "piece: bang" once the patcher has opened. The "helper" box can be
    // made only if the project's folders are searched, and it then prints through its own
    // loadbang.
    std::ofstream(root / "Piece/patchers/main.kivpat")
        << program_patcher(program_box("obj-1", "newobj", "loadbang", 20) + "," +
                               program_box("obj-2", "newobj", "print piece", 60) + "," +
                               program_box("obj-3", "newobj", "onecopy", 100) + "," +
                               program_box("obj-4", "newobj", "helper", 140),
                           program_cord("obj-1", 0, "obj-2"));
    std::ofstream(root / "Piece/code/helper.kivpat")
        << program_patcher(program_box("obj-1", "newobj", "loadbang", 20) + "," +
                               program_box("obj-2", "newobj", "print helper", 60),
                           program_cord("obj-1", 0, "obj-2"));
    // The same text is written into "Piece" and into "Other", so the folder's name alone makes the
    // difference between loading and refusal.
    const std::string project =
        R"({"name":"Piece","version":1,"contents":{"patchers":{"main.kivpat":{"kind":"patcher","local":1,"toplevel":1}}}})";
    std::ofstream(root / "Piece/Piece.kivproj") << project;
    std::ofstream(root / "Other/Piece.kivproj") << project;
    // File and folder names agree here, so the check of names lets it pass and it is the place
    // that is refused.
    std::ofstream(root / "Desktop/Desktop.kivproj") << R"({"name":"Desktop"})";
    // A project file in the home folder itself (the program's home is this test's).
    const char* home_text = std::getenv("HOME");
    ASSERT_NE(home_text, nullptr);
    const fs::path home = fs::canonical(home_text);
    const std::string home_name = home.filename().string();
    // Named after the home folder itself for the same reason: with any other name the check of
    // names would refuse it first.
    const fs::path at_home = home / (home_name + ".kivproj");
    std::ofstream(at_home) << R"({"name":")" + home_name + R"("})";
    // All four files go to one start, so a refused project must not keep the others from opening.
    // The quotes keep a home path with spaces in one argument.
    const ProgramRun run = run_program(tmp, "--until-idle --headless Piece/Piece.kivproj Other/Piece.kivproj "
                                            "Desktop/Desktop.kivproj '" + at_home.string() + "'");
    // The home folder is not part of the temporary one, so the file is removed here, before any
    // check can end the test.
    fs::remove(at_home);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    // The patcher holds a "onecopy" box, and the output must not mention it: the box is made
    // without a complaint.
    EXPECT_EQ(all.find("onecopy"), std::string::npos) << all;
    EXPECT_NE(all.find("piece: bang"), std::string::npos) << all;
    EXPECT_NE(all.find("helper: bang"), std::string::npos) << all;
    EXPECT_NE(all.find("project 'Piece.kivproj' is probably not in its project folder"), std::string::npos) << all;
    EXPECT_NE(all.find("project 'Piece.kivproj' will not be loaded."), std::string::npos) << all;
    EXPECT_NE(all.find("The project 'Desktop' appears to have been moved to an inappropriate location ("),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("The project '" + home_name + "' appears to have been moved to an inappropriate location (" +
                       home.string() + ")"),
              std::string::npos)
        << all;
}

}  // namespace
