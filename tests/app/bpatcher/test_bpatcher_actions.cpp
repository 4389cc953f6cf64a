// Editing bpatcher boxes in a view of the program: embedding and un-embedding with undo, new
// arguments, double clicks, drops of files and clippings, the context menus of the box and of
// its patcher, the transform into an object box, and the arguments of older box lines.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bpatcher_support.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "dragdrop/jdrag_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jundo.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/sendhold.h"
#include "menus/circle_menu.h"
#include "menus/jmenu.h"
#include "kiv/path.h"
#include "popupmenu/popupmenu.h"
#include "support/log_capture.h"

namespace {

using kiv::test::BpatcherView;
using kiv::test::boxes_in;
using kiv::test::bpatcher_box;
using kiv::test::patcher_of_boxes;
using kiv::test::printing_patcher;

// Drives bpatcher boxes in an open view and checks what each edit does to the patcher inside. The
// fixture opens a parent with two boxes, one reading inner.kivpat and one carrying its patcher
// embedded; tests then act on them through attributes, messages, the controller, drags and menus.
// Comparing b_firstin before and after tells a kept patcher from a replaced one, and box counts
// tell the sources apart: 2 for inner.kivpat, 3 for other.kivpat or an edited inner. Menu copies,
// drops and window closing finish later, so those tests run the queues or the message loop before
// looking.
std::string embedded_entries(const std::string& tag)
{
    // Cuts the opening brace and "patcher" key off the whole file text, leaving the patcher's own
    // dictionary followed by the outer closing brace.
    const std::string body = printing_patcher(tag).substr(std::string(R"({ "patcher" : )").size());
    // Dropping the last character removes that outer brace. The comma at the end is what
    // bpatcher_box expects, since it puts "patching_rect" straight after the entries.
    return R"("embed" : 1, "patcher" : )" + body.substr(0, body.size() - 1) + ",";
}

// Each test starts with file and embedded both holding a patcher of two boxes, a loadbang and a
// print.
class BpatcherEdits : public BpatcherView {
protected:
    void SetUp() override
    {
        BpatcherView::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before going on; the same holds after open.
        ASSERT_FALSE(HasFatalFailure());
        // Both files are written before the parent is opened, since the box at x 20 reads
        // inner.kivpat by name.
        write("inner.kivpat", printing_patcher("inner"));
        // The third box is there to be counted: 3 boxes mean other.kivpat was read, 2 mean
        // inner.kivpat.
        write("other.kivpat", printing_patcher("other", R"(, { "box" : { "id" : "obj-3", "kivclass" : "newobj",
            "text" : "t b", "patching_rect" : [ 150.0, 10.0, 40.0, 22.0 ] } })"));
        write("outer.kivpat",
              patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 220, 140, R"("name" : "inner.kivpat",)") + ", " +
                               bpatcher_box("obj-2", 300, 20, 220, 140, embedded_entries("embedded"))));
        open("outer.kivpat");
        ASSERT_FALSE(HasFatalFailure());
        // The boxes are found by their exact patching x, so 20 and 300 must match the rectangles
        // written above.
        file = at(20);
        embedded = at(300);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(embedded, nullptr);
    }
    t_jpatchercontroller* controller()
    {
        return reinterpret_cast<t_jpatchercontroller*>(patcher->controller);
    }
    static object* o(t_jbpatcher* b) { return reinterpret_cast<object*>(b); }
    // haspatcher is tested first because b_firstin of a box without a patcher points to the box
    // itself, which must not be walked as a patcher. Such a box counts as 0.
    static size_t inner_count(t_jbpatcher* b) { return b->haspatcher ? boxes_in(b->box.b_firstin).size() : 0; }
    // Counts the views that have a window of their own; the view drawn inside the box is in the
    // same list but does not count. The box must hold a patcher, as b_firstin is used unchecked.
    static size_t window_views(t_jbpatcher* b)
    {
        auto* p = reinterpret_cast<t_jpatcher*>(b->box.b_firstin);
        size_t n = 0;
        for (t_atom_long i = 0, c = p->views ? linklist_getsize(p->views) : 0; i < c; ++i)
            if (object_attr_getlong(linklist_getindex(p->views, i), gensym("viewownswindow")))
                ++n;
        return n;
    }

    t_jbpatcher* file = nullptr;
    t_jbpatcher* embedded = nullptr;
};

TEST_F(BpatcherEdits, EmbedKeepsEditsAndUnembedReloadsWithUndo)
{
    object* inner = file->box.b_firstin;
    // The added box exists only in memory, so a count of 3 means the edited patcher and 2 means
    // the file as written.
    ASSERT_NE(newobject_sprintf(inner, "@kivclass newobj @text \"t b\" @patching_rect 150 10 40 22"), nullptr);
    ASSERT_EQ(inner_count(file), 3u);
    object_attr_setlong(o(file), gensym("embed"), 1);
    // Turning embed on keeps the very same patcher, not a copy; only its tie to the file ends.
    EXPECT_EQ(file->box.b_firstin, inner);
    EXPECT_EQ(inner_count(file), 3u);
    EXPECT_FALSE(file->fromfile);
    // Off again, inside a transaction: the file is read anew, the embedded patcher recorded.
    jpatchercontroller_begintransaction(controller(), "unembed");
    object_attr_setlong(o(file), gensym("embed"), 0);
    jpatchercontroller_endtransaction(controller());
    ASSERT_TRUE(file->haspatcher);
    // Back to 2: the unsaved third box is gone because the file was read again.
    EXPECT_EQ(inner_count(file), 2u);
    EXPECT_TRUE(file->fromfile);
    ASSERT_NE(shown(file), nullptr);
    // The view must have moved on to the new patcher as well, not just the box.
    EXPECT_EQ(reinterpret_cast<object*>(shown(file)->getPatcher()), file->box.b_firstin);
}

// Turned off as an edit of the attribute, the embedded patcher is recorded with it: undo brings
// back the embedded patcher with its edits, redo reads the file again.
TEST_F(BpatcherEdits, UndoOfUnembedRestoresTheEmbeddedPatcher)
{
    object* inner = file->box.b_firstin;
    ASSERT_NE(newobject_sprintf(inner, "@kivclass newobj @text \"t b\" @patching_rect 150 10 40 22"), nullptr);
    object_attr_setlong(o(file), gensym("embed"), 1);
    atom box;
    atom_setobj(&box, o(file));
    atom off;
    atom_setlong(&off, 0);
    // Going through the controller, rather than setting the attribute directly as the test above
    // does, makes the change an edit that can be undone without an explicit transaction.
    ASSERT_EQ(jpatchercontroller_setattr(controller(), 1, &box, gensym("embed"), -1, 1, &off), 0);
    ASSERT_EQ(inner_count(file), 2u);
    EXPECT_FALSE(file->embed);
    // The argument picks the direction: 1 undoes, 0 redoes.
    jpatchercontroller_undo_or_redo(controller(), 1);
    ASSERT_TRUE(file->haspatcher);
    EXPECT_TRUE(file->embed);
    EXPECT_FALSE(file->fromfile);
    // 3 boxes show that the recorded patcher came back with its edit; reading the file would have
    // given 2.
    EXPECT_EQ(inner_count(file), 3u);
    ASSERT_NE(shown(file), nullptr);
    EXPECT_EQ(reinterpret_cast<object*>(shown(file)->getPatcher()), file->box.b_firstin);
    jpatchercontroller_undo_or_redo(controller(), 0);
    ASSERT_TRUE(file->haspatcher);
    EXPECT_FALSE(file->embed);
    EXPECT_EQ(inner_count(file), 2u);
    ASSERT_NE(shown(file), nullptr);
    EXPECT_EQ(reinterpret_cast<object*>(shown(file)->getPatcher()), file->box.b_firstin);
}

TEST_F(BpatcherEdits, NewArgumentsOfAnEmbeddedBoxWaitForAReload)
{
    // Made before the arguments are set, so that the message is caught.
    kiv::test::LogCapture log;
    object* inner = embedded->box.b_firstin;
    atom a;
    atom_setlong(&a, 5);
    object_attr_setvalueof(o(embedded), gensym("args"), 1, &a);
    EXPECT_TRUE(log.contains("args will be updated when patcher is reloaded"));
    // The same patcher is still in place: the new arguments are stored but do not rebuild an
    // embedded patcher, which would lose its edits.
    EXPECT_EQ(embedded->box.b_firstin, inner);
    // A box read from a file reloads it with them.
    object* before = file->box.b_firstin;
    object_attr_setvalueof(o(file), gensym("args"), 1, &a);
    // A different patcher with the same two boxes, so the file was read again for the new
    // arguments.
    EXPECT_NE(file->box.b_firstin, before);
    EXPECT_EQ(inner_count(file), 2u);
}

TEST_F(BpatcherEdits, ADoubleClickOpensAWindowOnlyOnAnEmptySpot)
{
    using DoubleClick = void (*)(object*, object*, t_pt, t_atom_long);
    // The handler takes a t_pt by value, so it is looked up once and called through a pointer of
    // its exact type.
    auto click = kiv::objects::method_as<DoubleClick>(zgetfn(o(embedded), gensym("mousedoubleclick")));
    ASSERT_NE(click, nullptr);
    // The loadbang box covers x 10 to 70 and y 10 to 32, so 20, 20 falls on it and no window
    // opens.
    click(o(embedded), v(), t_pt{20, 20}, 0);
    EXPECT_EQ(window_views(embedded), 0u);
    // The boxes inside end at x 100 and y 82, so 200, 120 is empty but still within the 220 by 140
    // box.
    click(o(embedded), v(), t_pt{200, 120}, 0);
    EXPECT_EQ(window_views(embedded), 1u);
}

TEST_F(BpatcherEdits, AnEmptyClickThroughBoxAnswersNoContent)
{
    object_method(o(file), gensym("replace"), gensym("<none>"));
    ASSERT_FALSE(file->haspatcher);
    double x = 5, y = 5;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(o(file), gensym("hittest"), v(), &x, &y)), 1);
    // The box and the point stay the same as in the check before, so the change from 1 to 0 comes
    // from this attribute alone.
    object_attr_setlong(o(file), gensym("clickthrough"), 1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(o(file), gensym("hittest"), v(), &x, &y)), 0);
    // The other box has its patcher and never had clickthrough turned on, so it still answers 1.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(o(embedded), gensym("hittest"), v(), &x, &y)), 1);
}

// A drag of one file item with the role, made as the toolkit makes them.
t_jdrag* drag_of(const std::string& name, const char* role)
{
    using namespace kiv::toolkit::drag;
    // The class is set up before the file item is made from it. This runs on every call, and one
    // test calls it twice.
    t_jdrag* d = jdrag_new();
    filedrag_initclass();
    add_item(d, filedrag_new(gensym("test"), gensym(name.c_str()), gensym(role)), nullptr, 0);
    return d;
}

TEST_F(BpatcherEdits, ADroppedPatcherFileSetsTheNameInOneStep)
{
    t_jdrag* d = drag_of(folder.path() + "/other.kivpat", "patcher");
    // This only asks whether the box would take the drag; the name changes with drag_replace
    // below.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(o(file), gensym("acceptsdrag_unlocked"), d, v())), 1);
    object_method(o(file), gensym("drag_replace"), d, nullptr, v(), nullptr);
    ASSERT_TRUE(file->haspatcher);
    EXPECT_EQ(inner_count(file), 3u);
    // Searched for rather than compared whole, because the drag carries the full path of the file.
    EXPECT_NE(std::string(file->name->name).find("other.kivpat"), std::string::npos);
    ASSERT_NE(shown(file), nullptr);
    EXPECT_EQ(reinterpret_cast<object*>(shown(file)->getPatcher()), file->box.b_firstin);
    // The one step is undone as a whole.
    jpatchercontroller_undo_or_redo(controller(), 1);
    // One undo brings back both the name and the patcher read from it, so the drop did not leave
    // two separate steps.
    EXPECT_STREQ(file->name->name, "inner.kivpat");
    EXPECT_EQ(inner_count(file), 2u);
}

TEST_F(BpatcherEdits, ADroppedClippingBecomesABpatcher)
{
    // A clipping whose top level holds a bpatcher gives a copy of that box; one without gives
    // an embedded bpatcher named after the file.
    write("holds.kivpat", patcher_of_boxes(bpatcher_box("obj-1", 5, 5, 150, 90, embedded_entries("copied"))));
    struct Case {
        const char* file;
        bool embed;
        const char* name;
    };
    const Case cases[] = {{"holds.kivpat", true, "<none>"}, {"other.kivpat", true, "other.kivpat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The count must not change, because the new box takes the place of the one dropped on.
        const size_t before = boxes_in(reinterpret_cast<object*>(patcher)).size();
        t_jdrag* d = drag_of(c.file, "clipping");
        object_method(o(file), gensym("drag_replace"), d, nullptr, v(), nullptr);
        // The replacement is finished from the queues and the message loop. The condition given to
        // run_until is never true, so it runs for the full 200 milliseconds.
        sched_dequeue();
        sysqelem_dequeue();
        kiv::toolkit::test::run_until([] { return false; }, std::chrono::milliseconds(200));
        const auto boxes = boxes_in(reinterpret_cast<object*>(patcher));
        EXPECT_EQ(boxes.size(), before);
        // The drop replaced the box, so the old pointer must not be used again. The new one is the
        // bpatcher that is not embedded, and the second case drops on it.
        file = nullptr;
        for (object* b : boxes)
            if (object_classname(b) == gensym("bpatcher") && b != o(embedded))
                file = reinterpret_cast<t_jbpatcher*>(b);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->embed, c.embed);
        EXPECT_STREQ(file->name->name, c.name);
        EXPECT_TRUE(file->haspatcher);
    }
}

TEST_F(BpatcherEdits, ContextMenusNameTheEmbeddedPatcherOrTheFile)
{
    struct Case {
        const char* name;
        t_jbpatcher* box;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"embedded", embedded, "New Patcher With Contents of Embedded Patcher", "New View of Embedded Patcher"},
        {"file", file, "Open Original inner.kivpat", "New View of inner.kivpat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        symbol* items[2] = {nullptr, nullptr};
        // A step of 0 asks for the menu: the call fills items and sets step to their number. A
        // step of 1 or 2 carries out that item.
        t_atom_long step = 0;
        jbpatcher_contextmenu(c.box, &step, items);
        ASSERT_EQ(step, 2);
        EXPECT_STREQ(items[0]->name, c.first);
        EXPECT_STREQ(items[1]->name, c.second);
    }
    // The second item opens a window view of the contained patcher.
    t_atom_long step = 2;
    // No items are passed, since a step other than 0 runs a command and lists nothing.
    jbpatcher_contextmenu(embedded, &step, nullptr);
    EXPECT_EQ(window_views(embedded), 1u);
    // The contained patcher's own menu offers the same two items once its box shows it.
    symbol* items[2] = {nullptr, nullptr};
    step = 0;
    // Asked through a message this time, with the same meaning of step. The wording is checked
    // only in part, leaving the patcher's name open.
    object_method(embedded->box.b_firstin, gensym("contextmenu"), &step, items);
    ASSERT_EQ(step, 2);
    EXPECT_NE(std::string(items[0]->name).find("New Patcher With Contents of"), std::string::npos);
    EXPECT_NE(std::string(items[1]->name).find("New View of"), std::string::npos);
}

// The menu class name is answered through the pointer given, by the box and by the patcher it
// shows; the circle menu of the box in the view is headed by it.
TEST_F(BpatcherEdits, TheCircleMenuIsHeadedByTheMenuClassName)
{
    struct Case {
        const char* name;
        object* target;
        const char* expected;
    };
    // A patcher read from a file answers with the file's name without its extension, while the box
    // answers with its class.
    const Case cases[] = {
        {"box", o(embedded), "bpatcher"},
        {"patcher read from a file", file->box.b_firstin, "inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        symbol* answer = nullptr;
        object_method(c.target, gensym("getmenuclassname"), &answer);
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(answer->name, c.expected);
    }
    // The program's menu definitions, which it finds beside itself.
    short interfaces = 0;
    char definitions[MAX_PATH_CHARS] = {};
    ASSERT_EQ(path_frompathname(KIV_INTERFACE_DEFINITIONS, &interfaces, definitions), 0);
    // Loaded before the menu below is made, so that it is built with the program's definitions.
    ASSERT_EQ(jmenu_interface_fromfile(definitions, interfaces), 0);
    kiv::patcherview::PostCircularMenu menu(o(file), v());
    ASSERT_TRUE(menu.makePopup());
    std::vector<std::string> headers;
    // The second argument makes the iterator enter submenus too, so headers is in the order met
    // and its front is the topmost one.
    for (juce::PopupMenu::MenuItemIterator it(*menu.getPopup(), true); it.next();)
        if (it.getItem().isSectionHeader)
            headers.push_back(it.getItem().text.toStdString());
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.front(), "bpatcher");
}

TEST_F(BpatcherEdits, TransformIntoAnObjectBoxKeepsTheTextWhole)
{
    // The first argument contains a space, so it must come out in quotes or it would read back as
    // two arguments.
    atom args[2];
    atom_setsym(args, gensym("two words"));
    atom_setlong(args + 1, 3);
    struct Case {
        const char* name;
        t_jbpatcher* box;
        bool withArgs;
        const char* text;
    };
    const Case cases[] = {
        {"embedded", embedded, false, "patcher"},
        {"embedded with arguments", embedded, true, "patcher \"two words\" 3"},
        {"file", file, false, "inner.kivpat"},
        {"file with arguments", file, true, "inner.kivpat \"two words\" 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.box->ready = 0;  // no reload for the arguments
        // A count of 0 clears the arguments, so no case depends on what the one before it set.
        object_attr_setvalueof(o(c.box), gensym("args"), c.withArgs ? 2 : 0, args);
        c.box->ready = 1;
        void* out = nullptr;
        // The new box's dictionary comes back through out, and the test frees it at the end of
        // each pass.
        jbpatcher_transform_topatcher(c.box, nullptr, &out);
        auto* d = static_cast<t_dictionary*>(out);
        ASSERT_NE(d, nullptr);
        symbol* cls = nullptr;
        dictionary_getsym(d, gensym("kivclass"), &cls);
        EXPECT_EQ(cls, gensym("newobj"));
        const char* text = nullptr;
        // The text may be stored as a string or as a symbol; the symbol is tried only when no
        // string is found.
        if (dictionary_getstring(d, gensym("text"), &text) != 0) {
            symbol* s = nullptr;
            dictionary_getsym(d, gensym("text"), &s);
            text = s ? s->name : nullptr;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        // Only the embedded box has to take its contents along; a box read from a file is fully
        // described by the file name in its text.
        EXPECT_EQ(dictionary_hasentry(d, gensym("boxes")) || dictionary_hasentry(d, gensym("patcher")), c.box == embedded);
        object_free(d);
    }
    // With no patcher and no file there is no text to write, so the result is a "patcher" box
    // instead of a "newobj".
    object_method(o(file), gensym("replace"), gensym("<none>"));
    void* out = nullptr;
    jbpatcher_transform_topatcher(file, nullptr, &out);
    symbol* cls = nullptr;
    dictionary_getsym(static_cast<t_dictionary*>(out), gensym("kivclass"), &cls);
    EXPECT_EQ(cls, gensym("patcher"));
    object_free(out);
}

// Needs no view and no started layers: jbpatcher_stdargs only turns atoms into dictionary entries,
// so this is a plain TEST without the fixture.
TEST(BpatcherStdargs, OlderBoxLinesBecomeDictionaryEntries)
{
    auto atoms = [](const std::string& text) {
        long ac = 0;
        atom* av = nullptr;
        // Starting from a zero count and a null pointer, the parser supplies the array. It is
        // copied into the vector and freed here, so callers have nothing to release.
        atom_setparse(&ac, &av, text.c_str());
        std::vector<atom> out(av, av + ac);
        sysmem_freeptr(av);
        return out;
    };
    struct Case {
        const char* line;
        const char* name;
        // -1 means that the entry must be absent from the dictionary.
        t_atom_long border, embed, noscroll;
        long args;
    };
    // The first four numbers are the rectangle and the next two the offset, then come the name, an
    // optional flag number and the arguments. Flag 1 sets only border; 6, which is 2 + 4, sets
    // embed and noscroll but not border. In the last line "x" is no number, so no flags are stored
    // and both "x" and "y" count as arguments.
    const Case cases[] = {
        {"10 20 100 80 3 4", nullptr, -1, -1, -1, 0},
        {"10 20 100 80 3 4 inner.kivpat", "inner.kivpat", -1, -1, -1, 0},
        {"10 20 100 80 3 4 inner.kivpat 1", "inner.kivpat", 1, 0, 0, 0},
        {"10 20 100 80 3 4 inner.kivpat 6 a b", "inner.kivpat", 0, 1, 1, 2},
        {"10 20 100 80 3 4 inner.kivpat x y", "inner.kivpat", -1, -1, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<atom> av = atoms(c.line);
        t_dictionary* d = dictionary_new();
        ASSERT_EQ(jbpatcher_stdargs(d, nullptr, static_cast<t_atom_long>(av.size()), av.data()), 0);
        long n = 0;
        atom* got = nullptr;
        ASSERT_EQ(dictionary_getatoms(d, gensym("patching_rect"), &n, &got), 0);
        EXPECT_EQ(n, 4);
        ASSERT_EQ(dictionary_getatoms(d, gensym("offset"), &n, &got), 0);
        // The second offset value, 4 in every line above; reading it also shows that the offset
        // was not mixed up with the rectangle.
        EXPECT_EQ(atom_getlong(got + 1), 4);
        symbol* name = nullptr;
        // This compares addresses, which works because gensym gives the same symbol for equal
        // text; both sides are null when no name is expected.
        EXPECT_EQ(dictionary_getsym(d, gensym("name"), &name) == 0 ? name->name : nullptr,
                  c.name ? gensym(c.name)->name : nullptr);
        for (auto [key, want] : {std::pair{"border", c.border}, {"embed", c.embed}, {"noscroll", c.noscroll}}) {
            // Starts at -1, so an entry that is not there leaves the value the table uses for
            // absent.
            t_atom_long v = -1;
            dictionary_getlong(d, gensym(key), &v);
            EXPECT_EQ(v, want) << key;
        }
        // Reset because n still holds the count from the offset, which must not pass for a number
        // of arguments.
        n = 0;
        dictionary_getatoms(d, gensym("args"), &n, &got);
        EXPECT_EQ(dictionary_hasentry(d, gensym("args")) ? n : 0, c.args);
        object_free(d);
    }
    // Five atoms are one short of the rectangle and offset, so the line is refused with -1; a null
    // dictionary is refused in the same way.
    std::vector<atom> shorter = atoms("1 2 3 4 5");
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(jbpatcher_stdargs(d, nullptr, 5, shorter.data()), -1);
    EXPECT_EQ(jbpatcher_stdargs(nullptr, nullptr, 5, shorter.data()), -1);
    object_free(d);
}

// An embedded box of an older text waits for its "pop" through "#BP"; freed before it, the
// binding no longer names it.
TEST_F(BpatcherEdits, AFreedBoxIsNoLongerBound)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kivclass"), gensym("bpatcher"));
    // Embed is on but no "patcher" entry is given, which is what makes the box wait for one.
    dictionary_appendlong(d, gensym("embed"), 1);
    dictionary_appendsym(d, gensym("boxtext"), gensym("bpatcher"));
    // Added as a reference because the fixture still owns the patcher and frees it in TearDown;
    // freeing d must not take it along.
    dictionary_appendobject_flags(d, gensym("#P"), reinterpret_cast<object*>(patcher), DICTIONARY_FLAG_REFERENCE);
    symbol* bp = gensym("#BP");
    // Compared after the free, so the test holds whatever was bound before it began.
    void* before = bp->binding;
    atom a;
    atom_setobj(&a, d);
    auto* made = static_cast<object*>(object_new_typed(gensym("box"), gensym("bpatcher"), 1, &a));
    ASSERT_NE(made, nullptr);
    object_free(made);
    EXPECT_EQ(bp->binding, before);
    object_free(d);
}

// "pop" finishes only the patcher of an older text that this box is reading: sent to any other
// box it takes nothing, and the patcher made last stays its maker's.
TEST_F(BpatcherEdits, PopOutsideAnOlderTextTakesNoPatcher)
{
    symbol* bp = gensym("#BP");
    void* bound = bp->binding;
    object* inner = embedded->box.b_firstin;
    // Stands for a patcher that some other maker has just finished; as the newest object it is the
    // one a "pop" might wrongly pick up.
    auto* other = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(other, nullptr);
    kiv::objects::dispatch_set_newest_object(other);
    object_method(o(embedded), gensym("pop"), reinterpret_cast<void*>(t_atom_long{1}));
    EXPECT_EQ(embedded->box.b_firstin, inner);
    EXPECT_EQ(bp->binding, bound);
    // Cleared before other is freed, so the dispatcher is not left naming a freed object.
    kiv::objects::dispatch_set_newest_object(nullptr);
    object_free(other);
}

// The patcher of a box goes while a window shows it: the window goes with it.
TEST_F(BpatcherEdits, APatcherFreedWhileItsWindowIsOpen)
{
    t_atom_long step = 2;
    jbpatcher_contextmenu(embedded, &step, nullptr);
    ASSERT_EQ(window_views(embedded), 1u);
    // The embedded box has no file name to read from, so turning embed off leaves it without a
    // patcher while the window is still open.
    object_attr_setlong(o(embedded), gensym("embed"), 0);
    EXPECT_FALSE(embedded->haspatcher);
    // Gives the orphaned window time to close. Nothing is asserted afterwards; touching the freed
    // patcher in that time is what would bring the test down.
    kiv::toolkit::test::run_until([] { return false; }, std::chrono::milliseconds(500));
    step = 2;
    jbpatcher_contextmenu(file, &step, nullptr);
    ASSERT_EQ(window_views(file), 1u);
    // The second way to lose a patcher: the one shown in the window is replaced by that of another
    // file.
    object_method(o(file), gensym("replace"), gensym("other.kivpat"));
    ASSERT_TRUE(file->haspatcher);
    EXPECT_EQ(inner_count(file), 3u);
    kiv::toolkit::test::run_until([] { return false; }, std::chrono::milliseconds(500));
}

// Closing the window opened on a box's patcher closes only the window: the box keeps its
// patcher and its view.
TEST_F(BpatcherEdits, ClosingTheWindowOfTheContainedPatcherKeepsIt)
{
    for (t_jbpatcher* b : {embedded, file}) {
        SCOPED_TRACE(b == embedded ? "embedded" : "file");
        t_atom_long step = 2;
        jbpatcher_contextmenu(b, &step, nullptr);
        auto* p = reinterpret_cast<t_jpatcher*>(b->box.b_firstin);
        object* window = nullptr;
        // Picks the view with its own window; the view inside the box is in the same list and must
        // not be closed.
        for (t_atom_long i = 0, c = p->views ? linklist_getsize(p->views) : 0; i < c; ++i)
            if (object_attr_getlong(linklist_getindex(p->views, i), gensym("viewownswindow")))
                window = static_cast<object*>(linklist_getindex(p->views, i));
        ASSERT_NE(window, nullptr);
        object_method(window, gensym("wclose"));
        // The window goes some time after "wclose" returns, so the loop runs until no window view
        // is left, for at most 10 seconds.
        EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return window_views(b) == 0; }, std::chrono::seconds(10)));
        ASSERT_TRUE(b->haspatcher);
        // The address is the one from before the close, so the patcher was kept and not read or
        // built again.
        EXPECT_EQ(b->box.b_firstin, reinterpret_cast<object*>(p));
        EXPECT_EQ(inner_count(b), 2u);
        ASSERT_NE(shown(b), nullptr);
        EXPECT_EQ(reinterpret_cast<object*>(shown(b)->getPatcher()), b->box.b_firstin);
    }
}

}  // namespace

#include <algorithm>

#include "menus/box_context_menu.h"

namespace {

// The patcher shown by the first top-level window whose title holds `part`, or null.
t_jpatcher* patcher_of_window(const char* part)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component* w = desktop.getComponent(i);
        if (!w->getName().contains(part))
            continue;
        // Walks the window's components with an explicit stack until a PatcherComponent turns up.
        // A window with a matching title but no such component is passed over for the next one.
        std::vector<juce::Component*> todo{w};
        while (!todo.empty()) {
            juce::Component* at = todo.back();
            todo.pop_back();
            if (auto* pc = dynamic_cast<kiv::patcherview::PatcherComponent*>(at))
                return pc->getPatcher();
            for (juce::Component* child : at->getChildren())
                todo.push_back(child);
        }
    }
    return nullptr;
}

std::string text_of(object* box)
{
    char* text = nullptr;
    t_atom_long size = 0;
    if (void* field = object_attr_getobj(box, gensym("textfield")))
        object_method(field, gensym("gettextptr"), &text, &size);
    // A box without a text field gives an empty string, so a copied box without text would still
    // show up in the compared list.
    return text ? text : "";
}

// The locked context menu of an embedded bpatcher offers its patcher's two items: the first
// makes an untitled patcher holding copies of the embedded boxes, the second opens a window on
// the embedded patcher itself.
TEST_F(BpatcherEdits, BoxContextMenuCopiesTheContentsOrOpensAView)
{
    // No untitled patcher may be open yet, or the search further down could find that one instead
    // of the new one.
    ASSERT_EQ(patcher_of_window("Untitled"), nullptr);
    {
        kiv::patcherview::BoxContextMenu menu(reinterpret_cast<t_jbox*>(embedded));
        ASSERT_EQ(menu.build(), 2);
        std::vector<std::string> texts;
        for (juce::PopupMenu::MenuItemIterator it(*menu.getPopup()); it.next();)
            texts.push_back(it.getItem().text.toStdString());
        ASSERT_EQ(texts.size(), 2u);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(texts[0].rfind("New Patcher With Contents of ", 0), 0u) << texts[0];
        EXPECT_EQ(texts[1].rfind("New View of ", 0), 0u) << texts[1];
        // Items are numbered from 1. The menu is gone at the end of this block, before the queued
        // work runs.
        menu.choose(1);
    }
    sched_dequeue();
    sysqelem_dequeue();
    t_jpatcher* fresh = nullptr;
    // The condition also stores the patcher it finds, so fresh is set once the wait succeeds.
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return (fresh = patcher_of_window("Untitled")) != nullptr; }));
    std::vector<std::string> copied;
    for (object* b : boxes_in(reinterpret_cast<object*>(fresh)))
        copied.push_back(text_of(b));
    // Sorted because the order of the copied boxes does not matter here.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"loadbang", "print embedded"}));
    // The contents were copied, not moved: the embedded patcher still has its two boxes.
    EXPECT_EQ(boxes_in(embedded->box.b_firstin).size(), 2u);
    // The untitled patcher is not the fixture's, so the test has to free it.
    object_free(fresh);

    // Copying the contents opened no window on the embedded patcher; only the second item does
    // that.
    EXPECT_EQ(window_views(embedded), 0u);
    kiv::patcherview::BoxContextMenu menu(reinterpret_cast<t_jbox*>(embedded));
    ASSERT_EQ(menu.build(), 2);
    menu.choose(2);
    EXPECT_EQ(window_views(embedded), 1u);
}

}  // namespace

namespace {

// The contained patcher's own first item makes an untitled patcher holding copies of its boxes.
TEST_F(BpatcherEdits, TheContainedPatchersOwnMenuCopiesItsContents)
{
    ASSERT_EQ(patcher_of_window("Untitled"), nullptr);
    object* inner = embedded->box.b_firstin;
    symbol* items[2] = {nullptr, nullptr};
    t_atom_long step = 0;
    object_method(inner, gensym("contextmenu"), &step, items);
    ASSERT_EQ(step, 2);
    ASSERT_EQ(std::string(items[0]->name).rfind("New Patcher With Contents of", 0), 0u) << items[0]->name;
    // The call above left step at 2, the number of items. It must be set to 1, or the second item
    // would run and open a view instead.
    step = 1;
    object_method(inner, gensym("contextmenu"), &step, items);
    sched_dequeue();
    sysqelem_dequeue();
    t_jpatcher* fresh = nullptr;
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return (fresh = patcher_of_window("Untitled")) != nullptr; }));
    std::vector<std::string> copied;
    for (object* b : boxes_in(reinterpret_cast<object*>(fresh)))
        copied.push_back(text_of(b));
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"loadbang", "print embedded"}));
    // The originals stay where they are, as with the box's own menu.
    EXPECT_EQ(boxes_in(inner).size(), 2u);
    object_free(fresh);
}

}  // namespace

namespace {

// A contained patcher freed other than through its box (by a box inside it, say), also while a
// send holds its free back: the box lets its views of it go and is a placeholder from then on,
// and each later step finds no patcher instead of a freed one.
TEST_F(BpatcherEdits, APatcherFreedOtherThanThroughItsBoxLeavesAPlaceholder)
{
    struct Case {
        const char* name;
        bool embedded;
        bool held;
        std::function<void(t_jbpatcher*, t_jpatcher*)> step;
        size_t after;  // the boxes of the box's patcher after the step
    };
    // The expected counts follow from where a patcher can still come from: 3 from other.kivpat, 2
    // from reading inner.kivpat again, and 0 where a step only changes or saves a box that has
    // none.
    const Case cases[] = {
        {"another file", false, true,
         [](t_jbpatcher* b, t_jpatcher*) { object_method(o(b), gensym("replace"), gensym("other.kivpat")); }, 3},
        {"reloading", false, false,
         [](t_jbpatcher* b, t_jpatcher* parent) { object_method(o(b), gensym("pupdate"), nullptr, parent); }, 2},
        {"embed on", false, false,
         [](t_jbpatcher* b, t_jpatcher*) { object_attr_setlong(o(b), gensym("embed"), 1); }, 0},
        {"patcher dictionary", true, false,
         [](t_jbpatcher* b, t_jpatcher*) {
             t_atom_long ac = 0;
             atom* av = nullptr;
             ASSERT_EQ(object_attr_getvalueof(o(b), gensym("patcherdictionary"), &ac, &av), 0);
             // The attribute still answers, with an empty dictionary instead of one made from the
             // freed patcher.
             EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(atom_getobj(av))), 0);
             sysmem_freeptr(av);
         },
         0},
        {"saving the parent", true, true,
         [](t_jbpatcher*, t_jpatcher* parent) {
             // Saving the parent visits the empty box as well, and must succeed without reaching
             // for its lost patcher.
             t_dictionary* d = dictionary_new();
             EXPECT_EQ(jpatcher_appendtodictionary(parent, d), 0);
             object_free(d);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its box, so the fixture is rebuilt by hand. The calls stay paired with
        // the framework's own SetUp before the test and TearDown after it.
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        t_jbpatcher* b = c.embedded ? embedded : file;
        ASSERT_NE(shown(b), nullptr);
        {
            // Optional, so that sends are held only in the cases that ask for it. The hold ends
            // with this block, so a delayed free is done before the checks below.
            std::optional<kiv::SendsHeld> hold;
            if (c.held)
                hold.emplace();
            // Freed directly, behind the back of the box that holds it.
            object_free(b->box.b_firstin);
        }
        EXPECT_FALSE(b->haspatcher);
        // A box without a patcher points to itself here, so haspatcher must be looked at before
        // b_firstin is used as a patcher.
        EXPECT_EQ(b->box.b_firstin, o(b));
        EXPECT_EQ(b->patcher, nullptr);
        EXPECT_EQ(shown(b), nullptr);
        c.step(b, patcher);
        EXPECT_EQ(inner_count(b), c.after);
    }
}

}  // namespace
