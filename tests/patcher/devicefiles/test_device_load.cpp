// Loading device files: the kind and patcher blocks, the device information seen during the
// load, the version check through the application object, and frozen devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/collective.h"
#include "kiv/eventcontext.h"
#include "kiv/fileusage.h"
#include "kiv/jloading.h"
#include "patcher/devicefiles/device_fixture.h"

namespace kiv::test {
namespace {

// Loads device files through the general loader and looks at the patcher that comes out. Each test
// writes a file from blocks, loads it by name and frees the result. Some tests reach around the
// patcher: one reads the dictionary that the loader fills during a loading event, another binds a
// small application object to the "kiv" symbol to answer the version check. That object's answer
// and the last question put to it live in function statics, so bind_app must reset them before
// each load. The last test wraps a whole collective file in the patcher block.
constexpr t_fourcc kAqvd = 0x61717664;

const std::string kOneBox = R"({"patcher": {"boxes": [{"box": {"kivclass": "tbox", "patching_rect": [1, 2, 30, 20]}}],
                                "lines": []}})";

// The application object's version check: answers the test's word and keeps what it was asked.
struct tapp {
    // The object header comes first because instances are handed around as plain object pointers.
    object ob;
};
t_atom_long& app_answer()
{
    static t_atom_long a;
    return a;
}
std::vector<t_atom_long>& app_asked()
{
    static std::vector<t_atom_long> v;
    return v;
}
// An answer of 0 lets the patcher load and 1 refuses it, as the cases of the version test show.
t_atom_long tapp_check(tapp*, t_atom_long major, t_atom_long minor, t_atom_long revision)
{
    app_asked() = {major, minor, revision};
    return app_answer();
}

class DeviceLoad : public DeviceTest {
protected:
    void TearDown() override
    {
        // The symbol is unbound before the object is freed, so that it never points at freed
        // memory.
        gensym("kiv")->binding = nullptr;
        if (app)
            object_free(app);
        DeviceTest::TearDown();
    }
    // Registers the class on the first call and finds it again on later ones, since classes
    // outlive a single test. It overwrites app without freeing it, so a test that binds twice must
    // free the earlier object itself.
    void bind_app(t_atom_long answer)
    {
        using kiv::objects::as_method;
        kivclass* c = class_findbyname(sym("nobox"), sym("tdevapp"));
        if (!c) {
            c = class_new("tdevapp", nullptr, nullptr, sizeof(tapp), nullptr, 0);
            class_addmethod(c, as_method(&tapp_check), "checkpatcherversion", atomtype_cant, 0);
            class_register(sym("nobox"), c);
        }
        app = static_cast<object*>(object_alloc(c));
        gensym("kiv")->binding = app;
        app_answer() = answer;
        // The emptied list is how a test can tell that the check was not called at all.
        app_asked().clear();
    }
    // The caller owns the patcher and frees it; null means that the load was refused.
    t_jpatcher* load(const char* name) { return static_cast<t_jpatcher*>(lowload_type(name, folder, kAqvd, 0, nullptr, 0)); }

    object* app = nullptr;
};

TEST_F(DeviceLoad, TheLoaderReadsKindAndPatcherBlocksInThatOrder)
{
    struct Case {
        const char* name;
        std::string bytes;
        long boxes;  // -1: no patcher
    };
    // The kind block has to come before the patcher block: without it, or with the two swapped,
    // nothing loads. An empty patcher block is not an error but gives a patcher with no boxes,
    // unlike a missing one.
    const Case cases[] = {
        {"plain.aqvd", block("reda", "aaaa") + block("ptch", kOneBox), 1},
        {"noted.aqvd", block("reda", "iiii") + block("anno", std::string("x", 2)) + block("ptch", kOneBox), 1},
        {"empty.aqvd", block("reda", "aaaa") + block("ptch", ""), 0},
        {"nokind.aqvd", block("ptch", kOneBox), -1},
        {"kindlast.aqvd", block("ptch", kOneBox) + block("reda", "aaaa"), -1},
        {"truncated.aqvd", block("reda", "aaaa") + header("ptch", 4000) + kOneBox, -1},
        {"hostile.aqvd", block("reda", "aaaa") + header("ptch", 0xFFFFFFFFu), -1},
        {"nopatcher.aqvd", block("reda", "aaaa"), -1},
    };
    for (const Case& c : cases) {
        write(c.name, c.bytes);
        t_jpatcher* x = load(c.name);
        EXPECT_EQ(x != nullptr, c.boxes >= 0) << c.name;
        if (!x)
            continue;
        EXPECT_EQ(linklist_getsize(x->boxes), c.boxes) << c.name;
        object_free(x);
    }
}

TEST_F(DeviceLoad, TheDevicePatcherKnowsItsFileAndDefinesTheDeviceAttributes)
{
    write("dev.aqvd", block("reda", "mmmm") + block("ptch", R"({"patcher": {"latency": 64, "is_mpe": 1,
        "minimum_kiv_version": "8.5", "boxes": [], "lines": []}})"));
    t_jpatcher* x = load("dev.aqvd");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->filename, sym("dev.aqvd"));
    EXPECT_EQ(x->path, folder);
    void* mark = nullptr;
    // The lookup returns 0 when the key is found, so the ordinary patcher below must give
    // something other than 0.
    EXPECT_EQ(object_obex_lookup(x, sym("##aqvd##"), &mark), 0);
    EXPECT_NE(mark, nullptr);
    EXPECT_EQ(object_attr_getlong(x, sym("latency")), 64);
    EXPECT_EQ(object_attr_getlong(x, sym("is_mpe")), 1);
    EXPECT_EQ(object_attr_getsym(x, sym("minimum_kiv_version")), sym("8.5"));
    // This attribute is not in the file: it exists on the device patcher all the same and reads as
    // the empty symbol.
    EXPECT_EQ(object_attr_getsym(x, sym("minimum_arvo_version")), sym(""));
    object_free(x);

    // An ordinary patcher neither gets the mark nor the attributes.
    EXPECT_EQ(object_attr_get(p, sym("latency")), nullptr);
    EXPECT_NE(object_obex_lookup(p, sym("##aqvd##"), &mark), 0);
}

TEST_F(DeviceLoad, OnlyTheFiveKindsAreRecordedInTheDeviceInformation)
{
    // The code is the four letters as ASCII, so "natt" gives 6E 61 74 74. An unknown kind and one
    // shorter than four letters record nothing, yet the data still loads.
    const std::pair<const char*, t_atom_long> cases[] = {
        {"natt", 0x6E617474}, {"nagg", 0x6E616767}, {"aaaa", 0x61616161}, {"zzzz", -1}, {"aa", -1},
    };
    for (const auto& [kind, code] : cases) {
        write("k.aqvd", block("reda", kind) + block("ptch", "{}"));
        t_dictionary* info = dictionary_new();
        // While this context is open the loader can reach the info dictionary, so it must enclose
        // the load and be closed before info is freed.
        eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_AQVD, 0, info);
        t_handle data = nullptr;
        EXPECT_EQ(loader_loadaqvd_tohandle("k.aqvd", folder, &data), 0) << kind;
        eventcontext_end();
        ASSERT_NE(data, nullptr);
        // Only the first two bytes are compared, so the size of the handle is not tested here.
        EXPECT_EQ(std::string(*data, 2), "{}");
        sysmem_freehandle(data);
        // Starts at -1 so that a missing entry shows up as -1 in the comparison.
        t_atom_long recorded = -1;
        dictionary_getlong(info, sym("aqvdtype"), &recorded);
        EXPECT_EQ(recorded, code) << kind;
        object_free(info);
    }
}

TEST_F(DeviceLoad, TheApplicationObjectChecksTheSavedVersion)
{
    const std::string newer = R"({"patcher": {"appversion": {"major": 99, "minor": 2, "revision": 3}, "boxes": []}})";
    const std::string partial = R"({"patcher": {"appversion": {"major": 7}, "boxes": []}})";
    const std::string none = R"({"patcher": {"boxes": []}})";
    struct Case {
        const std::string& text;
        t_atom_long answer;
        bool loads;
        std::vector<t_atom_long> asked;
    };
    // Missing parts of a version are filled in: major 7 alone is asked about as 7, 1, 8. Without
    // any version the object is not asked, so the patcher loads even though the answer would
    // refuse it.
    const Case cases[] = {
        {newer, 0, true, {99, 2, 3}},
        {newer, 1, false, {99, 2, 3}},
        {partial, 0, true, {7, 1, 8}},
        {none, 1, true, {}},
    };
    for (const Case& c : cases) {
        bind_app(c.answer);
        write("v.aqvd", block("reda", "aaaa") + block("ptch", c.text));
        t_jpatcher* x = load("v.aqvd");
        EXPECT_EQ(x != nullptr, c.loads) << c.text;
        EXPECT_EQ(app_asked(), c.asked) << c.text;
        if (x)
            object_free(x);
        gensym("kiv")->binding = nullptr;
        object_free(app);
        // Cleared so that TearDown does not free the same object again after the last row.
        app = nullptr;
    }
}

TEST_F(DeviceLoad, AFrozenDeviceLoadsFromTheFirstEntryOfItsCollective)
{
    t_xpcoll* w = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("frozen.qvf", folder, &w), 0);
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(kOneBox.size()));
    std::memcpy(*h, kOneBox.data(), kOneBox.size());
    ASSERT_NE(xpcoll_addhandle(w, h, "inner.kivpat", 0x4A534F4E, 0, 128, 0, 0), nullptr);
    sysmem_freehandle(h);
    ASSERT_EQ(xpcoll_endwrite(w), 0);
    xpcoll_free(w);
    // The finished collective becomes the patcher block byte for byte, which is why it has to be
    // completely written and closed first.
    write("frozen.aqvd", block("reda", "aaaa") + block("ptch", read("frozen.qvf")));

    t_jpatcher* x = load("frozen.aqvd");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(linklist_getsize(x->boxes), 1);
    // The patcher keeps its collective after loading, and the collective's volume number lies in
    // the range that starts at XPCOLL_FIRST_VOLUME.
    ASSERT_NE(x->collective, nullptr);
    EXPECT_GE(xpcoll_getvol(reinterpret_cast<t_xpcoll*>(x->collective)), XPCOLL_FIRST_VOLUME);
    object_free(x);

    // A block that only looks like a collective gives nothing.
    write("broken.aqvd", block("reda", "aaaa") + block("ptch", read("frozen.qvf").substr(0, 20)));
    // Twenty bytes keep the start of the collective but cut off the rest, so recognising the
    // beginning is not enough to load it.
    EXPECT_EQ(load("broken.aqvd"), nullptr);

    // A collective without entries holds no patcher: nothing, and the collective is let go.
    ASSERT_EQ(xpcoll_beginwrite("none.qvf", folder, &w), 0);
    ASSERT_EQ(xpcoll_endwrite(w), 0);
    xpcoll_free(w);
    write("none.aqvd", block("reda", "aaaa") + block("ptch", read("none.qvf")));
    EXPECT_EQ(load("none.aqvd"), nullptr);
}

}  // namespace
}  // namespace kiv::test
