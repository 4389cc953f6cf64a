// The unified browser's preferences, requests and base addresses, and the search sidebar with
// doubles of the web view (a "port" method added to the real "jweb" box) and of the script box.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/started_app_fixture.h"
#include "browser/sidebarsearch.h"
#include "browser/unibrowser.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kiv::objects::as_method;

// The list sits in a function-local static because the observer is a plain function pointer and
// has no object to write into; UnifiedBrowser::SetUp empties it so that no request carries over
// between tests.
std::vector<std::vector<std::string>>& ub_requests()
{
    static std::vector<std::vector<std::string>> requests;
    return requests;
}

// Stores one entry per request, with its arguments as text. An atom that isn't a symbol becomes
// "?", so a number where a name belongs fails the comparison instead of being read as a symbol
// pointer.
void ub_observe(long ac, atom* av)
{
    std::vector<std::string> words;
    for (long i = 0; i < ac; ++i)
        words.push_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "?");
    ub_requests().push_back(words);
}

class UnifiedBrowser : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        ub_requests().clear();
        // Set only once the app is up and the list is empty, so requests made during start-up are
        // not counted. TearDown takes it away again before the app goes down.
        unibrowser_setobserver(&ub_observe);
        root_ = fs::temp_directory_path() / "unibrowser_pages";
        // Pages left by a run that ended early would otherwise count as installed ones.
        fs::remove_all(root_);
    }
    void TearDown() override
    {
        unibrowser_setobserver(nullptr);
        fs::remove_all(root_);
        StartedApp::TearDown();
    }

    // A kind's folder under place/[8.6.4/]unibrowser with an index page and, unless empty, a version.
    fs::path pages(const std::string& place, const char* folder, const char* version, bool versioned = false)
    {
        // The version folder is optional: "docs" with versioned true gives
        // docs/8.6.4/unibrowser/docs, while "Updates" without it gives Updates/unibrowser/docs.
        // The empty component adds nothing to the path.
        const fs::path dir = root_ / place / (versioned ? "8.6.4" : "") / "unibrowser" / folder;
        fs::create_directories(dir);
        std::ofstream(dir / "index.html") << "<html></html>";
        // Null and "" both leave info.json out, which makes a page folder without a version.
        if (version && version[0])
            std::ofstream(dir / "info.json") << "{\"version\": \"" << version << "\"}";
        return dir / "index.html";
    }

    static std::string address_of(const fs::path& index)
    {
        const std::string name = index.string();
        // Encoding turns a byte into at most three characters, as in %20 for a space, so a 10-byte
        // path needs up to 31 bytes with the terminator.
        std::vector<char> encoded(name.size() * 3 + 1, 0);
        charset_urlencode(name.c_str(), encoded.data());
        return std::string("file://") + encoded.data();
    }

    fs::path root_;
};

TEST_F(UnifiedBrowser, PreferencesHoldRectanglesAndOpenStatesRequestBrowsers)
{
    for (const char* name : {"unibrowser_docsrect", "unibrowser_filerect", "unibrowser_pmanrect", "unibrowser_docsopen",
                             "unibrowser_fileopen", "unibrowser_pmanopen"})
        EXPECT_NE(class_attr_get(preferences_class(), gensym(name)), nullptr) << name;

    // The rectangle is written as whole numbers but has to come back as four floats, so the loop
    // below checks each atom's type as well as its value.
    atom rect[4];
    atom_setlong(rect, 10);
    atom_setlong(rect + 1, 20);
    atom_setlong(rect + 2, 300);
    atom_setlong(rect + 3, 400);
    ASSERT_EQ(object_attr_setvalueof(app_, gensym("unibrowser_pmanrect"), 4, rect), 0);
    // Starting from a zero count and a null pointer makes the getter allocate the atoms, which
    // then belong to the caller; hence the sysmem_freeptr below.
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(app_, gensym("unibrowser_pmanrect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    const double want[] = {10, 20, 300, 400};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(atom_gettype(av + i), atomtype_float);
        EXPECT_DOUBLE_EQ(atom_getfloat(av + i), want[i]);
    }
    sysmem_freeptr(av);
    // The other kinds keep theirs.
    EXPECT_DOUBLE_EQ(unibrowser_rect(gensym("docs"))[2], 800);

    // An open state asks for a browser later, on the main queue, and always reads back 0.
    struct Case {
        const char* pref;
        const char* kind;
    } const cases[] = {{"unibrowser_docsopen", "docs"}, {"unibrowser_fileopen", "file"}, {"unibrowser_pmanopen", "pman"}};
    for (const Case& c : cases) {
        // Emptied for each case, so that front() further down is this case's request and not the
        // previous one's.
        ub_requests().clear();
        object_attr_setlong(app_, gensym(c.pref), 1);
        EXPECT_TRUE(ub_requests().empty()) << c.pref;
        // The queue is drained inside the condition because the request is only made when the main
        // queue runs; waiting without sched_dequeue would depend on something else serving it.
        ASSERT_TRUE(kiv::test::eventually([] {
            sched_dequeue();
            return !ub_requests().empty();
        })) << c.pref;
        // The request carries two words, an empty symbol first and then the kind, for example ""
        // and "docs".
        EXPECT_EQ(ub_requests().front(), (std::vector<std::string>{"", c.kind}));
        EXPECT_EQ(object_attr_getlong(app_, gensym(c.pref)), 0) << c.pref;
    }
    ub_requests().clear();
    // Writing 0 must queue nothing, so one pass over the queue leaves the list empty.
    object_attr_setlong(app_, gensym("unibrowser_docsopen"), 0);
    sched_dequeue();
    EXPECT_TRUE(ub_requests().empty());

    // No web engine: a browser asked for directly is no object.
    atom args[2];
    atom_setsym(args, gensym("#browse/x"));
    atom_setsym(args + 1, gensym("file"));
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, args), nullptr);
}

TEST_F(UnifiedBrowser, BaseAddressesComeFromTheNewestInstalledPages)
{
    const fs::path docs = pages("docs", "docs", "2.0.0", true);
    pages("docs", "file", "");  // no version: no address from this place
    // Kept in a named string because its c_str() is passed again in every round of the loop below.
    const std::string installed = (root_ / "docs").string();
    // A null first argument means there is no updates folder, leaving the installed pages as the
    // only source.
    unibrowser_findbasepaths(nullptr, installed.c_str());
    EXPECT_EQ(unibrowser_basepath(gensym("docs")), address_of(docs));
    EXPECT_STREQ(unibrowser_version(gensym("docs")), "2.0.0");
    EXPECT_STREQ(unibrowser_basepath(gensym("file")), "");
    EXPECT_STREQ(unibrowser_basepath(gensym("pman")), "");

    struct Case {
        const char* version;
        bool used;
    } const cases[] = {{"1.9.9", false}, {"2.0.0", true}, {"2.1.0", true}};
    // With 2.0.0 installed, an update at 1.9.9 loses and the installed address stays, while 2.0.0
    // and 2.1.0 both win: an equal version goes to the update.
    for (const Case& c : cases) {
        // Only the updates are removed between rounds; the installed docs pages stay as the fixed
        // side of the comparison.
        fs::remove_all(root_ / "Updates");
        const fs::path update = pages("Updates", "docs", c.version);
        // The "pman" kind has its pages in a folder called "package", so the folder name and the
        // kind passed to unibrowser_basepath differ here.
        const fs::path package = pages("Updates", "package", c.version);
        unibrowser_findbasepaths((root_ / "Updates").string().c_str(), installed.c_str());
        EXPECT_EQ(unibrowser_basepath(gensym("docs")), address_of(c.used ? update : docs)) << c.version;
        // Nothing installed to compare with: any version is taken.
        EXPECT_EQ(unibrowser_basepath(gensym("pman")), address_of(package)) << c.version;
    }
}

// The script box double: counts its starts, reports through its first outlet.
struct t_ub_script {
    // The object header has to come first, since the kernel handles the struct through an object
    // pointer.
    object ob;
    void* out;
    void* dump;
    // Set to 1 by a start message of the expected form and to -1 by any other script message, so a
    // wrong message can be told from none.
    t_atom_long running;
    t_atom_long autostart;
};

int& ub_script_starts()
{
    static int starts = 0;
    return starts;
}

t_ub_script*& ub_last_script()
{
    static t_ub_script* last = nullptr;
    return last;
}

std::vector<std::pair<object*, t_atom_long>>& ub_ports()
{
    static std::vector<std::pair<object*, t_atom_long>> ports;
    return ports;
}

// Filled in by add_doubles before any box is made, because ub_script_new allocates from it.
kivclass* ub_script_class = nullptr;

void* ub_script_new(symbol*, long, atom*)
{
    auto* x = static_cast<t_ub_script*>(object_alloc(ub_script_class));
    // Outlets are created from right to left, so the one made last, out, is the first outlet and
    // dump the second. Swapping these two lines would send the test's port message through the
    // ignored outlet.
    x->dump = outlet_new(x, nullptr);
    x->out = outlet_new(x, nullptr);
    ub_last_script() = x;
    return x;
}

void ub_script_script(t_ub_script* x, symbol*, long ac, atom* av)
{
    ++ub_script_starts();
    // Accepts exactly five atoms with the symbol "start" first and 8080 third; the other three are
    // not checked. The count is tested first, so the atoms are read only when they exist.
    x->running = ac == 5 && atom_getsym(av) == gensym("start") && atom_getlong(av + 2) == 8080 ? 1 : -1;
}

void ub_webview_port(object* x, t_atom_long port)
{
    ub_ports().emplace_back(x, port);
}

class SearchSidebar : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        ub_script_starts() = 0;
        ub_ports().clear();
        // The action table is shared by the whole process, so it is copied here and put back in
        // TearDown; otherwise the lambdas of one test would stay in place for the next.
        saved_ = *searchhandler_actions();
    }
    void TearDown() override
    {
        *searchhandler_actions() = saved_;
        // Freed while the app is still running, because freeing a patcher needs the kernel that
        // StartedApp::TearDown ends.
        for (object* patcher : patchers_)
            object_free(patcher);
        StartedApp::TearDown();
    }

    // The web view double and the script double, for this kernel run.
    static void add_doubles()
    {
        // Adds the method to the existing class, so real "jweb" boxes are created and only the
        // port message lands in ub_webview_port.
        class_addmethod(class_findbyname(gensym("box"), gensym("jweb")), as_method(&ub_webview_port), "port",
                        atomtype_long, 0);
        ub_script_class = class_new("ulvex.script", as_method(&ub_script_new), nullptr, sizeof(t_ub_script), nullptr,
                                    atomtype_gimme, 0);
        class_addmethod(ub_script_class, as_method(&ub_script_script), "script", atomtype_gimme, 0);
        class_addattr(ub_script_class, attr_offset_new("running", gensym("long"), 0, nullptr, nullptr,
                                                       offsetof(t_ub_script, running)));
        class_addattr(ub_script_class, attr_offset_new("autostart", gensym("long"), 0, nullptr, nullptr,
                                                       offsetof(t_ub_script, autostart)));
        class_addattr(ub_script_class, attribute_new("args", gensym("atom"), 0, nullptr, nullptr));
        // Registered in the "box" namespace last, once its methods and attributes are complete;
        // from here on the name can be found when a sidebar's server looks for its script box.
        class_register(gensym("box"), ub_script_class);
    }

    t_sidebarsearch* open_sidebar()
    {
        object* view = sidebarsearch_create_and_make_view();
        if (!view)
            return nullptr;
        // The view leads back to its sidebar through the "owner" attribute. The patcher is noted
        // for TearDown, so tests need not free what they open.
        auto* x = static_cast<t_sidebarsearch*>(object_attr_getobj(view, gensym("owner")));
        if (x)
            patchers_.push_back(x->patcher);
        return x;
    }

    t_searchhandler_actions saved_{};
    std::vector<object*> patchers_;
};

TEST_F(SearchSidebar, WithoutAWebEngineTheSidebarShowsOnlyItsBackground)
{
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    t_sidebarsearch* x = open_sidebar();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->view, nullptr);
    ASSERT_NE(x->webview, nullptr);
    EXPECT_TRUE(log.contains("This version of Kiv does not support jweb"));
    // No script runtime: the server has no script box, and says nothing of it.
    EXPECT_FALSE(log.contains("ulvex.script"));
    EXPECT_NE(x->handler, nullptr);
    EXPECT_NE(x->server, nullptr);
    EXPECT_TRUE(jbox_get_hidden(x->webview));
}

TEST_F(SearchSidebar, OneServerStartsAndItsPortReachesEverySidebar)
{
    // Has to come before the first open_sidebar, since the boxes are made while a sidebar opens.
    add_doubles();
    t_sidebarsearch* a = open_sidebar();
    t_sidebarsearch* b = open_sidebar();
    ASSERT_TRUE(a && b);
    // Both sidebars hold the same server, which is why the script is started once and not twice.
    EXPECT_EQ(a->server, b->server);
    EXPECT_EQ(ub_script_starts(), 1);
    ASSERT_NE(ub_last_script(), nullptr);
    EXPECT_EQ(ub_last_script()->running, 1);
    EXPECT_EQ(ub_last_script()->autostart, 1);

    atom port;
    atom_setlong(&port, 9123);
    // Plays the script reporting its port: the server stores 9123 in its own attribute and passes
    // it to the web view of each open sidebar.
    outlet_anything(ub_last_script()->out, gensym("port"), 1, &port);
    EXPECT_EQ(object_attr_getlong(a->server, gensym("port")), 9123);
    const std::vector<std::pair<object*, t_atom_long>> want{{jbox_get_object(a->webview), 9123},
                                                            {jbox_get_object(b->webview), 9123}};
    // The order in which the sidebars are told is not part of the check, so both lists are sorted
    // before they are compared.
    auto got = ub_ports();
    std::sort(got.begin(), got.end());
    auto sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);

    // Messages through the second outlet are ignored.
    outlet_anything(ub_last_script()->dump, gensym("port"), 1, &port);
    // Still the two entries from the first outlet; a reaction to the second would have added more.
    EXPECT_EQ(ub_ports().size(), 2U);

    // The page's "onloadend" hands the port over and shows the web view.
    ub_ports().clear();
    object_method_typed(a->handler, gensym("onloadend"), 0, nullptr, nullptr);
    ASSERT_TRUE(kiv::test::eventually([&] {
        sched_dequeue();
        return !jbox_get_hidden(a->webview);
    }));
    // No new port message was sent, so the 9123 comes from what the server had kept. Only sidebar
    // a finished loading, so b gets nothing and stays hidden.
    EXPECT_EQ(ub_ports(), (std::vector<std::pair<object*, t_atom_long>>{{jbox_get_object(a->webview), 9123}}));
    EXPECT_TRUE(jbox_get_hidden(b->webview));
}

std::vector<std::string>& ub_actions()
{
    static std::vector<std::string> done;
    return done;
}

TEST_F(SearchSidebar, PageRequestsReachTheirActions)
{
    // No doubles are needed: the handler exists without a web engine, and messages are sent
    // straight to it.
    t_sidebarsearch* x = open_sidebar();
    ASSERT_TRUE(x && x->handler);
    t_searchhandler_actions* a = searchhandler_actions();
    ub_actions().clear();
    // The table holds plain function pointers, so the lambdas capture nothing and write to
    // ub_actions(). Each puts its own tag in front, which shows both which action ran and with
    // what argument.
    a->showdoc = [](symbol* s) { ub_actions().push_back(std::string("showdoc ") + s->name); };
    a->openrefpage = [](const char* s) -> t_kiv_err {
        ub_actions().push_back(std::string("ref ") + s);
        return 0;
    };
    a->openhelp = [](symbol*, symbol* s) -> t_kiv_err {
        ub_actions().push_back(std::string("help ") + s->name);
        return 0;
    };
    a->openrefpage_ex = [](symbol* ns, symbol* s) -> t_kiv_err {
        ub_actions().push_back(std::string("ref ") + ns->name + " " + s->name);
        return 0;
    };
    a->openfile = [](const char* s) { ub_actions().push_back(std::string("file ") + s); };
    a->launchbrowser = [](symbol* s) { ub_actions().push_back(std::string("url ") + s->name); };
    a->showpackage = [](symbol* s) { ub_actions().push_back(std::string("package ") + s->name); };
    struct Case {
        // The first word picks the action and the rest are its arguments. For openwomref,
        // "womobject_zyt" loses its prefix and gains ".wom", giving "zyt.wom", while "other"
        // passes unchanged. For openurl, http and https go through in either case of letters;
        // other schemes or a missing address run nothing.
        std::vector<const char*> words;
        const char* done;  // null: nothing
    } const cases[] = {
        {{"opendoc", "intro"}, "showdoc intro"},
        {{"openref", "metro"}, "ref metro"},
        {{"openhelp", "metro"}, "help metro"},
        {{"openwomref", "womobject_zyt", "zyt.matrix"}, "ref zyt.wom zyt.matrix"},
        {{"openwomref", "womobject_dsp", "dsp.cycle"}, "ref dsp.wom dsp.cycle"},
        {{"openwomref", "other", "x"}, "ref other x"},
        {{"openfile", "count.kivpat"}, "file count.kivpat"},
        {{"openurl", "https://example.org/a"}, "url https://example.org/a"},
        {{"openurl", "HTTP://example.org"}, "url HTTP://example.org"},
        {{"openurl", "file:///etc/passwd"}, nullptr},
        {{"openurl", "javascript:alert(1)"}, nullptr},
        {{"openurl"}, nullptr},
        {{"showpackage", "zyt"}, "package zyt"},
        {{"deletefile", "x"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        ub_actions().clear();
        std::vector<atom> av(c.words.size());
        for (std::size_t i = 0; i < c.words.size(); ++i)
            atom_setsym(&av[i], gensym(c.words[i]));
        // The action runs within this call, so the result is checked at once without draining the
        // queue. The case without words sends a list of length zero.
        object_method_typed(x->handler, gensym("list"), static_cast<long>(av.size()), av.data(), nullptr);
        // Only labels a failure; the empty case has no first word to read.
        const std::string first = c.words.empty() ? "" : c.words[0];
        if (c.done)
            EXPECT_EQ(ub_actions(), std::vector<std::string>{c.done}) << first;
        else
            EXPECT_TRUE(ub_actions().empty()) << first;
    }
}

}  // namespace
