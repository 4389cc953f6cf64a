// Loads that find a patcher already open in a top-level window, and the table of private
// entries handed to the next patcher made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/hashtab.h"
#include "kiv/jloading.h"
#include "kiv/jnameload.h"
#include "patcher/support/box_fixture.h"
#include "temp_folder.h"

namespace kiv::test {
namespace {

constexpr t_fourcc kWindowsJSON = 0x4A534F4E;

// Top-level windows as the window class lists them: each shows a patcher and its file path, and
// records the messages its patcher would get from the loader through the window.
struct twind {
    object ob;
    symbol* filepath;
    object* patcher;
};

std::vector<twind*>& windows()
{
    static std::vector<twind*> w;
    return w;
}

void twind_iterate(void*, void (*fn)(void*, void*), void* context)
{
    for (twind* w : windows())
        fn(w, context);
}

kivclass* window_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(sym("nobox"), sym("jwind"));
    if (c)
        return c;
    c = class_new("jwind", nullptr, nullptr, sizeof(twind), nullptr, 0);
    class_addmethod(c, as_method(&twind_iterate), "iterate", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("filepath", sym("symbol"), 0, nullptr, nullptr, offsetof(twind, filepath)));
    class_addattr(c, attr_offset_new("patcher", sym("object"), 0, nullptr, nullptr, offsetof(twind, patcher)));
    class_register(sym("nobox"), c);
    return c;
}

class OpenWindows : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        files.make();
        files.write("shown.kivpat", R"({"patcher": {"boxes": [], "lines": []}})");
        windows().clear();
        auto w = static_cast<twind*>(object_alloc(window_class()));
        w->filepath = sym(files.full("shown.kivpat").c_str());
        w->patcher = reinterpret_cast<object*>(p);
        windows().push_back(w);
    }
    void TearDown() override
    {
        for (twind* w : windows())
            object_free(w);
        windows().clear();
        BoxTest::TearDown();
    }
    TempFolder files;
};

// Unique loads give the open window's patcher; other loads, and files no window shows, load anew.
TEST_F(OpenWindows, UniqueLoadsReuseTheOpenPatcher)
{
    files.write("other.kivpat", R"({"patcher": {"boxes": [], "lines": []}})");
    EXPECT_EQ(loader_findtoplevelwindow("shown.kivpat", files.path), p);
    EXPECT_EQ(loader_findtoplevelwindow("other.kivpat", files.path), nullptr);
    EXPECT_EQ(loader_findtoplevelwindow(files.full("shown.kivpat").c_str(), 0), p);

    struct Case {
        const char* file;
        t_atom_long unique;
        bool reused;
    };
    for (const Case& c : {Case{"shown.kivpat", 1, true}, Case{"shown.kivpat", 0, false},
                          Case{"other.kivpat", 1, false}}) {
        for (int road = 0; road < 2; ++road) {
            void* made = road == 0 ? fileload_unique(c.file, files.path, kWindowsJSON, c.unique)
                                   : nameload_unique_internal(c.file, files.path, kWindowsJSON, 0, nullptr, 0,
                                                              c.unique);
            ASSERT_NE(made, nullptr) << c.file << " " << road;
            EXPECT_EQ(made == p, c.reused) << c.file << " unique " << c.unique << " road " << road;
            if (made != p)
                object_free(made);
        }
    }
}

// Without the window class nothing counts as open.
TEST(OpenWindowsAbsent, NoWindowClassFindsNothing)
{
    PatcherLayer layer;
    EXPECT_EQ(loader_findtoplevelwindow("shown.kivpat", 0), nullptr);
}

// The table is held for the next patcher only while the load runs; the binding is given back.
TEST_F(OpenWindows, TheNextPrototypeIsSetForTheLoadAndGivenBack)
{
    t_hashtab* table = hashtab_new(0);
    const char text[] = R"({"patcher": {"boxes": [], "lines": []}})";
    void* made = lowload_jpatcher_frombuffer_withobexprototype(text, sizeof text - 1, table);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jpatcher_getnextobexprototype(), nullptr);
    EXPECT_EQ(jpatcher_setnextobexprototype(table), nullptr);
    EXPECT_EQ(jpatcher_getnextobexprototype(), table);
    EXPECT_EQ(jpatcher_setnextobexprototype(nullptr), table);
    object_free(made);
    object_free(table);
}

}  // namespace
}  // namespace kiv::test
