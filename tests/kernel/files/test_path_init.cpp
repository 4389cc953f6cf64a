// The path layer's start-up through the kernel's: the published symbols, the support folder
// and the package folders, the runtime application's folders, and the search path of the
// calling thread's event context.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "files/path_init.h"
#include "kernel/files/pathlist_test_support.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/fileops.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/method_call.h"

namespace {

using kiv::test::folder_id;
using kiv::test::list_paths;

// The list ends at the null entry. No test creates a folder named "absent", so path_buildresources
// has to pass over a name that has no folder and still go on to the others.
const char* const kPackageFolders[] = {"packages", "media", "absent", nullptr};

// Answers the path layer's questions to the core from plain fields that each test sets. The
// defaults mean no package names, not standalone and no project.
class FakeCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
    const char* const* packages_getsearchpaths() override { return names; }
    short single_check() override { return standalone; }
    // Returns 0 even when project is null, so a caller learns that there is no project from the
    // pointer, not from the error code.
    t_kiv_err event_getproject(object** out) override
    {
        *out = project;
        return 0;
    }
    const char* const* names = nullptr;
    short standalone = 0;
    object* project = nullptr;
};

// The object header comes first, so a holder pointer also serves as the object pointer that
// object_alloc returns and object_free takes.
struct holder {
    object ob;
    t_atom_long vol;
};

// The project's answer: two folders in a new block.
void project_getsearchpath(object*, long* count, short** paths)
{
    *paths = reinterpret_cast<short*>(sysmem_newptr(2 * sizeof(short)));
    (*paths)[0] = -3;
    (*paths)[1] = -4;
    *count = 2;
}

// Only volume 12 has a temporary folder, -7. Any other volume gives 0, which the context query
// must turn into an empty answer rather than a list holding 0.
short collective_temp(short volume)
{
    return volume == 12 ? -7 : 0;
}

class PathInit : public kiv::test::PathListFixture {
protected:
    // The kernel has to be up before classes can be made. The classes are static and registered
    // once, while the two instances are made anew for each run of the suite and freed in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(kiv_core_init(6), 0);
        static kivclass* holder_class = nullptr;
        static kivclass* project_class = nullptr;
        if (!holder_class) {
            holder_class = class_new("pathinit_holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
            // The attribute is tied to the field's offset, so a value a test writes straight into
            // s_holder->vol is what a reader of "vol" gets.
            class_addattr(holder_class, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr,
                                                        static_cast<long>(offsetof(holder, vol))));
            class_register(gensym("nobox"), holder_class);
            project_class = class_new("pathinit_project", nullptr, nullptr, sizeof(holder), nullptr, 0);
            // The method takes a raw count pointer and block pointer instead of atoms, which is
            // why it is registered as atomtype_cant.
            class_addmethod(project_class, kiv::objects::as_method(&project_getsearchpath), "getsearchpath",
                            atomtype_cant, 0);
            class_register(gensym("nobox"), project_class);
        }
        s_holder = static_cast<holder*>(object_alloc(holder_class));
        s_project = static_cast<object*>(object_alloc(project_class));
    }
    static void TearDownTestSuite()
    {
        object_free(s_holder);
        object_free(s_project);
    }
    void SetUp() override
    {
        PathListFixture::SetUp();
        kiv::set_core_interface(&core_);
    }
    void TearDown() override
    {
        // core_ is a member of the fixture and dies with it, so the global pointer to it is
        // cleared first, in the reverse order of SetUp.
        kiv::set_core_interface(nullptr);
        PathListFixture::TearDown();
    }
    FakeCore core_;
    static inline holder* s_holder = nullptr;
    static inline object* s_project = nullptr;
};

// Uses no fixture, so it sees the roots and lists as start-up itself left them and not a prepared
// set.
TEST(PathInitStartUp, KernelStartUpPublishesTheLists)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    const struct {
        const char* name;
        void* value;
    } bound[] = {
        {"__pathlist_search__", &g_path_pathlist_search},
        {"__pathlist_startup__", &g_path_pathlist_startup},
        {"__pathlist_help__", &g_path_pathlist_help},
        {"__pathlist_default__", &g_path_pathlist_default},
        {"##temppath##", reinterpret_cast<void*>(&path_tempfolder)},
        {"__path_getsearchpath_forcontext__", reinterpret_cast<void*>(&path_getsearchpath_forcontext)},
    };
    // The list symbols are bound to the address of each global list head, not to its first link,
    // so the binding stays right when the list changes. The other two are bound to functions.
    for (const auto& b : bound)
        EXPECT_EQ(gensym(b.name)->binding, b.value) << b.name;
    auto* resfile = static_cast<short*>(gensym("__pref_resfile__")->binding);
    ASSERT_NE(resfile, nullptr);
    EXPECT_EQ(*resfile, -1);
    EXPECT_NE(gensym("##remotekivpathsync_instance##"), nullptr);

    // The executable's folder: the application folder, the default path and (without a
    // "resources" folder beside it) the support folder, listed first and not walked.
    const short app = path_getapppath();
    ASSERT_LT(app, 0);
    EXPECT_EQ(path_getdefault(), app);
    EXPECT_EQ(path_getsupportpath(), app);
    ASSERT_NE(g_path_pathlist_search, nullptr);
    EXPECT_EQ(g_path_pathlist_search->path, app);
    EXPECT_EQ(g_path_pathlist_search->root, app);
    EXPECT_EQ(g_path_pathlist_search->recursive, 1);
    EXPECT_STREQ(g_kiv_appname, "test_kernel_files");
    EXPECT_EQ(path_init(), 0) << "runs once";
}

TEST_F(PathInit, SupportFolderIsResourcesBesideTheExecutable)
{
    const short app = made("bin");
    // With no "resources" folder yet, the application folder itself is the answer. Creating the
    // folder changes the next answer, so the result must be looked up afresh on each call.
    EXPECT_EQ(kiv::files::path_find_supportfolder(app), app);
    const short resources = made("bin/resources");
    EXPECT_EQ(kiv::files::path_find_supportfolder(app), resources);
    EXPECT_EQ(kiv::files::path_find_supportfolder(0), 0);
}

TEST_F(PathInit, SupportFolderIsListedAloneAndPackageFoldersWalked)
{
    const short support = made("res");
    const short inner = made("res/inner");
    const short packages = made("res/packages");
    const short one = made("res/packages/one");
    made("res/packages/one/unibrowser");
    const short media = made("res/media");

    // core_.names is still null here, so only the support folder is listed and res/inner stays
    // out. Its link is marked recursive all the same.
    kiv::files::path_buildresources(support);
    EXPECT_EQ(list_paths(g_path_pathlist_search), std::vector<short>{support}) << "no package names: not walked";
    EXPECT_EQ(g_path_pathlist_search->recursive, 1);
    (void)inner;

    kiv::test::clear_pathlists();
    core_.names = kPackageFolders;
    kiv::files::path_buildresources(support);
    // The support folder comes first, then each named folder in the order of kPackageFolders, with
    // its subfolders right behind it: packages, one, media. The unibrowser folder exists but is
    // left out, and so is inner, which no name asks for.
    EXPECT_EQ(list_paths(g_path_pathlist_search), (std::vector<short>{support, packages, one, media}));
    const t_pathlink* p = pathlist_find(g_path_pathlist_search, packages);
    EXPECT_EQ(p->root, support);
    EXPECT_EQ(p->parent, support);
    EXPECT_EQ(pathlist_find(g_path_pathlist_search, one)->root, support);

    kiv::test::clear_pathlists();
    kiv::files::path_buildresources(0);
    EXPECT_EQ(g_path_pathlist_search, nullptr);
}

TEST_F(PathInit, RuntimeApplicationFolders)
{
    const short app = made("bin");
    const short sub = made("bin/sub");
    const short support = made("bin/resources");
    const short deep = made("bin/resources/deep");
    kiv::files::path_getapppaths(app, support);
    // The support folder lies inside the application folder, yet it is listed once, with its own
    // subfolder, ahead of the application's remaining subfolder: app, support, deep, sub.
    EXPECT_EQ(list_paths(g_path_pathlist_search), (std::vector<short>{app, support, deep, sub}));
    EXPECT_EQ(g_path_pathlist_support, nullptr);

    kiv::test::clear_pathlists();
    core_.standalone = 1;
    kiv::files::path_getapppaths(app, support);
    // In a standalone the application folder is listed without being walked, so sub is missing and
    // its recursive flag is 0. The support folders are then also entered in the support list.
    EXPECT_EQ(list_paths(g_path_pathlist_search), (std::vector<short>{app, support, deep}));
    EXPECT_EQ(list_paths(g_path_pathlist_support), (std::vector<short>{support, deep}));
    EXPECT_EQ(pathlist_find(g_path_pathlist_search, app)->recursive, 0);

    kiv::test::clear_pathlists();
    kiv::files::path_getapppaths(folder_id("/"), 0);
    EXPECT_EQ(g_path_pathlist_search, nullptr) << "a volume root is never added";
}

TEST_F(PathInit, SearchPathForContext)
{
    // The hooks are handed over by address, so they are static and stay valid after the test body
    // has returned.
    static const kiv::files::PathListHooks hooks = [] {
        kiv::files::PathListHooks h;
        h.collective_tempfolder = collective_temp;
        return h;
    }();
    long count = -1;
    // A junk start value shows that a call without a context clears the pointer instead of leaving
    // it alone. A null count is accepted too and gives 0.
    short* paths = reinterpret_cast<short*>(1);
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 0) << "no context";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(path_getsearchpath_forcontext(nullptr, &paths), 0);

    core_.project = s_project;
    eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, nullptr);
    // The return value is the number of folders. The block the project allocated passes to the
    // caller, who frees it with sysmem_freeptr.
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 2) << "the project answers";
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths[0], -3);
    EXPECT_EQ(paths[1], -4);
    sysmem_freeptr(paths);

    // A collective's patcher building inside: its own temporary folder, project or not.
    s_holder->vol = 12;
    // The context is pushed on top of the UI one while the project is still set. With volume 12
    // the answer is the single folder -7, so the project's -3 and -4 must not show up.
    eventcontext_begin(10, 0, 0, s_holder);
    kiv::files::set_pathlist_hooks(nullptr);
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 0) << "no collective layer";
    kiv::files::set_pathlist_hooks(&hooks);
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 1);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths[0], -7);
    sysmem_freeptr(paths);
    s_holder->vol = 13;
    // Volume 13 has no temporary folder, and the enclosing UI context with its project is not
    // consulted after that: the answer is 0 folders and a null pointer, not the project's two.
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 0) << "the walk ends at the collective context";
    EXPECT_EQ(paths, nullptr);
    eventcontext_end();
    eventcontext_end();

    // Outward walk: a collective context enclosing a plain one, without a project.
    core_.project = nullptr;
    s_holder->vol = 12;
    eventcontext_begin(10, 0, 0, s_holder);
    eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, nullptr);
    // The inner UI context has nothing to offer without a project, so the search moves out to the
    // enclosing context and finds the one folder of volume 12.
    EXPECT_EQ(path_getsearchpath_forcontext(&count, &paths), 1);
    sysmem_freeptr(paths);
    eventcontext_end();
    eventcontext_end();
}

}  // namespace
