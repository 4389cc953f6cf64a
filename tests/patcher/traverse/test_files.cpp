// Listing and collecting the abstractions, externals and used files of a patcher tree.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "kiv/fileref.h"
#include "traverse/traverse_internal.h"
#include "patcher/traverse/tree_fixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

short folder_id(const fs::path& folder)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    return path_frompathname(folder.c_str(), &path, name) == 0 ? path : 0;
}

void nothing(object*) {}

// What a used-files box reports: "addfile" entries naming files of the source folder.
std::vector<std::string>& reported()
{
    static std::vector<std::string> names;
    return names;
}
short s_source = 0;

void tusage_fileusage(object*, binbuf* b)
{
    // An absolute name is reported without a folder.
    for (const std::string& name : reported())
        binbuf_vinsert(b, "sslsl", gensym("#CX"), gensym("addfile"), 0, gensym(name.c_str()),
                       name[0] == '/' ? 0 : int(s_source));
}

// root/a/src holds the patch's files; root/b/dest receives the collection.
class Files : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        std::string pattern = fs::temp_directory_path() / "kiv_traverse_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        src = root / "a" / "src";
        dest = root / "b" / "dest";
        fs::create_directories(src);
        fs::create_directories(dest);
        for (const char* f : {"abs.kivpat", "top.kivpat", "data.txt"})
            std::ofstream(src / f) << f;
        std::ofstream(root / "a" / "up.txt") << "up";
        std::ofstream(root / "a" / "far.txt") << "far";
        for (const char* e : {"zukext", "oldext", "plainext"}) {
            fs::create_directories(src / (std::string(e) + ".qvo") / "Contents");
            std::ofstream(src / (std::string(e) + ".qvo") / "Contents" / "Info.plist") << e;
        }
        s_source = source = folder_id(src);
        destination = folder_id(dest);
        ASSERT_NE(source, 0);
        ASSERT_NE(destination, 0);

        p->filename = sym("top.kivpat");
        p->path = source;
        // One abstraction used three times, three externals and a box reporting used files.
        for (int i = 0; i < 3; ++i) {
            t_jpatcher* abs = sub_of(add(p, "tsub"));
            abs->filename = sym("abs.kivpat");
            abs->path = source;
        }
        external("zukext", "dsp64");
        external("oldext", "dsp");
        external("plainext", nullptr);
        t_jpatcher* nested = sub_of(add(p, "tsub"));
        external_in(nested, "zukext");
        external("tusage", "fileusage");
        reported().clear();
    }
    void TearDown() override
    {
        jtraverse_sethooks(nullptr);
        TreeTest::TearDown();
        fs::remove_all(root);
    }

    // A box of an external class: loaded from this case's source folder, answering the
    // selector. The class is made once; each case gives it its own folder.
    void external(const char* cls, const char* selector)
    {
        using kiv::objects::as_method;
        kivclass* c = class_getifloaded(sym("box"), sym(cls));
        if (!c) {
            c = class_new(cls, as_method(&tbox_new), as_method(&tbox_free), sizeof(tbox), nullptr, atomtype_gimme, 0);
            jbox_initclass(c, JBOX_DRAWFIRSTIN);
            if (selector && std::string(selector) == "fileusage")
                class_addmethod(c, as_method(&tusage_fileusage), selector, atomtype_cant, 0);
            else if (selector)
                class_addmethod(c, as_method(&nothing), selector, atomtype_cant, 0);
            class_register(sym("box"), c);
        }
        if (std::string(cls) != "tusage")
            class_setpath(c, source);
        external_in(p, cls);
    }
    void external_in(t_jpatcher* in, const char* cls) { add(in, cls); }

    fs::path root, src, dest;
    short source = 0;
    short destination = 0;
};

std::string row(const char* label, const char* name, const fs::path& file)
{
    std::string line = std::string(label) + name;
    line.append(12 + 19 - line.size(), ' ');  // the longest name, plainext.qvo, plus 19
    return line + "root:" + file.string() + "\n";  // the kernel form of an absolute path
}

TEST_F(Files, EachFileIsListedOnceWithItsKindPaddedToTheLongestName)
{
    const std::string text = kiv::patcher::listing_text(p);
    EXPECT_EQ(text, "Externals and subpatcher files for top.kivpat:\n" +
                        row("Abstraction    ", "abs.kivpat", src / "abs.kivpat") +
                        row("Zuk32 Object   ", "oldext.qvo", src / "oldext.qvo") +
                        row("Kiv Object     ", "plainext.qvo", src / "plainext.qvo") +
                        row("Zuk64 Object   ", "zukext.qvo", src / "zukext.qvo"));
    EXPECT_EQ(kiv::patcher::listing_title(p), "File List (top.kivpat)");

    static std::string shown;
    t_jtraverse_hooks hooks{};
    hooks.textwindow = [](const char* title, const char* body) { shown = std::string(title) + "|" + body; };
    jtraverse_sethooks(&hooks);
    jpatcher_listfiles(p);
    EXPECT_EQ(shown, "File List (top.kivpat)|" + text);
    shown.clear();
    object_method(p, sym("listfiles"));
    EXPECT_EQ(shown, "File List (top.kivpat)|" + text) << "the patcher's message";
}

TEST_F(Files, CollectionCopiesIntoTheChosenFolderOnly)
{
    static short chosen = 0;
    chosen = destination;
    t_jtraverse_hooks hooks{};
    hooks.choosefolder = [](short* path) -> short {
        *path = chosen;
        return 0;
    };
    jtraverse_sethooks(&hooks);
    reported() = {"data.txt", "../up.txt", (root / "a" / "far.txt").string(), "missing.txt", "<none>", ".."};
    jpatcher_collectfiles(p);

    for (const char* f : {"abs.kivpat", "top.kivpat", "data.txt", "far.txt", "zukext.qvo/Contents/Info.plist",
                          "oldext.qvo/Contents/Info.plist", "plainext.qvo/Contents/Info.plist"})
        EXPECT_TRUE(fs::exists(dest / f)) << f;
    EXPECT_FALSE(fs::exists(root / "b" / "up.txt")) << "a reported name never leads out of the folder";
    EXPECT_TRUE(console.posted("can't open missing.txt to include"));
    EXPECT_FALSE(console.posted("<none>"));
    EXPECT_TRUE(console.posted("Collect Externals and Subpatchers complete"));
    EXPECT_EQ(gensym("#CX")->binding, nullptr);
}

TEST_F(Files, CollectionWithoutAFolderOrOfAnUnsavedPatcher)
{
    jpatcher_collectfiles(p);  // no folder chooser: the listing goes to the console
    EXPECT_FALSE(console.posted("complete"));
    EXPECT_TRUE(console.posted("Externals and subpatcher files for top.kivpat:"));

    t_jpatcher* unsaved = new_patcher();
    EXPECT_EQ(jpatcher_collectobject_cb(reinterpret_cast<object*>(unsaved), &destination), -1);
    EXPECT_TRUE(console.posted("Could not collect a patcher (it might be unsaved)"));
    object_free(unsaved);
}

// The collector class is made when the patcher layer starts, for the process's target: the
// runtime case has a process of its own (fresh_process.txt).
TEST(FileCollector, IsMadeInTheEditor)
{
    PatcherLayer layer(KIV_TARGET_EDITOR);
    ASSERT_EQ(layer.patcher, 0);
    EXPECT_NE(class_getifloaded(sym("nobox"), sym("collector")), nullptr);
    EXPECT_NE(class_mess(class_findbyname(sym("nobox"), sym("jpatcher")), sym("collectfiles")), nullptr);
}

// A runtime has no collector; its "collectfiles" only lists, there being no folder to choose.
TEST(FileCollector, IsNotMadeInARuntime)
{
    PatcherLayer layer(KIV_TARGET_RUNTIME | KIV_TARGET_RUNTIME_APP);
    ASSERT_EQ(layer.patcher, 0);
    EXPECT_EQ(class_getifloaded(sym("nobox"), sym("collector")), nullptr);
    EXPECT_NE(class_mess(class_findbyname(sym("nobox"), sym("jpatcher")), sym("collectfiles")), nullptr);
}

}  // namespace
}  // namespace kiv::test
