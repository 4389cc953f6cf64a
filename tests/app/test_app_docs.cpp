// The application object's documentation messages: pages asked of the browser window (a
// stand-in class records them), web pages handed to the system's opener, the web-page patcher
// and the clue window's help texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/program_support.h"
#include "app/unibrowser_stub.h"
#include "app/started_app_fixture.h"
#include "assist/clue_text.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "appobject/app_docs.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace {

using kiv::test::console_count;
using kiv::test::TempFolder;

template <typename F>
method docs_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Each browser window asked for: its page, page group and new-window flag.
std::vector<std::string> browsers()
{
    std::vector<std::string> out;
    for (const std::vector<std::string>& words : kiv::test::unibrowser_requests()) {
        std::string text;
        for (size_t i = 0; i < words.size(); ++i)
            text += (i ? " " : "") + words[i];
        out.push_back(text);
    }
    return out;
}

class AppDocs : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        ASSERT_TRUE(kiv::test::register_unibrowser_stub());
        kiv::test::unibrowser_requests().clear();
        kiv::toolkit::set_workspace_launcher([this](const std::vector<std::string>& w) { launched_.push_back(w); });
    }

    void TearDown() override
    {
        kiv::toolkit::set_workspace_launcher({});
        gensym("##brenvik_docs##")->binding = nullptr;
        kiv::patcherview::jclue_clear();
        StartedApp::TearDown();
    }

    void send(const char* selector, std::vector<std::string> words = {})
    {
        std::vector<atom> av(words.size());
        for (size_t i = 0; i < words.size(); ++i)
            atom_setsym(&av[i], gensym(words[i].c_str()));
        send_atoms(selector, av);
        // The deferred routines run on the main queue.
        for (int i = 0; i < 5; ++i)
            sched_dequeue();
    }

    // Files of those names in a folder on the search path.
    void searchable_files(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            std::ofstream(folder_.path() + "/" + name) << "<page/>";
        short path = 0;
        char leaf[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname((folder_.path() + "/" + names[0]).c_str(), &path, leaf), 0);
        path_addpath(path, 0, 0);
    }

    TempFolder folder_;
    std::vector<std::vector<std::string>> launched_;
};

TEST_F(AppDocs, ShowdocOpensFilesInTheBrowserAndWebAddressesInTheWebBrowser)
{
    send("showdoc");
    EXPECT_EQ(console_count("kiv: kiv showdoc needs URL/filename and optional style arg"), 1);
    // Neither a file nor a web address: nothing.
    send("showdoc", {"no-such-page"});
    EXPECT_TRUE(browsers().empty());
    EXPECT_TRUE(launched_.empty());
    send("showdoc", {"https://example.org/doc"});
    EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/doc"}}));
    // Without the documentation front end a found file opens nothing.
    searchable_files({"x.kivref.xml", "guide.kivvig.xml"});
    send("showdoc", {"x.kivref.xml"});
    EXPECT_TRUE(browsers().empty());
    static int front_end;
    gensym("##brenvik_docs##")->binding = &front_end;
    struct Case {
        const char* selector;
        std::vector<std::string> words;
        const char* opened;
    } const cases[] = {
        {"showdoc", {"x.kivref.xml", "unused", "attributes"}, "#kivobject/x#attributes  0"},
        {"showdoc", {"x.kivref.xml"}, "#kivobject/x  0"},
        {"showdoc", {"guide.kivvig.xml"}, "#documentation/guide.kivvig.xml  0"},
        {"opendoc", {"guide.kivvig.xml"}, "#documentation/guide.kivvig.xml  1"},
    };
    for (const Case& c : cases) {
        kiv::test::unibrowser_requests().clear();
        send(c.selector, c.words);
        EXPECT_EQ(browsers(), std::vector<std::string>{c.opened}) << c.selector << " " << c.words[0];
    }
    // A reference link asks for the same page.
    kiv::test::unibrowser_requests().clear();
    send("deeplink", {"reference", "x.kivref.xml"});
    EXPECT_EQ(browsers(), std::vector<std::string>{"#kivobject/x  0"});
}

TEST_F(AppDocs, PageMessagesOpenTheirPages)
{
    struct Case {
        const char* selector;
        std::vector<std::string> words;
        const char* opened;
    } const cases[] = {
        {"docnew", {}, "#documentation/docnew.kivvig.xml  0"},
        {"shortcuts", {}, "#documentation/shortcuts.kivvig.xml  0"},
        {"kivindex", {}, "#documentation/kivindex.kivtut.xml  0"},
        {"docintro", {}, "  0"},
        {"reference", {}, "  0"},
        {"showunibrowser", {"#search/x"}, "#search/x  0"},
        {"showunibrowser", {}, "  0"},
        {"openunibrowser", {"#search/x"}, "#search/x  1"},
    };
    for (const Case& c : cases) {
        kiv::test::unibrowser_requests().clear();
        send(c.selector, c.words);
        EXPECT_EQ(browsers(), std::vector<std::string>{c.opened}) << c.selector;
    }
    // The package manager's page, its name encoded.
    kiv::test::unibrowser_requests().clear();
    send("deeplink", {"packagemanager", "Good Stuff"});
    EXPECT_EQ(browsers(), std::vector<std::string>{"#/store/packages/Good%20Stuff pman 0"});
}

// Only web pages open, each as the one argument of the opener, never through a shell.
TEST_F(AppDocs, LaunchbrowserHandsOnlyWebPagesToTheOpener)
{
    send("launchbrowser", {"http://example.org/a b;c"});
    send("launch_browser", {"HTTPS://example.org/$(x)"});
    EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{{"xdg-open", "http://example.org/a b;c"},
                                                               {"xdg-open", "HTTPS://example.org/$(x)"}}));
    launched_.clear();
    for (const char* refused : {"file:///etc/passwd", "-x https://example.org", "javascript:alert(1)"})
        send("launchbrowser", {refused});
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(console_count("Kiv could not launch URL. err = -1"), 3);
    // The maker's pages go the same way.
    send("supportpage");
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0][1].rfind("https://", 0), 0u);
}

TEST_F(AppDocs, HtmlrefSaysWhenTheReferenceIsMissing)
{
    send("htmlref", {"nosuchclass"});
    EXPECT_EQ(console_count("Kiv could not locate nosuchclass.kivref.xml"), 1);
    EXPECT_EQ(console_count("Please make sure that the xml object "), 1);
    EXPECT_EQ(console_count("reference is in the Kiv search path."), 1);
}

// The web page's address, whatever it holds, is never parsed as box text: no attribute of the
// box comes from it.
TEST_F(AppDocs, OpenwebShowsTheAddressInALockedPatcher)
{
    send("openweb");
    EXPECT_EQ(console_count("kiv: kiv showweb needs URL/filename"), 1);
    const std::string url = "https://example.org/a b @patching_rect 9 9 9 9";
    atom a;
    atom_setsym(&a, gensym(url.c_str()));
    object* patcher = kiv::app::app_openweb_patcher(app_, 1, &a);
    ASSERT_NE(patcher, nullptr);
    EXPECT_NE(object_attr_getlong(patcher, gensym("locked")), 0);
    object* box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(jbox_get_kivclass(box)->name, "jweb");
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 700);
    EXPECT_EQ(jbox_get_nextobject(box), nullptr);
    freeobject(patcher);
}

TEST_F(AppDocs, JargonShowsDefinedWordsInTheClueWindow)
{
    send("definejargon", {"cord", "a", "line", "between", "boxes"});
    send("jargon", {"cord"});
    EXPECT_EQ(kiv::patcherview::jclue_current().headline, "cord");
    EXPECT_EQ(kiv::patcherview::jclue_current().text, "a line between boxes");
    // A word it does not hold leaves the clue as it is; "clear" empties it.
    send("jargon", {"inlet"});
    EXPECT_EQ(kiv::patcherview::jclue_current().text, "a line between boxes");
    send("definejargon", {"clear", "never"});
    send("jargon", {"clear"});
    EXPECT_EQ(kiv::patcherview::jclue_current().headline, "");
    EXPECT_EQ(kiv::patcherview::jclue_current().text, "");
    // A later definition replaces the earlier; "killjargon" forgets them all.
    send("definejargon", {"cord", "a", "patch", "cord"});
    send("jargon", {"cord"});
    EXPECT_EQ(kiv::patcherview::jclue_current().text, "a patch cord");
    send("killjargon");
    send("jargon", {"clear"});
    send("jargon", {"cord"});
    EXPECT_EQ(kiv::patcherview::jclue_current().text, "");
}

}  // namespace
