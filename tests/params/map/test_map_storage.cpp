// Mappings kept: the "parameter_map" entry of the saved patcher, mapping files, undoable
// removal and edits, and mappings following their parameters' renames, deletion and ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "files/path_roots.h"
#include "kiv/path.h"
#include "map_fixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

std::string json_of(t_dictionary* d)
{
    t_handle h = nullptr;
    if (!d || dictionary_serializeblob(d, &h) != 0 || !h)
        return {};
    std::string s = *h;
    sysmem_freehandle(h);
    return s;
}

t_dictionary* sub(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    return d && dictionary_getdictionary(d, sym(key), &o) == 0 ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

std::vector<std::string> keys_of(t_dictionary* d)
{
    std::vector<std::string> out;
    long n = 0;
    symbol** keys = nullptr;
    if (d && dictionary_getkeys_ordered(d, &n, &keys) == 0) {
        for (long i = 0; i < n; ++i)
            out.push_back(keys[i]->name);
        dictionary_freekeys(d, n, keys);
    }
    return out;
}

class MapStorage : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        folder = fs::path(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") / ("kivmap_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        MapTest::TearDown();
    }
    std::string saved()
    {
        t_dictionary* d = dictionary_new();
        parameter_map_appendtodictionary(patcher(), d);
        const std::string s = json_of(sub(d, "parameter_map"));
        object_free(d);
        return s;
    }
    fs::path folder;
};

// Defaults are left out: a plain mapping keeps srcname, min and raz; "steps" goes out as a
// float and comes back as an integer; a patcher without mappings writes nothing.
TEST_F(MapStorage, TheSavedEntryHoldsOnlyWhatDiffersFromTheDefaults)
{
    t_dictionary* empty = dictionary_new();
    parameter_map_appendtodictionary(patcher(), empty);
    EXPECT_FALSE(dictionary_hasentry(empty, sym("parameter_map")));
    object_free(empty);

    named("Volume");
    named("Pan");
    map("midi", "7.ctrl.0.chan.midi", "Volume", 0, 10);
    map("midi", "10.ctrl.0.chan.midi", "Pan", 10, 0, [](t_dictionary* d) {
        dictionary_appendlong(d, sym("steps"), 4);
        dictionary_appendfloat(d, sym("scale"), 2);
        dictionary_appendlong(d, sym("pickup"), 2);
    });
    t_dictionary* d = dictionary_new();
    parameter_map_appendtodictionary(patcher(), d);
    t_dictionary* midi = sub(sub(d, "parameter_map"), "midi");
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(keys_of(midi), (std::vector<std::string>{"Volume", "Pan"}));
    EXPECT_EQ(keys_of(sub(midi, "Volume")), (std::vector<std::string>{"srcname", "min", "raz"}));
    EXPECT_EQ(keys_of(sub(midi, "Pan")), (std::vector<std::string>{"srcname", "min", "raz", "scale", "steps", "pickup"}));
    atom steps;
    ASSERT_EQ(dictionary_getatom(sub(midi, "Pan"), sym("steps"), &steps), 0);
    EXPECT_EQ(atom_gettype(&steps), atomtype_float);

    // Read back (as the loader does) into the same patcher.
    ASSERT_EQ(parameter_map_fromdictionary_direct(patcher(), d, 0), 0);
    const kiv::params::MapRecord r = record("midi", "Pan");
    EXPECT_EQ(r.steps, 4);
    EXPECT_DOUBLE_EQ(r.scale, 2);
    EXPECT_EQ(r.pickup, 2u);
    EXPECT_DOUBLE_EQ(r.min, 10);
    EXPECT_EQ(r.fresh, 1);
    object_free(d);
    // A subpatcher writes and reads nothing.
    EXPECT_EQ(parameter_map_fromdictionary_direct(nullptr, d, 0), -1);
}

// Saving under another extension writes ".kivmap"; loading replaces every mapping as one
// step, drops those of missing parameters and takes "toggle" for "trigger".
TEST_F(MapStorage, FilesSaveAndLoadAsOneStep)
{
    named("gain");
    named("pan");
    map("midi", "7.ctrl.0.chan.midi", "gain", 0, 5);
    const fs::path asked = folder / "set.txt";
    ASSERT_EQ(parameter_map_savemappings(patcher(), sym(asked.c_str())), 0);
    EXPECT_FALSE(fs::exists(asked));
    ASSERT_TRUE(fs::exists(folder / "set.kivmap"));
    EXPECT_EQ(fileformat_suffixtotype(sym(".kivmap")), static_cast<t_fourcc>(0x6D4D6170)) << "the type 'mMap'";
    std::stringstream written;
    written << std::ifstream(folder / "set.kivmap").rdbuf();
    EXPECT_NE(written.str().find("\"parameter_map\""), std::string::npos);
    EXPECT_NE(written.str().find("7.ctrl.0.chan.midi"), std::string::npos);

    std::ofstream(folder / "other.kivmap") << R"({"parameter_map": {"key": {
        "pan": {"srcname": "0.modifiers.1.code.key", "min": 1, "raz": 2, "toggle": 1},
        "ghost": {"srcname": "0.modifiers.2.code.key"},
        "nameless": {"min": 3}}}})";
    ASSERT_EQ(parameter_map_loadmappings(patcher(), sym((folder / "other.kivmap").c_str())), 0);
    EXPECT_EQ(ctrl.log, (std::vector<std::string>{"state"}));
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 0) << "loading replaces";
    EXPECT_EQ(parameter_map_mapcount_forsource(patcher(), sym("key")), 1);
    EXPECT_EQ(record("key", "pan").trigger, 1u);
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 1);
    EXPECT_EQ(parameter_map_mapcount_forsource(patcher(), sym("key")), 0);

    // Unreadable or missing files change nothing.
    std::ofstream(folder / "bad.kivmap") << "{ not json";
    EXPECT_EQ(parameter_map_loadmappings(patcher(), sym((folder / "bad.kivmap").c_str())), -1);
    EXPECT_EQ(parameter_map_loadmappings(patcher(), sym((folder / "none.kivmap").c_str())), -1);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 1);
}

std::string& proposed()
{
    static std::string s;
    return s;
}

// Without a name, or with a name the dialog must settle, it proposes "Untitled.kivmap";
// cancelling saves nothing.
TEST_F(MapStorage, TheSaveDialogProposesUntitled)
{
    named("gain");
    map("midi", "7.ctrl.0.chan.midi", "gain");
    t_parameter_map_hooks h = fake_hooks();
    h.save_dialog = [](const char* name, char*, short*) -> short {
        proposed() = name;
        return 1;
    };
    parameter_map_sethooks(&h);
    proposed().clear();
    EXPECT_EQ(parameter_map_savemappings(patcher(), sym("")), -1);
    EXPECT_EQ(proposed(), "Untitled.kivmap");
    proposed().clear();
    EXPECT_EQ(parameter_map_savemappings(patcher(), sym("/no/such/folder/x.kivmap")), -1);
    EXPECT_EQ(proposed(), "Untitled.kivmap");
    // A bare name without a default folder is settled by the dialog.
    {
        kiv::files::PathRoots roots = kiv::files::path_roots();
        roots.default_path = [] { return short{0}; };
        struct RootsRestored {
            const kiv::files::PathRoots* before;
            ~RootsRestored() { kiv::files::set_path_roots(before); }
        } const restored{&kiv::files::path_roots()};
        kiv::files::set_path_roots(&roots);
        proposed().clear();
        EXPECT_EQ(parameter_map_savemappings(patcher(), sym("kivmap_test_bare.txt")), -1);
        EXPECT_EQ(proposed(), "Untitled.kivmap");
    }
    // A bare name goes to the default folder when there is one, without the dialog.
    if (const short home = path_getdefault()) {
        proposed().clear();
        EXPECT_EQ(parameter_map_savemappings(patcher(), sym("kivmap_test_bare.txt")), 0);
        EXPECT_EQ(proposed(), "");
        char full[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_toabsolutesystempath(home, "kivmap_test_bare.kivmap", full), 0);
        EXPECT_TRUE(fs::exists(full)) << full;
        fs::remove(full);
    }
}

// Removing every mapping is one step that undo takes back whole.
TEST_F(MapStorage, RemovingAllIsUndoneWhole)
{
    named("a");
    named("b");
    map("midi", "1.ctrl.0.chan.midi", "a");
    map("key", "0.modifiers.0.code.key", "b");
    const std::string before = saved();
    ASSERT_EQ(parameter_map_deletemaps(patcher(), 0, nullptr), 0);
    EXPECT_EQ(saved(), "");
    EXPECT_EQ(ctrl.steps.size(), 1u);
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(saved(), before);

    // A list deletes its mappings in one step.
    t_dictionary* one = kiv::params::record_to(record("midi", "a"), true);
    ASSERT_EQ(parameter_map_deletemaps(patcher(), 1, &one), 0);
    object_free(one);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("a")), 0);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("key"), sym("b")), 1);
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("a")), 1);
    EXPECT_EQ(parameter_map_deletemap_forsource(patcher(), sym("midi"), sym("nothing")), 255);
}

// An edit of min is undone; an edit that changes nothing, or only the active flag, is refused.
TEST_F(MapStorage, EditsOfSettingsAreUndoable)
{
    named("gain", 0, 10);
    named("pan", 0, 10);
    map("midi", "7.ctrl.0.chan.midi", "gain", 0, 10);
    t_dictionary* before = kiv::params::record_to(record("midi", "gain"), true);
    kiv::params::MapRecord changed = record("midi", "gain");
    changed.min = 3;
    t_dictionary* after = kiv::params::record_to(changed, true);
    changed.min = 0;
    changed.active = 0;
    t_dictionary* inactive = kiv::params::record_to(changed, true);
    EXPECT_EQ(parameter_map_updatemap(patcher(), before, inactive), -1);
    EXPECT_EQ(parameter_map_updatemap(patcher(), before, before), -1);
    ASSERT_EQ(parameter_map_updatemap(patcher(), before, after), 0);
    EXPECT_DOUBLE_EQ(record("midi", "gain").min, 3);
    ASSERT_TRUE(ctrl.undo());
    EXPECT_DOUBLE_EQ(record("midi", "gain").min, 0);
    // Bounds edited outside the parameter's range are brought inside it.
    changed.active = 1;
    changed.min = -5;
    changed.raz = 50;
    t_dictionary* wide = kiv::params::record_to(changed, true);
    ASSERT_EQ(parameter_map_doupdate_direct(patcher(), before, wide), 0);
    EXPECT_DOUBLE_EQ(record("midi", "gain").min, 0);
    EXPECT_DOUBLE_EQ(record("midi", "gain").raz, 10);

    // A new source from its readable name, or a new destination, in one step each.
    t_dictionary* now = kiv::params::record_to(record("midi", "gain"), true);
    ASSERT_EQ(parameter_map_updatesrcdst(patcher(), now, sym("CC#9/2"), 0), 0);
    EXPECT_EQ(std::string(record("midi", "gain").srcname->name), "9.ctrl.1.chan.midi");
    EXPECT_EQ(parameter_map_updatesrcdst(patcher(), now, sym("CC#300/1"), 0), -1);
    object_free(now);
    now = kiv::params::record_to(record("midi", "gain"), true);
    EXPECT_EQ(parameter_map_updatesrcdst(patcher(), now, sym("nothing"), 1), -1);
    ASSERT_EQ(parameter_map_updatesrcdst(patcher(), now, sym("pan"), 1), 0);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 0);
    EXPECT_EQ(std::string(record("midi", "pan").srcname->name), "9.ctrl.1.chan.midi");
    ASSERT_TRUE(ctrl.undo());
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 1);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("pan")), 0);
    for (t_dictionary* d : {before, after, inactive, wide, now})
        object_free(d);
}

// A renamed parameter keeps its mappings; a deleted one loses them; a narrowed range resets
// the bounds that fall outside it, keeping the mapping's direction.
TEST_F(MapStorage, MappingsFollowTheirParameters)
{
    ubox* gain = named("gain", 0, 100);
    ubox* pan = named("pan", 0, 100);
    ASSERT_TRUE(gain && pan);
    map("midi", "7.ctrl.0.chan.midi", "gain", 100, 0);
    map("key", "0.modifiers.0.code.key", "gain");
    map("midi", "10.ctrl.0.chan.midi", "pan", 20, 30);

    object_notify(param(gain), sym("rename"), sym("gain"));  // as the hub tells of a rename
    object_attr_setsym(gain, sym("parameter_longname"), sym("level"));
    object_notify(param(gain), sym("rename"), sym("gain"));
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("gain")), 0);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("level")), 1);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("key"), sym("level")), 1);

    set_text(param(gain), "parameter_range", "10 50");
    EXPECT_DOUBLE_EQ(record("midi", "level").min, 50) << "inverted stays inverted";
    EXPECT_DOUBLE_EQ(record("midi", "level").raz, 10);
    set_text(param(pan), "parameter_range", "0 50");
    EXPECT_DOUBLE_EQ(record("midi", "pan").min, 20) << "inside the range: kept";
    EXPECT_DOUBLE_EQ(record("midi", "pan").raz, 30);

    object_free(pan);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("pan")), 0);
    EXPECT_EQ(parameter_map_ismapped(patcher(), sym("midi"), sym("level")), 1);
}

}  // namespace
}  // namespace kiv::test
