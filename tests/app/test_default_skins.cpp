// Default-settings skins in the started program: "loadskin" and "saveskin" of the program-wide
// defaults object, reached by its bound name, over a "default-settings" folder on the search
// path. The file-name dialog is answered by pressing its buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Before the test display's headers, whose X headers define KeyPress.
#include "view_support.h"

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/jclassdefaults.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "patcher_text.h"
#include "program_support.h"
#include "shell/startup.h"
#include "support/log_capture.h"
#include "toolkit/support/toolkit_kernel.h"

namespace {

namespace fs = std::filesystem;
namespace tt = kiv::toolkit::test;

// The one attribute these tests observe. It holds four floats, and its first one stands for the
// whole skin: a changed first number means a skin was applied.
constexpr const char* kAttr = "jpatcher_boguscolor";

// Starts the program's layers for each test and gives it a temporary folder with an empty
// "default-settings" in it. That folder is not on the search path until a test calls
// put_on_search_path(), so both situations can be tested.
class DefaultSkins : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // Set right after the start, because a failed assertion below leaves SetUp early and
        // TearDown must still stop the layers.
        started_ = true;
        defs_ = static_cast<object*>(gensym("defs")->binding);
        ASSERT_NE(defs_, nullptr);
        ASSERT_EQ(defs_, reinterpret_cast<object*>(defaults_getinstance()));
        ASSERT_NE(object_attr_get(defs_, gensym(kAttr)), nullptr);
        skins_ = fs::path(folder_.path()) / "default-settings";
        fs::create_directories(skins_);
    }
    void TearDown() override
    {
        // The search path entry goes while the layers still run; stop_layers comes last.
        if (on_path_)
            path_removenamed(0, skins_.c_str());
        watchdog_.reset();
        if (started_)
            kiv::app::stop_layers();
    }

    void put_on_search_path()
    {
        path_addnamed(PATHLIST_KIND_SEARCH, skins_.c_str(), 0);
        on_path_ = true;
    }

    // The colour's red component.
    double value() const
    {
        // A zero count and null pointer make the getter allocate the atoms, which are freed here.
        // The result -1.0 means the attribute gave no value, and no test sets that number.
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_attr_getvalueof(defs_, gensym(kAttr), &ac, &av);
        const double red = ac > 0 ? atom_getfloat(av) : -1.0;
        sysmem_freeptr(av);
        return red;
    }
    void set_value(double red)
    {
        atom av[4];
        atom_setfloat(av, red);
        // The other three components match those in the skin files, so set_value(0.5) and a loaded
        // skin differ only in the first number.
        for (int i = 1; i < 4; ++i)
            atom_setfloat(av + i, 1.0);
        object_attr_setvalueof(defs_, gensym(kAttr), 4, av);
    }

    void loadskin(const char* name)
    {
        atom a;
        atom_setsym(&a, gensym(name));
        object_method_typed(defs_, gensym("loadskin"), 1, &a, nullptr);
    }

    // Sends "saveskin"; a dialog shown meanwhile gets the text typed and the button pressed,
    // and the text it first held is recorded.
    struct Shown {
        // Cleared once "saveskin" has returned, which makes the waiting condition true without a
        // dialog.
        bool armed = true;
        bool seen = false;
        bool ended = false;  // the waiting for a dialog is over
        std::string text;
    };
    std::shared_ptr<Shown> saveskin(const char* typed, const char* pressed)
    {
        // Shared by both callbacks and the caller, since the callbacks may run after the call that
        // created them.
        auto shown = std::make_shared<Shown>();
        // Registered before the message is sent, because "saveskin" does not return until its
        // dialog is answered.
        tt::when(
            [shown] {
                return !shown->armed ||
                       dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr;
            },
            [shown, typed = std::string(typed), pressed = std::string(pressed)] {
                // Set on both ways out, with or without a dialog, as the run_until below waits for
                // it.
                shown->ended = true;
                if (!shown->armed)
                    return;
                auto* w = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                shown->seen = true;
                if (juce::TextEditor* e = w->getTextEditor("text")) {
                    // The initial text has to be read before the typed name replaces it.
                    shown->text = e->getText().toStdString();
                    e->setText(typed);
                }
                for (juce::Component* c : w->getChildren())
                    if (auto* b = dynamic_cast<juce::TextButton*>(c); b && b->getButtonText() == juce::String(pressed)) {
                        // The click is posted, not run here, so the dialog closes after this
                        // callback has returned.
                        b->triggerClick();
                        return;
                    }
                // Reached when no button has the wanted label; without it the dialog would stay
                // open and "saveskin" would not return.
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            });
        watchdog_.emplace();
        object_method_typed(defs_, gensym("saveskin"), 0, nullptr, nullptr);
        watchdog_.reset();
        // No dialog came: the waiting ends now, so that nothing of it outlives the test.
        shown->armed = false;
        // With a dialog answered, ended is already true and this returns at once. Otherwise the
        // cleared flag lets the callback run and set it.
        EXPECT_TRUE(tt::run_until([&] { return shown->ended; }));
        return shown;
    }

    // The files anywhere under the test's folder.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        // Directories are left out, so the "default-settings" folder alone counts as no files. The
        // iteration order is unspecified, which is harmless while the tests expect at most one
        // file.
        for (const auto& e : fs::recursive_directory_iterator(folder_.path()))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), folder_.path()).string());
        return out;
    }

    kiv::test::TempFolder folder_;
    fs::path skins_;
    object* defs_ = nullptr;
    bool started_ = false;
    bool on_path_ = false;
    std::optional<tt::ModalWatchdog> watchdog_;
};

TEST_F(DefaultSkins, LoadskinRestoresOnlyASkinOfTheFolderWithDefaults)
{
    put_on_search_path();
    std::ofstream(skins_ / "wide.kivdefaults") << R"({"defaults": {")" << kAttr << R"(": [0.25, 1.0, 1.0, 1.0]}})";
    // Well-formed, but without a "defaults" entry; the next file breaks off inside its array.
    std::ofstream(skins_ / "other.kivdefaults") << R"({"preferences": {")" << kAttr << R"(": [0.25, 1.0, 1.0, 1.0]}})";
    std::ofstream(skins_ / "broken.kivdefaults") << R"({"defaults": {")" << kAttr << R"(": [0.2)";
    // A valid skin one level above the folder: if "../outside" were followed, the value would
    // become 0.25.
    std::ofstream(fs::path(folder_.path()) / "outside.kivdefaults") << R"({"defaults": {")" << kAttr << R"(": [0.25, 1.0, 1.0, 1.0]}})";
    struct Case {
        const char* name;
        bool restored;
    };
    const Case cases[] = {
        {"wide", true},     {"wide.kivdefaults", true}, {"missing", false}, {"other", false},
        {"broken", false},  {"../outside", false},      {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a refused load shows 0.5 and not the 0.25 left by an earlier
        // one. Both numbers are exact in binary, which allows the comparison by equality.
        set_value(0.5);
        loadskin(c.name);
        EXPECT_EQ(value(), c.restored ? 0.25 : 0.5);
    }
}

TEST_F(DefaultSkins, SaveskinWithoutTheFolderAsksNothingAndWritesNothing)
{
    // The folder exists on disk from SetUp but is not on the search path, and that alone keeps the
    // dialog away.
    const auto shown = saveskin("mine", "OK");
    EXPECT_FALSE(shown->seen);
    EXPECT_TRUE(files().empty());
}

TEST_F(DefaultSkins, SaveskinWritesTheAnsweredNameInTheFolderOnly)
{
    put_on_search_path();
    struct Case {
        const char* typed;
        const char* pressed;
        std::vector<std::string> written;
    };
    // The case that writes comes last, because files() sees whatever earlier cases left behind.
    const Case cases[] = {
        {"mine", "Cancel", {}},
        {"", "OK", {}},
        {"../escape", "OK", {}},
        {"a/b", "OK", {}},
        {"..", "OK", {}},
        {"mine", "OK", {"default-settings/mine.kivdefaults"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.pressed);
        const auto shown = saveskin(c.typed, c.pressed);
        EXPECT_TRUE(shown->seen);
        // Checked each time round: a name typed in one case is not offered in the next.
        EXPECT_EQ(shown->text, "untitled");
        // The walk covers the parent of "default-settings" too, so a file written through
        // "../escape" would show up here.
        EXPECT_EQ(files(), c.written);
    }

    // Every attribute of the defaults object under "defaults", read back by "loadskin".
    t_dictionary* d = nullptr;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((skins_ / "mine.kivdefaults").c_str(), &path, name), 0);
    ASSERT_EQ(dictionary_read(name, path, &d), 0);
    object* inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("defaults"), &inner), 0);
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(defs_, &count, &names);
    ASSERT_GT(count, 0);
    for (t_atom_long i = 0; i < count; ++i)
        EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(inner), names[i])) << names[i]->name;
    sysmem_freeptr(names);
    // Frees the dictionary only after the last use of inner, which was obtained from it.
    object_free(d);
    const double saved = value();
    // Halving makes a load that does nothing visible for any nonzero saved value: 0.5 would stay
    // at 0.25.
    set_value(saved / 2);
    loadskin("mine");
    EXPECT_EQ(value(), saved);
}

// A file that cannot be written is reported, and what was there stays.
TEST_F(DefaultSkins, SaveskinReportsAFileItCannotWrite)
{
    put_on_search_path();
    // A directory that is not empty occupies the name the dialog's answer "busy" leads to, so no
    // file can be created or put in its place.
    fs::create_directories(skins_ / "busy.kivdefaults" / "inside");
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    EXPECT_TRUE(saveskin("busy", "OK")->seen);
    EXPECT_TRUE(log.contains("writing busy.kivdefaults")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(fs::is_directory(skins_ / "busy.kivdefaults" / "inside"));
    EXPECT_TRUE(files().empty());
}

// A patch reaches the program-wide object by its bound name as it loads.
TEST_F(DefaultSkins, APatchLoadsASkinThroughTheBoundName)
{
    put_on_search_path();
    std::ofstream(skins_ / "wide.kivdefaults") << R"({"defaults": {")" << kAttr << R"(": [0.25, 1.0, 1.0, 1.0]}})";
    const std::string file = folder_.path() + "/skin.kivpat";
    // The cords run from box 0 to 1 and from 1 to 2: the loadbang makes "t 1" send 1, the
    // condition holds, and "loadskin wide" goes to defs.
    kiv::test::write_patcher(file, {"loadbang", "t 1", "if $i1 then send defs loadskin wide"},
                             {{0, 0, 1, 0}, {1, 0, 2, 0}});
    // Must precede fileload, since the skin is applied during the load; the value is checked right
    // after it with no further waiting.
    set_value(0.5);
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    auto* patcher = static_cast<object*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    EXPECT_EQ(value(), 0.25);
    object_free(patcher);
}

}  // namespace
