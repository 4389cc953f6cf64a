// The application object's file and link messages through the program's own start-up: opening
// by name, fronting, closing, deep links, project downloads through a stand-in downloader, and
// messages to named objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/console_rows_support.h"
#include "filepanels/filepanel_dialog.h"
#include "app/patcher_text.h"
#include "app/program_support.h"
#include "app/started_app_fixture.h"
#include "alerts/alerts.h"
#include "appobject/app_files.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "projects/project.h"
#include "projects/project_load.h"
#include "shell/startup.h"

namespace {

using kiv::test::console_count;
using kiv::test::TempFolder;

template <typename F>
method as_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A stand-in for the downloader box: keeps the request and answers it with a status.
struct t_fakeurl {
    object ob;
};

struct Request {
    std::string url;
    std::string file_out;
    t_atom_long status = 404;
};

Request& request()
{
    static Request r;
    return r;
}

using completion_fn = void (*)(object*, t_dictionary*, symbol*);

void* fakeurl_new(symbol*, long, atom*)
{
    return object_alloc(class_findbyname(gensym("box"), gensym("kivurl")));
}

void fakeurl_set_dictionary(t_fakeurl* x, t_dictionary* d, completion_fn done, symbol* file)
{
    symbol* url = nullptr;
    symbol* out = nullptr;
    dictionary_getsym(d, gensym("url"), &url);
    dictionary_getsym(d, gensym("filename_out"), &out);
    request().url = url ? url->name : "";
    request().file_out = out ? out->name : "";
    t_dictionary* result = dictionary_new();
    dictionary_appendlong(result, gensym("status"), request().status);
    dictionary_appendsym(result, gensym("body"), gensym(""));
    if (request().status == 200)
        dictionary_appendlong(result, gensym("content_length_download"), 1);
    done(&x->ob, result, file);
    freeobject(reinterpret_cast<object*>(result));
}

class AppFiles : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        if (HasFatalFailure())
            return;
        // A patcher that says when it loads.
        kiv::test::write_patcher(folder_.path() + "/hello.kivpat", {"loadbang", "print hello"}, {{0, 0, 1, 0}});
        ASSERT_EQ(path_frompathname((folder_.path() + "/hello.kivpat").c_str(), &path_, name_), 0);
    }

    void send(const char* selector, const std::vector<atom>& av) { send_atoms(selector, av); }

    static atom sym(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }

    atom path() const
    {
        atom a;
        atom_setlong(&a, path_);
        return a;
    }

    TempFolder folder_;
    short path_ = 0;
    char name_[MAX_FILENAME_CHARS] = "";
};

TEST_F(AppFiles, OpenFileBindsTheNameAndRefusesOneInUse)
{
    symbol* name = gensym("files_test_open");
    send("openfile", {sym(name->name), sym(name_), path()});
    ASSERT_NE(name->binding, nullptr);
    EXPECT_EQ(console_count("hello: bang"), 1);
    send("openfile", {sym(name->name), sym(name_), path()});
    EXPECT_EQ(console_count("openfile: files_test_open: symbol in use"), 1);
    EXPECT_EQ(console_count("hello: bang"), 1);
    send("openfile", {sym("files_test_missing"), sym("no-such-file.kivpat")});
    EXPECT_EQ(console_count("openfile: no-such-file.kivpat: file not found"), 1);
    EXPECT_EQ(gensym("files_test_missing")->binding, nullptr);
    // Closing frees the patcher and the name.
    send("closefile", {sym(name->name)});
    EXPECT_EQ(name->binding, nullptr);
    send("closefile", {sym("kiv")});
    EXPECT_EQ(console_count("closefile: no patcher associated with kiv"), 1);
    EXPECT_EQ(gensym("kiv")->binding, app_);
}

// A patcher opened under a name and then freed elsewhere (its window closed) takes the name with
// it: nothing reaches the freed patcher through the name, and the name opens a patcher again.
TEST_F(AppFiles, ANameLetsGoOfItsPatcherWhenThePatcherGoes)
{
    symbol* name = gensym("files_test_gone");
    send("openfile", {sym(name->name), sym(name_), path()});
    auto* patcher = static_cast<object*>(name->binding);
    ASSERT_NE(patcher, nullptr);
    freeobject(patcher);
    EXPECT_EQ(name->binding, nullptr);
    send("closefile", {sym(name->name)});
    EXPECT_EQ(console_count("closefile: no patcher associated with files_test_gone"), 1);
    send("sendtonamed", {sym(name->name), sym("vis")});
    send("openfile", {sym(name->name), sym(name_), path()});
    EXPECT_EQ(console_count("hello: bang"), 2);
    EXPECT_EQ(console_count("openfile: files_test_gone: symbol in use"), 0);
    // One left open when the program ends closes with it.
}

// Names bound to things that are not objects (a function, a block of bytes) get no message.
TEST_F(AppFiles, NamesBoundToOtherThanObjectsGetNoMessages)
{
    static unsigned char bytes[256];
    std::fill(std::begin(bytes), std::end(bytes), 0x5a);
    symbol* block = gensym("files_test_bytes");
    block->binding = bytes;
    for (const char* bound : {"files_test_bytes", "name+password"}) {
        ASSERT_NE(gensym(bound)->binding, nullptr) << bound;
        send("sendtonamed", {sym(bound), sym("hello")});
        send("handleremotesend", {sym(bound), sym("hello")});
        send("closefile", {sym(bound)});
        EXPECT_EQ(console_count(std::string("closefile: no patcher associated with ") + bound), 1);
    }
    block->binding = nullptr;
}

TEST_F(AppFiles, OpenFileFrontOpensOnceUntilThePatcherGoes)
{
    send("openfilefront", {sym("files_test_front"), sym(name_), path()});
    send("openfilefront", {sym("files_test_front"), sym(name_), path()});
    EXPECT_EQ(console_count("hello: bang"), 1);
    // The table alone holds the patcher: the name is free again.
    EXPECT_EQ(gensym("files_test_front")->binding, nullptr);
    // Freeing the patcher takes it out of the table: the next call opens it anew.
    object* front = kiv::app::app_openfront(gensym("files_test_front"));
    ASSERT_NE(front, nullptr);
    freeobject(front);
    EXPECT_EQ(kiv::app::app_openfront(gensym("files_test_front")), nullptr);
    send("openfilefront", {sym("files_test_front"), sym(name_), path()});
    EXPECT_EQ(console_count("hello: bang"), 2);
    // A deep link to a patcher file fronts it the same way.
    send("deeplink", {sym("patcher"), sym(name_)});
    send("deeplink", {sym("patcher"), sym(name_)});
    EXPECT_EQ(console_count("hello: bang"), 3);
    if (object* linked = kiv::app::app_openfront(gensym("openfile")))
        freeobject(linked);
    if (object* again = kiv::app::app_openfront(gensym("files_test_front")))
        freeobject(again);
    // One left open when the program ends goes after the application object, which stops
    // listening to it first.
    send("openfilefront", {sym("files_test_front"), sym(name_), path()});
}

// Runs the main queue until the condition holds, for at most ten seconds.
bool dequeue_until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        sched_dequeue();
        std::this_thread::yield();
    }
    return done();
}

std::atomic<bool> s_marked{false};

void mark(object*, symbol*, long, atom*)
{
    s_marked = true;
}

// Sent from another thread, "openfilefront" does its work on the main thread: the first call
// opens the patcher once, the second fronts it, and the front name is left free.
TEST_F(AppFiles, OpenFileFrontFromAnotherThreadOpensOnceOnTheMainThread)
{
    auto from_thread = [&] {
        s_marked = false;
        std::thread([&] {
            send("openfilefront", {sym("files_test_thread"), sym(name_), path()});
            defer(app_, as_method(&mark), nullptr, 0, nullptr);
        }).join();
        return dequeue_until([] { return s_marked.load(); });
    };
    ASSERT_TRUE(from_thread());
    EXPECT_NE(kiv::app::app_openfront(gensym("files_test_thread")), nullptr);
    ASSERT_TRUE(from_thread());
    EXPECT_EQ(console_count("hello: bang"), 1);
    EXPECT_EQ(console_count("openfile: files_test_thread: symbol in use"), 0);
    EXPECT_EQ(gensym("files_test_thread")->binding, nullptr);
}

TEST_F(AppFiles, DeepLinksOfOtherDomainsAndMissingFilesAreRefused)
{
    send("deeplink", {sym("weather"), sym("today")});
    EXPECT_EQ(console_count("kiv: couldn't handle URL, unrecognized domain \"weather\""), 1);
    send("deeplink", {sym("patcher"), sym("no-such-patcher.kivpat")});
    EXPECT_EQ(console_count("kiv: couldn't handle URL, couldn't find file \"no-such-patcher.kivpat\""), 1);
}

void fakeurl_register()
{
    if (class_findbyname(gensym("box"), gensym("kivurl")))
        return;
    kivclass* c = class_new("kivurl", as_method(&fakeurl_new), nullptr, sizeof(t_fakeurl), nullptr, atomtype_gimme, 0);
    class_addmethod(c, as_method(&fakeurl_set_dictionary), "set_dictionary", atomtype_cant, 0);
    class_register(gensym("box"), c);
}

TEST_F(AppFiles, ProjectDownloadsTakeTheAddressAsItIs)
{
    fakeurl_register();
    send("openprojecturl", {sym("ftp://example.org/a.kivzip")});
    EXPECT_EQ(console_count("openprojecturl: malformed URL"), 1);
    request() = Request{};
    // An address with quotes and braces reaches the request as one entry.
    send("openprojecturl", {sym(R"x(https://example.org/p"},{"x":"y/take.kivzip)x")});
    EXPECT_EQ(request().url, R"x(https://example.org/p"},{"x":"y/take.kivzip)x");
    EXPECT_NE(request().file_out.find("take.kivzip"), std::string::npos) << request().file_out;
    EXPECT_EQ(console_count("url: status reponse 404"), 1);

    // The archive's name is one file of the temporary folder, whatever the atoms say.
    struct Case {
        std::vector<atom> args;
        const char* file;  // null: refused
    };
    const Case cases[] = {
        {{sym("https:"), sym("example.org"), sym("../../escape.kivzip")}, "escape.kivzip"},
        {{sym("https:"), sym("example.org"), sym("/tmp/rooted.kivzip")}, "rooted.kivzip"},
        {{sym("https://example.org/..")}, nullptr},
        {{sym("https://example.org/")}, nullptr},
        {{sym("https:"), sym("example.org"), sym("sub/..kivzip/..")}, nullptr},
    };
    for (const Case& c : cases) {
        request() = Request{};
        const int refused = console_count("openprojecturl: malformed URL");
        send("openprojecturl", c.args);
        if (!c.file) {
            EXPECT_EQ(request().file_out, "") << request().url;
            EXPECT_EQ(console_count("openprojecturl: malformed URL"), refused + 1) << request().url;
            continue;
        }
        char expected[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_topotentialname(path_tempfolder(), c.file, expected, 0), 0);
        EXPECT_EQ(request().file_out, expected) << request().url;
    }
}

// A downloaded archive is unpacked and its project loaded only after the user agreed; a plain
// http address is warned about.
TEST_F(AppFiles, ADownloadedProjectLoadsOnlyWhenTheUserSaysSo)
{
    fakeurl_register();
    namespace fs = std::filesystem;
    // The user's folder exists; its projects folder does not yet.
    char docs[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_userdocfolder(), "", docs), 0);
    fs::create_directories(fs::path(docs) / path_userkivfoldername());
    const fs::path source = fs::path(folder_.path()) / "src/Take";
    fs::create_directories(source);
    std::ofstream(source / "Take.kivproj") << R"({"name":"Take","version":1})";
    char archive[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_tempfolder(), "take.kivzip", archive), 0);
    auto* zip = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    ASSERT_NE(zip, nullptr);
    object_method(zip, gensym("kivzip"), source.string().c_str(), archive);
    object_free(zip);
    ASSERT_TRUE(fs::exists(archive));
    std::vector<std::string> asked;
    int press = 1;  // "Cancel"
    kiv::app::AlertRunner before = kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        asked.push_back(r.message + " | " + r.titles[0] + " | " + r.titles[1]);
        return press;
    });
    request() = Request{};
    request().status = 200;
    send("openprojecturl", {sym("https://example.org/take.kivzip")});
    EXPECT_EQ(project_loaded_list(), nullptr);
    press = 0;  // "Open"
    request().status = 200;
    send("openprojecturl", {sym("http://example.org/take.kivzip")});
    kiv::app::set_alert_runner(before);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Open the downloaded project \"take.kivzip\"? | Open | Cancel");
    EXPECT_EQ(console_count("openprojecturl: http://example.org/take.kivzip is not a secure (https) address"), 1);
    ASSERT_NE(project_loaded_list(), nullptr);
    auto* x = static_cast<t_project*>(linklist_getindex(project_loaded_list(), 0));
    EXPECT_STREQ(x->name->name, "Take");
    object_free(x);
}

TEST_F(AppFiles, NamedObjectsGetTheirMessagesAndScanQueriesAnswerNothing)
{
    kiv::test::write_patcher(folder_.path() + "/named.kivpat", {"receive files_test_named", "print named"}, {{0, 0, 1, 0}});
    short folder = 0;
    char file[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder_.path() + "/named.kivpat").c_str(), &folder, file), 0);
    atom at;
    atom_setlong(&at, folder);
    send("openfile", {sym("files_test_named_patcher"), sym(file), at});
    ASSERT_NE(gensym("files_test_named")->binding, nullptr);
    send("sendtonamed", {sym("files_test_named"), sym("hello"), sym("there")});
    EXPECT_EQ(console_count("named: hello there"), 1);
    send("handleremotesend", {sym("files_test_named"), sym("again")});
    EXPECT_EQ(console_count("named: again"), 1);
    send("sendtonamed", {sym("files_test_nobody"), sym("hello")});
    send("handleremotesend", {sym("files_test_named")});
    EXPECT_EQ(console_count("named: hello there"), 1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(app_, gensym("vstscan_getprogress"))), -1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(app_, gensym("vstscan_gettooltip"))), 0);
    send("closefile", {sym("files_test_named_patcher")});
}

std::string chunk_length(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

TEST_F(AppFiles, MakeAqvdWritesTheDeviceChunks)
{
    const std::string patcher = kiv::test::read_all(folder_.path() + "/hello.kivpat");
    struct Case {
        std::vector<atom> args;
        std::string expected;
    };
    const std::string ptch = "ptch" + chunk_length(static_cast<uint32_t>(patcher.size())) + patcher;
    const Case cases[] = {
        {{sym("midi"), sym(name_), path()}, "reda" + chunk_length(4) + "mmmm" + ptch},
        // Two atoms: the first names the file when it names no kind, found by name.
        {{sym(name_), sym("other")}, "reda" + chunk_length(4) + "aaaa" + ptch},
        {{sym("i"), sym(name_), path(), sym("Plays")}, "reda" + chunk_length(4) + "iiii" + "anno" + chunk_length(6) + std::string("Plays\0", 6) + ptch},
    };
    send("addfiletosearchpath", {sym((folder_.path() + "/hello.kivpat").c_str())});
    for (const Case& c : cases) {
        std::filesystem::remove(folder_.path() + "/hello.aqvd");
        send("makeaqvd", c.args);
        EXPECT_EQ(kiv::test::read_all(folder_.path() + "/hello.aqvd"), c.expected);
    }
    // The device opens again as the patcher "testdevice", which runs.
    send("addfiletosearchpath", {sym((folder_.path() + "/hello.aqvd").c_str())});
    const int before = console_count("hello: bang");
    send("openaqvd", {sym("hello.aqvd")});
    EXPECT_EQ(console_count("hello: bang"), before + 1);
}

// The chosen folder's patchers become snippets in a new folder on the Desktop, sub-folders kept;
// a second conversion takes the next free name.
TEST_F(AppFiles, PatchersOfAChosenFolderBecomeSnippetsOnTheDesktop)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    std::filesystem::create_directories(std::string(home) + "/Desktop");
    TempFolder chosen;
    kiv::test::write_patcher(chosen.path() + "/top.kivpat", {"print top"}, {});
    std::filesystem::create_directories(chosen.path() + "/inner");
    kiv::test::write_patcher(chosen.path() + "/inner/deep.kivpat", {"print deep"}, {});
    std::ofstream(chosen.path() + "/notes.txt") << "not a patcher";
    kiv::toolkit::filepanels::set_panel_runners(
        [&](const kiv::toolkit::filepanels::OpenRequest&, juce::Array<juce::File>& result) {
            result.add(juce::File(chosen.path()));
            return true;
        },
        nullptr);
    send("kivpat_to_kivsnip", {});
    send("kivpat_to_kivsnip", {});
    kiv::toolkit::filepanels::set_panel_runners(nullptr, nullptr);
    const short desktop_folder = path_desktopfolder();
    ASSERT_NE(desktop_folder, 0);
    char desktop[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(desktop_folder, "", desktop), 0);
    for (const std::string folder : {"/Converted Snippets", "/Converted Snippets 1"}) {
        const std::string base = std::string(desktop) + folder;
        EXPECT_NE(kiv::test::read_all(base + "/top.kivsnip").find("print top"), std::string::npos) << base;
        EXPECT_NE(kiv::test::read_all(base + "/inner/deep.kivsnip").find("print deep"), std::string::npos) << base;
        EXPECT_FALSE(std::filesystem::exists(base + "/notes.kivsnip")) << base;
        std::filesystem::remove_all(base);
    }
}

}  // namespace
