// The data tree boxes in a loaded patcher, shown by a stand-in patcher view in a window on the
// X display: filling and querying "jdtquery", its notifications (an item closed by a real click
// on its triangle), and the folder tree of "jdatatreetest".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "datatree/datatree_internal.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jbox.h"
#include "kiv/jdatatree.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::toolkit {
namespace {

using kiv::objects::as_method;
using test::run_until;

// Stands in for the application's console, so that a test can read back what objects post.
class ConsoleLines : public kiv::CoreInterface {
public:
    // Keeps just the text, copied into a string because the pointer need not stay valid after the
    // call.
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// One instance serves the whole process: Layers installs it and DataTrees::SetUp empties it, so a
// DataTrees test counts its own lines and none of an earlier test's.
ConsoleLines& console()
{
    static ConsoleLines c;
    return c;
}

// Clicks there and waits until the client has heard something more and the toolkit has handled
// the release.
void click_and_wait(Display* display, const std::vector<std::string>& heard, juce::Point<int> screen)
{
    // The count is taken before the button goes down, so a line caused by the press itself also
    // ends the wait below.
    const size_t before = heard.size();
    test::warp_pointer(display, screen.x, screen.y);
    test::set_button(display, 1, true);
    test::set_button(display, 1, false);
    // This returns at the first new line, and a click may cause several. A caller that compares
    // the whole list may have to run the posted messages as well, as TreeItems::click does.
    EXPECT_TRUE(run_until([&] { return heard.size() > before; }));
    EXPECT_TRUE(test::run_until_button(false));
}

// The window a stand-in patcher view shows its contained component in.
class ViewWindow : public juce::Component {
public:
    // addToDesktop gives the component a native window; without it getWindowHandle would have
    // nothing to return for show(). An opaque component must cover its whole area, which paint
    // does by filling it.
    ViewWindow()
    {
        setOpaque(true);
        setBounds(320, 200, 240, 240);
        addToDesktop(0);
        setVisible(true);
    }
    ~ViewWindow() override { removeFromDesktop(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }

    // Takes ownership of c, which must be a heap object and not null, and deletes the component
    // held before. The newcomer is stretched over the whole window.
    void contain(juce::Component* c)
    {
        contained.reset(c);
        addAndMakeVisible(c);
        c->setBounds(getLocalBounds());
    }
    // Resetting this deletes the shown component, which is how the tests close a view's content
    // while the window stays.
    std::unique_ptr<juce::Component> contained;
};

// The object header comes first so that a pointer to the struct also serves as an object pointer.
// The window is borrowed from the fixture.
struct t_testview {
    object ob;
    ViewWindow* window;
};

// Answers the message by which a box hands over its component; from here on the window owns it.
void testview_setcontainedcomponent(t_testview* x, object*, juce::Component* c)
{
    x->window->contain(c);
}

// Notifications the boxes send their clients: "message item-name".
struct t_listener {
    object ob;
    // Borrowed from the fixture, whose TearDown frees the listener before the vector goes.
    std::vector<std::string>* heard;
};

void listener_notify(t_listener* x, symbol*, symbol* msg, void*, void* data)
{
    std::string line = msg->name;
    // The data is cast only after its class is checked. A notice without an item gives the bare
    // message, such as "vis", while one about item b gives "selected b".
    if (data && object_classname_compare(data, gensym("jdatatreeitem")))
        line += std::string(" ") + static_cast<t_jdatatreeitem*>(data)->name->name;
    x->heard->push_back(line);
}

// Runs once around the whole test program, so the kernel and the classes registered here are
// shared by the tests.
class Layers : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The order matters: the core has to be up before the patcher layer and before any class
        // is made or registered.
        ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        jdatatree_initclass();
        jdtquery_initclass();
        kiv::set_core_interface(&console());
        // There is no constructor or destructor, so instances come from object_alloc and the
        // fixture fills in their fields by hand.
        kivclass* v = class_new("dt_testview", nullptr, nullptr, sizeof(t_testview), nullptr, 0);
        class_addmethod(v, as_method(&testview_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), v);
        kivclass* l = class_new("dt_listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        class_addmethod(l, as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), l);
    }
    void TearDown() override
    {
        // The console is detached first, so nothing posted while the core shuts down reaches it.
        kiv::set_core_interface(nullptr);
        kiv_core_deinit();
    }
};

// Initialising this variable registers the environment before main runs the tests. The test
// framework owns the object and deletes it, so nothing here may.
const auto* const layers = ::testing::AddGlobalTestEnvironment(new Layers);

// The names of the item's children, depth first: "a(a1 a2) b".
std::string names_below(juce::TreeViewItem* item)
{
    std::string out;
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        // The cast is unchecked: the items below must be DataTreeItemComponent objects.
        auto* child = static_cast<DataTreeItemComponent*>(item->getSubItem(i));
        out += (out.empty() ? "" : " ") + std::string(child->item()->name->name);
        // Brackets are added just for items with children. For a holding a1 and a2, followed by b,
        // the text grows from "a" to "a(a1 a2)" and then to "a(a1 a2) b".
        if (child->getNumSubItems() > 0)
            out += "(" + names_below(child) + ")";
    }
    return out;
}

// A test calls load_box first and then show, since show sends its message to the loaded box. The
// listener is attached during loading, so it also hears what showing the view causes.
class DataTrees : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves the pointers below null, and TearDown still runs, hence its check
        // of each one.
        if (!display)
            GTEST_SKIP() << "needs an X display";
        window = std::make_unique<ViewWindow>();
        view = static_cast<t_testview*>(object_alloc(class_findbyname(gensym("nobox"), gensym("dt_testview"))));
        view->window = window.get();
        auto* l = static_cast<t_listener*>(object_alloc(class_findbyname(gensym("nobox"), gensym("dt_listener"))));
        l->heard = &heard;
        listener = &l->ob;
        console().lines.clear();
    }
    void TearDown() override
    {
        // The order of the steps matters: the box lets go of the view, the tree is deleted, and
        // then the patcher takes its box along. The listener and the view go last, so that
        // anything sent to them meanwhile still finds a live object.
        if (box)
            object_method(box, gensym("freepatcherview"), view);
        if (window)
            window->contained.reset();
        if (patcher)
            object_free(patcher);
        if (listener)
            object_free(listener);
        if (view)
            object_free(view);
    }

    // Loads a patcher of the folder holding one box of the class.
    void load_box(const char* cls, short folder = 0)
    {
        // The class name is pasted into the JSON as it stands, so it must not contain quotes or
        // backslashes.
        const std::string text = std::string(R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": ")") + cls +
                                 R"(", "patching_rect": [10, 10, 200, 200]}}], "lines": []}})";
        t_dictionary* d = dictionary_fromjson(text.c_str());
        ASSERT_NE(d, nullptr);
        patcher = static_cast<object*>(jpatcher_load_fromdictionary("trees.kivpat", folder, d, 0, nullptr));
        // The dictionary stays the caller's, and it is freed before the check below, which would
        // leave the function early if the load failed.
        object_free(d);
        ASSERT_NE(patcher, nullptr);
        auto* boxes = reinterpret_cast<t_jpatcher*>(patcher)->boxes;
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // later steps would still run.
        ASSERT_EQ(linklist_getsize(boxes), 1);
        box = jbox_getobject(static_cast<t_jbox*>(linklist_getindex(boxes, 0)));
        ASSERT_TRUE(object_classname_compare(box, gensym(cls)));
        // Attaching here, before any view exists, is what lets a test hear "vis" when the tree is
        // first shown.
        ASSERT_EQ(object_attach_byptr_register(listener, box, gensym("nobox")), 0);
    }

    void show()
    {
        object_method(box, gensym("newpatcherview"), view);
        // By the time the message returns, the box must have passed its tree to the view through
        // "setcontainedcomponent".
        ASSERT_NE(tree(), nullptr);
        // The toolkit returns the native handle as a pointer, while X names a window by an
        // integer; the cast goes through an integer of pointer size.
        const auto w = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(window->getWindowHandle()));
        ASSERT_TRUE(test::run_until_viewable(display.get(), w));
        ASSERT_TRUE(test::settle_window(*window));
    }

    // Gives null when nothing is contained or the component is of another type. The window itself
    // must exist.
    DataTreeComponent* tree() const { return dynamic_cast<DataTreeComponent*>(window->contained.get()); }

    // A null parent means the root. The result is null when there is no root yet, as before the
    // first view.
    t_jdatatreeitem* add(t_jdatatreeitem* parent, const char* name)
    {
        return static_cast<t_jdatatreeitem*>(object_method(box, gensym("add"), parent, gensym(name), nullptr));
    }

    // A new folder below the temporary folder holding these folders and files (of one byte).
    static std::filesystem::path make_folder(const std::string& name, std::initializer_list<const char*> dirs,
                                             std::initializer_list<const char*> files)
    {
        namespace fs = std::filesystem;
        // The process id keeps test programs running at the same time apart, and remove_all clears
        // what an earlier run with the same id may have left.
        const fs::path top = fs::temp_directory_path() / ("kiv_tree_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(top);
        fs::create_directories(top);
        // Folders come before files because opening an output file does not create its parent:
        // "sub/b.txt" needs "sub" to be there.
        for (const char* dir : dirs)
            fs::create_directories(top / dir);
        for (const char* file : files)
            std::ofstream(top / file) << "x";
        return top;
    }

    static short folder_id(const std::filesystem::path& folder)
    {
        t_pathobject p;
        EXPECT_EQ(pathobject_fromstring(&p, folder.c_str()), 0);
        return pathobject_genpath_dir(&p);
    }

    void click(juce::Point<int> screen) { click_and_wait(display.get(), heard, screen); }

    test::TestDisplay display = test::open_test_display();
    std::unique_ptr<ViewWindow> window;
    t_testview* view = nullptr;
    object* listener = nullptr;
    object* patcher = nullptr;
    // Belongs to the patcher and is freed with it, so a test that frees the patcher must set both
    // to null.
    void* box = nullptr;
    std::vector<std::string> heard;
};

TEST_F(DataTrees, QueryBoxAddsUnderTheRootInOrderAndAnswersQueries)
{
    load_box("jdtquery");
    // Without a view there is no root to add to.
    EXPECT_EQ(add(nullptr, "early"), nullptr);
    // The box must also cope with a question about the selection while it has no tree.
    EXPECT_EQ(object_method(box, gensym("getselected")), nullptr);
    show();
    // Showing the tree opens its root before the box says it is visible.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "vis");

    t_jdatatreeitem* a = add(nullptr, "a");
    t_jdatatreeitem* b = add(nullptr, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    t_jdatatreeitem* a1 = add(a, "a1");
    add(a, "a2");
    EXPECT_EQ(names_below(tree()->getRootItem()), "a(a1 a2) b");
    EXPECT_EQ(object_method(a1, gensym("getparent")), a);
    auto* root = static_cast<t_jdatatreeitem*>(object_method(a, gensym("getparent")));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(static_cast<symbol*>(object_method(root, gensym("getname")))->name, "root");
    // gensym gives the same pointer for equal names, so comparing pointers compares the names.
    EXPECT_EQ(object_method(root, gensym("getassoc")), gensym("xroot"));
    EXPECT_EQ(object_method(root, gensym("getparent")), nullptr);

    // The method's integer answer travels in the pointer that object_method returns, so it is cast
    // back rather than followed.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(box, gensym("getdisclosurestyle"))), 1);

    // Drops what showing and adding have told, so the exact comparison below covers the selection
    // alone.
    heard.clear();
    object_method(b, gensym("select"));
    EXPECT_EQ(object_method(box, gensym("getselected")), b);
    EXPECT_EQ(heard, std::vector<std::string>{"selected b"});
}

TEST_F(DataTrees, ClickingAnItemsTriangleOpensAndClosesItWithNotifications)
{
    load_box("jdtquery");
    show();
    t_jdatatreeitem* a = add(nullptr, "a");
    add(a, "a1");
    add(nullptr, "b");
    // The tree lays out its items on a posted message.
    ASSERT_TRUE(test::run_posted());
    heard.clear();
    // The triangle sits left of the text, where a click opens or closes the item.
    const auto row = a->treeitem->getItemPosition(false);
    const int indent = tree()->getIndentSize();
    // The point lies half an indent left of the row's start and at its middle height; with an
    // indent of 20, that is 10 pixels left of the text.
    const auto triangle = tree()->localPointToGlobal(juce::Point<int>(row.getX() - indent / 2, row.getCentreY()));
    // The click also selects the item.
    click(triangle);
    EXPECT_EQ(heard, (std::vector<std::string>{"selected a", "itemopened a"}));
    click(triangle);
    // The list was not cleared between the clicks. The item is already selected at the second one,
    // so closing adds a single line.
    EXPECT_EQ(heard, (std::vector<std::string>{"selected a", "itemopened a", "itemclosed a"}));
}

TEST_F(DataTrees, ATreeShownAfterItsBoxIsFreedCallsNothingOfTheBox)
{
    load_box("jdtquery");
    show();
    t_jdatatreeitem* a = add(nullptr, "a");
    add(a, "a1");
    ASSERT_TRUE(test::run_posted());
    // The view still holds the tree when the patcher and its box go.
    object_free(patcher);
    // Both pointers are cleared because TearDown would otherwise send a message to the freed box
    // and free the patcher twice.
    patcher = nullptr;
    box = nullptr;
    // Freeing may itself send notices; those are dropped so that the final check covers just what
    // the leftover tree does.
    heard.clear();
    // Selecting, closing and painting are each occasions on which a tree could turn to its box.
    // The item is still usable here because the view's tree keeps it.
    a->treeitem->setSelected(true, true);
    a->treeitem->setOpen(false);
    tree()->repaint();
    // The paint, and what it posted, are done by then.
    tree()->getPeer()->performAnyPendingRepaintsNow();
    ASSERT_TRUE(test::run_posted());
    EXPECT_TRUE(heard.empty());
}

TEST_F(DataTrees, AFolderTreeShownAfterItsBoxIsFreedKeepsNoFolderRecord)
{
    const auto top = make_folder("freed", {"sub"}, {"a.txt", "sub/b.txt"});
    load_box("jdatatreetest", folder_id(top));
    show();
    auto* root = static_cast<DataTreeItemComponent*>(tree()->getRootItem());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(names_below(root), "a.txt sub(b.txt)");

    // The box gives the records back when it goes; the items the view still shows carry none.
    object_free(patcher);
    patcher = nullptr;
    box = nullptr;
    // Walks the tree with a vector as a stack. Sub-items are counted whether or not their parent
    // is open, so closed folders are checked too.
    std::vector<juce::TreeViewItem*> items{root};
    while (!items.empty()) {
        auto* item = static_cast<DataTreeItemComponent*>(items.back());
        items.pop_back();
        EXPECT_EQ(item->item()->assoc, nullptr) << item->item()->name->name;
        for (int i = 0; i < item->getNumSubItems(); ++i)
            items.push_back(item->getSubItem(i));
    }
    window->contained.reset();
    std::filesystem::remove_all(top);
}

TEST_F(DataTrees, FolderTreeLeavesOutNamesStartingWithAFullStop)
{
    const auto top = make_folder("hidden", {"sub", ".hiddendir", "sub/deeper"},
                                 {"a.txt", ".hidden", "sub/b.txt", "sub/.c", ".hiddendir/x.txt"});
    // While a patcher loads, its own folder heads the default folders.
    load_box("jdatatreetest", folder_id(top));
    show();
    auto* root = static_cast<DataTreeItemComponent*>(tree()->getRootItem());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->item()->name->name), top.filename().string());
    EXPECT_EQ(names_below(root), "a.txt sub(b.txt deeper)");

    // Closing the view frees every item, each with its console line.
    object_method(box, gensym("freepatcherview"), view);
    window->contained.reset();
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The five lines are for the root, a.txt, sub, b.txt and deeper.
    EXPECT_EQ(std::count_if(console().lines.begin(), console().lines.end(),
                            [](const std::string& l) { return l.rfind("jdatatreetest: free called for ", 0) == 0; }),
              5);
    std::filesystem::remove_all(top);
}

// A client of the tree's item messages that writes down what it hears: "onclick a 5 10".
// The "filled" class also answers "getdisclosurestyle" with 1.
struct t_recorder {
    object ob;
    std::vector<std::string>* heard;
};

// Falls back to "?" for a null item or one without a name, so a bad call shows up as a wrong line
// instead of a crash.
std::string item_name(t_jdatatreeitem* item)
{
    return item && item->name ? item->name->name : "?";
}

void recorder_getitemtext(t_recorder*, t_jdatatreeitem* item, const char** text)
{
    *text = item->name->name;
}

void recorder_onclick(t_recorder* x, t_jdatatreeitem* item, t_atom_long px, t_atom_long py)
{
    x->heard->push_back("onclick " + item_name(item) + " " + std::to_string(px) + " " + std::to_string(py));
}

void recorder_ondblclick(t_recorder* x, t_jdatatreeitem* item, t_atom_long px, t_atom_long py)
{
    x->heard->push_back("ondblclick " + item_name(item) + " " + std::to_string(px) + " " + std::to_string(py));
}

void recorder_onopenclose(t_recorder* x, t_jdatatreeitem* item, t_atom_long open)
{
    x->heard->push_back("onopenclose " + item_name(item) + " " + std::to_string(open));
}

void recorder_onselect(t_recorder* x, t_jdatatreeitem* item, t_atom_long on)
{
    x->heard->push_back("onselect " + item_name(item) + " " + std::to_string(on));
}

t_atom_long recorder_filled(t_recorder*)
{
    return 1;
}

// The sender is taken for a tree item without a check, so a recorder should be attached to items
// alone. The name is read during the notice, while the item can still be read.
void recorder_notify(t_recorder* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == gensym("free"))
        x->heard->push_back("free " + item_name(static_cast<t_jdatatreeitem*>(sender)));
}

// The two variants need separate class names because the methods belong to the class and not to
// the object. The first call registers a class and later calls find it again.
kivclass* recorder_class(bool filled)
{
    const char* name = filled ? "dt_recorder_filled" : "dt_recorder";
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym(name)))
        return c;
    kivclass* c = class_new(name, nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
    class_addmethod(c, as_method(&recorder_getitemtext), "getitemtext", atomtype_cant, 0);
    class_addmethod(c, as_method(&recorder_onclick), "onclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&recorder_ondblclick), "ondblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&recorder_onopenclose), "onopenclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&recorder_onselect), "onselect", atomtype_cant, 0);
    class_addmethod(c, as_method(&recorder_notify), "notify", atomtype_cant, 0);
    if (filled)
        class_addmethod(c, as_method(&recorder_filled), "getdisclosurestyle", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// A tree component of items "a" (holding "a1") and "b" below a hidden root, in a window,
// telling a recorder.
class TreeItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client comes first because the tree component receives it in its constructor.
        use_client(false);
        root = jdatatreeitem_new(gensym("root"), nullptr);
        a = jdatatreeitem_new(gensym("a"), nullptr);
        a1 = jdatatreeitem_new(gensym("a1"), nullptr);
        b = jdatatreeitem_new(gensym("b"), nullptr);
        root->treeitem->addSubItem(a->treeitem);
        a->treeitem->addSubItem(a1->treeitem);
        root->treeitem->addSubItem(b->treeitem);
        tree = new DataTreeComponent(&treeObject, client);
        tree->setRootItem(root->treeitem);
        tree->setDefaultOpenness(false);
        // Forgets whatever building the tree has told the client, so that tests start with an
        // empty list.
        heard.clear();
    }
    void TearDown() override
    {
        // Once show() has run, the window owns the tree, and deleting it here as well would free
        // it twice. The client goes after the tree, which may still send it messages while being
        // deleted.
        if (window)
            window->contained.reset();
        else
            delete tree;
        object_free(client);
    }

    // Replaces the client with a new recorder writing to the same list. A tree gets its client
    // when constructed, so a change of client calls for a new tree.
    void use_client(bool filled)
    {
        if (client)
            object_free(client);
        auto* r = static_cast<t_recorder*>(object_alloc(recorder_class(filled)));
        r->heard = &heard;
        client = &r->ob;
    }

    // Needs a display, which the caller checks first. Ownership of the tree passes to the window
    // here.
    void show()
    {
        window = std::make_unique<ViewWindow>();
        window->contain(tree);
        const auto w = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(window->getWindowHandle()));
        ASSERT_TRUE(test::run_until_viewable(display.get(), w));
        ASSERT_TRUE(test::settle_window(*window));
        heard.clear();
    }

    // x counts from the row's left edge, and the point lies 7 pixels below its top. That is why a
    // click made with x 21 is expected as "onclick a 21 7".
    juce::Point<int> on_screen(t_jdatatreeitem* item, int x)
    {
        const auto row = item->treeitem->getItemPosition(true);
        return tree->localPointToGlobal(juce::Point<int>(row.getX() + x, row.getY() + 7));
    }

    void click(juce::Point<int> screen)
    {
        click_and_wait(display.get(), heard, screen);
        // What the click's posted messages tell comes before the next step.
        ASSERT_TRUE(test::run_posted());
    }

    // Paints the item's row (or its open/close button) into an image of a row 100 by 20.
    juce::Image paint_row(t_jdatatreeitem* item, bool button)
    {
        // The image starts fully transparent, so any alpha found later comes from the painting. No
        // window is needed, so the tests using this run without a display.
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        juce::Graphics g(image);
        if (button)
            item->treeitem->paintOpenCloseButton(g, {0.0f, 0.0f, 0.0f, 20.0f}, juce::Colours::white, false);
        else
            item->treeitem->paintItem(g, 100, 20);
        return image;
    }

    // Scans column by column from the left. Alpha of 64 or less is ignored as the faint fringe of
    // smoothed edges, and a blank image gives -1, which fails the lower bounds in the tests.
    static int leftmost_ink(const juce::Image& image)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt(x, y).getAlpha() > 64)
                    return x;
        return -1;
    }

    test::TestDisplay display = test::open_test_display();
    std::vector<std::string> heard;
    // Zeroed and never filled in; the hook test uses its address to see which context the hook is
    // given.
    t_jdatatree treeObject{};
    object* client = nullptr;
    t_jdatatreeitem* root = nullptr;
    t_jdatatreeitem* a = nullptr;
    t_jdatatreeitem* a1 = nullptr;
    t_jdatatreeitem* b = nullptr;
    // A plain pointer because the owner changes: the fixture until show(), the window afterwards.
    DataTreeComponent* tree = nullptr;
    std::unique_ptr<ViewWindow> window;
};

TEST_F(TreeItems, AClickUpToX21TogglesAndReportsTheClick)
{
    if (!display)
        GTEST_SKIP() << "needs an X display";
    EXPECT_EQ(tree->getIndentSize(), 0);
    show();
    // 21 is the last column that still toggles; the click at 22 further down checks the other side
    // of the limit.
    click(on_screen(a, 21));
    EXPECT_TRUE(a->treeitem->isOpen());
    EXPECT_EQ(heard, (std::vector<std::string>{"onselect a 1", "onopenclose a 1", "onclick a 21 7"}));

    // Right of the triangle a click selects and reports, and opens nothing.
    heard.clear();
    // Item a is open now, so b's row lies below that of a1. on_screen reads the position afresh at
    // each call, so the click still lands on b.
    click(on_screen(b, 22));
    EXPECT_FALSE(b->treeitem->isOpen());
    EXPECT_EQ(heard, (std::vector<std::string>{"onselect a 0", "onselect b 1", "onclick b 22 7"}));

    heard.clear();
    click(on_screen(a, 5));
    EXPECT_FALSE(a->treeitem->isOpen());
    // Item b held the selection, so it is told of its loss before a is told of its gain; the
    // toggle and the click follow.
    EXPECT_EQ(heard, (std::vector<std::string>{"onselect b 0", "onselect a 1", "onopenclose a 0", "onclick a 5 7"}));
}

TEST_F(TreeItems, DoubleClickReportsItsPosition)
{
    if (!display)
        GTEST_SKIP() << "needs an X display";
    show();
    const auto at = on_screen(b, 40);
    test::warp_pointer(display.get(), at.x, at.y);
    // The presses follow each other without waiting, since a pause between them could make them
    // two single clicks.
    for (int i = 0; i < 2; ++i) {
        test::set_button(display.get(), 1, true);
        test::set_button(display.get(), 1, false);
    }
    // Waits for the double click by name, because the first click may already have added lines of
    // its own.
    EXPECT_TRUE(run_until([&] { return !heard.empty() && heard.back().starts_with("ondblclick"); }));
    EXPECT_EQ(heard.back(), "ondblclick b 40 7");
}

TEST_F(TreeItems, TextStartsAt22ForTopLevelItemsAnd30Deeper)
{
    a->treeitem->setOpen(true);
    const int top = leftmost_ink(paint_row(a, false));
    const int deeper = leftmost_ink(paint_row(a1, false));
    EXPECT_GE(top, 22);
    // A few pixels of room allow for the blank space a font leaves before a letter. Both names
    // begin with "a", so that space is the same in both rows and the difference below is exactly
    // 8.
    EXPECT_LT(top, 26);
    EXPECT_GE(deeper, 30);
    EXPECT_LT(deeper, 34);
    EXPECT_EQ(deeper - top, 8);
}

TEST_F(TreeItems, TheTriangleIsOutlinedUnlessTheClientAsksForItFilled)
{
    // Inside the closed triangle (11..15.5 across at the middle row 10).
    const auto inside = [&] { return paint_row(a, true).getPixelAt(12, 10).getAlpha(); };
    EXPECT_LT(inside(), 64);
    const int outline = leftmost_ink(paint_row(a, true));
    EXPECT_GE(outline, 10);
    EXPECT_LE(outline, 11);

    use_client(true);
    // Detaches the items from the old tree before it is deleted, so that the same root can be
    // given to the next one.
    tree->setRootItem(nullptr);
    delete tree;
    tree = new DataTreeComponent(nullptr, client);
    tree->setRootItem(root->treeitem);
    EXPECT_GT(inside(), 128);
}

// The tree's optional hook, given the tree object, decides which items may open; without it an
// item may when it has sub-items.
std::vector<void*> hook_contexts;

void only_b_may_open(void* context, t_jdatatreeitem* item, bool* answer)
{
    // One entry for each question asked, so a test can check both the context and the number of
    // calls.
    hook_contexts.push_back(context);
    *answer = item_name(item) == "b";
}

TEST_F(TreeItems, ASubItemHookDecidesWhichItemsMayOpen)
{
    EXPECT_TRUE(a->treeitem->mightContainSubItems());
    EXPECT_FALSE(b->treeitem->mightContainSubItems());
    hook_contexts.clear();
    tree->setSubItemHook(&only_b_may_open);
    // The hook's answer replaces the usual rule in both directions: a has a sub-item and may not
    // open, while b has none and may.
    EXPECT_FALSE(a->treeitem->mightContainSubItems());
    EXPECT_TRUE(b->treeitem->mightContainSubItems());
    // The two questions asked since the list was cleared each passed the tree object given to the
    // constructor.
    EXPECT_EQ(hook_contexts, (std::vector<void*>{&treeObject, &treeObject}));
    tree->setSubItemHook(nullptr);
    EXPECT_TRUE(a->treeitem->mightContainSubItems());
}

TEST_F(TreeItems, DeletingAnItemComponentFreesItsItem)
{
    // The recorder has to be attached to b to hear of its end; the tree's own messages do not
    // report it.
    ASSERT_EQ(object_attach_byptr_register(client, b, gensym("nobox")), 0);
    // The second argument asks for the component to be deleted and not just taken out. The item
    // goes with it, so b must not be used afterwards.
    root->treeitem->removeSubItem(b->treeitem->getIndexInParent(), true);
    EXPECT_EQ(heard, std::vector<std::string>{"free b"});
}

}  // namespace
}  // namespace kiv::toolkit
