// The machine and the process as the system-information functions tell them, the start-up
// log of the system, the support information and the About patcher.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/program_support.h"
#include "appobject/support_info.h"
#include "appobject/sysabout.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/outlet.h"
#include "kiv/attrargs.h"
#include "kiv/sysmem.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "platform/system_info.h"
#include "support/eventually.h"
#include "shell/startup.h"
#include "shell/sysinfo.h"

namespace {

using kiv::test::read_all;
using kiv::test::TempFolder;

// The parsers take the text itself instead of opening a file, so fixed inputs cover forms the
// running machine may not have.
TEST(SystemInfoText, KernelReleasesOsReleaseMeminfoAndCommandLines)
{
    // Parts missing from a release count as 0, so "5.10" gives 5, 10, 0. Text that does not start
    // with a digit gives three zeros even when numbers follow, as "x.1.2" shows. A number too
    // large is held at 999999 and the parts after it are still read.
    struct Release {
        const char* text;
        int major, minor, patch;
    } const releases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"12.6.1", 12, 6, 1}, {"5.10", 5, 10, 0},
        {"4", 4, 0, 0},              {"", 0, 0, 0},        {"x.1.2", 0, 0, 0},
        {"99999999999.1.1", 999999, 1, 1},
    };
    for (const Release& r : releases) {
        const auto v = kiv::platform::parse_kernel_release(r.text);
        EXPECT_EQ((std::vector<int>{v.major, v.minor, v.patch}), (std::vector<int>{r.major, r.minor, r.patch}))
            << r.text;
    }
    // PRETTY_NAME wins over NAME; without it, NAME and VERSION are joined by a blank. A line
    // starting with # is skipped, \" inside double quotes gives a plain quote, single quotes keep
    // double quotes as they are, and a value whose closing quote is absent runs to the end of the
    // text.
    struct OsRelease {
        const char* text;
        const char* name;
    } const os[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Alpine\nVERSION='3.19 \"x\"'\n", "Alpine 3.19 \"x\""},
        {"# PRETTY_NAME=no\nNAME=\"a \\\"b\\\"\"", "a \"b\""},
        {"PRETTY_NAME=\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const OsRelease& o : os)
        EXPECT_EQ(kiv::platform::parse_os_release(o.text), o.name) << o.text;
    // The figure is in kB and the answer in bytes: 16 kB gives 16384. The key has to match from
    // the start of its line, so XMemTotal is not taken for it, and a number too large to hold
    // gives 0 instead of a wrapped value.
    EXPECT_EQ(kiv::platform::parse_meminfo_total("MemFree: 5 kB\nMemTotal:    16 kB\n"), 16u * 1024);
    EXPECT_EQ(kiv::platform::parse_meminfo_total("XMemTotal: 16 kB\n"), 0u);
    EXPECT_EQ(kiv::platform::parse_meminfo_total("MemTotal: 99999999999999999999 kB\n"), 0u);
    // The length is passed because a string built from the bare literal would end at its first
    // zero byte. The 15 bytes are three arguments, each with its closing zero; the last zero ends
    // "a b" and does not begin a fourth, empty argument.
    EXPECT_EQ(kiv::platform::parse_cmdline(std::string("kiv\0--edit\0a b\0", 15)),
              (std::vector<std::string>{"kiv", "--edit", "a b"}));
    // Two zeros in a row enclose an empty argument, which is kept so that later arguments hold
    // their positions. The last argument counts even without a closing zero.
    EXPECT_EQ(kiv::platform::parse_cmdline(std::string("one\0\0two", 8)), (std::vector<std::string>{"one", "", "two"}));
}

// System files are read up to a limit: a longer one gives its first bytes, one that ends
// inside a read or on a read's boundary gives itself.
TEST(SystemInfoText, SystemFilesAreReadUpToTheLimit)
{
    TempFolder folder;
    // The limit of 5000 ends partway through a second block of 4096, so the cut has to fall at the
    // limit itself and not at a multiple of a block.
    struct Case {
        std::size_t file, limit, read;
    } const cases[] = {{10000, 4096, 4096}, {10000, 5000, 5000}, {4096, 4096, 4096}, {100, 4096, 100}, {0, 10, 0}};
    for (const Case& c : cases) {
        const std::string name = folder.path() + "/f" + std::to_string(c.file);
        std::string bytes(c.file, 'x');
        // The letters repeat every 26 bytes, and 4096 is not a multiple of 26: byte 4096 is 'o',
        // not 'a'. A block read twice or left out would therefore change the text, which a file of
        // one repeated letter would not show.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read back.
        std::ofstream(name, std::ios::binary) << bytes;
        EXPECT_EQ(kiv::platform::read_system_file(name.c_str(), c.limit), bytes.substr(0, c.read))
            << c.file << " bytes, limit " << c.limit;
    }
    // A file that cannot be opened gives the same empty text as an empty file; the caller cannot
    // tell the two apart from the result.
    EXPECT_EQ(kiv::platform::read_system_file((folder.path() + "/none").c_str(), 10), "");
}

// Expected values come from the system calls themselves, so the test holds on whichever Linux
// machine runs it; only the process name and the architecture are fixed.
TEST(SystemInfo, GestaltAnswersTellTheMachineAndTheProcess)
{
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    // The parser gives no negative numbers, so a -1 left over means the call did not fill in that
    // part. The patch number is compared only through the packed version below.
    t_atom_long major = -1, minor = -1, patch = -1;
    sysinfo_gestalt_get_sysvers(&major, &minor, &patch);
    const auto v = kiv::platform::parse_kernel_release(u.release);
    EXPECT_EQ(major, v.major);
    EXPECT_EQ(minor, v.minor);
    // Packs each part as two decimal digits in one byte, with anything above 99 held at 0x99 so
    // that it cannot spill into the next byte. 12 gives 1 * 16 + 2 = 0x12, so 12.6.1 becomes
    // 0x120601 and 5.150.3 becomes 0x059903.
    auto bcd = [](t_atom_long n) { return n > 99 ? 0x99 : (n / 10) * 16 + n % 10; };
    EXPECT_EQ(sysinfo_gestalt_get_sysv(), bcd(major) << 16 | bcd(minor) << 8 | bcd(patch));
    const std::string os = sysinfo_getosversionstring();
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    EXPECT_NE(os.find(u.release), std::string::npos) << os;
    EXPECT_EQ(os.substr(os.size() - std::string(u.machine).size()), u.machine) << os;
    EXPECT_EQ(sysinfo_gestalt_get_pid(), getpid());
    EXPECT_EQ(sysinfo_gestalt_get_processorcount(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(sysinfo_gestalt_get_physicalmemory(), 1u << 20);
    // The buffer starts zeroed and its last byte is withheld from the call, so the name stays
    // terminated even when it is cut short.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    // Symbols are compared by address: gensym gives the same symbol for the same name, so equal
    // pointers mean equal text.
    EXPECT_EQ(sysinfo_gestalt_get_hostname(), gensym(host));
    EXPECT_EQ(sysinfo_gestalt_get_processname(), gensym("test_app"));
    EXPECT_STREQ(sysinfo_getarchitecture(), "x64");
    // The arguments, the program's own path first, each a string object the array owns.
    t_atomarray* args = sysinfo_gestalt_get_arguments();
    // The array belongs to the caller and is freed at the end of the test, which frees its strings
    // too; the first one is copied into a std::string before that.
    ASSERT_NE(args, nullptr);
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(args, &ac, &av);
    ASSERT_GE(ac, 1);
    const std::string first = string_getptr(static_cast<t_string*>(atom_getobj(av)));
    EXPECT_EQ(first.front(), '/');
    EXPECT_EQ(first.substr(first.size() - 8), "test_app");
    object_free(args);
}

TEST(SystemInfo, EnvironmentValuesAreReadAsAtoms)
{
    t_dictionary* d = dictionary_new();
    // A value becomes a list only when all its words are quoted. Otherwise it stays one atom:
    // blanks are kept as they stand, a partly quoted value loses its quotes and is joined, a
    // number becomes a long, and an empty value gives one empty symbol.
    struct Case {
        const char* name;
        const char* value;
        std::vector<std::string> atoms;
    } const cases[] = {
        {"KIV_T_BLANKS", "a b  c", {"a b  c"}},
        {"KIV_T_ONE", "1", {"long 1"}},
        {"KIV_T_QUOTED", "\"x\" \"y z\"", {"x", "y z"}},
        {"KIV_T_HALF", "\"x\" y", {"x y"}},
        {"KIV_T_EMPTY", "", {""}},
        {"KIV_T_PLAIN", "/usr/bin:/bin", {"/usr/bin:/bin"}},
    };
    // All the values go in before the first is read, so an entry that disturbed an earlier one
    // would show.
    for (const Case& c : cases)
        sysinfo_environment_append(d, c.name, c.value);
    for (const Case& c : cases) {
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms(d, gensym(c.name), &ac, &av), 0) << c.name;
        std::vector<std::string> got;
        // The "long " prefix keeps the number 1 apart from a symbol whose name is "1".
        for (long i = 0; i < ac; ++i)
            got.push_back(atom_gettype(av + i) == atomtype_long ? "long " + std::to_string(atom_getlong(av + i))
                                                                 : atom_getsym(av + i)->name);
        EXPECT_EQ(got, c.atoms) << c.name;
    }
    // A value of more words than the parse holds keeps the first 256.
    std::string many;
    // Each word is quoted, w0 to w299, because unquoted words would be kept as a single symbol and
    // never reach the limit on atoms.
    for (int i = 0; i < 300; ++i)
        many += std::string(i ? " " : "") + "\"w" + std::to_string(i) + "\"";
    sysinfo_environment_append(d, "KIV_T_MANY", many.c_str());
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("KIV_T_MANY"), &ac, &av), 0);
    EXPECT_EQ(ac, 256);
    object_free(d);
    // The process's own environment.
    setenv("KIV_T_SEEN", "two words", 1);
    // The variable must be set before this call and is removed straight after it. The entry is
    // read once the variable has gone, so the dictionary has to hold its own record of the value.
    t_dictionary* env = sysinfo_gestalt_get_environment();
    unsetenv("KIV_T_SEEN");
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(dictionary_getatoms(env, gensym("KIV_T_SEEN"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("two words"));
    object_free(env);
}

// Starts the layers headless for each test and stops them afterwards. If the start fails, the test
// body is skipped but TearDown still runs.
class SupportAndAbout : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine line;
        line.headless = true;
        ASSERT_EQ(kiv::app::start_layers(line), 0);
    }
    void TearDown() override
    {
        // The About object outlives its patcher and is not freed by closing the window, so it is
        // freed here, while the layers are still running. Tests that never made one find no
        // instance.
        if (kiv::app::t_sysabout* about = kiv::app::sysabout_instance())
            kiv::app::sysabout_free(about);
        kiv::app::stop_layers();
    }
};

TEST_F(SupportAndAbout, SupportInformationHoldsEachKeyOnceWithCurrentValues)
{
    t_dictionary* d = kiv::app::supportinfo_record();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gensym("#kiv:supportinfo")->binding, d);
    object* app = static_cast<object*>(gensym("kiv")->binding);
    // The first call fills the record and the second, after a setting has changed, must replace
    // values under the same keys: the count stays equal while mixerlatency takes the new value.
    kiv_makesupportinfo();
    const t_atom_long entries = dictionary_getentrycount(d);
    object_attr_setfloat(app, gensym("mixerlatency"), 0.1);
    kiv_makesupportinfo();
    EXPECT_EQ(dictionary_getentrycount(d), entries);
    long count = 0;
    // The key array is allocated for the caller and released with sysmem_freeptr; the names are
    // copied out first. The comparison that follows checks the order of the keys as well as their
    // presence.
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(d, &count, &keys), 0);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(keys[i]->name);
    sysmem_freeptr(keys);
    EXPECT_EQ(names, (std::vector<std::string>{"version", "platform", "arch", "osversion", "eventinterval",
                                               "schedinterval", "overdrive", "pollthrottle", "queuethrottle",
                                               "sysqelemthrottle", "refreshrate", "schedslop", "eventprobing",
                                               "mixerparallel", "mixercrossfade", "mixerlatency", "mixerramptime",
                                               "videoengine", "gfxengine", "packages"}));
    double latency = 0;
    ASSERT_EQ(dictionary_getfloat(d, gensym("mixerlatency"), &latency), 0);
    // The setting is held as a 32-bit float. 0.1 is rounded to about 0.10000000149 on the way in
    // and widened again on the way out, so it equals 0.1f exactly and the double 0.1 not at all.
    EXPECT_EQ(latency, static_cast<double>(0.1f));
    EXPECT_NE(latency, 0.1);
    // Moves the setting off the test's own 0.1.
    object_attr_setfloat(app, gensym("mixerlatency"), 30.0);
}

t_rect box_rect(object* box)
{
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    return r;
}

// The About patcher's boxes, back to front: each one's class, and its class with its place;
// the button and the message box by their names.
struct AboutBoxes {
    // The two lists run in step, one entry for each box in the order of the walk.
    std::vector<std::string> classes;
    std::vector<std::string> placed;
    // Both pointers stay null when no box carries the name. The patcher owns the boxes, so the
    // pointers are valid only until it is freed.
    object* tb = nullptr;
    object* mm = nullptr;
};

AboutBoxes about_boxes(object* patcher)
{
    AboutBoxes boxes;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        symbol* name = jbox_get_varname(b);
        // A box with another name leaves the earlier find in place, so one pass collects both
        // named boxes along with the lists.
        boxes.tb = name == gensym("about_tb") ? b : boxes.tb;
        boxes.mm = name == gensym("about_mm") ? b : boxes.mm;
        const t_rect r = box_rect(b);
        boxes.classes.push_back(jbox_get_kivclass(b)->name);
        boxes.placed.push_back(boxes.classes.back() + " " + std::to_string(int(r.x)) + " " + std::to_string(int(r.y)) +
                               " " + std::to_string(int(r.width)) + " " + std::to_string(int(r.height)));
    }
    return boxes;
}

TEST_F(SupportAndAbout, TheAboutPatcherIsCentredWithItsHiddenCord)
{
    // This test accepts a program with or without the comment, textbutton and message classes, and
    // what it expects is worked out from the classes found.
    kiv::app::t_sysabout* about = kiv::app::sysabout_new();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(kiv::test::console_count("comment: no such object"), 0);
    ASSERT_NE(about->patcher, nullptr);
    EXPECT_EQ(kiv::app::sysabout_instance(), about);
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    t_rect r{};
    object_attr_get_rect(about->patcher, gensym("defrect"), &r);
    EXPECT_EQ(r.width, 492);
    EXPECT_EQ(r.height, 444);
    // Half of 492 is 246 and half of 444 is 222. On a display area of 1920 by 1080 at 0, 0 the
    // window would start at 714, 318.
    EXPECT_EQ(r.x, area.x + area.width / 2 - 246);
    EXPECT_EQ(r.y, area.y + area.height / 2 - 222);
    EXPECT_NE(object_attr_getlong(about->patcher, gensym("locked")), 0);
    const AboutBoxes boxes = about_boxes(about->patcher);
    const std::vector<std::string>& names = boxes.classes;
    object* tb = boxes.tb;
    object* mm = boxes.mm;
    // The background picture fills the window.
    object* picture = nullptr;
    for (object* b = jpatcher_get_firstobject(about->patcher); b; b = jbox_get_nextobject(b))
        if (jbox_get_kivclass(b) == gensym("svgcolor"))
            picture = b;
    ASSERT_NE(picture, nullptr) << ::testing::PrintToString(names);
    // Boxes of classes the program lacks are left out.
    const auto known = [](const char* c) { return class_findbyname(gensym("box"), gensym(c)) ? 1u : 0u; };
    // One for the picture, two comment boxes, one button and one message box: 5 with all the
    // classes there, 1 with none.
    EXPECT_EQ(names.size(), 1 + 2 * known("comment") + known("textbutton") + known("message"))
        << ::testing::PrintToString(names);
    const t_rect back = box_rect(picture);
    EXPECT_EQ((std::vector<double>{back.x, back.y, back.width, back.height}), (std::vector<double>{0, 0, 492, 444}));
    // The button and its hidden message box, where their classes exist, are joined by a
    // hidden cord.
    if (class_findbyname(gensym("box"), gensym("textbutton")) && class_findbyname(gensym("box"), gensym("message"))) {
        ASSERT_NE(tb, nullptr);
        ASSERT_NE(mm, nullptr);
        object* line = jpatcher_get_firstline(about->patcher);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(jpatchline_get_box1(line), tb);
        EXPECT_EQ(jpatchline_get_box2(line), mm);
        EXPECT_EQ(jpatchline_get_hidden(line), 1);
    }
    // Closing the window frees the patcher; the next About builds it again.
    freeobject(about->patcher);
    EXPECT_EQ(about->patcher, nullptr);
    kiv::app::sysabout_show();
    EXPECT_EQ(kiv::app::sysabout_instance(), about);
    EXPECT_NE(about->patcher, nullptr);
}

// Stand-ins for the box classes the About patcher names and the program lacks: a box with
// one inlet and one outlet.
struct t_about_standin {
    t_jbox b;
};

// The constructor is given only the class name, so the classes are kept here for it to search. The
// list is static and lasts as long as the process, beyond a single test.
std::vector<kivclass*>& about_standins()
{
    static std::vector<kivclass*> classes;
    return classes;
}

void* about_standin_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    kivclass* c = nullptr;
    for (kivclass* k : about_standins())
        c = class_nameget(k) == s ? k : c;
    if (!c || !d)
        return nullptr;
    auto* x = static_cast<t_about_standin*>(object_alloc(c));
    if (!x)
        return nullptr;
    const t_kiv_err made = jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    // Messages to the first inlet go to the box object itself.
    x->b.b_firstin = &x->b.b_ob;
    // The hidden cord starts at outlet 0 of the button, so without this outlet there would be
    // nothing to connect.
    outlet_new(x, nullptr);
    attr_dictionary_process(x, d);
    // The box is announced as ready last, once its outlet and attributes are in place, and only if
    // jbox_new succeeded.
    if (made == 0)
        jbox_ready(&x->b);
    return x;
}

// Undoes jbox_new only; the memory of the object itself is not released here.
void about_standin_free(t_about_standin* x)
{
    jbox_free(&x->b);
}

void about_standin_anything(t_about_standin*, symbol*, t_atom_long, atom*) {}

// Turns a typed function into the general method pointer that class_new and class_addmethod take.
// The step through void (*)() keeps GCC's warning about casts between function types quiet. The
// signature is lost, so the argument types given at registration have to match the function.
template <typename F>
method about_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// With the box classes there, the About patcher holds the version, the button, its hidden
// message box, the legal notice and the picture behind them, and the button's outlet reaches
// the message box by a hidden cord.
TEST_F(SupportAndAbout, WithItsBoxClassesTheButtonReachesTheHiddenMessageBox)
{
    for (const char* name : {"comment", "textbutton", "message"}) {
        if (kivclass* there = class_findbyname(gensym("box"), gensym(name))) {
            const auto& ours = about_standins();
            ASSERT_NE(std::find(ours.begin(), ours.end(), there), ours.end()) << name << " is a class of the program";
            continue;
        }
        kivclass* c = class_new(name, about_method(&about_standin_new), about_method(&about_standin_free),
                                sizeof(t_about_standin), nullptr, atomtype_gimme, 0);
        ASSERT_NE(c, nullptr);
        // Has the class built from a dictionary, without which about_standin_new returns null.
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addmethod(c, about_method(&about_standin_anything), "anything", atomtype_gimme, 0);
        // Listed before it is registered, so the constructor can find the class as soon as a box
        // of that name can be made.
        about_standins().push_back(c);
        ASSERT_EQ(class_register(gensym("box"), c), 0);
    }
    kiv::app::t_sysabout* about = kiv::app::sysabout_new();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->patcher, nullptr);
    const AboutBoxes about_box = about_boxes(about->patcher);
    const std::vector<std::string>& boxes = about_box.placed;
    object* tb = about_box.tb;
    object* mm = about_box.mm;
    // Back to front: each new box goes behind the earlier ones, so the picture, made last, lies
    // behind them all.
    EXPECT_EQ(boxes, (std::vector<std::string>{"svgcolor 0 0 492 444", "comment 24 364 464 60",
                                               "message 301 239 180 32", "textbutton 257 0 227 20",
                                               "comment 8 0 220 12"}));
    ASSERT_NE(tb, nullptr);
    ASSERT_NE(mm, nullptr);
    // The box and the cord each have their own hidden flag, so both are checked.
    EXPECT_NE(jbox_get_hidden(mm), 0);
    object* line = jpatcher_get_firstline(about->patcher);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(jpatchline_get_box1(line), tb);
    EXPECT_EQ(jpatchline_get_outletnum(line), 0);
    EXPECT_EQ(jpatchline_get_box2(line), mm);
    EXPECT_EQ(jpatchline_get_inletnum(line), 0);
    EXPECT_EQ(jpatchline_get_hidden(line), 1);
    // The cord from button to message box is the only one in the patcher.
    EXPECT_EQ(jpatchline_get_nextline(line), nullptr);
}

// A run logs the system at info level.
TEST(SystemInfoInProgram, TheStartUpLogTellsTheSystem)
{
    TempFolder folder;
    // The run keeps its files under the temporary folder, which is why the log is looked for there
    // and no earlier run can supply the lines.
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--until-idle");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const std::string log = read_all(folder.path() + "/Norwend/Kiv 8/Logs/kiv.log");
    // Only the fixed parts of the lines are searched for, since versions, counts and sizes differ
    // between machines. Each is looked for in the whole log, so their order is not checked.
    for (const std::string line : {"info] [", "] Running on Linux ", "] Processor count: ", "] System memory: ",
                                   "] Process name: kiv"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 2000);
}

}  // namespace

// The About window shown on the first display: the patcher's view, 492 by 444, centred on the
// display's user area, with the About object as its owner; closing frees the patcher.
TEST(AboutWindow, ShowsCentredOnTheFirstDisplay)
{
    // This test needs a real window, so it starts the layers with the default command line instead
    // of using the headless fixture, and has to free the About object and stop the layers itself.
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    object* app = static_cast<object*>(gensym("kiv")->binding);
    object_method(app, gensym("about"));
    kiv::app::t_sysabout* about = kiv::app::sysabout_instance();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->patcher, nullptr);
    object* view = jpatcher_get_firstview(about->patcher);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getobj(view, gensym("owner")), reinterpret_cast<object*>(about));
    juce::Component* c = nullptr;
    // The view hands back its component through the pointer passed in, not as the result of the
    // call.
    object_method(view, gensym("getcomponent"), &c);
    ASSERT_NE(c, nullptr);
    // The window may not be on screen as soon as the message returns, so the test waits for it
    // before measuring.
    ASSERT_TRUE(kiv::test::eventually([&] { return c->isShowing(); }));
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    const juce::Rectangle<int> shown = c->getScreenBounds();
    EXPECT_EQ(shown.getWidth(), 492);
    EXPECT_EQ(shown.getHeight(), 444);
    // Screen bounds are whole pixels while the centre may fall on a half: a width of 1367 gives
    // 683.5 - 246 = 437.5. Hence the tolerance of 1.
    EXPECT_NEAR(shown.getX(), area.x + area.width / 2 - 246, 1);
    EXPECT_NEAR(shown.getY(), area.y + area.height / 2 - 222, 1);
    // A second About shows the same window.
    object* patcher = about->patcher;
    object_method(app, gensym("about"));
    EXPECT_EQ(about->patcher, patcher);
    freeobject(patcher);
    EXPECT_EQ(about->patcher, nullptr);
    // The About object goes before the layers stop, the same order the fixture keeps.
    kiv::app::sysabout_free(about);
    kiv::app::stop_layers();
}
