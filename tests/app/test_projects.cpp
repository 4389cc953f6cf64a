// Projects in a program started in this process: where a project may be made, its categories,
// its folders and development folder, its search path, the folder filter, its file lookup and
// the project of the current event.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/folder_id_support.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/pathcache.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/timevalue.h"
#include "classes/method_call.h"
#include "projects/project.h"
#include "shell/startup.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kiv::objects::as_method;

constexpr t_fourcc kJson = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kText = 0x54455854;  // 'TEXT'

// Each test runs against freshly started layers and its own temporary folder. Projects and
// patchers made through the helpers are recorded here, so a test that stops early still has them
// freed in TearDown.
class Projects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty TMPDIR counts as unset, otherwise the template would become "/projectsXXXXXX"
        // in the root.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/projectsXXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and templ holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // Links in the temporary path are resolved here because the tests compare folder texts
        // character by character; a linked temporary folder would otherwise give two spellings of
        // one folder.
        base_ = fs::canonical(templ);
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // Set only once the layers are up. gtest runs TearDown even after a fatal failure in
        // SetUp, and this flag keeps it from stopping layers that did not start.
        started_ = true;
        fs::create_directories(base_ / "defaults");
        // Both settings of the default path point to the same folder, so default project folders
        // and default device folders are both expected under base_/defaults.
        ASSERT_NE(project_setdefaultpath(id(base_ / "defaults"), 0), 0);
        ASSERT_NE(project_setdefaultpath(id(base_ / "defaults"), 1), 0);
        // Remembered because a lookup test points the default path at its own folders; TearDown
        // puts this value back.
        default_before_ = path_getdefault();
    }

    void TearDown() override
    {
        // Zero means SetUp did not get as far as saving a default path, so there is nothing to
        // restore.
        if (default_before_)
            path_setdefault(default_before_, 0);
        // Patchers are freed first and projects after them, both before stop_layers, since
        // object_free needs the running kernel. A test that links one patcher to another object
        // therefore unlinks it before it ends.
        for (object* p : patchers_)
            object_free(p);
        for (t_project* x : projects_)
            object_free(x);
        if (started_)
            kiv::app::stop_layers();
        std::error_code ec;
        // The overload with an error code reports a failed delete without throwing out of
        // TearDown.
        fs::remove_all(base_, ec);
    }

    static short id(const fs::path& folder) { return kiv::test::folder_path_id(folder); }

    // Gives the folder's absolute path in the form fs::path prints it, so both can be compared as
    // strings. Trailing slashes go, but the size check keeps the root: "/a/b/" becomes "/a/b"
    // while "/" stays "/".
    static std::string text_of(short vol)
    {
        char text[MAX_PATH_CHARS] = "";
        path_toabsolutesystempath(vol, "", text);
        std::string s = text;
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }

    // Missing parent folders are made first. The stream is a temporary that closes at the end of
    // its statement, so the text is written out before the caller goes on to search for the file.
    static void file(const fs::path& p, const std::string& text = "")
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // A folder that already exists is no error, so a test may name the same folder again just to
    // get its path.
    fs::path folder(const std::string& rel)
    {
        fs::create_directories(base_ / rel);
        return base_ / rel;
    }

    // A refused project comes back as null and is not recorded, so callers check the result.
    // TearDown frees what is recorded; a test must not free it as well.
    t_project* make(const char* name, short vol, t_atom_long flags = PROJECT_FLAG_NODATABASE)
    {
        t_project* x = project_new(gensym(name), vol, flags);
        if (x)
            projects_.push_back(x);
        return x;
    }

    // The patcher belongs to patchers_; callers only borrow the pointer.
    object* patcher()
    {
        auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        if (p)
            patchers_.push_back(p);
        return p;
    }

    // A device project: its parent patcher carries the device mark.
    t_project* device(const char* name)
    {
        t_project* x = make(name, PROJECT_NO_FOLDER);
        object* p = patcher();
        if (!x || !p)
            return nullptr;
        // The mark sits on the patcher and not on the project, so the project counts as a device
        // only once parentpatcher points to it. Tests set development path attributes after this,
        // because a project without the mark does not store them.
        object_obex_storelong(p, gensym("##aqvd##"), 1);
        x->parentpatcher = p;
        return x;
    }

    // Paths are listed in slot order, so a comparison checks the order of the search path as well
    // as its content.
    static std::vector<std::string> slot_paths(t_project* x)
    {
        std::vector<std::string> out;
        for (t_atom_long i = 0, n = linklist_getsize(x->searchpath); i < n; ++i)
            out.push_back(static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i))->path->name);
        return out;
    }

    // The slot stays owned by the project's list. The index counts from 0, where the project's own
    // folder sits, and callers pass one they know to be in the list.
    static t_pathslot* slot(t_project* x, t_atom_long i)
    {
        return static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i));
    }

    fs::path base_;
    bool started_ = false;
    short default_before_ = 0;
    std::vector<t_project*> projects_;
    std::vector<object*> patchers_;
};

// ---- creation ----

TEST_F(Projects, CreationIsRefusedInTheHomeFolderARootAndTheDesktop)
{
    kiv::test::LoggerRunning running;
    const fs::path home = text_of(path_userfolder());
    fs::create_directories(home / "Desktop" / "Sub");
    struct Case {
        const char* label;
        fs::path where;
        bool refused;
    };
    const Case cases[] = {
        {"home", home, true},
        {"root", "/", true},
        {"Desktop", home / "Desktop", true},
        {"a folder in Desktop", home / "Desktop" / "Sub", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so that a message logged by one refusal cannot satisfy the
        // check of the next case.
        kiv::test::LogCapture log;
        const short vol = id(c.where);
        // An id of 0 would mean a project without a folder, which is a different path through
        // creation, so the case would no longer test the location.
        ASSERT_NE(vol, 0);
        t_project* x = make("Piece", vol);
        // Refusal has to show in the result and in both messages together; the allowed subfolder
        // must give a project and neither message.
        EXPECT_EQ(x == nullptr, c.refused);
        const std::string moved = "The project 'Piece' appears to have been moved to an inappropriate location (";
        EXPECT_EQ(log.contains(moved), c.refused);
        EXPECT_EQ(log.contains("Please put the Piece.kivproj file back in its original enclosing folder and try again."),
                  c.refused);
    }
    fs::remove_all(home / "Desktop");
}

TEST_F(Projects, CreationWithoutANameIsRefused)
{
    kiv::test::LoggerRunning running;
    // Null and the empty symbol are separate inputs with the same outcome. The cast gives both
    // list elements one type, which the braced list needs to be deduced.
    for (symbol* name : {static_cast<symbol*>(nullptr), gensym("")}) {
        kiv::test::LogCapture log;
        EXPECT_EQ(project_new(name, id(folder("named")), 0), nullptr);
        EXPECT_TRUE(log.contains("a project without a name is like a day without sunshine. fatal."));
    }
}

TEST_F(Projects, AProjectStartsWithItsDefaultsAndItsOwnFolderAsFirstSlot)
{
    const short vol = id(folder("Piece"));
    t_project* x = make("Piece", vol);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->folder, vol);
    EXPECT_EQ(object_attr_getlong(x, gensym("autoorganize")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("showdependencies")), 1);
    EXPECT_EQ(object_attr_getsym(x, gensym("devpath")), gensym("."));
    ASSERT_EQ(linklist_getsize(x->searchpath), 1);
    // The own folder is a slot like the others but carries the self mark; the search path tests
    // rely on it being at index 0.
    EXPECT_TRUE(slot(x, 0)->self);
    EXPECT_EQ(slot(x, 0)->vol, vol);
    ASSERT_NE(x->pathcache, nullptr);
    // The cache already knows the own folder here, although the test has not asked for a rebuild.
    EXPECT_TRUE(pathcache_fast_containsfolder(x->pathcache, vol));
    EXPECT_TRUE(project_isproject(x));
    // What the inspector and the project file read of the attributes.
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("browsertext"), gensym("save")), 1);
    // autoorganize is not saved with the project, in contrast to browsertext just above.
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("autoorganize"), gensym("save")), 0);
    EXPECT_EQ(object_attr_attr_getsym(x, gensym("devpathtype"), gensym("label")), gensym("Development Path Type"));
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("devpath"), gensym("order")), -2);
    EXPECT_EQ(object_attr_attr_getsym(x, gensym("readonly"), gensym("category")), gensym("#Kiv for Arvo"));
    // The attribute and the field hold different forms: setting 3 stores a four-byte code in
    // aqvdtype, and reading the attribute turns that code back into 3.
    object_attr_setlong(x, gensym("aqvdtype"), 3);
    EXPECT_EQ(x->aqvdtype, 0x69696969);
    EXPECT_EQ(object_attr_getlong(x, gensym("aqvdtype")), 3);
    // A number outside the known types is not kept: 9 reads back as 0.
    object_attr_setlong(x, gensym("aqvdtype"), 9);
    EXPECT_EQ(object_attr_getlong(x, gensym("aqvdtype")), 0);
}

// ---- categories ----

TEST_F(Projects, AKindFallsIntoTheFirstCategoryListingIt)
{
    // The pairs cover six categories, with two kinds sharing "data". "file" ends in "other", the
    // last category, so a more specific kind has had its chance before it.
    const std::pair<const char*, const char*> cases[] = {
        {"file", "other"},     {"object", "externals"}, {"patcher", "patchers"},     {"json", "data"},
        {"audiofile", "media"}, {"javascript", "code"}, {"kivsnapshot", "data"},
    };
    for (const auto& [kind, category] : cases)
        EXPECT_EQ(project_category_forkind(gensym(kind)), gensym(category)) << kind;
    long count = 0;
    symbol* const* names = project_categories(&count);
    ASSERT_EQ(count, 6);
    // The order is part of the contract, because the first category that lists a kind wins.
    // Checking the first and last names pins both ends of it.
    EXPECT_EQ(names[0], gensym("patchers"));
    EXPECT_EQ(names[5], gensym("other"));
}

// ---- folders ----

TEST_F(Projects, AProjectWithoutAFolderGetsOneNamedAfterItInTheDefaultFolder)
{
    // Folder id 0 asks for a default folder. The name loses its ".aqvd" ending and gains "
    // Project", so "Synth.aqvd" gives "Synth Project" under defaults/Projects.
    t_project* x = make("Synth.aqvd", 0);
    ASSERT_NE(x, nullptr);
    const fs::path expected = base_ / "defaults" / "Projects" / "Synth Project";
    EXPECT_EQ(text_of(project_getprojectfolder_impl(x, 1)), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
    char name[MAX_PATH_CHARS];
    project_getprojectfoldername(x, name);
    EXPECT_STREQ(name, "Synth Project");
}

TEST_F(Projects, AFrozenDeviceGetsNoFolderMadeUnlessItIsUnfreezing)
{
    t_project* x = device("Frozen");
    ASSERT_NE(x, nullptr);
    object* coll = patcher();
    // A collective on the parent patcher is what turns this device into a frozen one, which the
    // assertion below confirms before the folder is asked for.
    object_attr_setobj(x->parentpatcher, gensym("collective"), coll);
    ASSERT_TRUE(project_is_frozendevice(x, nullptr));
    const fs::path expected = base_ / "defaults" / "Kiv for Arvo Devices" / "Frozen Project";
    // The argument 1 is the same request that makes a folder for an ordinary project; for a frozen
    // device it gives 0 and leaves the disk untouched.
    EXPECT_EQ(project_getprojectfolder_impl(x, 1), 0);
    EXPECT_FALSE(fs::exists(expected));
    // With unfreezing set the same call makes the folder, although the collective is still
    // attached.
    x->unfreezing = 1;
    EXPECT_EQ(text_of(project_getprojectfolder_impl(x, 1)), expected.string());
    // Both patchers are freed in TearDown, so the link between them is cut first and neither is
    // left pointing at a freed object.
    object_attr_setobj(x->parentpatcher, gensym("collective"), nullptr);
}

// The plug-in edition's flag, once added, stays for the process: a process of its own.
class ProjectsPluginEdition : public Projects {};

TEST_F(ProjectsPluginEdition, AProjectsFolderIsLookedUpButNeverMade)
{
    // SetUp has already started the layers, so this adds the plug-in target to a running kernel.
    ASSERT_EQ(kiv_core_init(KIV_TARGET_PLUGIN), 0);
    const fs::path devices = base_ / "defaults" / "Kiv for Arvo Devices";
    t_project* x = make("Plugin", 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(project_getprojectfolder_impl(x, 1), 0);
    EXPECT_FALSE(fs::exists(base_ / "defaults" / "Projects" / "Plugin Project"));
    t_project* d = device("Dev");
    ASSERT_NE(d, nullptr);
    // A relative development path starts from pluginvol, so "./work" means base_/device/work here.
    // That folder is missing, hence the 0 below and no new folder on disk.
    d->pluginvol = id(folder("device"));
    object_attr_setsym(d, gensym("devpath"), gensym("./work"));
    object_attr_setlong(d, gensym("devpathtype"), PROJECT_DEVPATH_RELATIVE);
    EXPECT_EQ(project_get_devpath(d), 0);
    EXPECT_FALSE(fs::exists(base_ / "device" / "work"));
    EXPECT_FALSE(fs::exists(devices / "Dev Project"));
    // A folder that is there is found.
    fs::create_directories(devices / "Dev Project");
    // Type 0 switches the development path off, so the lookup goes back to the device's folder
    // under the defaults, which now exists.
    object_attr_setlong(d, gensym("devpathtype"), 0);
    EXPECT_EQ(text_of(project_getprojectfolder_impl(d, 1)), (devices / "Dev Project").string());
}

TEST_F(Projects, ADevelopmentPathRelativeToADeviceWithoutAFolderGivesNone)
{
    t_project* x = device("Dev");
    ASSERT_NE(x, nullptr);
    object_attr_setsym(x, gensym("devpath"), gensym("./work"));
    object_attr_setlong(x, gensym("devpathtype"), PROJECT_DEVPATH_RELATIVE);
    EXPECT_EQ(x->devpathtype, PROJECT_DEVPATH_RELATIVE);
    // With pluginvol at 0 there is nothing to anchor "./work" to, so the development path gives 0
    // and the project folder falls back to the default one for devices.
    EXPECT_EQ(x->pluginvol, 0);
    EXPECT_EQ(project_get_devpath(x), 0);
    EXPECT_EQ(text_of(project_getprojectfolder_impl(x, 1)),
              (base_ / "defaults" / "Kiv for Arvo Devices" / "Dev Project").string());
}

TEST_F(Projects, TheDevelopmentFolderIsMadeAndMarkedWhenComputed)
{
    t_project* x = device("Dev");
    ASSERT_NE(x, nullptr);
    x->pluginvol = id(folder("device"));
    object_attr_setsym(x, gensym("devpath"), gensym("./work"));
    object_attr_setlong(x, gensym("devpathtype"), PROJECT_DEVPATH_RELATIVE);
    const short dev = project_get_devpath(x);
    ASSERT_NE(dev, 0);
    EXPECT_EQ(text_of(dev), (base_ / "device" / "work").string());
    // The marker file is written into the folder when the path is computed, so its presence shows
    // that project_get_devpath did the work and not the test.
    EXPECT_TRUE(fs::exists(base_ / "device" / "work" / ".aqvd_devpath"));
    // The development folder now takes the place of the default device folder as the project
    // folder.
    EXPECT_EQ(project_getprojectfolder_impl(x, 1), dev);
    // Autoorganize reads 0 while a development path type is set and 1 again once the type is back
    // to 0, without the test setting the attribute itself.
    EXPECT_EQ(object_attr_getlong(x, gensym("autoorganize")), 0);
    object_attr_setlong(x, gensym("devpathtype"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("autoorganize")), 1);
}

// Folders named by a development path, which project data carries, are made only inside the
// user's home folder.
TEST_F(Projects, AnAbsoluteDevelopmentPathMakesNoFolderOutsideTheHomeFolder)
{
    t_project* x = device("Dev");
    ASSERT_NE(x, nullptr);
    const fs::path outside = "/kiv-devpath-outside-home/work";
    // The type is set while devpath still holds its default ".", which is the first case checked.
    object_attr_setlong(x, gensym("devpathtype"), PROJECT_DEVPATH_ABSOLUTE);
    // "." is no absolute path: taken from the root it would make the whole disk the project's.
    EXPECT_EQ(project_get_devpath(x), 0);
    object_attr_setsym(x, gensym("devpath"), gensym(outside.c_str()));
    EXPECT_EQ(project_get_devpath(x), 0);
    // The parent is checked, not the full path, because making the folder would have to start with
    // its parent; a half-made path would be noticed too.
    EXPECT_FALSE(fs::exists(outside.parent_path()));

    // This half depends on where the temporary folder lies: by the rule above, base_ has to count
    // as inside the user's home folder for the path to be made.
    const fs::path inside = base_ / "absolute" / "work";
    object_attr_setsym(x, gensym("devpath"), gensym(inside.c_str()));
    EXPECT_EQ(text_of(project_get_devpath(x)), inside.string());
    EXPECT_TRUE(fs::exists(inside / ".aqvd_devpath"));
}

TEST_F(Projects, ANonDeviceStoresNoDevelopmentPathType)
{
    // No parent patcher with the device mark is attached, so both attributes fall back to their
    // defaults: type 0 and path ".".
    t_project* x = make("Plain", id(folder("Plain")));
    ASSERT_NE(x, nullptr);
    object_attr_setlong(x, gensym("devpathtype"), PROJECT_DEVPATH_ABSOLUTE);
    EXPECT_EQ(object_attr_getlong(x, gensym("devpathtype")), 0);
    object_attr_setsym(x, gensym("devpath"), gensym("/somewhere"));
    EXPECT_EQ(object_attr_getsym(x, gensym("devpath")), gensym("."));
}

TEST_F(Projects, ACloneIsACopyOfTheFolderWithItsProjectFileRenamedAndWithoutItsOwnSlot)
{
    // Slot "0" is the project's own folder and slot "1" a subfolder. The clone must drop the first
    // and keep the second under its old key, without renumbering.
    file(base_ / "Piece" / "Piece.kivproj",
         R"({"name": "Piece", "searchpath": {"0": {"path": "."}, "1": {"path": "./media"}}})");
    file(base_ / "Piece" / "patchers" / "main.kivpat", "{}");
    t_project* x = make("Piece", id(base_ / "Piece"));
    ASSERT_NE(x, nullptr);
    const short dest = id(folder("copies"));
    // object_method_imp takes a fixed number of pointer arguments, so unused ones are filled with
    // null. The folder id is a short and is widened to t_atom_long before it travels as a pointer.
    auto* copy = static_cast<t_project*>(object_method_imp(x, gensym("clone"), gensym("Piece Copy"),
                                                           reinterpret_cast<void*>(t_atom_long(dest)), nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    // The clone is a project of its own and is recorded by hand, since it did not come from make.
    projects_.push_back(copy);
    const fs::path made = base_ / "copies" / "Piece Copy";
    EXPECT_EQ(text_of(copy->folder), made.string());
    EXPECT_TRUE(copy->noautoopen);
    EXPECT_TRUE(copy->nodatabase);
    EXPECT_TRUE(fs::exists(made / "patchers" / "main.kivpat"));
    // The project file is renamed and not duplicated: the old name must be gone from the copy.
    EXPECT_FALSE(fs::exists(made / "Piece.kivproj"));
    t_dictionary* d = nullptr;
    ASSERT_EQ(dictionary_read("Piece Copy.kivproj", copy->folder, &d), 0);
    symbol* name = nullptr;
    // The result code is not needed: if the entry is missing, name stays null and the comparison
    // below fails.
    dictionary_getsym(d, gensym("name"), &name);
    EXPECT_EQ(name, gensym("Piece Copy"));
    t_dictionary* searchpath = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("searchpath"), reinterpret_cast<object**>(&searchpath)), 0);
    EXPECT_FALSE(dictionary_hasentry(searchpath, gensym("0")));
    EXPECT_TRUE(dictionary_hasentry(searchpath, gensym("1")));
    // Freed last, because searchpath was taken out of this dictionary and is read just above.
    object_free(d);
}

// ---- search path ----

TEST_F(Projects, AddingAFolderAlreadyInTheSearchPathMovesItsSlot)
{
    const short vol = id(folder("P"));
    t_project* x = make("P", vol);
    ASSERT_NE(x, nullptr);
    const std::string a = folder("A").string();
    const std::string b = folder("B").string();
    // The result is the index where the slot ended up. The own folder holds 0, so A lands at 1 and
    // B at 2.
    EXPECT_EQ(project_searchpath_doadd(x, gensym(a.c_str()), 0, -1, 1, 0, 0, nullptr, nullptr, 0), 1);
    EXPECT_EQ(project_searchpath_doadd(x, gensym(b.c_str()), 0, -1, 1, 0, 0, nullptr, nullptr, 0), 2);
    // A is taken from index 1, B moves down to 1, and A goes to the end at 2. The list stays at
    // three slots, and the new recursive setting replaces the old one.
    EXPECT_EQ(project_searchpath_doadd(x, gensym(a.c_str()), 1, -1, 1, 0, 0, nullptr, nullptr, 0), 2);
    const std::vector<std::string> expected{text_of(vol), b, a};
    EXPECT_EQ(slot_paths(x), expected);
    EXPECT_TRUE(slot(x, 2)->recursive);
    // The project's own folder is the own slot, always first, never twice.
    EXPECT_EQ(project_searchpath_doadd(x, gensym(text_of(vol).c_str()), 0, -1, 0, 1, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(linklist_getsize(x->searchpath), 3);
    // The call above passed the opposite settings for these two flags, yet the own slot stays
    // enabled and out of the collective: adding it again does not change it.
    EXPECT_TRUE(slot(x, 0)->self);
    EXPECT_TRUE(slot(x, 0)->enabled);
    EXPECT_FALSE(slot(x, 0)->includeincollective);
    EXPECT_FALSE(slot(x, 1)->self);
    // A folder that does not resolve is refused without a project-file entry.
    EXPECT_EQ(project_searchpath_doadd(x, gensym((base_ / "missing").c_str()), 0, -1, 1, 0, 0, nullptr, nullptr, 0),
              -1);
}

TEST_F(Projects, ARelativeSlotOfAMovedProjectIsReanchoredInsideItsFolder)
{
    const short vol = id(folder("Moved"));
    folder("Moved/media");
    t_project* x = make("Moved", vol);
    ASSERT_NE(x, nullptr);
    // The slot starts at Old/media, outside the project, as if the project had been copied away
    // from there.
    const std::string old = folder("Old/media").string();
    // The last 1 before the null arguments marks the slot as relative; the rebuild acts on that
    // mark. Since Moved/media exists, Old/media becomes "./media" in the project folder.
    ASSERT_EQ(project_searchpath_doadd(x, gensym(old.c_str()), 1, -1, 1, 0, 1, nullptr, nullptr, 0), 1);
    project_pathcache_rebuild(x);
    EXPECT_STREQ(slot(x, 1)->path->name, "./media");
    EXPECT_EQ(text_of(slot(x, 1)->vol), (base_ / "Moved" / "media").string());
    // A slot that is not relative stays where it is.
    const std::string fixed = folder("Fixed/media").string();
    ASSERT_EQ(project_searchpath_doadd(x, gensym(fixed.c_str()), 1, -1, 1, 0, 0, nullptr, nullptr, 0), 2);
    project_pathcache_rebuild(x);
    // The path also ends in "media", a folder the project has, but without the relative mark the
    // name alone does not move the slot.
    EXPECT_EQ(slot(x, 2)->path->name, fixed);
}

// A link inside a project folder back to it, or to the root, adds no folder twice and never
// the whole disk.
TEST_F(Projects, ALinkInAProjectFolderToItselfOrTheRootIsNotWalked)
{
    const short vol = id(folder("Linked"));
    folder("Linked/media");
    // A walk that followed "back" would enter Linked again through its own subfolder and go round
    // without end; following "root" would take in the whole disk.
    fs::create_directory_symlink(base_ / "Linked", base_ / "Linked" / "media" / "back");
    fs::create_directory_symlink("/", base_ / "Linked" / "root");
    t_project* x = make("Linked", vol);
    ASSERT_NE(x, nullptr);
    // The call allocates the array of ids and hands it over; the caller releases it with
    // sysmem_freeptr.
    short* ids = nullptr;
    const long count = project_getsearchpath(x, &ids);
    std::vector<std::string> found;
    for (long i = 0; i < count; ++i)
        found.push_back(text_of(ids[i]));
    sysmem_freeptr(ids);
    // The order counts too: the project folder comes first, then its real subfolder, and neither
    // link adds an entry.
    const std::vector<std::string> expected{(base_ / "Linked").string(), (base_ / "Linked" / "media").string()};
    EXPECT_EQ(found, expected);
}

// ---- folder filter ----

TEST_F(Projects, TheFolderFilterSkipsItsNamesAndTheDeepFilterNodePackages)
{
    const short parent = id(folder("filter"));
    file(base_ / "filter" / "ignored" / ".kivignore");
    file(base_ / "filter" / "npm" / "package.json", R"({"name": "x", "version": "1.0.0"})");
    file(base_ / "filter" / "npmnameonly" / "package.json", R"({"name": "x"})");
    // shallow is the expected answer with a last argument of 0, deep the one with 1; true means
    // the folder is skipped.
    struct Case {
        const char* name;
        bool shallow;
        bool deep;
    };
    // "npm" is skipped only by the deep filter because its package.json has both a name and a
    // version; "npmnameonly" lacks the version and passes. "discarded 2" and "duplicates-old" show
    // that a name may be caught by how it begins.
    const Case cases[] = {
        {"ignored", true, true},       {"CVS", true, true},          {"_DeletedItems", true, true},
        {"node_modules", true, true},  {"discarded 2", true, true},  {"duplicates-old", true, true},
        {"packages", true, true},      {".hidden", true, true},      {"npm", false, true},
        {"npmnameonly", false, false}, {"export", false, true},      {"plain", false, false},
        {"absent", true, true},
    };
    for (const Case& c : cases) {
        // "absent" is deliberately not made, so the filter is asked about a missing folder and
        // must skip it. The folders made above with their files are left as they are.
        if (std::string(c.name) != "absent" && !fs::exists(base_ / "filter" / c.name))
            folder(std::string("filter/") + c.name);
        // The project argument is null, so these answers come from the parent folder and the name
        // alone.
        EXPECT_EQ(project_folder_filtered_impl(nullptr, parent, c.name, 0) != 0, c.shallow) << c.name;
        EXPECT_EQ(project_folder_filtered_impl(nullptr, parent, c.name, 1) != 0, c.deep) << c.name;
    }
}

// ---- lookup ----

class ProjectLookup : public Projects {
protected:
    void SetUp() override
    {
        Projects::SetUp();
        // A failed assertion in the base SetUp returns from that function only. Without this check
        // the code below would go on to use a kernel that may not have started.
        if (HasFatalFailure())
            return;
        vol_ = id(folder("Look"));
        x_ = make("Look", vol_);
        ASSERT_NE(x_, nullptr);
    }

    // Looks the name up for the project; the name found, or "" when refused.
    std::string look(const char* name, std::vector<t_fourcc> types = {}, char* local = nullptr)
    {
        // The lookup writes the name it found back into this buffer, for instance "a.kivpat" for
        // "a.pat", so it works on a copy and the copy is returned.
        char buf[MAX_FILENAME_CHARS];
        snprintf(buf, sizeof buf, "%s", name);
        found_ = 0;
        t_fourcc type = 0;
        // A caller that passes local gets the lookup that reports whether the file is the
        // project's own; the others go through the project's object lookup. An empty type list
        // makes the search untyped.
        const short err = local ? project_locatefile_flags(x_, buf, &found_, &type, types.data(), long(types.size()),
                                                           local, 0)
                                : short(project_object_locatefile(x_, buf, &found_, &type, types.data(),
                                                                  long(types.size()), 0));
        return err == 0 ? std::string(buf) : std::string();
    }

    // Tests call this after writing files, so that the cache the lookup uses matches the folders
    // on disk.
    void rebuild() { project_pathcache_rebuild(x_); }

    short vol_ = 0;
    t_project* x_ = nullptr;
    short found_ = 0;
};

TEST_F(ProjectLookup, ANameWithAFolderPartIsSearchedWholeByTheKernelThenAsItsFileName)
{
    file(base_ / "Look" / "x.txt");
    file(base_ / "elsewhere" / "y.txt");
    rebuild();
    char local = 1;
    // There is no folder "nosuch", so the whole name misses and the search goes on with "x.txt",
    // which lies in the project folder and counts as local.
    EXPECT_EQ(look("nosuch/x.txt", {}, &local), "x.txt");
    EXPECT_EQ(found_, vol_);
    EXPECT_EQ(local, 1);
    const std::string whole = (base_ / "elsewhere" / "y.txt").string();
    // Set back to 1 so that the 0 expected below must have been written by the lookup.
    local = 1;
    EXPECT_FALSE(look(whole.c_str(), {}, &local).empty());
    EXPECT_EQ(text_of(found_), (base_ / "elsewhere").string());
    EXPECT_EQ(local, 0);
}

TEST_F(ProjectLookup, APatNameFindsTheKivpatFileFirst)
{
    file(base_ / "Look" / "a.pat", "max v2;");
    file(base_ / "Look" / "a.kivpat", "{}");
    file(base_ / "Look" / "b.pat", "max v2;");
    file(base_ / "Look" / "c.help", "max v2;");
    file(base_ / "Look" / "c.kivhelp", "{}");
    rebuild();
    EXPECT_EQ(look("a.pat", {kJson, kText}), "a.kivpat");
    // With no b.kivpat present the search goes on to the name as it was asked for.
    EXPECT_EQ(look("b.pat", {kJson, kText}), "b.pat");
    EXPECT_EQ(found_, vol_);
    EXPECT_EQ(look("c.help", {kJson, kText}), "c.kivhelp");
}

TEST_F(ProjectLookup, WhileAnItemOpensATypedMissIsSearchedTwiceAndAnUntypedOnce)
{
    // From here to project_opening_end misses are remembered for each name. A typed search may
    // miss twice and an untyped one once; after that the name is refused without looking again.
    project_opening_begin(x_);
    EXPECT_EQ(look("late.txt", {kText}), "");
    EXPECT_EQ(look("late.txt", {kText}), "");
    EXPECT_EQ(look("later.txt"), "");
    file(base_ / "Look" / "late.txt");
    file(base_ / "Look" / "later.txt");
    rebuild();
    // The file exists and the cache is fresh by now, so the empty result can only come from the
    // remembered misses.
    EXPECT_EQ(look("late.txt", {kText}), "") << "a third typed search";
    EXPECT_EQ(look("later.txt"), "") << "a second untyped search";
    project_opening_end(x_);
    // Ending the opening drops the remembered misses, and both names are found at once.
    EXPECT_EQ(look("late.txt", {kText}), "late.txt");
    EXPECT_EQ(look("later.txt"), "later.txt");

    // A new opening counts from zero: after one typed miss a second search is still allowed and
    // sees the new file.
    project_opening_begin(x_);
    EXPECT_EQ(look("third.txt", {kText}), "");
    file(base_ / "Look" / "third.txt");
    rebuild();
    EXPECT_EQ(look("third.txt", {kText}), "third.txt") << "the second typed search goes to disk";
    project_opening_end(x_);
}

TEST_F(ProjectLookup, TheDefaultPathIsRefusedWhenItsParentHoldsAProjectFile)
{
    file(base_ / "Other" / "Other.kivproj", "{}");
    file(base_ / "Other" / "patchers" / "only.txt");
    file(base_ / "Free" / "patchers" / "free.txt");
    // The default path is Other/patchers, and Other holds Other.kivproj, so the folder belongs to
    // another project and its files are not offered. Free has no project file, so the same layout
    // is accepted below.
    path_setdefault(id(base_ / "Other" / "patchers"), 0);
    EXPECT_EQ(look("only.txt"), "");
    path_setdefault(id(base_ / "Free" / "patchers"), 0);
    char local = 1;
    EXPECT_EQ(look("free.txt", {}, &local), "free.txt");
    EXPECT_EQ(text_of(found_), (base_ / "Free" / "patchers").string());
    // A file found through the default path is reported as local, although it lies outside the
    // project folder.
    EXPECT_EQ(local, 1);
}

TEST_F(ProjectLookup, AnItemThatIsNotLocalFallsBackToItsFolder)
{
    const short shared = id(folder("Shared"));
    file(base_ / "Shared" / "g.txt");
    // The folder joins the kernel's search path, and the cache is rebuilt so that g.txt can be
    // found there by name.
    path_addpath(shared, 0, 0);
    path_buildcache();
    // The last argument 0 marks the item as not local, which is why the lookup reports local as 0
    // and filewantsglobal answers 1.
    project_additem(x_, gensym("other"), gensym("g.txt"), 0, 0);
    char local = 1;
    EXPECT_EQ(look("g.txt", {}, &local), "g.txt");
    EXPECT_EQ(found_, shared);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method_imp(x_, gensym("filewantsglobal"), (void*)"g.txt", nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              1);
    // Taken back out while the folder still exists; TearDown deletes it later.
    path_removepath(shared);
    path_buildcache();
}

TEST_F(ProjectLookup, TheKernelLookupGoesToTheProjectOfTheCurrentEvent)
{
    file(base_ / "Look" / "mine.txt");
    rebuild();
    char name[MAX_FILENAME_CHARS] = "mine.txt";
    short vol = 0;
    t_fourcc type = 0;
    // No event is running, so the kernel has no project to ask and misses a file that only the
    // project folder holds.
    EXPECT_NE(locatefile_extended(name, &vol, &type, nullptr, 0), 0);
    // The project itself is the event's object, so the same call with the same name now succeeds.
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x_);
    EXPECT_EQ(locatefile_extended(name, &vol, &type, nullptr, 0), 0);
    eventcontext_end();
    EXPECT_EQ(vol, vol_);
}

TEST_F(ProjectLookup, TheSearchPathListsItemFoldersThenSlotsWithTheirSubfoldersOnce)
{
    const short items = id(folder("ItemFolder"));
    folder("Look/sub");
    folder("Look/CVS");
    rebuild();
    project_additem(x_, gensym("data"), gensym("d.json"), items, 1);
    // This item's folder is also the project's own slot, so vol_ turns up twice as a candidate and
    // must be listed once.
    project_additem(x_, gensym("data"), gensym("e.json"), vol_, 1);
    long count = 0;
    short* ids = nullptr;
    object_method_imp(x_, gensym("getsearchpath"), &count, &ids, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    // Three entries: the item folder, the project folder and its "sub". CVS is left out by the
    // folder filter.
    ASSERT_EQ(count, 3);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], items);
    EXPECT_EQ(ids[1], vol_);
    EXPECT_EQ(text_of(ids[2]), (base_ / "Look" / "sub").string());
    sysmem_freeptr(ids);
}

TEST_F(ProjectLookup, APackageFolderIsFoundInTheCurrentProjectsPackages)
{
    folder("Look/packages/Tools");
    EXPECT_EQ(project_getpackagepath("Tools"), 0) << "no current project";
    // The package is looked for in the "packages" folder of the current event's project, so the
    // context has to be open during the call.
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x_);
    EXPECT_EQ(text_of(project_getpackagepath("Tools")), (base_ / "Look" / "packages" / "Tools").string());
    EXPECT_EQ(project_getpackagepath("Absent"), 0);
    eventcontext_end();
}

// ---- the current event's project ----

struct Owned {
    // The object header comes first, so a pointer to Owned can be handed to the kernel as an
    // object. owner is filled in by the test after allocation and is only borrowed.
    object ob;
    object* owner;
};

void* owned_getowner(Owned* x)
{
    return x->owner;
}

// The test asks for each class name twice, so a class that is already registered is returned and
// not registered again.
kivclass* owned_class(const char* name)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, nullptr, sizeof(Owned), nullptr, 0);
    // The kernel finds the owner by sending "getowner"; the cant type marks it as a method for C
    // callers that is not reachable by messages.
    class_addmethod(c, as_method(&owned_getowner), "getowner", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

TEST_F(Projects, TheCurrentEventsProjectIsFoundThroughClockAndDeferredOwners)
{
    t_project* x = make("Events", id(folder("Events")));
    ASSERT_NE(x, nullptr);
    object* p = patcher();
    ASSERT_NE(p, nullptr);
    // This link is the last step of the chain the test follows: event object, its owner, that
    // patcher, its project.
    object_attr_setobj(p, gensym("project"), x);
    struct Case {
        t_atom_long kind;
        const char* cls;
        bool found;
    };
    // Kind and class name must fit together: "pipelink" with the scheduler, "zyt_usurp" with the
    // queue. The swapped pairs have the same owner and still give no project.
    const Case cases[] = {
        {EVENTCONTEXT_KIND_SCHEDULER, "pipelink", true},
        {EVENTCONTEXT_KIND_QUEUE, "zyt_usurp", true},
        {EVENTCONTEXT_KIND_SCHEDULER, "zyt_usurp", false},
        {EVENTCONTEXT_KIND_QUEUE, "pipelink", false},
    };
    for (const Case& c : cases) {
        auto* o = static_cast<Owned*>(object_alloc(owned_class(c.cls)));
        o->owner = p;
        // Cleared for each case, so a patcher from an earlier case cannot pass for a result of
        // this one.
        object* outpatcher = nullptr;
        eventcontext_begin(c.kind, 0, 0, o);
        EXPECT_EQ(event_getproject(&outpatcher) == reinterpret_cast<object*>(x), c.found) << c.cls << " " << c.kind;
        eventcontext_end();
        EXPECT_EQ(outpatcher == p, c.found);
        object_free(o);
    }
    // A time object made for the patcher leads to the project as well, here without a class of the
    // test's own. The call also accepts null where the patcher is not wanted.
    t_timevalue* t = time_new(p, gensym("interval"), nullptr, 0);
    ASSERT_NE(t, nullptr);
    eventcontext_begin(EVENTCONTEXT_KIND_SCHEDULER, 0, 0, t);
    EXPECT_EQ(event_getproject(nullptr), reinterpret_cast<object*>(x));
    eventcontext_end();
    object_free(t);

    eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, p);
    // The inner context has no object, so the search goes outward to the one that holds the
    // patcher. Each begin needs its own end, and the last check shows that no project remains
    // after both.
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, nullptr);
    EXPECT_EQ(event_getproject(nullptr), reinterpret_cast<object*>(x)) << "an outer context answers";
    eventcontext_end();
    eventcontext_end();
    EXPECT_EQ(event_getproject(nullptr), nullptr);
    // The patcher is freed before the project in TearDown, so its link to the project is dropped
    // here first.
    object_attr_setobj(p, gensym("project"), nullptr);
}

}  // namespace
