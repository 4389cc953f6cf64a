// The patcher dictionary the writer builds, its order, and what reading it back restores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/jfileformat.h"
#include "kiv/jfill.h"
#include "kiv/jsort.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

t_dictionary* sub(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    dictionary_getdictionary(d, gensym(key), &o);
    return reinterpret_cast<t_dictionary*>(o);
}

std::vector<std::string> keys(t_dictionary* d)
{
    long n = 0;
    symbol** k = nullptr;
    dictionary_getkeys_ordered(d, &n, &k);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.push_back(k[i]->name);
    dictionary_freekeys(d, n, k);
    return out;
}

std::vector<t_dictionary*> entries(t_dictionary* patcher, const char* key, const char* wrap)
{
    object* arr = nullptr;
    dictionary_getatomarray(patcher, gensym(key), &arr);
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    std::vector<t_dictionary*> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(sub(static_cast<t_dictionary*>(atom_getobj(av + i)), wrap));
    return out;
}

std::string id_of(t_dictionary* box)
{
    symbol* s = nullptr;
    dictionary_getsym(box, gensym("id"), &s);
    return s ? s->name : "";
}

class FileFormat : public BoxTest {
protected:
    // The patcher dictionary of p, written (and ordered when asked).
    t_dictionary* written(bool sorted)
    {
        t_dictionary* top = dictionary_new();
        EXPECT_EQ(jpatcher_appendtodictionary(p, top), 0);
        if (sorted)
            jpatcher_sortdictionary(top);
        holder = top;
        return sub(top, "patcher");
    }
    void TearDown() override
    {
        if (holder)
            object_free(holder);
        BoxTest::TearDown();
    }
    t_dictionary* holder = nullptr;
};

TEST_F(FileFormat, BoxesRoundTripInCreationOrder)
{
    box({.x = 10, .id = "obj-1"});
    box({.x = 20, .id = "obj-2"});
    box({.x = 30, .id = "obj-3"});
    t_dictionary* d = written(true);
    std::vector<std::string> ids;
    for (t_dictionary* b : entries(d, "boxes", "box")) {
        ids.push_back(id_of(b));
        auto k = keys(b);
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end())) << id_of(b);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"obj-1", "obj-2", "obj-3"}));

    atom a;
    atom_setobj(&a, d);
    auto* q = static_cast<t_jpatcher*>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(linklist_getsize(q->boxes), 3);
    // The list holds the newest box first.
    std::vector<double> xs;
    for (t_atom_long i = 2; i >= 0; --i)
        xs.push_back(static_cast<t_jbox*>(linklist_getindex(q->boxes, i))->b_patching_rect.x);
    EXPECT_EQ(xs, (std::vector<double>{10, 20, 30}));
    object_free(q);
}

TEST_F(FileFormat, CordsFromOneOutletAreWrittenHighInletFirst)
{
    tbox* a = box({.x = 10, .outlets = 1, .id = "obj-1"});
    tbox* b = box({.x = 50, .proxies = 1, .outlets = 0, .id = "obj-2"});
    ASSERT_TRUE(cord(a, 0, b, 0));
    ASSERT_TRUE(cord(a, 0, b, 1));
    auto cords = entries(written(true), "lines", "patchline");
    ASSERT_EQ(cords.size(), 2u);
    long ac = 0;
    atom* av = nullptr;
    dictionary_getatoms(cords[0], gensym("destination"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 1);
}

TEST_F(FileFormat, WindowAndGridKeys)
{
    struct Case {
        t_rect openrect;
        bool rect;
        bool openrect_written;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true, false},
        {{10, 10, 0, 0}, true, true},
        {{0, 0, 400, 300}, true, true},
        {{10, 10, 400, 300}, false, true},
    };
    for (const Case& c : cases) {
        p->openrect = c.openrect;
        t_dictionary* d = written(false);
        EXPECT_EQ(dictionary_hasentry(d, gensym("rect")) != 0, c.rect) << c.openrect.x << " " << c.openrect.width;
        EXPECT_EQ(dictionary_hasentry(d, gensym("openrect")) != 0, c.openrect_written);
        object_free(holder);
        holder = nullptr;
    }
    for (char on : {0, 1}) {
        p->gridonopen = on;
        t_atom_long value = 0;
        dictionary_getlong(written(false), gensym("gridonopen"), &value);
        EXPECT_EQ(value, on ? 2 : 1);
        object_free(holder);
        holder = nullptr;
    }
}

TEST_F(FileFormat, NullTargetIsRefused)
{
    EXPECT_EQ(jpatcher_appendtodictionary(p, nullptr), -1);
    EXPECT_EQ(jpatcher_appendtodictionary(nullptr, dictionary_new()), -1);
}

// ---- reading ----

class FillFromDictionary : public BoxTest {
protected:
    t_jpatcher* load(const char* json)
    {
        t_dictionary* d = dictionary_fromjson(json);
        EXPECT_NE(d, nullptr) << json;
        if (!d)
            return nullptr;
        atom a;
        atom_setobj(&a, d);
        auto* q = static_cast<t_jpatcher*>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
        last = d;
        return q;
    }
    void TearDown() override
    {
        if (last)
            object_free(last);
        BoxTest::TearDown();
    }
    t_dictionary* last = nullptr;
};

TEST_F(FillFromDictionary, GridFlagsReadTwoAsOn)
{
    struct Case {
        const char* json;
        char grid;
        char snap;
    };
    const Case cases[] = {
        {R"({"gridonopen": 2, "gridsnaponopen": 1})", 1, 0},
        {R"({"gridonopen": 1, "gridsnaponopen": 2})", 0, 1},
        {R"({"gridonopen": 0})", 0, 0},
    };
    for (const Case& c : cases) {
        t_jpatcher* q = load(c.json);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->gridonopen, c.grid) << c.json;
        EXPECT_EQ(q->gridsnaponopen, c.snap) << c.json;
        object_free(q);
        object_free(last);
        last = nullptr;
    }
}

TEST_F(FillFromDictionary, MissingVersionActsAsTheOldestProgram)
{
    t_jpatcher* q = load(R"({"boxes": []})");
    ASSERT_NE(q, nullptr);
    t_dictionary* v = sub(last, "appversion");
    ASSERT_NE(v, nullptr);
    t_atom_long major = -1, minor = -1, revision = -1;
    symbol* arch = nullptr;
    dictionary_getlong(v, gensym("major"), &major);
    dictionary_getlong(v, gensym("minor"), &minor);
    dictionary_getlong(v, gensym("revision"), &revision);
    dictionary_getsym(v, gensym("architecture"), &arch);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(arch, gensym("x86"));
    object_free(q);
}

double ratio_125(symbol*, double)
{
    return 1.25;
}

TEST_F(FillFromDictionary, OldFontSizesAreConvertedAndTheVersionReadsOne)
{
    struct Case {
        const char* json;
        t_jpatcher_fontratio_fn ratio;
        double size;
    };
    const Case cases[] = {
        {R"({"fileversion": 0, "default_fontsize": 12})", ratio_125, 12 * 1.333333333333 / 1.25},
        {R"({"default_fontsize": 12})", nullptr, 12},  // no font service: kept
        {R"({"fileversion": 1, "default_fontsize": 12})", ratio_125, 12},
    };
    for (const Case& c : cases) {
        auto old = jpatcher_setfontratio(c.ratio);
        t_jpatcher* q = load(c.json);
        jpatcher_setfontratio(old);
        ASSERT_NE(q, nullptr);
        EXPECT_NEAR(q->fontsize, c.size, 1e-9) << c.json;
        EXPECT_EQ(object_attr_getlong(q, gensym("fileversion")), 1);
        object_free(q);
        object_free(last);
        last = nullptr;
    }
}

TEST_F(FillFromDictionary, OpenRectReplacesOnlyWhatItSets)
{
    struct Case {
        const char* json;
        t_rect defrect;
    };
    const Case cases[] = {
        {R"({"defrect": [50, 60, 640, 480], "openrect": [0, 0, 400, 300]})", {50, 60, 400, 300}},
        {R"({"defrect": [50, 60, 640, 480], "openrect": [5, 6, 0, 0]})", {5, 6, 640, 480}},
        {R"({"defrect": [50, 60, 640, 480], "openrect": [5, 0, 400, 0]})", {50, 60, 640, 480}},
    };
    for (const Case& c : cases) {
        t_jpatcher* q = load(c.json);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->defrect.x, c.defrect.x) << c.json;
        EXPECT_EQ(q->defrect.y, c.defrect.y) << c.json;
        EXPECT_EQ(q->defrect.width, c.defrect.width) << c.json;
        EXPECT_EQ(q->defrect.height, c.defrect.height) << c.json;
        object_free(q);
        object_free(last);
        last = nullptr;
    }
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// Saving to files, in the editor and in a runtime (which makes no text).
class SaveTo : public ::testing::Test {
protected:
    explicit SaveTo(t_atom_ulong flags = KIV_TARGET_EDITOR) : layer(flags) {}
    void SetUp() override
    {
        ASSERT_EQ(layer.patcher, 0);
        char tmpl[] = "/tmp/kiv_saveto_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        if (p)
            object_free(p);
        std::filesystem::remove_all(dir);
    }
    std::string read(const char* name)
    {
        std::ifstream in(std::filesystem::path(dir) / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Console console;
    PatcherLayer layer;
    std::string dir;
    short folder = 0;
    t_jpatcher* p = nullptr;
};

TEST_F(SaveTo, EditorWritesAPatcherAndTakesTheName)
{
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "saved.kivpat", folder, 0), 0);
    const std::string text = read("saved.kivpat");
    EXPECT_NE(text.find("\"patcher\""), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // native line breaks
    EXPECT_EQ(p->filename, gensym("saved.kivpat"));
    EXPECT_EQ(p->path, folder);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

class SaveToRuntime : public SaveTo {
protected:
    SaveToRuntime() : SaveTo(KIV_TARGET_RUNTIME | KIV_TARGET_RUNTIME_APP) {}
};

TEST_F(SaveToRuntime, AnExistingFileIsLeftAsItWasAndTheSaveFails)
{
    const std::string before = "{\"patcher\": {\"boxes\": [], \"lines\": []}}\n";
    std::ofstream(std::filesystem::path(dir) / "kept.kivpat") << before;
    t_handle h = nullptr;
    EXPECT_EQ(jpatcher_dosavetohandle(p, &h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(jpatcher_saveto(p, nullptr, "kept.kivpat", folder, 0), 0);
    EXPECT_EQ(read("kept.kivpat"), before);
    EXPECT_TRUE(console.posted("kept.kivpat"));
    EXPECT_NE(p->filename, gensym("kept.kivpat"));
}

}  // namespace
}  // namespace kiv::test
