// The kiv program's start-up: its timed steps in order, the standalone case, the audio engine
// beside the program and its release at shutdown, and the parameters the application handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/version.h"
#include "app/patcher_text.h"
#include "app/program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::TempFolder;

// The log of a run in the folder.
std::string log_of(const TempFolder& folder)
{
    return read_all(folder.path() + "/Norwend/Kiv 8/Logs/kiv.log");
}

// "name(arg)" of every timed step of the application's phases, outermost steps only, each
// checked to close as "<- name(arg): ms" before the next one opens.
std::vector<std::string> outer_steps(const std::string& log, std::string* problems)
{
    static const std::regex enter(R"(trace\] \[\d+\] -> (\w+\(\w*\))$)");
    static const std::regex leave(R"(trace\] \[\d+\] <- (\w+\(\w*\)): \d+\.\d{3}$)");
    std::vector<std::string> steps;
    std::vector<std::string> open;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, enter)) {
            if (open.empty())
                steps.push_back(m[1]);
            open.push_back(m[1]);
        } else if (std::regex_search(line, m, leave)) {
            if (open.empty() || open.back() != m[1])
                *problems += "unmatched " + std::string(m[1]) + "\n";
            else
                open.pop_back();
        }
    }
    for (const std::string& s : open)
        *problems += "never closed " + s + "\n";
    return steps;
}

// Runs a copy of the program (linked, or copied when that fails) placed in the folder, with
// whatever the test put beside it.
ProgramRun run_copy(const TempFolder& folder, const std::string& args)
{
    const std::string copy = folder.path() + "/kiv";
    std::error_code ec;
    if (!fs::exists(copy)) {
        fs::create_hard_link(KIV_PROGRAM_PATH, copy, ec);
        if (ec)
            fs::copy_file(KIV_PROGRAM_PATH, copy, ec);
    }
    ProgramRun run;
    const std::string command = "cd '" + folder.path() + "' && XDG_DATA_HOME='" + folder.path() +
                                "' timeout -s KILL 60 '" + copy + "' " + args + " >out 2>err";
    run.status = system(command.c_str());
    run.raw_out = read_all(folder.path() + "/out");
    run.out = run.raw_out;
    run.err = read_all(folder.path() + "/err");
    return run;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(StartUp, LogsEveryTimedStepInItsOrder)
{
    TempFolder folder;
    const ProgramRun run = kiv::test::run_program(folder, "--until-idle");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const std::string log = log_of(folder);
    std::string problems;
    const std::vector<std::string> steps = outer_steps(log, &problems);
    EXPECT_EQ(problems, "");
    const std::vector<std::string> expected = {
        // Early phase, after the kernel started.
        "eventcontext_begin()", "sketch_image_init()", "object_refpage_init()", "xmltree_init()",
        "param_hub_window_initclass()", "param_banks_window_initclass()", "parameter_map_window_initclass()",
        "project_init()", "filepreferences_initclass()", "remotekivpathsync_initclass()", "get_kivversion()",
        "translation_init()", "m_obj_init()", "preferences_defaults()", "global_eventnotifier_init()",
        "preferences_preload()", "path_initprefs()", "translation_initpaths()", "simpleprefs_init()",
        // Main phase.
        "path_copyexamples()", "path_tempfolder()", "xpcoll_init()", "fontinfo_init()", "fontmap_init()",
        "kivpcre_init()", "sched_ui_init()", "fileutils_init()", "boxcolor_init()", "kivdb_listener_init()",
        "jpatcher_kernel_syms_init()", "kiv_patcher_init()", "jpatcher_api_init()", "filldemo_initclass()",
        "preferences_startup()", "onecopy_init()", "bitwrap_init()", "internals_initclass()", "startup_load(init)",
        "startup_load_from_packages(init)", "sysmidi_ui_initclass()", "sysmidi_createinstance()",
        "sysmidi_initdrivers()", "path_buildcache()", "packages_startup()", "ad_load_zuk()",
        "startup_load(extensions)", "kivdb_startup()", "sysmenu_init()", "interface_init()",
        "startup_load_from_packages(extensions)", "snippet_init()", "defaults_startup()", "prototype_init5()",
        "kivdb_new()", "kivupdatechecker_init()", "avauthchecker_init()", "translation_getpreferredlanguage()",
        "eventcontext_end()", "path_setdefault()"};
    EXPECT_EQ(steps, expected);
    // The user-interface set-up runs its steps inside its own, each opened and closed once.
    const size_t from = log.find("-> jpatcher_api_init()");
    const size_t to = log.find("<- jpatcher_api_init(): ");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string inside = log.substr(log.find('\n', from) + 1, log.rfind('\n', to) - log.find('\n', from));
    const std::vector<std::string> ui_steps = outer_steps(inside, &problems);
    EXPECT_EQ(problems, "");
    ASSERT_EQ(ui_steps.size(), 98u);
    EXPECT_EQ(ui_steps.front(), "jboxview_init()");
    EXPECT_EQ(ui_steps[19], "jglbox_initclass()");
    EXPECT_EQ(ui_steps.back(), "chooser_initclass()");
    // The whole main phase, and the preferred language, through the console's log lines.
    EXPECT_EQ(count_of(log, "] -> kiv_startup\n"), 1u) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\] <- kiv_startup: \d+\.\d{3}\n)"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\] translation_getpreferredlanguage-> code: \w+, name \S+)")))
        << log;
    EXPECT_LT(log.find("] -> kiv_startup"), log.find("-> path_copyexamples()"));
    EXPECT_LT(log.find("<- path_setdefault()"), log.find("] <- kiv_startup: "));
    // The shutdown ends in the kernel.
    EXPECT_LT(log.find("] <- kiv_startup: "), log.find("Kiv is quitting"));
    // The interface definition that ships with the program builds without a complaint.
    EXPECT_EQ(run.out.find("jmenu:"), std::string::npos) << run.out;
    EXPECT_EQ(log.find("jcommand_new"), std::string::npos);
}

// A collective named like the program in "resources" beside it: the main phase ends after the
// standalone steps, and the collective is opened once the loop runs.
//
// The same run loads the "init" folder beside the program: its files in name order, its
// sub-folders but "disabled", text files as messages without their "//" lines, files of other
// types skipped.
TEST(StartUp, StandaloneEndsTheMainPhaseEarly)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/resources");
    std::ofstream(folder.path() + "/resources/kiv.qvf") << "not a collective";
    const std::string init = folder.path() + "/init";
    fs::create_directories(init + "/disabled");
    fs::create_directories(init + "/more");
    std::ofstream(init + "/a_probe.kivpat") << R"({ "patcher" : { "fileversion" : 1, "rect" : [ 0, 0, 200, 100 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 10, 10, 60, 22 ], "text" : "loadbang" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 0,
                          "patching_rect" : [ 10, 50, 60, 22 ], "text" : "print probe" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 0, "numoutlets" : 1,
                          "patching_rect" : [ 100, 10, 60, 22 ], "text" : "r versionreply" } },
              { "box" : { "id" : "obj-4", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 0,
                          "patching_rect" : [ 100, 50, 60, 22 ], "text" : "print version" } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } },
              { "patchline" : { "source" : [ "obj-3", 0 ], "destination" : [ "obj-4", 0 ] } } ] } })";
    // Each file names itself by the numbers the application object posts back; the version,
    // marked as a standalone application's, goes to the patcher above.
    std::ofstream(init + "/b_text.txt") << "kiv test2floats 1 1;\n// kiv test2floats 2 2;\nkiv getversion versionreply;\n";
    // Not text: skipped whatever it holds.
    std::ofstream(init + "/c_picture.png") << std::string("\x89PNG\r\n\x1a\n\0\0", 10) << "kiv test2floats 3 3;\n";
    std::ofstream(init + "/disabled/d_text.txt") << "kiv test2floats 4 4;\n";
    std::ofstream(init + "/more/e_text.txt") << "kiv test2floats 5 5;\n";
    const ProgramRun run = run_copy(folder, "--until-idle");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const auto posted = [&](int n) {
        return run.out.find("f1=" + std::to_string(n) + ".000000, f2=" + std::to_string(n) + ".000000") !=
               std::string::npos;
    };
    EXPECT_NE(run.out.find("probe: bang\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("version: " + std::to_string((KIV_VERSION_NUMBER + 0x4000) & 0xffff) + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(posted(1)) << run.out;
    EXPECT_TRUE(posted(5)) << run.out;
    for (int never : {2, 3, 4})
        EXPECT_FALSE(posted(never)) << never << "\n" << run.out;
    const std::string log = log_of(folder);
    std::string problems;
    const std::vector<std::string> steps = outer_steps(log, &problems);
    EXPECT_EQ(problems, "");
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"prototype_init5()", "single_open()", "eventcontext_end()"}));
    EXPECT_EQ(log.find("<- kiv_startup"), std::string::npos);
    EXPECT_EQ(log.find("translation_getpreferredlanguage"), std::string::npos);
    // Opened after the loop started: its failure comes after the run began.
    const size_t running = log.find("running 0 loaded file(s)");
    ASSERT_NE(running, std::string::npos) << log;
    EXPECT_NE((run.out + log).find("kiv.qvf"), std::string::npos) << run.out << log;
}

TEST(StartUp, AudioEngineBesideTheProgram)
{
    struct Case {
        const char* library;  // folder under the built stand-ins, or none
        const char* posted;   // the one line posted, or none
        bool started;
    };
    const Case cases[] = {
        {nullptr, "unable to create bundle for audio lib!", false},
        {"without_entry", "unable to get init function from audio lib!", false},
        {"with_entry", nullptr, true},
    };
    static const char* const kLines[] = {
        "unable to get frameworks URL to load audio lib!", "unable to get URL for audio lib bundle!",
        "unable to create bundle for audio lib!", "unable to get init function from audio lib!"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library ? c.library : "none");
        TempFolder folder;
        if (c.library) {
            fs::create_directories(folder.path() + "/lib");
            fs::copy_file(std::string(KIV_APP_TEST_AUDIOLIB) + "/" + c.library + "/KivAudioAPI.so",
                          folder.path() + "/lib/KivAudioAPI.so");
        }
        const ProgramRun run = run_copy(folder, "--log trace --until-idle");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        size_t posted = 0;
        for (const char* line : kLines)
            posted += count_of(run.raw_out, std::string(line) + "\n");
        EXPECT_EQ(posted, c.posted ? 1u : 0u) << run.raw_out;
        if (c.posted) {
            EXPECT_EQ(count_of(run.raw_out, std::string(c.posted) + "\n"), 1u) << run.raw_out;
        }
        EXPECT_EQ(count_of(run.raw_out, "z_sysinit 0\n"), c.started ? 1u : 0u) << run.raw_out;
        // Start-up went on after the engine.
        EXPECT_NE(log_of(folder).find("<- interface_init()"), std::string::npos);
        // A loaded engine, with or without its entry point, is released after the loop and just
        // before the kernel's end, whose line is the last of the run.
        const std::string& out = run.raw_out;
        EXPECT_EQ(count_of(out, "audio lib released\n"), c.library ? 1u : 0u) << out;
        if (c.library) {
            const size_t released = out.find("audio lib released\n");
            EXPECT_LT(out.find("] nothing left to do\n"), released) << out;
            EXPECT_LT(released, out.find("] Kiv is quitting\n")) << out;
        }
        for (const std::string& text : {out, log_of(folder)}) {
            const size_t last = text.find_last_of('\n', text.size() - 2);
            EXPECT_NE(text.find("] Kiv is quitting\n", last == std::string::npos ? 0 : last), std::string::npos)
                << text;
        }
    }
}

// The engine reaches the audio device classes by name once the program has started them: the
// device types, an unknown type refused on the console, and a wrapper of the first type. Listing
// the machine's devices (none on a machine without a sound card) writes nothing to the terminal.
// With the WAV file type given by a start-up file, it records a sound file, rewrites it to begin
// at its loop point, and plays it to its end.
TEST(StartUp, AudioEngineReachesTheDeviceClasses)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/init");
    std::ofstream(folder.path() + "/init/audiofiles.txt") << "kiv fileformat .wav WAVE 0 WAV audiofile;\n";
    fs::create_directories(folder.path() + "/lib");
    fs::copy_file(std::string(KIV_APP_TEST_AUDIOLIB) + "/devices/KivAudioAPI.so", folder.path() + "/lib/KivAudioAPI.so");
    const ProgramRun run = run_copy(folder, "--until-idle");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& out = run.raw_out;
    EXPECT_EQ(count_of(out, "audio device types: ALSA"), 1u) << out;
    EXPECT_EQ(count_of(out, "unknown audio device type Nope\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "Nope: none\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "first type: output list starts with None"), 1u) << out;
    EXPECT_EQ(count_of(out, "default rate "), 1u) << out;
    EXPECT_NE(log_of(folder).find("<- jaudiowrapper_initclass()"), std::string::npos);
    // 1000 frames from frame 250 in blocks of 256: four blocks, the end told with the last.
    EXPECT_EQ(count_of(out, "sound file: written 0, rewritten 0, opened 0 with 1000 frames, first 250, 4 blocks, 1 end\n"), 1u)
        << out;
    // The plug-in host wrapper: a format it has not, and a real LV2 gain plug-in at +6 dB.
    EXPECT_EQ(count_of(out, "Bogus: not a valid plug-in format"), 1u) << out;
    EXPECT_EQ(count_of(out, "Bogus plug-in: none\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "plug-in Simple amplifier: 0.25 -> 0.50\n"), 1u) << out;
    // Its state as text, restored; a malformed text restores nothing. LV2 has no preset files.
    EXPECT_EQ(count_of(out, "preset text: size length + 1, 0 dB 0.25, restored 0.50, malformed 0.25\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "preset file types: 0\n"), 1u) << out;
    // Its editor window: made at its place, moved, closed.
    EXPECT_EQ(count_of(out, "editor at 100 100\neditor moved to 300 0\neditor shown: yes\n"
                            "editor after closing: none\n"), 1u) << out;
    EXPECT_NE(log_of(folder).find("<- jpluginwrapper_initclass()"), std::string::npos);
    size_t caches = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        caches += entry.path().filename() == "LV2_Scanned_64.xml";
    EXPECT_EQ(caches, 1u);
}

// A file, then the host sequencer's flag with its port, then another file: the first only
// is opened. A link missing its path is refused with a warning.
// What a run prints is the patch's console: without an audio engine, and on a machine without
// a sound card, ALSA's complaints and the missing pieces go to the log, each absence said once.
TEST(StartUp, MissingSoundPiecesAreSaidInTheLogOnly)
{
    TempFolder folder;
    const std::string file = folder.path() + "/quiet.kivpat";
    kiv::test::write_patcher(file, {"loadbang", "print quiet"}, {{0, 0, 1, 0}});
    const ProgramRun run = kiv::test::run_program(folder, "--until-idle '" + file + "'");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.raw_out, "quiet: bang\n");
    EXPECT_EQ(run.err, "");
    const std::string log = log_of(folder);
    EXPECT_EQ(count_of(log, "unable to create bundle for audio lib!\n"), 1u) << log;
    if (!fs::exists("/dev/snd/seq")) {
        EXPECT_EQ(count_of(log, "no ALSA sequencer"), 1u) << log;
    }
}

// A link to a patcher on the search path opens it, fronted under the name "openfile"; a link to
// a file the search path does not have says so.
TEST(StartUp, PatcherLinksOpenPatchersOfTheSearchPath)
{
    TempFolder folder;
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path library = fs::path(home) / "Documents" / "Kiv 8" / "Library";
    fs::create_directories(library);
    const fs::path linked = library / "linked-by-test.kivpat";
    kiv::test::write_patcher(linked.string(), {"loadbang", "print linked"}, {{0, 0, 1, 0}});
    const ProgramRun run = kiv::test::run_program(folder, "--edit --until-idle q52kiv://patcher/linked-by-test.kivpat");
    const ProgramRun missing = kiv::test::run_program(folder, "--edit --until-idle q52kiv://patcher/absent.kivpat");
    fs::remove(linked);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "linked: bang\n");
    EXPECT_EQ(missing.out, "kiv: couldn't handle URL, couldn't find file \"absent.kivpat\"\n");
}

TEST(StartUp, ParametersOpenFilesUntilALaunchFlagOrALink)
{
    TempFolder folder;
    for (const std::string name : {"a", "b"})
        kiv::test::write_patcher(folder.path() + "/" + name + ".kivpat", {"loadbang", "print " + name}, {{0, 0, 1, 0}});
    const ProgramRun launched = kiv::test::run_program(folder, "--until-idle a.kivpat /sms 7400 b.kivpat");
    EXPECT_EQ(launched.exit_code(), 0) << launched.err;
    EXPECT_EQ(launched.out, "a: bang\n");

    const ProgramRun bare_link = kiv::test::run_program(folder, "--until-idle q52kiv://package b.kivpat");
    EXPECT_EQ(bare_link.exit_code(), 0) << bare_link.err;
    EXPECT_EQ(bare_link.out, "couldn't handle URL \"q52kiv://package\", missing argument\n");

    // The link goes to kiv as "deeplink package <name x>", a domain it does not know; the file
    // after it stays closed.
    const ProgramRun link = kiv::test::run_program(folder, "--until-idle q52kiv://package/name%20x/more b.kivpat");
    EXPECT_EQ(link.exit_code(), 0) << link.err;
    EXPECT_EQ(link.out, "kiv: couldn't handle URL, unrecognized domain \"package\"\n");

    const ProgramRun serial = kiv::test::run_program(folder, "--until-idle -psn_1_2 a.kivpat");
    EXPECT_EQ(serial.exit_code(), 0) << serial.err;
    EXPECT_EQ(serial.out, "a: bang\n");
}

// The commands and menus of the interface definition beside the program are built at start-up,
// in array order: a menu naming one defined later is reported, and a repeated command is logged.
// Without the interfaces folder the program says so once and runs without menus.
TEST(StartUp, InterfaceDefinitionBuildsCommandsAndMenus)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/interfaces");
    std::ofstream(folder.path() + "/interfaces/kivinterface.json") << R"({"interface": {
        "commands": [{"message": "dup", "label": "A"}, {"message": "dup", "label": "B"}, {"message": "ok"}],
        "menus": [{"id": "first", "label": "First", "commands": ["ok", "second"]},
                  {"id": "second", "label": "Second", "commands": ["ok", "first"]}]}})";
    const ProgramRun run = run_copy(folder, "--until-idle");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(count_of(run.out, "jmenu: second: reference to undefined command or submenu\n"), 1u) << run.out;
    EXPECT_EQ(count_of(run.out, "jmenu: first:"), 0u) << run.out;
    EXPECT_EQ(count_of(run.out, "serious trouble"), 0u) << run.out;
    const std::string log = log_of(folder);
    EXPECT_EQ(count_of(log, "] jcommand_new: duplicate command for dup\n"), 1u) << log;
    EXPECT_LT(log.find("-> interface_init()"), log.find("duplicate command for dup"));
    EXPECT_LT(log.find("duplicate command for dup"), log.find("<- interface_init()"));

    // A definition without its "interface" dictionary builds nothing.
    TempFolder bare;
    fs::create_directories(bare.path() + "/interfaces");
    std::ofstream(bare.path() + "/interfaces/kivinterface.json") << R"({
        "commands": [{"message": "dup"}, {"message": "dup"}],
        "menus": [{"id": "first", "commands": ["nosuch"]}]})";
    const ProgramRun unwrapped = run_copy(bare, "--until-idle");
    ASSERT_EQ(unwrapped.exit_code(), 0) << unwrapped.err;
    EXPECT_EQ(count_of(unwrapped.out, "jmenu: "), 0u) << unwrapped.out;
    EXPECT_EQ(count_of(log_of(bare), "duplicate command for dup"), 0u);

    // The program's own definition reads without a message.
    TempFolder shipped;
    fs::create_directories(shipped.path() + "/interfaces");
    fs::copy_file(KIV_EXAMPLES_DIR "/../resources/interfaces/kivinterface.json",
                  shipped.path() + "/interfaces/kivinterface.json");
    const ProgramRun own = run_copy(shipped, "--until-idle");
    ASSERT_EQ(own.exit_code(), 0) << own.err;
    EXPECT_EQ(count_of(own.out, "jmenu: "), 0u) << own.out;
    EXPECT_EQ(count_of(log_of(shipped), "jcommand_new"), 0u);

    TempFolder none;
    const ProgramRun without = run_copy(none, "--until-idle");
    ASSERT_EQ(without.exit_code(), 0) << without.err;
    EXPECT_EQ(count_of(without.out, "no interfaces folder, you are in serious trouble!\n"), 1u) << without.out;
    EXPECT_NE(log_of(none).find("<- interface_init()"), std::string::npos);
}

}  // namespace
