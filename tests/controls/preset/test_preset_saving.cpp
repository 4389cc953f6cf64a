// Preset slots in the box's saved dictionary and in preset files: box ids written and resolved,
// the older text form converted, and the "read" and "write" messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/json.h"
#include "kiv/jlegacypresets.h"
#include "preset_fixture.h"

namespace {

using namespace kiv::test::preset;
using kiv::test::console_lines;
using kiv::test::L;
using kiv::test::S;

// The "preset_data" entries of a saved dictionary as "number: data" lines.
std::vector<std::string> saved_entries(t_dictionary* d)
{
    std::vector<std::string> out;
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym("preset_data"), &n, &av) != 0)
        return out;
    for (long i = 0; i < n; ++i) {
        auto* entry = static_cast<t_dictionary*>(av[i].a_w.w_obj);
        t_atom_long number = 0;
        long dn = 0;
        atom* data = nullptr;
        dictionary_getlong(entry, gensym("number"), &number);
        dictionary_getatoms(entry, gensym("data"), &dn, &data);
        out.push_back(std::to_string(number) + ":" + text_of(dn, data));
    }
    return out;
}

std::vector<std::string> jsave(t_preset* x, bool* pattr = nullptr)
{
    t_dictionary* d = dictionary_new();
    object_method(x, gensym("jsave"), d);
    std::vector<std::string> out = saved_entries(d);
    if (pattr) {
        symbol* name = nullptr;
        *pattr = dictionary_getsym(d, gensym("pattrstorage"), &name) == 0 && name == gensym("keep") &&
                 !dictionary_hasentry(d, gensym("preset_data"));
    }
    object_free(d);
    return out;
}

TEST(PresetSaving, StoredSlotsAreSavedWithBoxIds)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), ui("obj-2", "tdial", "d2"), preset()}));
    EXPECT_TRUE(jsave(p.preset()).empty()) << "no stored slot, no key";
    p.dial("obj-1")->value = 5;
    p.dial("obj-2")->value = 64;
    send(p.preset(), "store", {L(1)});
    p.dial("obj-1")->value = 7;
    send(p.preset(), "store", {L(4)});
    send(p.preset(), "store", {L(3)});
    send(p.preset(), "clear", {L(3)});
    // Boxes are visited in the patcher's list order, the newest first.
    EXPECT_EQ(jsave(p.preset()), (std::vector<std::string>{"1: 5 obj-2 tdial int 64 5 obj-1 tdial int 5",
                                                           "4: 5 obj-2 tdial int 64 5 obj-1 tdial int 7"}));
}

TEST(PresetSaving, ALinkedBoxSavesOnlyTheStorageName)
{
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset(R"(, "pattrstorage": "keep")")}));
    t_preobj* slot = kiv::controls::preset::slot_make(p.preset(), 1);
    slot->set = 1;
    bool only_name = false;
    EXPECT_TRUE(jsave(p.preset(), &only_name).empty());
    EXPECT_TRUE(only_name);
}

// Saved slots are resolved in the box's own patcher when first used; an id that no box has
// gives a null object that recall skips; data that is not plain numbers and words is refused.
TEST(PresetSaving, SavedSlotsLoadAndResolve)
{
    const std::string data = R"(, "preset_data": [{"number": 2, "data": [5, "obj-1", "tdial", "int", 8,)"
                             R"( 5, "obj-77", "tdial", "int", 9, 5, "<invalid>", "tdial", "int", 10]},)"
                             R"( {"number": 0, "data": [5, "obj-1", "tdial", "int", 1]},)"
                             R"( {"number": 3, "data": []}, {"number": 2049, "data": [5, "obj-1", "tdial", "int", 1]},)"
                             R"( {"number": 5, "data": [5, "obj-1", "tdial", "int", {"x": 1}]}])";
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset(data)}));
    t_preset* x = p.preset();
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(kiv::controls::preset::slot_stored(x, 2));
    for (long n : {1L, 3L, 5L})
        EXPECT_FALSE(kiv::controls::preset::slot_stored(x, n)) << n;
    send(x, "int", {L(2)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 8"}));
    EXPECT_EQ(slot_text(x, 2), "5 @d1 tdial int 8 5 @null tdial int 9 5 @null tdial int 10");
    EXPECT_EQ(jsave(x), (std::vector<std::string>{"2: 5 obj-1 tdial int 8 5 <invalid> tdial int 9 5 <invalid> tdial int 10"}));
}

// Slots a vpreset holds from the older text form are converted on first use: the position in the
// patcher's list (the newest box first) names the box, the atoms from the fifth on are the message.
TEST(PresetSaving, OlderTextSlotsConvert)
{
    t_vpreset* v = vpreset_new();
    ASSERT_NE(v, nullptr);
    std::vector<atom> run = {L(1), L(1), L(1), L(0), L(0), L(0), S("int"), L(42), S(";")};
    vpreset_append(v, nullptr, static_cast<long>(run.size()), run.data());
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    ASSERT_NE(p.preset(), nullptr);
    EXPECT_EQ(gensym("#X")->binding, nullptr);
    EXPECT_TRUE(kiv::controls::preset::slot_stored(p.preset(), 1));
    send(p.preset(), "int", {L(1)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"d1 int 42"}));
    EXPECT_EQ(jsave(p.preset()), (std::vector<std::string>{"1: 5 obj-1 tdial int 42"}));
}

struct Folder {
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("preset_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

struct Dialogs {
    static inline std::string proposed;
    static inline t_fourcc type = 0;
    static inline std::string answer;
    static short save(char* name, short* path, t_fourcc t)
    {
        proposed = name;
        type = t;
        if (answer.empty())
            return 1;
        std::snprintf(name, MAX_PATH_CHARS, "%s", answer.c_str());
        *path = 0;
        return 0;
    }
};

// "write 4 name" writes slot 4 alone; a read into a fresh box of the same patch brings it back.
TEST(PresetFiles, WriteAndRead)
{
    Folder folder;
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    for (long n : {1L, 4L}) {
        p.dial("obj-1")->value = n * 10;
        send(p.preset(), "store", {L(n)});
    }
    const std::string four = folder.file("four.json");
    const std::string all = folder.file("all.kivpresets");
    send(p.preset(), "write", {L(4), S(four.c_str())});
    send(p.preset(), "write", {S(all.c_str())});
    EXPECT_EQ(p.preset()->writeslot, 0);
    t_dictionary* d = nullptr;
    ASSERT_EQ(dictionary_read(four.c_str(), 0, &d), 0);
    EXPECT_EQ(saved_entries(d), (std::vector<std::string>{"4: 5 obj-1 tdial int 40"}));
    object_free(d);

    Patch q(patch({ui("obj-1", "tdial", "e1"), preset()}));
    send(q.preset(), "read", {S(all.c_str())});
    EXPECT_TRUE(kiv::controls::preset::slot_stored(q.preset(), 1));
    EXPECT_TRUE(kiv::controls::preset::slot_stored(q.preset(), 4));
    send(q.preset(), "int", {L(4)});
    EXPECT_EQ(sent(), (std::vector<std::string>{"e1 int 40"}));
}

// Without a name, "write" asks for one, proposing "untitled.kivpresets" as JSON; cancelled, it
// writes nothing.
TEST(PresetFiles, WriteWithoutANameAsks)
{
    Folder folder;
    const t_preset_ui_hooks hooks{nullptr, &Dialogs::save};
    preset_set_ui_hooks(&hooks);
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    send(p.preset(), "store", {L(1)});
    Dialogs::answer = "";
    send(p.preset(), "write");
    EXPECT_EQ(Dialogs::proposed, "untitled.kivpresets");
    t_fourcc json = 0;
    fileformat_cstrtofiletype("JSON", &json);
    EXPECT_EQ(Dialogs::type, json);
    Dialogs::answer = folder.file("chosen.kivpresets");
    send(p.preset(), "write");
    EXPECT_TRUE(std::filesystem::exists(Dialogs::answer));
    preset_set_ui_hooks(nullptr);
}

TEST(PresetFiles, MissingAndOlderFilesAreRefused)
{
    Folder folder;
    const std::string old = folder.file("old.txt");
    std::ofstream(old) << "slot 1 1 0 0 0;\n";
    Patch p(patch({ui("obj-1", "tdial", "d1"), preset()}));
    console_lines().take();
    send(p.preset(), "read", {S(folder.file("missing.json").c_str())});
    send(p.preset(), "read", {S(old.c_str())});
    const std::vector<std::string> lines = console_lines().take();
    const std::vector<std::string> expected = {"error: preset: file " + folder.file("missing.json") + " not found",
                                               "error: importing old preset files not implemented"};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(kiv::controls::preset::slot_stored(p.preset(), 1));
}

}  // namespace
