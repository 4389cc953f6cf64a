// Copy, cut, paste, paste at a point, duplicate and pasted files: where the pasted boxes land,
// how the paste offset walks and resets, and that each paste is one undoable command.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "edits_fixture.h"
#include "kiv/classfind.h"
#include "kiv/jstyle.h"
#include "kiv/patcher.h"
#include "kiv/sendhold.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "styles/styles/styles_fixture.h"

namespace {

using namespace edits_test;

class Clipboard : public Edits {
protected:
    void SetUp() override
    {
        open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 120, 80));
        attach_view();
    }

    // The top-left corner of the boxes that are not obj-1 and obj-2.
    std::vector<t_pt> pasted() const
    {
        std::vector<t_pt> out;
        for (object* b : boxes_besides({"obj-1", "obj-2"}))
            out.push_back(t_pt{rect(b).x, rect(b).y});
        return out;
    }
};

TEST_F(Clipboard, PastesAfterCopyWalkDownRightAndAfterCutLandInPlace)
{
    atom one = box_atom("obj-1");
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &one, 0), 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(jpatchercontroller_paste(ctl), 0);
        const std::vector<t_pt> at = pasted();
        ASSERT_EQ(at.size(), static_cast<size_t>(i));
        EXPECT_EQ(at.back().x, 20 + 15 * i);
        EXPECT_EQ(at.back().y, 20 + 15 * i);
        EXPECT_EQ(view->selectedboxcount, 1) << "the pasted box is selected";
    }
    undo();
    EXPECT_EQ(pasted().size(), 2u) << "one undo removes one paste";

    atom two = box_atom("obj-2");
    ASSERT_EQ(jpatchercontroller_cutboxes(ctl, 1, &two), 0);
    EXPECT_EQ(box("obj-2"), nullptr);
    ASSERT_EQ(jpatchercontroller_paste(ctl), 0);
    const std::vector<object*> back = boxes_besides({"obj-1"});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(rect(back.back()).x, 120);
    EXPECT_EQ(rect(back.back()).y, 80);
}

// Once the offset passes 50 pixels before the visible right or bottom edge, the next paste
// starts again at (15, 15).
TEST_F(Clipboard, PasteOffsetResetsPastTheVisibleEdge)
{
    struct Case {
        t_pt offset;
        t_pt next;
    };
    const Case cases[] = {
        {{140, 20}, {155, 35}},  // 140 is not past 200 - 50
        {{160, 20}, {30, 30}},   // past the right edge
        {{20, 151}, {30, 30}},   // past the bottom edge
    };
    atom one = box_atom("obj-1");
    for (const Case& c : cases) {
        ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &one, 0), 0);
        view->visible = t_rect{0, 0, 200, 200};
        ctl->pasteoffset = c.offset;
        ASSERT_EQ(jpatchercontroller_paste(ctl), 0);
        EXPECT_EQ(ctl->pasteoffset.x, c.next.x);
        EXPECT_EQ(ctl->pasteoffset.y, c.next.y);
    }
}

// A paste that would land outside the visible canvas is moved in, the paste offset from the
// visible corner.
TEST_F(Clipboard, PasteOutsideTheVisibleCanvasIsBroughtIntoView)
{
    atom one = box_atom("obj-1");
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &one, 0), 0);
    view->visible = t_rect{500, 400, 300, 300};
    ASSERT_EQ(jpatchercontroller_paste(ctl), 0);
    const std::vector<t_pt> at = pasted();
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0].x, 515);
    EXPECT_EQ(at[0].y, 415);
}

TEST_F(Clipboard, PasteAtAPointPutsTheSpanOriginThere)
{
    atom both[2] = {box_atom("obj-1"), box_atom("obj-2")};
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 2, both, 0), 0);
    ctl->pasteoffset = t_pt{75, 75};
    ASSERT_EQ(jpatchercontroller_pasteat(ctl, 300, 200), 0);
    const std::vector<t_pt> at = pasted();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(std::min(at[0].x, at[1].x), 300);
    EXPECT_EQ(std::min(at[0].y, at[1].y), 200);
    EXPECT_EQ(std::max(at[0].x, at[1].x), 400) << "the boxes keep their places relative to each other";
    t_pt placement{};
    jpatcher_getoffset(p, &placement);
    EXPECT_EQ(placement.x, 0);
    EXPECT_EQ(placement.y, 0);
    EXPECT_EQ(ctl->offsetdisabled, 0);
}

// Duplicate lands 15 pixels down and right with its cords; one box duplicated with Shift and
// "patchingmechanics" is connected to its source.
TEST_F(Clipboard, DuplicateOffsetsAndConnectsOneBoxWithShift)
{
    struct Case {
        bool shift;
        bool mechanics;
        size_t cords;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << c.mechanics);
        TearDown();
        SetUp();
        shift() = c.shift;
        prefs()["patchingmechanics"] = c.mechanics ? 1 : 0;
        select({box("obj-1")});
        atom one = box_atom("obj-1");
        ASSERT_EQ(jpatchercontroller_duplicateboxes(ctl, 1, &one), 0);
        const std::vector<t_pt> at = pasted();
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0].x, 35);
        EXPECT_EQ(at[0].y, 35);
        EXPECT_EQ(cords().size(), c.cords);
        undo();
        EXPECT_TRUE(pasted().empty());
        EXPECT_TRUE(cords().empty());
        redo();
        EXPECT_EQ(pasted().size(), 1u);
        EXPECT_EQ(cords().size(), c.cords);
    }
}

TEST_F(Clipboard, DuplicateTakesTheCordsAmongTheBoxes)
{
    TearDown();
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 120, 80), json_cord("obj-1", 0, "obj-2", 1));
    atom both[2] = {box_atom("obj-1"), box_atom("obj-2")};
    ASSERT_EQ(send("duplicate", {both[0], both[1]}), 0);
    EXPECT_EQ(linklist_getsize(p->lines), 2);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 1);
}

// Paste Replace puts the copied box in the place of each selected box; one undo brings the
// replaced box back.
TEST_F(Clipboard, PasteReplaceSwapsTheBoxesAndUndoesAsOne)
{
    const std::vector<std::string> order = ids();
    object* replaced = box("obj-1");
    atom two = box_atom("obj-2");
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &two, 0), 0);
    send("pastereplace", {box_atom("obj-1")});
    ASSERT_NE(box("obj-1"), nullptr);
    EXPECT_NE(box("obj-1"), replaced);
    EXPECT_EQ(rect("obj-1").x, 20) << "the replacing box takes the replaced box's place";
    EXPECT_EQ(ids(), order);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "pastereplace");
    undo();
    EXPECT_EQ(ids(), order);
    EXPECT_EQ(rect("obj-1").x, 20);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    redo();
    EXPECT_EQ(ids(), order);
    EXPECT_EQ(pasted().size(), 0u);
}

// A patcher file dropped at a point: JSON through its "patcher" dictionary, the older text
// form through a message buffer.
TEST_F(Clipboard, PastedFilesLandAtThePoint)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kiv_edits_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"dropped.kivpat", R"({"patcher": {"boxes": [)" + json_box("obj-1", "+ 5", 10, 10) + "]}}"},
        {"old.txt", "kiv v2;\n#N vpatcher 10 59 610 459;\n#P newex 10 10 50 196617 + 5;\n#P pop;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string file = (dir / c.name).string();
        std::ofstream(file, std::ios::binary) << c.text;
        EXPECT_EQ(jpatchercontroller_pastefileat(ctl, file.c_str(), 200, 150), 0);
        const std::vector<t_pt> at = pasted();
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0].x, 200);
        EXPECT_EQ(at[0].y, 150);
        undo();
        EXPECT_TRUE(pasted().empty());
    }
    EXPECT_EQ(jpatchercontroller_pastefileat(ctl, (dir / "missing.kivpat").c_str(), 200, 150), 0);
    EXPECT_TRUE(pasted().empty());
    std::filesystem::remove_all(dir);
}

// The "name" of each entry of the dictionary's "styles"; empty when it has none.
std::vector<std::string> clipboard_style_names(t_dictionary* d)
{
    long n = 0;
    atom* av = nullptr;
    std::vector<std::string> out;
    if (!d || dictionary_getatoms(d, gensym("styles"), &n, &av) != 0)
        return out;
    for (long i = 0; i < n; ++i) {
        symbol* name = nullptr;
        dictionary_getsym(static_cast<t_dictionary*>(atom_getobj(av + i)), gensym("name"), &name);
        out.push_back(name ? name->name : "?");
    }
    return out;
}

std::string clipboard_styled_box(const std::string& id, const std::string& style, double x)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "attredits_styled", "style": ")" + style +
           R"(", "patching_rect": [)" + std::to_string(x) + ", 20, 40, 40]}}";
}

// Copy carries the styles the copied boxes use, with the styles they are based on, so that a
// paste into a patcher without them keeps the look.
TEST_F(Clipboard, CopyCarriesTheStylesOfTheCopiedBoxesIntoThePaste)
{
    style_initclass();
    if (!class_findbyname(gensym("box"), gensym("attredits_styled")))
        kiv::test::styled_class("attredits_styled", false);
    TearDown();
    p = kiv::test::load_patch(R"({"patcher": {"rect": [0, 0, 640, 480], "styles": [
        {"name": "base", "default": {"bgcolor": [1, 0, 0, 1]}, "parentstyle": "", "multi": 0},
        {"name": "child", "default": {"textcolor": [0, 0, 1, 1]}, "parentstyle": "base", "multi": 0},
        {"name": "other", "default": {"textcolor": [0, 1, 0, 1]}, "parentstyle": "", "multi": 0}],
        "boxes": [)" + clipboard_styled_box("obj-1", "child", 20) + "," + clipboard_styled_box("obj-2", "other", 120) +
                              "," + json_box("obj-3", "+ 3", 220, 20) + "]}}");
    ASSERT_NE(p, nullptr);
    ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
    attach_view();
    struct Case {
        const char* id;
        std::vector<std::string> styles;
    };
    for (const Case& c : {Case{"obj-1", {"child", "base"}}, Case{"obj-3", {}}}) {
        atom a = box_atom(c.id);
        ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &a, 0), 0);
        EXPECT_EQ(clipboard_style_names(clip_content()), c.styles) << c.id;
    }

    atom one = box_atom("obj-1");
    ASSERT_EQ(jpatchercontroller_copyboxes(ctl, 1, &one, 0), 0);
    t_jpatcher* into = kiv::test::load_patch(R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": []}})");
    ASSERT_NE(into, nullptr);
    auto* other = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(into)));
    ASSERT_EQ(jpatchercontroller_paste(other), 0);
    t_dictionary* kept = dictionary_new();
    jpatcher_boxstyles_appendtodictionary(into, kept);
    EXPECT_EQ(clipboard_style_names(kept), (std::vector<std::string>{"base", "child"}));
    object_free(kept);
    object_free(into);
}

// A patcher file pasted into a box lands in the box's subpatcher; a box without one takes
// nothing.
TEST_F(Clipboard, FilePastedIntoABoxLandsInItsSubpatcher)
{
    TearDown();
    open(json_box("obj-1", "p inner", 20, 20) + "," + json_box("obj-2", "+ 2", 120, 80));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kiv_edits_into_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "inner.kivpat").string();
    std::ofstream(file, std::ios::binary) << R"({"patcher": {"boxes": [)" + json_box("obj-1", "+ 5", 40, 30) + "]}}";
    t_atom_long at = 0;
    auto* sub = static_cast<t_jpatcher*>(object_subpatcher(jbox_get_object(box("obj-1")), &at, nullptr));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(jpatchercontroller_pastefileintoobject(nullptr, box("obj-1"), file.c_str()), 0);
    const std::vector<std::string> before = ids();
    int inside = 0;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(sub)); b; b = jbox_get_nextobject(b))
        ++inside;
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(jpatchercontroller_pastefileintoobject(nullptr, box("obj-2"), file.c_str()), 0);
    EXPECT_EQ(ids(), before);
    std::filesystem::remove_all(dir);
}

// A file whose box frees the subpatcher it is pasted into stops there and says so; the box
// and its patcher stay.
TEST_F(Clipboard, AFilePastedIntoABoxWhoseBoxFreesTheSubpatcherStops)
{
    register_freesitspatcher();
    TearDown();
    open(json_box("obj-1", "p inner", 20, 20));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kiv_edits_freesub_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "frees.kivpat").string();
    std::ofstream(file, std::ios::binary) << R"({"patcher": {"boxes": [)" + json_box("obj-1", "+ 5", 40, 30) +
                                                 R"(, {"box": {"id": "obj-2", "kivclass": "edits_freesitspatcher",
                                                    "patching_rect": [40, 60, 20, 20]}}]}})";
    EXPECT_EQ(jpatchercontroller_pastefileintoobject(nullptr, box("obj-1"), file.c_str()), KIV_ERR_INVALID_PTR);
    EXPECT_EQ(ids(), (std::vector<std::string>{"obj-1"}));
    t_atom_long at = 0;
    EXPECT_EQ(object_subpatcher(jbox_get_object(box("obj-1")), &at, nullptr), nullptr);
    std::filesystem::remove_all(dir);
}

// A pasted subpatcher box whose own box frees the subpatcher while it is made keeps no patcher.
TEST_F(Clipboard, ASubpatcherFreedByItsOwnBoxIsNotKept)
{
    register_freesitspatcher();
    t_dictionary* d = dictionary_fromjson(
        R"({"boxes": [{"box": {"id": "obj-7", "kivclass": "newobj", "text": "p inner",
            "patching_rect": [300, 20, 60, 22], "patcher": {"boxes": [{"box": {"id": "obj-1",
            "kivclass": "edits_freesitspatcher", "patching_rect": [1, 1, 20, 20]}}]}}}]})");
    ASSERT_NE(d, nullptr);
    // Inside a send (as when a message pastes), where the subpatcher's free waits for its end.
    for (const bool held : {false, true}) {
        std::optional<kiv::SendsHeld> hold;
        if (held)
            hold.emplace();
        EXPECT_EQ(jpatchercontroller_pastefromdictionary(ctl, d, 0x53), 0);
    }
    object_free(d);
    const std::vector<object*> pasted = boxes_besides({"obj-1", "obj-2"});
    ASSERT_EQ(pasted.size(), 2u);  // one subpatcher box from each paste
    for (object* b : pasted) {
        t_atom_long at = 0;
        EXPECT_EQ(object_subpatcher(jbox_get_object(b), &at, nullptr), nullptr);
    }
}

// The boxes the controller's "boxgroup_create" is sent.
std::vector<object*>& grouped()
{
    static std::vector<object*> boxes;
    return boxes;
}

t_kiv_err record_boxgroup_create(object*, symbol*, t_atom_long argc, atom* argv)
{
    for (t_atom_long i = 0; i < argc; ++i)
        grouped().push_back(static_cast<object*>(atom_getobj(argv + i)));
    return 0;
}

// A "group" entry pastes its boxes and asks for one group of exactly those boxes; one undo
// removes them.
TEST_F(Clipboard, AGroupEntryGroupsThePastedBoxes)
{
    kivclass* controller = class_findbyname(gensym("nobox"), gensym("jpatchercontroller"));
    const method real = class_method(controller, gensym("boxgroup_create"));
    class_replacemethod(controller, as_method(&record_boxgroup_create), "boxgroup_create", atomtype_gimme, 0);
    grouped().clear();
    t_dictionary* d = dictionary_fromjson(
        (R"({"group": {"boxes": [)" + json_box("obj-7", "+ 7", 300, 20) + "," + json_box("obj-8", "+ 8", 300, 80) +
         "]}}")
            .c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(jpatchercontroller_pastefromdictionary(ctl, d, 0x53), 0);
    object_free(d);
    const std::vector<object*> made = boxes_besides({"obj-1", "obj-2"});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(std::set<object*>(grouped().begin(), grouped().end()), std::set<object*>(made.begin(), made.end()));
    EXPECT_EQ(grouped().size(), 2u);
    undo();
    EXPECT_TRUE(pasted().empty());
    grouped().clear();
    class_replacemethod(controller, real, "boxgroup_create", atomtype_gimme, 0);
}

// A paste or replace whose box frees the patcher (and its controller with it) says so and
// touches neither afterwards, whichever road it takes.
TEST_F(Clipboard, APasteWhoseBoxFreesThePatcherStopsThere)
{
    register_freesitspatcher();
    const std::string boxes = json_box("obj-7", "+ 7", 300, 20) +
                              R"(, {"box": {"id": "obj-8", "kivclass": "edits_freesitspatcher",
                                    "patching_rect": [300, 60, 20, 20]}}, )" +
                              json_box("obj-9", "+ 9", 300, 100);
    const std::string json = R"({"boxes": [)" + boxes + "]}";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kiv_edits_frees_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "frees.kivpat").string();
    std::ofstream(file, std::ios::binary) << R"({"patcher": )" + json + "}";
    const std::string text_file = (dir / "frees.txt").string();
    std::ofstream(text_file, std::ios::binary) << "kiv v2;\n#N vpatcher 10 59 610 459;\n"
                                                  "#P newex 10 10 50 196617 + 5;\n"
                                                  "#P user edits_freesitspatcher 10 40 15;\n"
                                                  "#P newex 10 70 50 196617 + 6;\n#P pop;\n";
    // Puts the boxes on the clipboard as patcher data.
    const auto clip_boxes = [&json] {
        t_dictionary* d = dictionary_fromjson(json.c_str());
        clip_fromdictionary(nullptr, d);
        object_free(d);
    };
    struct Case {
        const char* name;
        std::function<t_kiv_err()> paste;
    };
    const Case cases[] = {
        {"dictionary",
         [&] {
             t_dictionary* d = dictionary_fromjson(json.c_str());
             const t_kiv_err err = jpatchercontroller_pastefromdictionary(ctl, d, 0x53);
             object_free(d);
             return err;
         }},
        {"file at a point", [&] { return jpatchercontroller_pastefileat(ctl, file.c_str(), 200, 150); }},
        {"older text file at a point", [&] { return jpatchercontroller_pastefileat(ctl, text_file.c_str(), 200, 150); }},
        {"clipboard",
         [&] {
             clip_boxes();
             return jpatchercontroller_paste(ctl);
         }},
        {"replace",
         [&] {
             t_dictionary* d = dictionary_fromjson(json.c_str());
             atom one = box_atom("obj-1");
             const t_kiv_err err = jpatchercontroller_replaceboxes(ctl, d, 1, &one, 0);
             object_free(d);
             return err;
         }},
        {"paste replace, as a message (which answers nothing)",
         [&] {
             clip_boxes();
             send("pastereplace", {box_atom("obj-1")});
             return KIV_ERR_INVALID_PTR;
         }},
    };
    // Inside a send the patcher's free waits for the send to end: gone all the same.
    for (const bool held : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", inside a send" : ""));
            TearDown();
            SetUp();
            t_kiv_err err = 0;
            {
                std::optional<kiv::SendsHeld> hold;
                if (held)
                    hold.emplace();
                err = c.paste();
            }
            p = nullptr;  // freed by the pasted box, with its controller
            ctl = nullptr;
            EXPECT_EQ(err, KIV_ERR_INVALID_PTR);
        }
    std::filesystem::remove_all(dir);
}

// Each path reads back as one symbol after the prefix: blanks are quoted, and quotes,
// backslashes, commas and semicolons in a name cannot start new arguments or messages.
TEST(DropArguments, EachPathReadsBackAsOneWord)
{
    struct Case {
        std::vector<const char*> paths;
        const char* text;
        std::vector<const char*> words;
    };
    const Case cases[] = {
        {{"/tmp/a.wav"}, "@autochan 1 @sources  root:/tmp/a.wav ", {"root:/tmp/a.wav"}},
        {{"/tmp/my loops/b.wav", "\"/tmp/c.wav\""},
         "@autochan 1 @sources  \"root:/tmp/my loops/b.wav\" root:/tmp/c.wav ",
         {"root:/tmp/my loops/b.wav", "root:/tmp/c.wav"}},
        {{"kick.wav"}, "@autochan 1 @sources  kick.wav ", {"kick.wav"}},
        {{}, "@autochan 1 @sources  ", {}},
        {{"/tmp/q\" @autochan 0 \".wav"}, "@autochan 1 @sources  \"root:/tmp/q\\\" @autochan 0 \\\".wav\" ",
         {"root:/tmp/q\" @autochan 0 \".wav"}},
        {{"/tmp/x;y.wav", "/tmp/e,f.wav"}, "@autochan 1 @sources  root:/tmp/x\\;y.wav root:/tmp/e\\,f.wav ",
         {"root:/tmp/x;y.wav", "root:/tmp/e,f.wav"}},
        // Tabs and line ends split words as blanks do; names that read as numbers stay symbols.
        {{"tab\there.wav", "new\nline.wav", "@file", "-12", "1.5"},
         "@autochan 1 @sources  \"tab\there.wav\" \"new\nline.wav\" \"@file\" \"-12\" \"1.5\" ",
         {"tab\there.wav", "new\nline.wav", "@file", "-12", "1.5"}},
    };
    for (const Case& c : cases) {
        char* out = nullptr;
        ASSERT_EQ(jpatcher_format_path_args(static_cast<t_atom_long>(c.paths.size()), c.paths.data(),
                                            "@autochan 1 @sources ", &out),
                  0);
        EXPECT_STREQ(out, c.text);
        std::vector<atom> read(static_cast<size_t>(text_toatomcount(out)));
        short n = 0;
        text_toatoms(out, &n, read.data());
        ASSERT_EQ(static_cast<size_t>(n), 3 + c.words.size()) << out;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_STREQ(atom_getsym(&read[3 + i])->name, c.words[i]);
        sysmem_freeptr(out);
    }
}

}  // namespace
