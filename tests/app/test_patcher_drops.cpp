// Drops onto patcher views of the program: the actions a patcher offers for a drag and the boxes
// the chosen action makes, through the view's own drop entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dragdrop/jdrag_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dropmenu.h"
#include "kiv/jbox_menus.h"
#include "kiv/jdrag.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jviews.h"
#include "kiv/pathlist.h"
#include "kiv/sndfile.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/fileref.h"
#include "prototypes/object_prototypes.h"
#include "view_support.h"

namespace {

// Builds drags by hand, hands them to an open patcher by message or through its view component's
// file and item entry points, and compares the patcher's boxes before and after. A base fixture
// starts the program's layers, opens a patcher with two boxes and replaces the drop menu and the
// option key with answers that a test can set. Derived fixtures write prototype files first, so
// that they are in place when the layers start. Some tests register handlers of their own on the
// patcher's class, which report through globals or close the view in the middle of a drop.
template <typename F>
method as_m(F f)
{
    // The cast checks nothing about the parameters, so a handler registered through it must itself
    // take the patcher, drag, item index, view and symbol that a drop action is called with.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

using kiv::test::open_text_unlocked;

// A 16-bit PCM WAV file of the channel count, 8 frames.
void write_wav(const std::string& file, uint16_t channels)
{
    // Two bytes a sample: 8 frames of 2 channels give 32 data bytes, 3 channels give 48.
    const uint32_t frames = 8, rate = 44100, data = frames * channels * 2;
    std::ofstream out(file, std::ios::binary);
    // Both helpers write the bytes in the host's order, and WAV fields are little-endian, so the
    // files need a little-endian host.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own 8-byte header. What remains besides the samples is "WAVE"
    // (4), the format chunk (8 + 16) and the data chunk's header (8), which makes 36.
    u32(36 + data);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out << "data";
    u32(data);
    out << std::string(data, '\0');
}

// Gives an empty string both for a box without a text field and for one whose field is empty;
// callers cannot tell the two apart.
std::string box_text(object* box)
{
    object* tf = jbox_get_textfield(box);
    const char* text = tf ? static_cast<const char*>(object_method(tf, gensym("getptr"))) : nullptr;
    return text ? text : "";
}

// Copies the patcher's box list in its own order. Tests take the last entry as the box just made,
// and must fetch the list again after a box is freed, since the copied pointers do not follow.
std::vector<object*> boxes_of(t_jpatcher* p)
{
    std::vector<object*> out;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
        out.push_back(b);
    return out;
}

// The text the box was made with (a placeholder of a missing class keeps it as an attribute).
std::string made_text(object* box)
{
    if (std::string t = box_text(box); !t.empty())
        return t;
    // A box without text in a field is asked for its "text" attribute, and just a single symbol
    // counts; a number or a list leaves the result empty. The call hands over the atoms' memory,
    // which is freed here.
    t_atom_long ac = 0;
    atom* av = nullptr;
    std::string out;
    if (object_attr_getvalueof(box, gensym("text"), &ac, &av) == 0 && ac == 1 && atom_gettype(av) == atomtype_symbol)
        out = atom_getsym(av)->name;
    sysmem_freeptr(av);
    return out;
}

// The class the box was made for (a placeholder's missing class included).
std::string made_class(object* box)
{
    // The "realclass" attribute wins when it is there and not empty; a box without it is named by
    // its own class.
    if (symbol* real = object_attr_getsym(box, gensym("realclass")); real && real->name[0])
        return real->name;
    return object_classname(box)->name;
}

// Owns the running layers and one unlocked patcher for each test. The menu and option key
// callbacks read the fixture's fields when they are called, so a test can change the answers after
// SetUp.
class PatcherDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        open_text_unlocked(folder.path() + "/host.kivpat", kiv::test::kTwoObjectBoxes, patcher, view);
        // A fatal failure inside the helper only returns from the helper. Without this check SetUp
        // would go on and read the component of a view that may be null.
        ASSERT_FALSE(HasFatalFailure());
        pc = view->component;
        // Stands in for the menu on screen: it notes the texts offered and answers at once with
        // the chosen number, so no test waits for a click.
        kiv::toolkit::set_drop_menu_runner([this](const std::vector<kiv::toolkit::DropMenuItem>& items, juce::Point<int>) {
            offered.clear();
            for (const auto& i : items)
                offered.push_back(i.text);
            return choice;
        });
        kiv::toolkit::set_option_key_test([this] { return option; });
    }
    void TearDown() override
    {
        // Both callbacks capture this fixture and are held outside it, so they are taken out
        // before the fixture is gone.
        kiv::toolkit::set_drop_menu_runner({});
        kiv::toolkit::set_option_key_test({});
        // The patcher is freed while the layers still run. The view is not freed here: a test that
        // closes it does so itself and clears the pointer.
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    object* p() { return reinterpret_cast<object*>(patcher); }
    object* v() { return reinterpret_cast<object*>(view); }

    // A drag of file items with the role, made as the toolkit makes them.
    t_jdrag* drag_of(const std::vector<std::string>& names, const char* role)
    {
        using namespace kiv::toolkit::drag;
        // The file item class is set up before the first item is made from it. Each item carries
        // its name and role as symbols, and the role decides which actions a patcher offers.
        t_jdrag* d = jdrag_new();
        filedrag_initclass();
        for (const std::string& n : names)
            add_item(d, filedrag_new(gensym("test"), gensym(n.c_str()), gensym(role)), nullptr, 0);
        return d;
    }

    // Offers the drag to the patcher and drops it at (x, y) as the view does.
    size_t drop(t_jdrag* d, long x = 300, long y = 200)
    {
        // The result is the number of boxes added, so a drop must not remove boxes: the
        // subtraction is unsigned and would wrap round.
        const size_t before = boxes_of(patcher).size();
        // Offers left from an earlier round are dropped, so that the same drag can be used again
        // with just the actions of the patcher's present state.
        jdrag_clearactions(d);
        object_method(p(), gensym("acceptsdrag"), d, v());
        // The message call is untyped, so the coordinates travel as pointer-sized values; the null
        // before them stands where a mouse event could go.
        object_method(p(), gensym("dragdrop"), d, v(), nullptr, reinterpret_cast<void*>(x), reinterpret_cast<void*>(y));
        return boxes_of(patcher).size() - before;
    }

    // Returns the full path of a patcher file with exactly one box, "t b". The tests count on
    // this: each inserted file adds one box.
    std::string write_patch(const std::string& name)
    {
        const std::string file = folder.path() + "/" + name;
        std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [0, 0, 300, 200], "boxes": [
            {"box": {"id": "obj-1", "kivclass": "newobj", "text": "t b", "patching_rect": [10, 10, 40, 22]}}],
            "lines": []}})";
        return file;
    }

    // Holds the files a test writes, including the host patcher's own file.
    kiv::test::TempFolder folder;
    // Owned by the fixture and freed in TearDown; a test that swaps it must free the old one
    // itself.
    t_jpatcher* patcher = nullptr;
    // Must be set to null by a test that frees the view, since nothing else clears it.
    t_patcherview* view = nullptr;
    // Taken from the view and valid only as long as the view is, so it is cleared or fetched again
    // together with it.
    kiv::patcherview::PatcherComponent* pc = nullptr;
    // Texts of the last menu shown, in menu order; it stays empty when no menu has run.
    std::vector<std::string> offered;
    // Counted from 1: a choice of 3 picks the action whose text is offered[2].
    int choice = 1;
    // Reported as the state of the option key. The tests that need the drop menu to run set it
    // first.
    bool option = false;
};

// Follows one file drag through the component's own calls: the question whether it is wanted, the
// entry that turns the highlight on, and the drop that turns it off again.
TEST_F(PatcherDrops, PatcherFilesOfferFiveActionsAndInsertEachFileOnceStepByStep)
{
    const juce::StringArray files{write_patch("one.kivpat"), write_patch("two.kivpat")};
    ASSERT_TRUE(pc->isInterestedInFileDrag(files));
    pc->fileDragEnter(files, 100, 100);
    EXPECT_TRUE(pc->dropHighlight) << "the view shows the drop as active";
    option = true;
    choice = 3;  // "Insert the contents of ... into the patcher"
    // The old boxes are kept so that the new ones can be told by pointer, whatever their place in
    // the list.
    const std::vector<object*> before = boxes_of(patcher);
    pc->filesDropped(files, 100, 100);
    EXPECT_EQ(offered.size(), 5u);
    ASSERT_GE(offered.size(), 3u);
    EXPECT_EQ(offered[2].rfind("Insert the contents of ", 0), 0u) << offered[2];
    EXPECT_FALSE(pc->dropHighlight);
    std::vector<object*> added;
    for (object* b : boxes_of(patcher))
        if (std::find(before.begin(), before.end(), b) == before.end())
            added.push_back(b);
    // An action that inserted the whole drag once for each item would give four boxes here instead
    // of two.
    ASSERT_EQ(added.size(), 2u) << "each file inserted once";
    t_rect a{}, b{};
    jbox_get_rect_for_sym(added[0], gensym("patching_rect"), &a);
    jbox_get_rect_for_sym(added[1], gensym("patching_rect"), &b);
    // The second file's box lies 15 units from the first in both directions, so that they do not
    // cover each other. The absolute value leaves open which of the two is further right or down.
    EXPECT_DOUBLE_EQ(std::abs(b.x - a.x), 15);
    EXPECT_DOUBLE_EQ(std::abs(b.y - a.y), 15);
}

TEST_F(PatcherDrops, FileNamesStayOneWordOfTheBoxText)
{
    // Blanks, quotes, "$", ";", "," and a leading "@" would add words, messages or attributes.
    for (const std::string name : {"my \"odd\" $1;name, x.kivpat", "@file evil.kivpat"}) {
        // The file really exists under the odd name, so the drop goes through the same lookup as
        // an ordinary file.
        const std::string file = write_patch(name);
        const size_t before = boxes_of(patcher).size();
        const juce::StringArray files{file};
        ASSERT_TRUE(pc->isInterestedInFileDrag(files)) << name;
        pc->filesDropped(files, 60, 260);  // the first action: an abstraction box
        const std::vector<object*> now = boxes_of(patcher);
        ASSERT_EQ(now.size(), before + 1) << name;
        const std::string text = box_text(now.back());
        short ac = 0;
        atom av[16];
        text_toatoms(text.c_str(), &ac, av);
        // The box text is split the way a typed text is. The first name, written bare, would break
        // at its blanks, comma and semicolon; one symbol shows that it was quoted.
        ASSERT_EQ(ac, 1) << text;
        ASSERT_EQ(atom_gettype(av), atomtype_symbol) << text;
        // A file found on the search path in its own folder is named by its bare name.
        const std::string word = atom_getsym(av)->name;
        EXPECT_TRUE(word == file || word == name) << text;
    }
}

TEST_F(PatcherDrops, LockedPatchersRefusePaletteObjectsThatUnlockedOnesWouldTake)
{
    // The URL form is turned into a drag string and read back, which gives a drag of one object
    // without any file behind it.
    t_jdrag* d = jdrag_fromstring(jdrag_url_tostring("object:metro"));
    ASSERT_NE(d, nullptr);
    // The view's attribute and the patcher's own field are both set, so that the two agree that
    // the patcher is locked.
    object_attr_setlong(v(), gensym("locked"), 1);
    patcher->locked = 1;
    jdrag_clearactions(d);
    EXPECT_EQ(object_method(p(), gensym("acceptsdrag"), d, v()), nullptr);
    EXPECT_EQ(jdrag_actioncount(d), 0);
    // This question ignores the lock: it tells whether the patcher would take the drag once
    // unlocked, which is why it answers yes where "acceptsdrag" has just refused.
    EXPECT_NE(object_method(p(), gensym("couldacceptdrag"), d, v()), nullptr);
    EXPECT_EQ(jdrag_actioncount(d), 0) << "asking adds no actions";
    EXPECT_EQ(patcher->locked, 1);
    patcher->abstraction = 1;
    EXPECT_EQ(object_method(p(), gensym("couldacceptdrag"), d, v()), nullptr) << "an abstraction never accepts";
    patcher->abstraction = 0;
}

TEST_F(PatcherDrops, NamespacesDecideAboutAudioFiles)
{
    const std::string a = folder.path() + "/one.wav", b = folder.path() + "/two-2.wav";
    write_wav(a, 2);
    write_wav(b, 1);
    // The third file is never written, so its channel count cannot be read; the expected text
    // below has 1 for it.
    t_jdrag* d = drag_of({a, b, folder.path() + "/missing.wav"}, "audiofile");
    patcher->classnamespace = gensym("dsp.wom");
    EXPECT_EQ(object_method(p(), gensym("acceptsdrag"), d, v()), nullptr);

    // The wusk actions, run where the box classes exist.
    patcher->classnamespace = gensym("wusk");
    jdrag_clearactions(d);
    ASSERT_NE(object_method(p(), gensym("acceptsdrag"), d, v()), nullptr);
    EXPECT_EQ(jdrag_actioncount(d), 1) << "one action for the whole drag";
    // The actions were collected under the other namespace and are not cleared, so the drop still
    // runs them while the boxes are made under "box".
    patcher->classnamespace = gensym("box");
    const size_t before = boxes_of(patcher).size();
    object_method(p(), gensym("dragdrop"), d, v(), nullptr, reinterpret_cast<void*>(300), reinterpret_cast<void*>(200));
    // Three buffer~ boxes, one for each file, and one multibuffer~ that lists them.
    ASSERT_EQ(boxes_of(patcher).size() - before, 4u);
    std::vector<std::string> texts;
    for (object* box : boxes_of(patcher))
        texts.push_back(box_text(box));
    // Buffer names are "b_" and the file name with its dots and dashes turned into underscores:
    // "two-2.wav" becomes "b_two_2_wav".
    const std::vector<std::string> expected = {
        "buffer~ b_one_wav @file " + a + " @channels 2", "buffer~ b_two_2_wav @file " + b + " @channels 1",
        "buffer~ b_missing_wav @file " + folder.path() + "/missing.wav @channels 1",
        "multibuffer~ change_me @buffers b_one_wav b_two_2_wav b_missing_wav"};
    for (const std::string& e : expected)
        EXPECT_NE(std::find(texts.begin(), texts.end(), e), texts.end()) << e;

    // "box": the first action makes one playlist of all three files.
    ASSERT_EQ(drop(d), 1u);
    const std::string text = box_text(boxes_of(patcher).back());
    short ac = 0;
    atom av[16];
    text_toatoms(text.c_str(), &ac, av);
    // Four words come before the files (playlist~, @autochan, 1, @sources), and three files
    // follow.
    ASSERT_EQ(ac, 7) << text;
    EXPECT_EQ(text.rfind("playlist~ @autochan 1 @sources ", 0), 0u) << text;
    EXPECT_NE(text.find("one.wav"), std::string::npos);
    EXPECT_NE(text.find("missing.wav"), std::string::npos);
}

TEST_F(PatcherDrops, SoundFileInformationComesFromTheFile)
{
    const std::string a = folder.path() + "/three.wav";
    write_wav(a, 3);
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    ASSERT_EQ(path_frompathname(a.c_str(), &path, file), 0);
    t_sndfileinfo info{};
    ASSERT_EQ(sndfile_info(file, path, 0x57415645, &info), 0);  // 'WAVE'
    EXPECT_EQ(info.channels, 3);
    // The length counts frames, not samples or bytes: 48 data bytes at 3 channels of 2 bytes are 8
    // frames.
    EXPECT_EQ(info.length, 8);
    EXPECT_EQ(info.samplesize, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // A patcher file is there to be opened but holds no sound, so asking for its information has
    // to fail.
    ASSERT_EQ(path_frompathname((folder.path() + "/host.kivpat").c_str(), &path, file), 0);
    EXPECT_NE(sndfile_info(file, path, 0x57415645, &info), 0);
}

TEST_F(PatcherDrops, MessageAndPaletteHandlersMakeTheirBoxes)
{
    struct Case {
        const char* name;
        const char* cls;
        const char* text;
    };
    // An empty expected text means that the text is not compared, as for the number box.
    for (const Case& c : std::vector<Case>{{"int", "number", ""}, {"list", "message", "$1 $2"}, {"set", "message", "set"}}) {
        ASSERT_EQ(drop(drag_of({c.name}, "message")), 1u) << c.name;
        object* box = boxes_of(patcher).back();
        EXPECT_EQ(made_class(box), c.cls) << c.name;
        if (c.text[0]) {
            EXPECT_EQ(made_text(box), c.text) << c.name;
        }
    }
    // A class without its own interface leaves an empty box to type in, starting from the text.
    ASSERT_EQ(drop(jdrag_fromstring(jdrag_url_tostring("object:metro 100"))), 1u);
    object* typed = boxes_of(patcher).back();
    EXPECT_EQ(made_class(typed), "newobj");
    EXPECT_EQ(box_text(typed), "metro 100") << "the view goes on editing the box with the dragged text";
}

TEST_F(PatcherDrops, PaletteObjectsOfInterfaceClassesAreMadeDirectlyAndFreeTheirViews)
{
    // These classes have an interface of their own, so the box is made as that class at once,
    // without the empty box to type in that "metro 100" gets.
    for (const char* cls : {"colorwell", "colorselector"}) {
        ASSERT_EQ(drop(jdrag_fromstring(jdrag_url_tostring((std::string("object:") + cls).c_str()))), 1u) << cls;
        object* box = boxes_of(patcher).back();
        EXPECT_EQ(made_class(box), cls);
        // The view fills this in with the component it shows for the box; null would mean that the
        // box has none on screen.
        void* shown = nullptr;
        object_method(v(), gensym("getcontainedcomponent"), box, &shown);
        EXPECT_NE(shown, nullptr) << cls << ": the view shows the box's own component";
    }
    // One box goes while the view shows it; the other goes with the patcher.
    object_free(boxes_of(patcher).back());
}

TEST_F(PatcherDrops, HostileFileNamesStayOneWordInEveryBoxText)
{
    // Each name must come back as exactly one symbol, whatever the handler writes around it.
    const std::vector<std::string> names = {
        "a b.wav", "q\"uote.wav", "dollar $1.wav", "semi;colon.wav", "com,ma.wav", "@file x.wav",
        "new\nline.wav", "back\\slash\\", "-12", "1e3", "{brace}.wav", "tab\there.wav", "..",
        "#1 hash.wav", "`tick`.wav"};
    // Describes the text a handler writes around a name. For the movie handler, 2 other words and
    // the name make 3 atoms, with the name at index 2.
    struct Handler {
        const char* message;
        size_t words;  // words besides the name
        // Index of the name among the atoms, counted from 0.
        size_t name_at;
    } const handlers[] = {
        {"drag_javascript_js", 1, 1},      // js NAME
        {"drag_movie_qtmovie", 2, 2},      // zyt.movie @moviefile NAME
        {"drag_audiofile_sfplay", 3, 3},   // sfplay~ 2 @audiofile NAME
        {"drag_patcher_abstraction", 0, 0},
    };
    for (const std::string& name : names) {
        for (const Handler& h : handlers) {
            t_jdrag* d = drag_of({name}, "file");
            const size_t before = boxes_of(patcher).size();
            // The handler is called directly for item 0 of the drag, past the offering of actions,
            // so each one is tried whatever the namespace or file type.
            object_method(p(), gensym(h.message), d, 0, v(), gensym(""));
            ASSERT_EQ(boxes_of(patcher).size(), before + 1) << h.message << " " << name;
            object* box = boxes_of(patcher).back();
            const std::string text = made_text(box).empty() ? box_text(box) : made_text(box);
            short ac = 0;
            atom av[16];
            text_toatoms(text.c_str(), &ac, av);
            ASSERT_EQ(static_cast<size_t>(ac), h.words + 1) << h.message << " [" << name << "] -> " << text;
            // "-12" and "1e3" would come back as numbers if they were written bare, so the type is
            // checked as well as the spelling.
            EXPECT_EQ(atom_gettype(av + h.name_at), atomtype_symbol) << text;
            // The expectation above does not stop the test, and a number atom has no symbol to
            // read a name from.
            if (atom_gettype(av + h.name_at) == atomtype_symbol) {
                EXPECT_EQ(std::string(atom_getsym(av + h.name_at)->name), name) << text;
            }
        }
    }
}

TEST_F(PatcherDrops, HostileFileNamesStayOneWordInASourcesList)
{
    const std::vector<std::string> names = {
        "a b.wav", "q\"uote.wav", "dollar $1.wav", "semi;colon.wav", "com,ma.wav", "@file x.wav",
        "new\nline.wav", "back\\slash\\", "-12", "1e3", "{brace}.wav", "tab\there.wav", "..",
        "#1 hash.wav", "`tick`.wav"};
    // All 15 names travel in one drag, so a name that breaks apart would also shift the words
    // after it.
    t_jdrag* all = drag_of(names, "file");
    const size_t before = boxes_of(patcher).size();
    object_method(p(), gensym("drag_audiofile_sound"), all, 0, v(), gensym(""));
    ASSERT_EQ(boxes_of(patcher).size(), before + 1);
    const std::string text = box_text(boxes_of(patcher).back());
    short ac = 0;
    // The text comes to 19 atoms, 4 words and 15 names, more than the 16 that are enough
    // elsewhere. text_toatoms is not told the size, so the array must have room.
    atom av[64];
    text_toatoms(text.c_str(), &ac, av);
    ASSERT_EQ(static_cast<size_t>(ac), 4 + names.size()) << text;
    // The names start at index 4 and keep the drag's order, so word i belongs to name i - 4.
    for (size_t i = 4; i < 4 + names.size(); ++i) {
        ASSERT_EQ(atom_gettype(av + i), atomtype_symbol) << "word " << i << " of " << text;
        // A backslash is a folder separator: that name is written as a conformed path.
        if (names[i - 4].find('\\') == std::string::npos) {
            EXPECT_EQ(std::string(atom_getsym(av + i)->name), names[i - 4]) << text;
        }
    }
}

TEST_F(PatcherDrops, AFileNamedWithALeadingAtIsWrittenSoThatItsBoxFindsIt)
{
    // A file the search path finds in its own folder is dragged by its bare name; a bare name
    // starting with "@" would be read by the box as an attribute name, not as the file.
    const std::string file = folder.path() + "/@loop.wav";
    write_wav(file, 2);
    // The folder's path number and the file's name are kept, to tell later whether a word in a box
    // leads to this very file.
    short own = 0;
    char last[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(file.c_str(), &own, last), 0);
    // Puts the folder on the search path; this is what makes the bare name "@loop.wav" enough to
    // find the file.
    path_addpath(own, 0, 0);
    struct Case {
        const char* message;
        // How often the file must be named: the buffer~ text has it twice, the others once.
        size_t references;  // words that name the file
    } const cases[] = {
        {"drag_audiofile_sfplay", 1},  // sfplay~ 2 @audiofile FILE
        {"drag_audiofile_buffer", 2},  // buffer~ FILE FILE -1 2
        {"drag_audiofile_sound", 1},   // playlist~ @autochan 1 @sources FILE
        {"drag_wusk_audiofile_buffer", 1},
        {"drag_javascript_js", 1},
    };
    for (const Case& c : cases) {
        t_jdrag* d = drag_of({"@loop.wav"}, "audiofile");
        const size_t before = boxes_of(patcher).size();
        object_method(p(), gensym(c.message), d, 0, v(), gensym(""));
        ASSERT_EQ(boxes_of(patcher).size(), before + 1) << c.message;
        const std::string text = made_text(boxes_of(patcher).back());
        short ac = 0;
        atom av[16];
        text_toatoms(text.c_str(), &ac, av);
        size_t references = 0;
        for (short i = 0; i < ac; ++i) {
            // Numbers, such as the -1 and 2 of the buffer~ text, cannot name a file.
            if (atom_gettype(av + i) != atomtype_symbol)
                continue;
            const std::string word = atom_getsym(av + i)->name;
            EXPECT_NE(word, "@loop.wav") << c.message << ": read as an attribute in " << text;
            // A full name, in either path style, of the file.
            short at = 0;
            char name[MAX_PATH_CHARS] = "";
            // A word counts only when it resolves to the same folder and the same file name, so
            // either path style passes. Words starting with "@" are attribute names and are not
            // looked up.
            if (word[0] != '@' && path_frompathname(word.c_str(), &at, name) == 0 && at == own &&
                std::string(name) == last)
                ++references;
        }
        EXPECT_EQ(references, c.references) << c.message << ": " << text;
    }
}

// Starts at -1 so that a probe that never ran is not taken for one that found no drop under way,
// which gives 0.
t_atom_long g_inside = -1;
// The drag that the patcher reported from inside the drop; it is only compared, not owned.
t_jdrag* g_seen = nullptr;

// Runs as the drop's action and asks the patcher from inside it, the one moment when the dragged
// item should be known.
void probe(t_jpatcher* p, t_jdrag*, t_atom_long, object*, symbol*)
{
    g_inside = jpatcher_isindrop(p, &g_seen);
}

TEST_F(PatcherDrops, DropItemIsKeptOnlyWhileTheDropRuns)
{
    // The method is added to the class that all patchers share, not to this one patcher, so its
    // name must not clash with a real message.
    class_addmethod(object_class(p()), as_m(&probe), "drag_probe", atomtype_cant, 0);
    t_jdrag* d = drag_of({"x"}, "file");
    jdrag_clearactions(d);
    // The action is put on the drag by hand, so "acceptsdrag" is not sent: it could offer others
    // before it.
    jdrag_add(d, p(), gensym("drag_probe"), "probe", nullptr);
    object_method(p(), gensym("dragenter"), d, v());
    EXPECT_TRUE(pc->dropHighlight);
    object_method(p(), gensym("dragdrop"), d, v(), nullptr, nullptr, nullptr);
    EXPECT_EQ(g_inside, 1);
    EXPECT_EQ(g_seen, d);
    // Once the drop has returned, the patcher must have let go of the drag. Null is passed because
    // only the answer matters here.
    EXPECT_EQ(jpatcher_isindrop(patcher, nullptr), 0);
    EXPECT_FALSE(pc->dropHighlight);
}

// The view that close_view frees; a test sets it just before its drop.
object* g_closing = nullptr;
// Set back to 0 before each drop, since it keeps its value from one test to the next.
int g_close_calls = 0;

// Closes the view on the first item, as a handler that closes the window would.
void close_view(t_jpatcher*, t_jdrag*, t_atom_long, object*, symbol*)
{
    // The count goes up on every call but the view is freed on the first one only. Later calls are
    // thus seen by the tests and do not free the view a second time.
    if (g_close_calls++ == 0)
        object_free(g_closing);
}

TEST_F(PatcherDrops, ViewFreedDuringTheDropIsNotTouchedAfterIt)
{
    class_addmethod(object_class(p()), as_m(&close_view), "drag_close_view", atomtype_cant, 0);
    t_jdrag* d = drag_of({"x"}, "file");
    jdrag_clearactions(d);
    jdrag_add(d, p(), gensym("drag_close_view"), "close", nullptr);
    g_closing = v();
    g_close_calls = 0;
    object_method(p(), gensym("dragdrop"), d, v(), nullptr, nullptr, nullptr);
    // The handler has freed the view and its component with it, so both pointers are cleared
    // before anything can use them.
    view = nullptr;
    pc = nullptr;
    EXPECT_EQ(jpatcher_isindrop(patcher, nullptr), 0);
}

// Drops through the view's own entry points whose only action closes the view on its first
// item: nothing reaches the view, its component or the later items after that.
TEST_F(PatcherDrops, DropsStopWhenTheFirstItemClosesTheView)
{
    class_addmethod(object_class(p()), as_m(&close_view), "drag_close_view", atomtype_cant, 0);
    // Replaces whatever the drag offers with one action that is called once for each item, so
    // three items would give three calls if nothing stopped them.
    const auto only_close = [this](t_jdrag* d) {
        jdrag_clearactions(d);
        jdrag_add_iterated(d, p(), gensym("drag_close_view"), "close", nullptr);
    };
    for (const bool files : {true, false}) {
        SCOPED_TRACE(files ? "files" : "toolkit drag");
        // The first round leaves the patcher without a view, so the second opens another patcher.
        // The old one is freed by hand, because TearDown frees only the one that the field holds.
        if (!view) {
            t_jpatcher* reopened = nullptr;
            open_text_unlocked(folder.path() + "/again.kivpat", kiv::test::kTwoObjectBoxes, reopened, view);
            ASSERT_FALSE(HasFatalFailure());
            object_free(patcher);
            patcher = reopened;
            pc = view->component;
        }
        // Set after the reopening above, because the view is a new one in the second round.
        g_closing = v();
        g_close_calls = 0;
        if (files) {
            const juce::StringArray three{write_patch("a.kivpat"), write_patch("b.kivpat"), write_patch("c.kivpat")};
            // The question loads the three files into the toolkit's shared drag. Only then can its
            // offers be exchanged for the closing action, which the drop below uses.
            ASSERT_TRUE(pc->isInterestedInFileDrag(three));
            only_close(kiv::toolkit::drag::instance());
            pc->filesDropped(three, 100, 100);
        } else {
            t_jdrag* d = drag_of({"x", "y", "z"}, "file");
            only_close(d);
            // A toolkit drag reaches the component as text: the drag is written to a string, and
            // the component finds it again from that description.
            const juce::DragAndDropTarget::SourceDetails details(juce::var(juce::String(jdrag_tostring(d))), nullptr,
                                                                 {100, 100});
            pc->itemDropped(details);
        }
        view = nullptr;
        pc = nullptr;
        EXPECT_EQ(g_close_calls, 1) << "the items after the closing one go nowhere";
        EXPECT_EQ(jpatcher_isindrop(patcher, nullptr), 0);
        // The patcher itself lives on and must no longer list the closed view.
        EXPECT_EQ(jpatcher_getnthview(patcher, 0), nullptr);
    }
}

// A snippet file of the given type ("" for none) holding one box at the origin.
std::string snippet_text(const std::string& type)
{
    // With no type the file gets an empty "snippetinfo" dictionary; with "womaudio" it gets that
    // one entry.
    const std::string info = type.empty() ? "" : R"("type": ")" + type + "\"";
    return R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "t b b",
        "patching_rect": [0, 0, 50, 22]}}], "lines": [], "snippetinfo": {)" + info + "}}}";
}

// The drop menu runs a loop of its own: a window closed meanwhile gets no action.
TEST_F(PatcherDrops, ViewClosedWhileTheDropMenuIsOpenGetsNoAction)
{
    class_addmethod(object_class(p()), as_m(&close_view), "drag_close_view", atomtype_cant, 0);
    t_jdrag* d = drag_of({"x", "y"}, "file");
    jdrag_clearactions(d);
    jdrag_add_iterated(d, p(), gensym("drag_close_view"), "close", nullptr);
    jdrag_add_iterated(d, p(), gensym("drag_close_view"), "close too", nullptr);
    g_close_calls = 0;
    // Kept in a local that the runner copies, because the runner is called during the drop and
    // frees exactly this view.
    object* closing = v();
    // Replaces the fixture's runner. It answers 1, a real choice, so the action is held back
    // because the view is gone and not because the menu was cancelled.
    kiv::toolkit::set_drop_menu_runner([closing](const std::vector<kiv::toolkit::DropMenuItem>&, juce::Point<int>) {
        object_free(closing);
        return 1;
    });
    // Makes the drop ask the menu; without the key the closing runner would not be reached.
    option = true;
    object_method(p(), gensym("dragdrop"), d, v(), nullptr, nullptr, nullptr);
    view = nullptr;
    pc = nullptr;
    EXPECT_EQ(g_close_calls, 0);
    EXPECT_EQ(jpatcher_isindrop(patcher, nullptr), 0);
    EXPECT_EQ(jpatcher_getnthview(patcher, 0), nullptr);
}

TEST_F(PatcherDrops, SnippetFilesAreOfferedByTheirTypeAndLandUpAndLeftOfTheDrop)
{
    struct Case {
        const char* type;
        const char* ns;
        bool taken;
    };
    // Type and namespace must fit together: a file without a type goes into "box" only, a
    // "womaudio" file into "dsp.wom" only.
    const Case cases[] = {{"", "box", true}, {"womaudio", "box", false}, {"womaudio", "dsp.wom", true},
                          {"", "dsp.wom", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " into " + c.ns);
        // One file per type: the same file is checked again for a patcher of another namespace.
        const std::string file = folder.path() + "/snip_" + c.type + ".kivsnip";
        std::ofstream(file) << snippet_text(c.type);
        // Set before the drag is offered, since the answer depends on the patcher's namespace at
        // that moment.
        patcher->classnamespace = gensym(c.ns);
        const juce::StringArray files{file};
        EXPECT_EQ(pc->isInterestedInFileDrag(files), c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(jdrag_actioncount(kiv::toolkit::drag::instance()), 1);
        const std::vector<object*> before = boxes_of(patcher);
        pc->filesDropped(files, 200, 160);
        const std::vector<object*> now = boxes_of(patcher);
        ASSERT_EQ(now.size(), before.size() + 1);
        double x = 0, y = 0;
        // The drop point is given in the component's pixels, so the expected place is taken from
        // the drag in the view's own coordinates.
        jdrag_getlocation(kiv::toolkit::drag::instance(), v(), &x, &y);
        t_rect r{};
        jbox_get_rect_for_sym(now.back(), gensym("patching_rect"), &r);
        // The snippet's box sits at the origin, so it lands 10 units left of and above the drop: a
        // drop at (200, 160) in the view puts it at (190, 150).
        EXPECT_DOUBLE_EQ(r.x, x - 10);
        EXPECT_DOUBLE_EQ(r.y, y - 10);
        EXPECT_EQ(made_text(now.back()), "t b b");
    }
    patcher->classnamespace = gensym("box");
}

TEST_F(PatcherDrops, ClippingsHoldingABpatcherMakeOneThatTakesOutItsContents)
{
    // Two clippings are compared: this file's only box is a bpatcher, the other's is an ordinary
    // object box.
    const std::string with = folder.path() + "/with.kivpat";
    std::ofstream(with) << R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": "bpatcher", "embed": 1,
        "patching_rect": [0, 0, 100, 60]}}], "lines": []}})";
    const std::string without = write_patch("without.kivpat");
    ASSERT_EQ(drop(drag_of({with}, "clipping")), 1u);
    object* box = boxes_of(patcher).back();
    EXPECT_EQ(made_class(box), "bpatcher");
    EXPECT_EQ(object_attr_getlong(box, gensym("extract")), 1) << "it takes out the contents";
    EXPECT_EQ(object_attr_getlong(box, gensym("embed")), 0) << "not the embedding bpatcher of a patcher file";
    // The box keeps the dropped file's name, bare when the search path finds it.
    symbol* name = object_attr_getsym(box, gensym("name"));
    ASSERT_NE(name, nullptr);
    // Only the last part is compared, because the name may be bare or a full path.
    EXPECT_EQ(std::filesystem::path(name->name).filename(), "with.kivpat") << name->name;
    ASSERT_EQ(drop(drag_of({without}, "clipping")), 1u);
    EXPECT_EQ(box_text(boxes_of(patcher).back()), "t b") << "the contents are inserted";
}

// Prototype files in the user's "object-prototypes" folder, written before the program starts.
class PrototypeDrops : public PatcherDrops {
protected:
    // Writes the prototype files first and calls the base SetUp last, because that call starts the
    // layers that look for them.
    void SetUp() override
    {
        // The program's user folder: its name in the documents folder of the test's own home.
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        // The link /proc/self/exe leads to the running program, so the user folder is named after
        // the test's own executable.
        root = std::filesystem::path(home) / "Documents" / std::filesystem::read_symlink("/proc/self/exe").filename() /
               "object-prototypes";
        write(root / "message" / "hello.kivproto", R"({"boxes": [{"box": {"kivclass": "message",
            "text": "hello world", "patching_rect": [0, 0, 90, 22]}}]})");
        // Files differing only in suffix are one prototype: the first found (by name).
        write(root / "message" / "big.kivproto", R"({"boxes": []})");
        // "big.kivpat" sorts before "big.kivproto", so the patcher file is the one that stands for
        // the name "big".
        write(root / "message" / "big.kivpat", R"({"patcher": {"boxes": []}})");
        // Group folders hold class folders; prototypes sit at any depth of a class folder.
        write(root / "kiv" / "newobj" / "timing" / "slow.kivproto", R"({"boxes": [{"box": {"kivclass": "newobj",
            "text": "metro 500", "patching_rect": [0, 0, 70, 22]}}]})");
        // The folder name only begins like the group folder "kiv", which shows that the whole name
        // is compared.
        write(root / "kivx" / "broken.kivproto", R"({"boxes": ["not a dictionary"]})");
        write(root / "trigger" / "three.kivproto", R"({"boxes": [{"box": {"kivclass": "newobj",
            "text": "t b b b", "patching_rect": [0, 0, 60, 22]}}]})");
        more_files();
        PatcherDrops::SetUp();
    }
    void TearDown() override
    {
        // The layers are stopped before the files they have read are removed.
        PatcherDrops::TearDown();
        // Removes the parent of the prototype folder, that is the program's whole user folder, so
        // HOME must lead to a home kept for tests.
        std::filesystem::remove_all(root.parent_path());
    }
    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // Lets a derived fixture add files after the common ones and still before the layers start.
    virtual void more_files() {}
    // Set in SetUp, before the first file is written; the files' paths are built from it.
    std::filesystem::path root;
};

TEST_F(PrototypeDrops, TheProgramFindsTheUsersPrototypesByClassAndName)
{
    const t_protorec* hello = prototype_getnamed(gensym("message"), gensym("hello"));
    ASSERT_NE(hello, nullptr);
    EXPECT_STREQ(hello->filename->name, "hello.kivproto");
    const t_protorec* big = prototype_getnamed(gensym("message"), gensym("big"));
    ASSERT_NE(big, nullptr);
    EXPECT_STREQ(big->filename->name, "big.kivpat") << "one prototype per name, the first file found";
    t_dictionary* none = nullptr;
    EXPECT_EQ(prototype_getdictionary(gensym("message"), gensym("big"), &none), -1) << "a patcher file is no dictionary";
    EXPECT_NE(prototype_getnamed(gensym("newobj"), gensym("slow")), nullptr) << "a class folder inside the group kiv";
    EXPECT_NE(prototype_getnamed(gensym("kivx"), gensym("broken")), nullptr) << "kivx is a class folder itself";
    EXPECT_EQ(prototype_getnamed(gensym("kiv"), gensym("slow")), nullptr) << "a group is no class";
    EXPECT_EQ(prototype_getnamed(gensym("newobj"), gensym("hello")), nullptr);
    t_dictionary* d = nullptr;
    EXPECT_EQ(prototype_getdictionary(nullptr, gensym("slow"), &d), 0) << "any class, by name";
    ASSERT_NE(d, nullptr);
    object_free(d);
    EXPECT_EQ(prototype_getdictionary(gensym("message"), gensym("nothing"), &d), -1);
    // The variable still held the dictionary freed above, so null here shows that a failing call
    // clears it.
    EXPECT_EQ(d, nullptr);
}

TEST_F(PrototypeDrops, DroppingAPrototypeMakesItsBoxNamedAfterIt)
{
    struct Case {
        const char* item;
        size_t made;
        const char* text;
    } const cases[] = {
        {"hello", 1, "hello world"},
        {"slow", 1, "metro 500"},
        {"broken", 0, nullptr},   // the first of its boxes is no dictionary
        {"missing", 0, nullptr},  // no prototype of that name
    };
    for (const Case& c : cases) {
        t_jdrag* d = drag_of({c.item}, "prototype");
        jdrag_clearactions(d);
        // The patcher offers the action for any prototype item, even one whose name does not
        // exist; only the drop itself finds out that there is nothing to make.
        ASSERT_NE(object_method(p(), gensym("acceptsdrag"), d, v()), nullptr) << c.item;
        ASSERT_EQ(jdrag_actioncount(d), 1) << c.item;
        ASSERT_EQ(drop(d), c.made) << c.item;
        if (!c.made)
            continue;
        object* box = boxes_of(patcher).back();
        EXPECT_EQ(made_text(box), c.text);
        symbol* proto = object_attr_getsym(box, gensym("prototypename"));
        ASSERT_NE(proto, nullptr);
        EXPECT_STREQ(proto->name, c.item) << "the box remembers its prototype";
    }
}

TEST_F(PrototypeDrops, APrototypeDroppedOnABoxOfItsClassReplacesTheBox)
{
    // The host patcher's box is looked up by its text, so the test does not depend on the order of
    // the boxes.
    object* box = nullptr;
    for (object* b : boxes_of(patcher))
        if (box_text(b) == "trigger b b")
            box = b;
    ASSERT_NE(box, nullptr);
    for (const char* other : {"hello", "missing"}) {
        t_jdrag* d = drag_of({other}, "prototype");
        jdrag_clearactions(d);
        EXPECT_EQ(jbox_acceptsdrag(reinterpret_cast<t_jbox*>(box), d, v()), 0) << other << " is no trigger prototype";
    }
    t_jdrag* d = drag_of({"three"}, "prototype");
    jdrag_clearactions(d);
    ASSERT_EQ(jbox_acceptsdrag(reinterpret_cast<t_jbox*>(box), d, v()), 1);
    // This takes the old box out of the patcher, so the pointer is not used again and the texts
    // are collected afresh.
    jbox_drag_applyprototype(reinterpret_cast<t_jbox*>(box), d, 0);
    std::vector<std::string> texts;
    for (object* b : boxes_of(patcher))
        texts.push_back(box_text(b));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "t b b b"), 1) << "the prototype's box took its place";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "trigger b b"), 0);
}

// A user's prototype folder holding what a user's folder may hold: linked folders that lead back
// up the tree, odd names, and files that are no prototype box.
class HostilePrototypes : public PrototypeDrops {
protected:
    void more_files() override
    {
        namespace fs = std::filesystem;
        const fs::path loop = root / "message" / "loop";
        fs::create_directories(loop);
        // "up" and "again" lead to the class folder above and "here" to the folder itself. A
        // search that followed them without a limit would not come to an end.
        for (const char* link : {"up", "again", "here"})
            fs::create_directory_symlink(std::string(link) == "here" ? "." : "..", loop / link);
        write(loop / "deep.kivproto", R"({"boxes": [{"box": {"kivclass": "message", "text": "deep",
            "patching_rect": [0, 0, 90, 22]}}]})");
        write(root / "message" / (std::string(kOddName) + ".kivproto"), R"({"boxes": [{"box": {"kivclass": "message",
            "text": "odd", "patching_rect": [0, 0, 90, 22]}}]})");
        // The same bad files go under both classes: one test drops them on the patcher by name,
        // the other on the trigger box.
        for (const char* cls : {"message", "trigger"}) {
            write(root / cls / "array.kivproto", "[1, 2, 3]");
            write(root / cls / "garbage.kivproto", "not a dictionary {");
            write(root / cls / "empty.kivproto", "");
            write(root / cls / "number.kivproto", R"({"boxes": [{"box": 5}]})");
            // Each file fails at a different step: a list at the top, text that does not parse,
            // nothing at all, a number in place of a box, and here a word in place of the list of
            // boxes.
            write(root / cls / "word.kivproto", R"({"boxes": "word"})");
        }
    }
    // Holds quotes, blanks, a semicolon and "@", which have a meaning of their own in a box's
    // text.
    static constexpr const char* kOddName = "it's \"odd\"; @x y";
};

TEST_F(HostilePrototypes, OddNamesAreFoundAndFilesHoldingNoBoxMakeNone)
{
    struct Case {
        const char* item;
        size_t made;
        const char* text;
    } const cases[] = {
        {"deep", 1, "deep"}, {kOddName, 1, "odd"},    {"array", 0, nullptr}, {"garbage", 0, nullptr},
        {"empty", 0, nullptr}, {"number", 0, nullptr}, {"word", 0, nullptr},
    };
    for (const Case& c : cases) {
        t_jdrag* d = drag_of({c.item}, "prototype");
        // A file that holds no box must add none, and the later rounds show that the patcher still
        // takes good drops or refuses bad ones afterwards.
        ASSERT_EQ(drop(d), c.made) << c.item;
        if (c.made) {
            EXPECT_EQ(made_text(boxes_of(patcher).back()), c.text) << c.item;
        }
    }
}

// Files of the box's class that hold no box leave the box as it was, whether offered or not.
TEST_F(HostilePrototypes, FilesHoldingNoBoxLeaveTheBoxTheyAreDroppedOn)
{
    for (const char* name : {"array", "garbage", "empty", "number", "word"}) {
        // Looked up again in each round. This also checks the round before, because a box that had
        // been changed or replaced would no longer be found by its text.
        object* box = nullptr;
        for (object* b : boxes_of(patcher))
            if (box_text(b) == "trigger b b")
                box = b;
        ASSERT_NE(box, nullptr) << name;
        const size_t before = boxes_of(patcher).size();
        t_jdrag* d = drag_of({name}, "prototype");
        jdrag_clearactions(d);
        // Either answer is allowed; what counts is that the box survives, so the prototype is
        // applied only when the box has taken the drag.
        if (jbox_acceptsdrag(reinterpret_cast<t_jbox*>(box), d, v()))
            jbox_drag_applyprototype(reinterpret_cast<t_jbox*>(box), d, 0);
        EXPECT_EQ(boxes_of(patcher).size(), before) << name;
    }
}

}  // namespace
