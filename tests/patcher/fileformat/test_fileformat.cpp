// The patcher dictionary the writer builds, its order, and what reading it back restores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/fileops_internal.h"
#include "objects/app_interfaces.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/jfileformat.h"
#include "kiv/jfill.h"
#include "kiv/jsort.h"
#include "kiv/jerrorbar.h"
#include "kiv/pathcache.h"
#include "kiv/stdfolders.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/dict_reading.h"

namespace kiv::test {
namespace {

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
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(jpatcher_appendtodictionary(nullptr, d), -1);
    object_free(d);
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
    // Frees the patcher and the dictionary it was loaded from.
    void unload(t_jpatcher* q)
    {
        object_free(q);
        object_free(last);
        last = nullptr;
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
        unload(q);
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
        unload(q);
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
        unload(q);
    }
}

TEST_F(FillFromDictionary, BoxEntriesMayComeWrappedOrAlone)
{
    t_jpatcher* q = load(R"({"boxes": [
        {"box": {"kivclass": "tbox", "patching_rect": [10, 10, 50, 20], "id": "obj-1"}},
        {"kivclass": "tbox", "patching_rect": [20, 10, 50, 20], "id": "obj-2"},
        {"box": 5}, {"box": {"id": "obj-4"}}, [1], "text"]})");
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(linklist_getsize(q->boxes), 2);
    std::vector<double> xs;
    for (t_atom_long i = 1; i >= 0; --i)
        xs.push_back(static_cast<t_jbox*>(linklist_getindex(q->boxes, i))->b_patching_rect.x);
    EXPECT_EQ(xs, (std::vector<double>{10, 20}));
    object_free(q);
}

TEST_F(FillFromDictionary, GridStepsBelowOneKeepTheirAxis)
{
    struct Case {
        const char* json;
        double x;
        double y;
    };
    const Case cases[] = {
        {R"({"gridsize": [20, 30]})", 20, 30},
        {R"({"gridsize": [0, 0]})", 15, 15},
        {R"({"gridsize": [-4, 8]})", 15, 8},
        {R"({"gridsize": ["a", 0.5]})", 15, 15},
        {R"({"gridsize": [40]})", 15, 15},  // only a pair is read
    };
    for (const Case& c : cases) {
        t_jpatcher* q = load(c.json);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->gridsize.x, c.x) << c.json;
        EXPECT_EQ(q->gridsize.y, c.y) << c.json;
        unload(q);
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

// The save writes a fresh sibling and renames it: links planted under the names a sibling
// may take are never written through, and a write cut short by a file-size limit keeps the
// old file whole.
TEST_F(SaveTo, ASaveNeverWritesThroughPlantedLinksAndAFailedOneKeepsTheFile)
{
    namespace fs = std::filesystem;
    const fs::path folder_path(dir);
    std::ofstream(folder_path / "victim") << "victim";
    std::ofstream(folder_path / "doc.kivpat") << "old";
    std::vector<std::string> planted = {".doc.kivpat.saving"};
    for (int n = 0; n < 20; ++n)
        planted.push_back(kiv::files::sibling_name("", "doc.kivpat", unsigned(n)));
    for (const std::string& name : planted)
        fs::create_symlink(folder_path / "victim", folder_path / name);

    ASSERT_EQ(jpatcher_saveto(p, nullptr, "doc.kivpat", folder, 0), 0);
    EXPECT_EQ(read("victim"), "victim");
    const std::string saved = read("doc.kivpat");
    EXPECT_NE(saved.find("\"patcher\""), std::string::npos);
    EXPECT_FALSE(fs::is_symlink(folder_path / "doc.kivpat"));

    // Files of this process cannot grow past 16 bytes while the next save runs.
    const sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const t_kiv_err err = jpatcher_saveto(p, nullptr, "doc.kivpat", folder, 0);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_NE(err, 0);
    EXPECT_EQ(read("doc.kivpat"), saved);
    EXPECT_TRUE(console.posted("doc.kivpat"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_path))
        ++entries;
    EXPECT_EQ(entries, planted.size() + 2);  // no sibling left behind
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

// An application object with the save-singletons setting, bound to "kiv" while a case runs.
struct settings_app {
    object ob;
    t_atom_long savesingletons;
};

class SaveToSearchPath : public SaveTo {
protected:
    void SetUp() override
    {
        SaveTo::SetUp();
        static kivclass* c = [] {
            kivclass* k = class_new("savesettings", nullptr, nullptr, sizeof(settings_app), nullptr, 0);
            class_addattr(k, attr_offset_new("savesingletons", sym("long"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(settings_app, savesingletons))));
            class_register(sym("nobox"), k);
            return k;
        }();
        app = static_cast<settings_app*>(object_alloc(c));
        kept = sym("kiv")->binding;
        sym("kiv")->binding = app;
    }
    void TearDown() override
    {
        sym("kiv")->binding = kept;
        object_free(app);
        SaveTo::TearDown();
    }
    // Where the search path finds the file, 0 when it does not.
    short found_in(const char* name)
    {
        char found[MAX_PATH_CHARS];
        std::snprintf(found, sizeof found, "%s", name);
        short where = 0;
        t_fourcc type = 0;
        return pathcache_fast_locatefile(path_getcache(), found, &where, &type, nullptr, 0) == 0 ? where : 0;
    }
    std::string bar(t_atom_long index, const char** linktext = nullptr, const char** hyperlink = nullptr,
                    symbol** dontshow = nullptr)
    {
        const char* message = nullptr;
        if (jpatcher_get_obtrusiveerror(p, index, nullptr, &message, nullptr, nullptr, linktext, hyperlink,
                                        dontshow) != 0)
            return "";
        return message ? message : "";
    }
    settings_app* app = nullptr;
    void* kept = nullptr;
};

TEST_F(SaveToSearchPath, WithTheSettingOnASavedFileJoinsTheSearchPathAndTheBarSaysSoOnce)
{
    ASSERT_NE(path_getcache(), nullptr);
    app->savesingletons = 1;
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "joined.kivpat", folder, 0), 0);
    EXPECT_EQ(found_in("joined.kivpat"), folder);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    const char *linktext = nullptr, *hyperlink = nullptr;
    symbol* dontshow = nullptr;
    EXPECT_EQ(bar(0, &linktext, &hyperlink, &dontshow), "joined.kivpat added to the search path.");
    EXPECT_STREQ(linktext, "Click to modify this setting");
    EXPECT_STREQ(hyperlink, "kiv:savesingletonspref");
    EXPECT_EQ(dontshow, sym("savesingletons_noshow"));

    // Saved again, the file is already found there: nothing more is said.
    jpatcher_clear_obtrusiveerror(p, 0);
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "joined.kivpat", folder, 0), 0);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    path_removefile((dir + "/joined.kivpat").c_str());

    // A file of the Settings folder joins without a word.
    short settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "settings.kivpat", settings, 0), 0);
    EXPECT_EQ(found_in("settings.kivpat"), settings);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    char full[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(settings, "settings.kivpat", full), 0);
    path_removefile(full);
    std::filesystem::remove(full);

    // A folder whose files the search path does not take on their own: nothing is said.
    const short product = path_userkivfolder();
    ASSERT_NE(product, 0);
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "refused.kivpat", product, 0), 0);
    EXPECT_EQ(found_in("refused.kivpat"), 0);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    ASSERT_EQ(path_topathname(product, "refused.kivpat", full), 0);
    std::filesystem::remove(full);
}

// A project for the current event, while installed.
class ProjectOfTheEvent final : public kivcore_interface {
public:
    explicit ProjectOfTheEvent(object* project) : project_(project), kept_(kiv::core_interface())
    {
        kiv::set_core_interface(this);
    }
    ~ProjectOfTheEvent() { kiv::set_core_interface(kept_); }
    t_kiv_err event_getproject(object** project) override
    {
        *project = project_;
        return KIV_ERR_NONE;
    }

private:
    object* project_;
    kivcore_interface* kept_;
};

TEST_F(SaveToSearchPath, WithTheSettingOffOrNoApplicationNothingJoins)
{
    struct Case {
        const char* name;
        bool bound;
        t_atom_long setting;
        bool snippet;
        bool project;
    } cases[] = {
        {"off.kivpat", true, 0, false, false},
        {"unbound.kivpat", false, 1, false, false},
        {"snippet.kivsnip", true, 1, true, false},
        {"inproject.kivpat", true, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->savesingletons = c.setting;
        sym("kiv")->binding = c.bound ? app : nullptr;
        t_dictionary* info = c.snippet ? dictionary_new() : nullptr;
        p->snippetinfo = info;
        {
            std::optional<ProjectOfTheEvent> current;
            if (c.project)
                current.emplace(&app->ob);
            ASSERT_EQ(jpatcher_saveto(p, nullptr, c.name, folder, 0), 0);
        }
        p->snippetinfo = nullptr;
        if (info)
            object_free(info);
        EXPECT_EQ(found_in(c.name), 0);
        EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    }
}

}  // namespace
}  // namespace kiv::test

#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// A box holding a subpatcher that it writes under "patcher"; "inside" boxes show it within
// themselves.
struct tsub {
    t_jbox b;
    t_jpatcher* inner;
};

void tsub_jsave(tsub* x, t_dictionary* d)
{
    jpatcher_appendtodictionary(x->inner, d);
}

t_atom_long tsub_display(tsub*)
{
    return 1;
}

void tsub_free(tsub* x)
{
    jbox_free(&x->b);
}

void* tsub_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<tsub*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->inner = nullptr;
    jbox_ready(&x->b);
    return x;
}

class VisibleKey : public BoxTest {
protected:
    tsub* sub_box(const char* cls, bool inside)
    {
        using kiv::objects::as_method;
        if (!class_findbyname(sym("box"), sym(cls))) {
            kivclass* c = class_new(cls, as_method(&tsub_new), as_method(&tsub_free), sizeof(tsub), nullptr,
                                    atomtype_gimme, 0);
            jbox_initclass(c, 0);
            class_addmethod(c, as_method(&tsub_jsave), "jsave", atomtype_cant, 0);
            if (inside)
                class_addmethod(c, as_method(&tsub_display), "displaycontainingview", atomtype_cant, 0);
            class_register(sym("box"), c);
        }
        return static_cast<tsub*>(static_cast<void*>(box({.cls = cls})));
    }
    // "visible" of the subpatcher's dictionary as written with p, or -1 when absent.
    t_atom_long written_visible(tsub* b, bool window_open)
    {
        t_jpatcher* q = new_patcher();
        q->box = reinterpret_cast<object*>(b);
        b->inner = q;
        fview_class();
        fview* v = new_view(q);
        EXPECT_NE(v, nullptr);
        if (!v)
            return -2;
        v->ownswindow = 1;
        v->visible = window_open;
        t_dictionary* top = dictionary_new();
        jpatcher_appendtodictionary(p, top);
        t_atom_long visible = -1;
        t_dictionary* inner = nullptr;
        for (t_dictionary* e : entries(sub(top, "patcher"), "boxes", "box"))
            if (t_dictionary* pd = sub(e, "patcher"))
                inner = pd;
        EXPECT_NE(inner, nullptr);
        if (inner)
            dictionary_getlong(inner, gensym("visible"), &visible);
        // Saving the subpatcher itself never writes it.
        t_dictionary* own = dictionary_new();
        jpatcher_appendtodictionary(q, own);
        EXPECT_FALSE(dictionary_hasentry(sub(own, "patcher"), gensym("visible")));
        object_free(own);
        object_free(top);
        b->inner = nullptr;
        q->box = nullptr;
        object_free(v);
        object_free(q);
        return visible;
    }
};

TEST_F(VisibleKey, OnlyAnOpenSubpatcherWindowIsWritten)
{
    EXPECT_EQ(written_visible(sub_box("tsub", false), true), 1);
    EXPECT_EQ(written_visible(sub_box("tsub", false), false), -1);
    EXPECT_EQ(written_visible(sub_box("tsubinside", true), true), -1);
}

}  // namespace
}  // namespace kiv::test
