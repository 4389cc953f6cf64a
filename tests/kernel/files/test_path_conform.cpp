// Converting path names between forms and styles, with a fixed boot volume and a private
// application folder and standard roots.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/files/path_test_support.h"
#include <cstddef>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "objects/app_interfaces.h"
#include "objects/app_patcher_interface.h"

namespace {

using kiv::test::conform;
using kiv::test::g_path_roots;

constexpr long slash = PATH_STYLE_SLASH;

// One conversion and its outcome. A result of 0 means converted; in rows with -1 the expected
// output is empty.
struct ConformCase {
    std::string src;
    long style;
    long type;
    short result;
    std::string out;
};

class PathConform : public kiv::test::PathFixture {
protected:
    // Both the text and the result code are compared for each row, and the failure message repeats
    // the inputs, since the rows share one source line.
    void check(const std::vector<ConformCase>& cases)
    {
        for (const ConformCase& c : cases) {
            // No row expects 9, so a result that is never written shows up as a mismatch.
            short result = 9;
            EXPECT_EQ(conform(c.src, c.style, c.type, &result), c.out)
                << "'" << c.src << "' style " << c.style << " type " << c.type;
            EXPECT_EQ(result, c.result) << "'" << c.src << "' style " << c.style << " type " << c.type;
        }
    }
};

// The absolute form puts the volume in front, while the boot form starts at the root and places
// other volumes under /Volumes. The style then sets the separators: "Data:/a" in boot form is
// "/Volumes/Data/a", which in colon style reads "^:Volumes:Data:a".
TEST_F(PathConform, BootVolumeAndOtherVolumes)
{
    check({
        {"/home/u/x", slash, PATH_TYPE_ABSOLUTE, 0, "Boot:/home/u/x"},
        {"Boot:/home/u/x", slash, PATH_TYPE_BOOT, 0, "/home/u/x"},
        {"Boot:/home/u/x", PATH_STYLE_NATIVE, PATH_TYPE_PATH, 0, "/home/u/x"},
        {"Boot:", slash, PATH_TYPE_BOOT, 0, "/"},
        {"Data:/a/b", slash, PATH_TYPE_BOOT, 0, "/Volumes/Data/a/b"},
        {"/Volumes/Data/a/b", slash, PATH_TYPE_ABSOLUTE, 0, "Data:/a/b"},
        {"/Volumes/Data", slash, PATH_TYPE_ABSOLUTE, 0, "Data:/"},
        // The boot volume's folder under /Volumes is the root itself.
        {"/Volumes/Boot/home/u", slash, PATH_TYPE_BOOT, 0, "/home/u"},
        {"/Volumes/Boot/home/u", slash, PATH_TYPE_ABSOLUTE, 0, "Boot:/home/u"},
        // A native name is returned untouched, dot components and all.
        {"/a/../b/./c", PATH_STYLE_NATIVE, PATH_TYPE_PATH, 0, "/a/../b/./c"},
        {"/a/../b", slash, PATH_TYPE_PATH, 0, "/b"},
        // Styles.
        {"Disk:/a/b", PATH_STYLE_COLON, PATH_TYPE_IGNORE, 0, "Disk:a:b"},
        {"Disk:/a/b", PATH_STYLE_BACKSLASH, PATH_TYPE_IGNORE, 0, "Disk:\\a\\b"},
        {"Disk:a:b", slash, PATH_TYPE_IGNORE, 0, "Disk:/a/b"},
        {"/home/u", PATH_STYLE_COLON, PATH_TYPE_ABSOLUTE, 0, "Boot:home:u"},
        {"Data:/a", PATH_STYLE_COLON, PATH_TYPE_BOOT, 0, "^:Volumes:Data:a"},
        // The empty name.
        {"", slash, PATH_TYPE_ABSOLUTE, 0, ""},
        {"", slash, PATH_TYPE_RELATIVE, 0, ""},
        {"", slash, PATH_TYPE_BOOT, 0, ""},
        // A ".." above the first component names nothing.
        {"Disk:/../a", slash, PATH_TYPE_IGNORE, -1, ""},
        {"./../a", slash, PATH_TYPE_IGNORE, -1, ""},
        {"~/../x", slash, PATH_TYPE_IGNORE, -1, ""},
        {"/../etc", slash, PATH_TYPE_BOOT, -1, ""},
        {"Disk:/a/../b", slash, PATH_TYPE_IGNORE, 0, "Disk:/b"},
    });
}

// "./" stands for the application folder. "./sub/x" gives the kernel() name in absolute form and
// the native() name in boot form. Going back, the folder must match as whole components: "apple/x"
// begins with the letters of "app" but lies outside it.
TEST_F(PathConform, RelativeNamesAreInsideTheApplicationFolder)
{
    const std::string parent = kernel();
    check({
        {native("app/sub/x"), slash, PATH_TYPE_RELATIVE, 0, "./sub/x"},
        {kernel("app/sub/x"), slash, PATH_TYPE_RELATIVE, 0, "./sub/x"},
        {kernel("app"), slash, PATH_TYPE_RELATIVE, 0, "./"},
        {"./sub/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("app/sub/x")},
        {":sub:x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("app/sub/x")},
        {"./sub/x", slash, PATH_TYPE_BOOT, 0, native("app/sub/x")},
        {"../x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("x")},
        {"./x", PATH_STYLE_COLON, PATH_TYPE_IGNORE, 0, ":x"},
        // Outside: elsewhere, or in a sibling whose name starts with the folder's.
        {"/elsewhere/x", slash, PATH_TYPE_RELATIVE, -1, ""},
        {native("apple/x"), slash, PATH_TYPE_RELATIVE, -1, ""},
        // Relative targets compare letter case exactly.
        {"Boot:" + native("APP/x"), slash, PATH_TYPE_RELATIVE, -1, ""},
        // Named roots never become relative.
        {"Desktop:/x", slash, PATH_TYPE_RELATIVE, -1, ""},
    });
    // With no application folder id, there is nothing for "./" to stand for. This comes last
    // because the rows above need the id.
    g_path_roots.app = 0;
    check({{"./x", slash, PATH_TYPE_ABSOLUTE, -1, ""}});
}

// "desktop:/x" differs from "Desktop" in the first letter alone and is the root. "DESKTOP:/x"
// differs in later letters too, and "Desktops:/x" is longer, so both are kept as ordinary volume
// names.
TEST_F(PathConform, NamedRootsMatchTheirFirstLetterIgnoringCase)
{
    check({
        {"Desktop:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("desktop/x")},
        {"desktop:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("desktop/x")},
        {"DESKTOP:/x", slash, PATH_TYPE_ABSOLUTE, 0, "DESKTOP:/x"},
        {"Desktops:/x", slash, PATH_TYPE_ABSOLUTE, 0, "Desktops:/x"},
        {"~/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("home/x")},
        {"Tempfolder:/x", slash, PATH_TYPE_BOOT, 0, native("temp/x")},
        {"Userkiv:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("userkiv/x")},
        {"Q52:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("support/x")},
        {"Desktop:/a/b", PATH_STYLE_COLON, PATH_TYPE_IGNORE, 0, "Desktop:a:b"},
        // Back into the roots; the folder is matched ignoring case, the rest kept.
        {kernel("desktop/x"), slash, PATH_TYPE_DESKTOP, 0, "Desktop:/x"},
        {native("home/a/b"), slash, PATH_TYPE_TILDE, 0, "~/a/b"},
        {kernel("temp/x"), slash, PATH_TYPE_TEMPFOLDER, 0, "Tempfolder:/x"},
        {kernel("userkiv/x"), slash, PATH_TYPE_USERKIV, 0, "Userkiv:/x"},
        {kernel("support/x"), slash, PATH_TYPE_Q52, 0, "Q52:/x"},
        {"Boot:" + native("SUPPORT/x"), slash, PATH_TYPE_Q52, 0, "Q52:/x"},
        {kernel("desktopx/y"), slash, PATH_TYPE_DESKTOP, -1, ""},
        {"Desktop:/x", slash, PATH_TYPE_TILDE, -1, ""},
        {"./x", slash, PATH_TYPE_Q52, -1, ""},
    });
    // A root whose folder is not known fails.
    g_path_roots.support = 0;
    // An id of 0 marks the folder as unknown; conversion then fails both out of the root and back
    // into it.
    g_path_roots.desktop = 0;
    check({
        {"Q52:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        {kernel("support/x"), slash, PATH_TYPE_Q52, -1, ""},
        {"Desktop:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
    });
}

// What follows "Q52_AU:/" becomes one file name: in "Dev/Synth" the slash is written as "&#47;"
// and ".auinfo" is added, giving "Dev&#47;Synth.auinfo". Without the escape the name would point
// into a subfolder "Dev". The way back undoes both steps, and an empty name gives the folder
// itself with no suffix.
TEST_F(PathConform, PluginInformationNamesAreEscapedFilesOfTheSettingsFolder)
{
    const std::string au = kernel("settings/AudioUnits/");
    check({
        {"Q52_AU:/Dev/Synth", slash, PATH_TYPE_ABSOLUTE, 0, au + "Dev&#47;Synth.auinfo"},
        {au + "Dev&#47;Synth.auinfo", slash, PATH_TYPE_PLUGININFO, 0, "Q52_AU:/Dev/Synth"},
        {"Q52_AU:/", slash, PATH_TYPE_ABSOLUTE, 0, au},
        {"Q52_AU:/Dev/Synth", slash, PATH_TYPE_PLUGININFO, 0, "Q52_AU:/Dev/Synth"},
        // The VST3 folder does not exist.
        {"Q52_VST3:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        {"Desktop:/x", slash, PATH_TYPE_PLUGININFO, -1, ""},
    });
}

// No project or patcher is set up here, so both roots must fail in either direction and not fall
// back to another folder.
TEST_F(PathConform, ProjectAndPatcherRootsNeedTheirContext)
{
    check({
        {"Project:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        {"Patcher:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        {kernel("x"), slash, PATH_TYPE_PROJECT, -1, ""},
        {kernel("x"), slash, PATH_TYPE_PATCHER, -1, ""},
        // Inside an event without a patcher.
    });
    // An open event is not enough: its patcher is null, so the root still has no folder.
    eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, nullptr);
    check({{"Patcher:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""}});
    eventcontext_end();
}

// A core interface that knows one package.
class PackageCore : public kiv::CoreInterface {
public:
    // The folder is a path id, handed out for the package names accepted below.
    explicit PackageCore(short folder) : folder_(folder) {}
    void object_poststring(object*, long, long, const char*) override {}
    short packages_getpackagepath_caseinsensitive(const char* name) override
    {
        // An unknown name gives 0, no folder, which is what makes "Package:/Other/x" fail.
        return std::string(name) == "trov" || std::string(name) == "Trov" ? folder_ : 0;
    }

private:
    short folder_;
};

// The first component picks the package folder and the rest is appended to it. "Package:/trov"
// comes out as "pkgs/Trov", so the spelling is that of the folder and not of the name asked for.
TEST_F(PathConform, PackageNamesUseThePackageFolder)
{
    PackageCore core(kiv::test::folder_id(native("pkgs/Trov")));
    kiv::set_core_interface(&core);
    check({
        {"Package:/Trov/help/x.kivhelp", slash, PATH_TYPE_ABSOLUTE, 0, kernel("pkgs/Trov/help/x.kivhelp")},
        {"Package:/trov", slash, PATH_TYPE_BOOT, 0, native("pkgs/Trov")},
        {"Package:/Other/x", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        {"Package:/Trov/x", slash, PATH_TYPE_PACKAGE, 0, "Package:/Trov/x"},
        {"Package:/Trov/x", slash, PATH_TYPE_RELATIVE, -1, ""},
    });
    // core is a local variable, so the kernel must let go of it before the test returns.
    kiv::set_core_interface(nullptr);
}

// A patcher with the attributes the Patcher root reads, its own top patcher, and a project
// that answers "getprojectpath".
struct FakePatcher {
    // The object header comes first, so a pointer to the struct can be used as an object pointer.
    object ob;
    t_atom_long vol;
    object* collective;
};

struct FakeProject {
    object ob;
    t_atom_long folder;
};

// Bound to the class as an untyped method, so the argument and return types here must suit the way
// the message is called.
void* project_getprojectpath(FakeProject* x)
{
    // The folder id travels in the pointer value itself; there is no memory behind it to read or
    // free.
    return reinterpret_cast<void*>(static_cast<t_ptr_int>(x->folder));
}

// Each patcher counts as its own top patcher, so vol and collective are read from the very object
// placed in the event context.
class TopIsSelf : public kiv::PatcherInterface {
public:
    object* jpatcher_get_toppatcher(object* x) override { return x; }
    char jpatcher_get_outletsdisabled(object*) override { return 0; }
    void jpatcher_set_outletsdisabled(object*, char) override {}
};

class ProjectCore : public kiv::CoreInterface {
public:
    // Null until the test assigns one; the test owns the object and frees it.
    object* project = nullptr;
    void object_poststring(object*, long, long, const char*) override {}
    t_kiv_err event_getproject(object** out) override
    {
        *out = project;
        // Success is reported even while project is null, so the caller has to look at the pointer
        // as well as at the error.
        return 0;
    }
};

// A pointer that is not null gives the desktop folder and null gives 0; the object behind it is
// never read.
short collective_folder(void* collective)
{
    return collective ? g_path_roots.desktop : 0;
}

// Classes and interfaces are set up first, then the objects, then the events. The end of the test
// undoes this in turn: events are closed, the interfaces are withdrawn, and the objects are freed
// last.
TEST_F(PathConform, ProjectAndPatcherFoldersOfTheCurrentEvent)
{
    attr_init();
    kivclass* pc = class_new("jpatcher", nullptr, nullptr, sizeof(FakePatcher), nullptr, 0);
    // The attribute names are what the conversion looks up, so they must stay "vol" and
    // "collective" even if the struct fields are renamed.
    class_addattr(pc, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr, offsetof(FakePatcher, vol)));
    class_addattr(pc, attr_offset_new("collective", gensym("object"), 0, nullptr, nullptr,
                                      offsetof(FakePatcher, collective)));
    class_register(gensym("nobox"), pc);
    kivclass* jc = class_new("path_project", nullptr, nullptr, sizeof(FakeProject), nullptr, 0);
    // The message name is the link between the project class and the Project root; the function
    // returns the folder id set below.
    class_addmethod(jc, reinterpret_cast<method>(&project_getprojectpath), "getprojectpath", atomtype_cant, 0);
    class_register(gensym("nobox"), jc);
    TopIsSelf patchers;
    kiv::set_patcher_interface(&patchers);
    ProjectCore core;
    kiv::set_core_interface(&core);

    auto project = static_cast<FakeProject*>(object_alloc(jc));
    // The project sits in the "userkiv" folder, so "Project:/x" must give "userkiv/x", and "app/x"
    // lies outside it.
    project->folder = g_path_roots.userkiv;
    core.project = &project->ob;
    check({
        {"Project:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("userkiv/x")},
        {kernel("userkiv/x"), slash, PATH_TYPE_PROJECT, 0, "Project:/x"},
        {native("userkiv/a/b"), slash, PATH_TYPE_PROJECT, 0, "Project:/a/b"},
        {kernel("app/x"), slash, PATH_TYPE_PROJECT, -1, ""},
        {"Project:/x", slash, PATH_TYPE_PATCHER, -1, ""},
    });

    auto patcher = static_cast<FakePatcher*>(object_alloc(pc));
    patcher->vol = g_path_roots.temp;
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, 0, 0, patcher);
    // The inner event has no patcher, yet the rows below succeed, so the patcher of the enclosing
    // loading event must be found through it.
    eventcontext_begin(EVENTCONTEXT_KIND_UI, 0, 0, nullptr);
    check({
        {"Patcher:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("temp/x")},
        {kernel("temp/y"), slash, PATH_TYPE_PATCHER, 0, "Patcher:/y"},
    });
    // Loaded from a collective: the folder holding the collective's file.
    patcher->vol = 10;
    // Volume 10 is not a folder on disk, and with no collective set there is nothing else to go
    // by.
    check({{"Patcher:/x", slash, PATH_TYPE_ABSOLUTE, -1, ""}});
    // The project object serves here simply as a pointer that is not null, which is all that
    // collective_folder() tests.
    patcher->collective = &project->ob;
    hooks_.collective_folder = &collective_folder;
    check({{"Patcher:/x", slash, PATH_TYPE_ABSOLUTE, 0, kernel("desktop/x")}});
    // One end for each begin, the inner event first; the patcher is freed after both are closed.
    eventcontext_end();
    eventcontext_end();

    // Both interfaces are local variables and must be withdrawn before they go out of scope.
    kiv::set_core_interface(nullptr);
    kiv::set_patcher_interface(nullptr);
    object_free(patcher);
    object_free(project);
}

// The application folder gives "./", home gives "~", and the support and plug-in folders give
// their own roots. "Data:/x" is in none of these, so it ends in boot form as "/Volumes/Data/x".
TEST_F(PathConform, DatabaseFormTakesTheFirstFormThatConverts)
{
    check({
        {kernel("app/x"), slash, PATH_TYPE_DATABASE, 0, "./x"},
        {kernel("home/x"), slash, PATH_TYPE_DATABASE, 0, "~/x"},
        {kernel("support/x"), slash, PATH_TYPE_DATABASE, 0, "Q52:/x"},
        {"Data:/x", slash, PATH_TYPE_DATABASE, 0, "/Volumes/Data/x"},
        {kernel("settings/AudioUnits/a.auinfo"), slash, PATH_TYPE_DATABASE, 0, "Q52_AU:/a"},
    });
}

TEST_F(PathConform, NullAndSharedBuffersAndOverlongNames)
{
    // The buffer starts with text in it, so the empty string after the refused call proves that
    // the output was cleared.
    char buf[MAX_PATH_CHARS] = "junk";
    EXPECT_EQ(path_nameconform(nullptr, buf, slash, PATH_TYPE_ABSOLUTE), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(path_nameconform("/a", nullptr, slash, PATH_TYPE_ABSOLUTE), -1);

    std::snprintf(buf, sizeof(buf), "%s", "/a/b");
    // Source and result are the same buffer here; the result is longer than the source, so writing
    // it before the source is fully read would spoil the input.
    EXPECT_EQ(path_nameconform(buf, buf, slash, PATH_TYPE_ABSOLUTE), 0);
    EXPECT_STREQ(buf, "Boot:/a/b");

    // A name that would not fit once made absolute is refused, never cut to another name.
    const std::string deep = "./" + std::string(2040, 'x');
    // The name has 2042 characters and would fit as it stands, but replacing "./" with the full
    // application folder takes it past the limit of 2047.
    EXPECT_EQ(conform(deep, slash, PATH_TYPE_ABSOLUTE), "");
    const std::string long_volume(3000, 'v');
    short result = 0;
    const std::string out = conform(long_volume + ":/a", slash, PATH_TYPE_IGNORE, &result);
    // Just the length limit is checked here; NamesAreReadWholeOrRefused expects the same input to
    // be refused with -1.
    EXPECT_LE(out.size(), 2047u);
}

TEST_F(PathConform, NamesAreReadWholeOrRefused)
{
    // With a leading "/" this makes 2047 characters, the longest name that fits. Colon style turns
    // "/" into "^:", giving 2048, which is refused; the rows with "yy" are too long from the
    // start, even in native style.
    const std::string long_tail(2046, 'x');
    check({
        // Only a whole "/Volumes/" first folder names a volume.
        {"SVolumes:/a/b", slash, PATH_TYPE_ABSOLUTE, 0, "SVolumes:/a/b"},
        {"xVolumes/Data/a", slash, PATH_TYPE_ABSOLUTE, 0, "xVolumes:/Data/a"},
        {"/VolumesX/a", slash, PATH_TYPE_ABSOLUTE, 0, "Boot:/VolumesX/a"},
        // An empty volume name is no volume, and "." and ".." are none either.
        {"/Volumes//a", slash, PATH_TYPE_ABSOLUTE, 0, "Boot:/Volumes//a"},
        {"/Volumes/", slash, PATH_TYPE_BOOT, 0, "/Volumes/"},
        {"/Volumes/../etc", slash, PATH_TYPE_BOOT, -1, ""},
        {".:/etc", slash, PATH_TYPE_PATH, -1, ""},
        {"..", slash, PATH_TYPE_ABSOLUTE, -1, ""},
        // A name longer than a result can hold, or one that grows past it, is never cut.
        {"/" + long_tail, slash, PATH_TYPE_BOOT, 0, "/" + long_tail},
        {"/" + long_tail, PATH_STYLE_COLON, PATH_TYPE_BOOT, -1, ""},
        {"/" + long_tail + "yy", PATH_STYLE_NATIVE, PATH_TYPE_PATH, -1, ""},
        {"/" + long_tail + "yy", slash, PATH_TYPE_BOOT, -1, ""},
        {std::string(3000, 'v') + ":/a", slash, PATH_TYPE_IGNORE, -1, ""},
    });
}

// The name is the part of the variable before the first separator: "Data/x" gives "Data". Where
// that part is empty, as for "/x" or ":", the name is "root".
TEST_F(PathConform, BootVolumeNameFromTheEnvironment)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Data", "Data"}, {"Data/x", "Data"}, {"", "root"}, {"/x", "root"}, {":", "root"}, {"\\a", "root"},
    };
    for (const auto& [env, name] : cases) {
        ::setenv("KIV_BOOT_VOLUME", env, 1);
        // The variable is read by this call, so it has to follow each setenv before boot_volume()
        // is compared.
        kiv::files::path_getboot();
        EXPECT_EQ(kiv::files::boot_volume(), name) << "'" << env << "'";
    }
    ::setenv("KIV_BOOT_VOLUME", "Boot", 1);
    // Puts back the volume name that the other tables are written for, such as "Boot:/home/u/x".
    kiv::files::path_getboot();
}

}  // namespace
