// The program on patcher files with boxes saved in parameter mode and param.api boxes; and the
// parameter settings of such a box through a save and a reload.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/params.h"
#include "kiv/fileref.h"
#include "kiv/text.h"
#include "program_layers_support.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// Parameter settings as a box saves them (the file's text) and as the parameter answers them.
struct Setting {
    const char* name;
    const char* saved;
    const char* read;
};

constexpr Setting kSettings[] = {
    {"parameter_longname", R"("Level")", "Level"},
    {"parameter_shortname", R"("Lvl")", "Lvl"},
    {"parameter_type", "0", "0"},
    {"parameter_mmin", "2.0", "2."},
    {"parameter_mmax", "9.0", "9."},
    {"parameter_initial_enable", "1", "1"},
    {"parameter_initial", "[4.0]", "4."},
    {"parameter_unitstyle", "1", "1"},
    {"parameter_units", R"("dB")", "dB"},
    {"parameter_exponent", "2.0", "2."},
    {"parameter_steps", "8", "8"},
    {"parameter_speedlim", "5.0", "5."},
    {"parameter_defer", "1", "1"},
    {"parameter_invisible", "1", "1"},
    {"parameter_info", R"("loud")", "loud"},
    {"parameter_annotation_name", R"("Loudness")", "Loudness"},
    {"parameter_order", "3", "3"},
};

// An array box in parameter mode with every setting above, and a trigger that asks it for its
// mode and some settings when the patcher loads, printed as "mode: ...".
std::string parameter_box_file()
{
    std::string settings;
    for (const Setting& s : kSettings)
        settings += std::string(settings.empty() ? "" : ", ") + "\"" + s.name + "\": " + s.saved;
    const std::string extra = R"(, "saved_object_attributes": {"parameter_enable": 1}, )"
                              R"("saved_attribute_attributes": {"valueof": {)" +
                              settings + "}}";
    const std::string boxes =
        program_box("obj-1", "newobj", "loadbang", 20) + ", " +
        program_box("obj-2", "newobj", "t getparameter_enable get_parameter_longname get_parameter_range get_parameter_steps", 60) +
        ", " + program_box("obj-3", "newobj", "array", 100, extra) + ", " + program_box("obj-4", "newobj", "print mode", 140);
    const std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3") + ", " + program_cord("obj-2", 1, "obj-3") +
                              ", " + program_cord("obj-2", 2, "obj-3") + ", " + program_cord("obj-2", 3, "obj-3") + ", " +
                              program_cord("obj-3", 2, "obj-4");
    return program_patcher(boxes, lines);
}

// What the program printed of the parameter box: its mode and settings.
const char* const kPrinted[] = {
    "mode: _parameter_steps 8\n",
    "mode: _parameter_range 2. 9.\n",
    "mode: _parameter_longname Level\n",
    "mode: parameter_enable 1\n",
};

void expect_printed(const ProgramRun& run)
{
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    std::string expected;
    for (const char* line : kPrinted)
        expected += line;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out << run.err;
}

// The array box comes back in parameter mode and says so from its dump outlet; the first param.api box of
// the run warns, the second does not.
TEST(ParameterModeInProgram, ASavedParameterBoxAndParamApi)
{
    TempFolder folder;
    const std::string boxes =
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "t getparameter_enable", 60) + ", " +
        program_box("obj-3", "newobj", "array", 100, R"(, "saved_object_attributes": {"parameter_enable": 1})") + ", " +
        program_box("obj-4", "newobj", "print mode", 140) + ", " + program_box("obj-5", "newobj", "param.api stash", 180) + ", " +
        program_box("obj-6", "newobj", "param.api", 220);
    const std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3") + ", " + program_cord("obj-3", 2, "obj-4");
    std::ofstream(folder.path() + "/param.kivpat") << program_patcher(boxes, lines);
    const ProgramRun run = run_program(folder, "--until-idle param.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(run.out.find("mode: parameter_enable 1\n"), std::string::npos) << all;
    const std::string warning = "the param.api object is unsupported and subject to change.";
    const size_t first = all.find(warning);
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(warning, first + 1), std::string::npos) << all;
}

// A box saved in parameter mode shows its mode and its saved settings in the program.
TEST(ParameterModeInProgram, ASavedParameterBoxShowsItsSettings)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/settings.kivpat") << parameter_box_file();
    expect_printed(run_program(folder, "--until-idle settings.kivpat"));
}

// Patcher files loaded and saved through the program's own layers.
class ParameterSettingsSaving : public kiv::test::ProgramLayersTest {
protected:
    // Every setting of the file's array box as its parameter answers it, by name; the file saved
    // into `save_to` when one is given.
    static std::map<std::string, std::string> settings_of(const std::string& folder, const std::string& save_to = "")
    {
        std::map<std::string, std::string> out;
        auto* p = static_cast<object*>(fileload("settings.kivpat", folder_id(folder)));
        EXPECT_NE(p, nullptr);
        if (!p)
            return out;
        object* array = nullptr;
        for (object* b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
            if (object* o = jbox_get_object(b); o && object_classname(o) == gensym("array"))
                array = o;
        void* valueof = array ? object_attr_get(array, gensym("valueof")) : nullptr;
        EXPECT_NE(valueof, nullptr) << "the box is in parameter mode";
        for (const Setting& s : kSettings) {
            t_atom_long ac = 0;
            atom* av = nullptr;
            long size = 0;
            char* text = nullptr;
            if (valueof && object_attr_getvalueof(valueof, gensym(s.name), &ac, &av) == 0)
                atom_gettext(static_cast<long>(ac), av, &size, &text, ATOM_GETTEXT_BARE);
            out[s.name] = text ? text : "";
            sysmem_freeptr(text);
            sysmem_freeptr(av);
        }
        if (!save_to.empty())
            EXPECT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, "settings.kivpat", folder_id(save_to), 0), 0);
        object_free(p);
        return out;
    }
};

// Loaded, saved and loaded again, a box in parameter mode keeps every setting of its parameter,
// and the program shows them from the saved file.
TEST_F(ParameterSettingsSaving, EverySettingSurvivesASaveAndAReload)
{
    TempFolder original;
    TempFolder saved;
    std::ofstream(original.path() + "/settings.kivpat") << parameter_box_file();
    std::map<std::string, std::string> expected;
    for (const Setting& s : kSettings)
        expected[s.name] = s.read;
    EXPECT_EQ(settings_of(original.path(), saved.path()), expected) << "as loaded";
    EXPECT_EQ(settings_of(saved.path()), expected) << "reloaded:\n" << read_all(saved.path() + "/settings.kivpat");
    expect_printed(run_program(saved, "--until-idle settings.kivpat"));
}

// A patcher whose hub saved a box's names and order and a bank naming it: the box takes the
// saved names as the file loads (its own saved name gives way), the program shows them, and the
// names and the bank survive a save and a reload.
std::string hub_file()
{
    const std::string level = R"(, "saved_object_attributes": {"parameter_enable": 1}, )"
                              R"("saved_attribute_attributes": {"valueof": {"parameter_longname": "Level", "parameter_type": 0}})";
    const std::string boxes = program_box("obj-1", "newobj", "loadbang", 20) + ", " +
                              program_box("obj-2", "newobj", "t get_parameter_longname get_parameter_order", 60) + ", " +
                              program_box("obj-3", "newobj", "array", 100, level) + ", " + program_box("obj-4", "newobj", "print level", 140);
    const std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3") + ", " + program_cord("obj-2", 1, "obj-3") +
                              ", " + program_cord("obj-3", 2, "obj-4");
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes + R"(], "lines": [)" +
           lines +
           R"(], "parameters": {"obj-3": ["Volume", "Vol", 5], "parameterbanks": {"0": {"index": 0, "name": "Main", )"
           R"("parameters": ["Volume", "-", "-", "-", "-", "-", "-", "-"]}}, "inherited_shortname": 1}}})";
}

TEST_F(ParameterSettingsSaving, HubNamesAndBanksSurviveASaveAndAReload)
{
    TempFolder original;
    TempFolder saved;
    std::ofstream(original.path() + "/hub.kivpat") << hub_file();
    const auto bank_of = [](object* patcher) {
        object* hub = parameter_get_hub_for_patcher(patcher, 0);
        EXPECT_NE(hub, nullptr);
        std::string out;
        if (!hub)
            return out;
        out = static_cast<symbol*>(object_method(hub, gensym("getbankname"), reinterpret_cast<void*>(0)))->name;
        atom names[8];
        object_method(hub, gensym("getbankparamnames"), reinterpret_cast<void*>(0), reinterpret_cast<void*>(8), names);
        for (const atom& a : names)
            out += std::string(" ") + atom_getsym(&a)->name;
        return out;
    };
    auto* p = static_cast<object*>(fileload("hub.kivpat", folder_id(original.path())));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bank_of(p), "Main Volume - - - - - - -");
    atom slot;
    atom_setsym(&slot, gensym("Volume"));
    object* hub = parameter_get_hub_for_patcher(p, 0);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(object_method(hub, gensym("newbank"), nullptr, reinterpret_cast<void*>(-1), gensym("Second"),
                            reinterpret_cast<void*>(1), &slot),
              nullptr);
    EXPECT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher*>(p), nullptr, "hub.kivpat", folder_id(saved.path()), 0), 0);
    object_free(p);

    const std::string text = read_all(saved.path() + "/hub.kivpat");
    p = static_cast<object*>(fileload("hub.kivpat", folder_id(saved.path())));
    ASSERT_NE(p, nullptr) << text;
    EXPECT_EQ(bank_of(p), "Main Volume - - - - - - -") << text;
    hub = parameter_get_hub_for_patcher(p, 0);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(static_cast<symbol*>(object_method(hub, gensym("getbankname"), reinterpret_cast<void*>(1))), gensym("Second"))
        << text;
    object_free(p);

    const ProgramRun run = run_program(saved, "--until-idle hub.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("level: _parameter_order 5\n"), std::string::npos) << run.out << run.err << text;
    EXPECT_NE(run.out.find("level: _parameter_longname Volume\n"), std::string::npos) << run.out << run.err << text;
}

// Two boxes saved in parameter mode under one long name: the patcher's hub makes the second name
// unique as the file loads.
TEST(ParameterHubInProgram, TheSecondGainBecomesGainOne)
{
    TempFolder folder;
    const std::string gain = R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "Gain"})";
    const std::string boxes =
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "t getparameter_longname", 60) + ", " +
        program_box("obj-3", "newobj", "array", 100, gain) + ", " + program_box("obj-4", "newobj", "array", 140, gain) + ", " +
        program_box("obj-5", "newobj", "print first", 180) + ", " + program_box("obj-6", "newobj", "print second", 220);
    const std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3") + ", " + program_cord("obj-2", 0, "obj-4") +
                              ", " + program_cord("obj-3", 2, "obj-5") + ", " + program_cord("obj-4", 2, "obj-6");
    std::ofstream(folder.path() + "/gains.kivpat")
        << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" << boxes
        << R"(], "lines": [)" << lines << "]}}";
    const ProgramRun run = run_program(folder, "--until-idle gains.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(run.out.find("first: parameter_longname Gain\n"), std::string::npos) << all;
    EXPECT_NE(run.out.find("second: parameter_longname Gain[1]\n"), std::string::npos) << all;
}

}  // namespace
