// The reference sidebar box, the query list and the documentation sidebar, over the program's
// own class-information provider (and class information a test puts in its cache where a case
// needs entries the provider does not make): sections, filters, painting, opening, and the
// sidebar following the selection of a patcher window with its history.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/input_support.h"
#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "app/reply_recorder.h"
#include "docs/refbar.h"
#include "docs/refbarwindow.h"
#include "docs/refpage.h"
#include "drawer/drawer_controller.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/startup.h"
// The view helpers bring the X headers, whose KeyPress macro would hide the toolkit's class.
#include <X11/Xlib.h>
#include "app/view_support.h"
#undef KeyPress

namespace reference_sidebar {
namespace {

using kiv::app::docs::QueryListComponent;
using kiv::app::docs::RefbarComponent;
using kiv::app::docs::RefSection;
using kiv::app::docs::t_querylist;
using kiv::app::docs::t_refbar;
using kiv::app::docs::t_refbarwindow;

// Converts a handler to the generic method type by way of void (*)(). Nothing checks the argument
// list afterwards, so a handler's parameters must fit what the boxes pass when they send the
// message.
template <typename F>
method refsb_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A patcher view as the boxes see it: handed the box's component.
struct RefSidebarView {
    // The object header must stay the first member, because pointers to this struct are used as
    // plain objects by object_method and object_free.
    object ob;
    // Borrowed from the box. Freeing the view does not delete the component.
    juce::Component* contained;
};

// Reports that the view holds no component yet, whatever was set before, and accepts a null result
// pointer.
void refsbview_getcomponent(RefSidebarView*, void** out)
{
    if (out)
        *out = nullptr;
}

// The unnamed object argument is not used. What matters is the component, which show() reads back
// from the view right after the message.
void refsbview_setcontained(RefSidebarView* v, object*, juce::Component* c)
{
    v->contained = c;
}

// The class is registered on first use and found by name afterwards, so repeated calls do not
// register it twice.
RefSidebarView* refsb_view()
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("refsidebartestview"));
    if (!c) {
        c = class_new("refsidebartestview", nullptr, nullptr, sizeof(RefSidebarView), nullptr, 0);
        class_addmethod(c, refsb_method(&refsbview_getcomponent), "getcomponent", atomtype_cant, 0);
        class_addmethod(c, refsb_method(&refsbview_setcontained), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* v = static_cast<RefSidebarView*>(object_alloc(c));
    // The class was made with no constructor and object_alloc runs none of this struct's C++
    // initialisation, so the field is cleared by hand.
    v->contained = nullptr;
    return v;
}

// Gives null for text that does not parse. The text must have an object at its top level, since
// the result is cast to a dictionary without a check. The caller has to free the dictionary or
// hand it on.
t_dictionary* refsb_json(const std::string& text)
{
    t_jsonreader* reader = jsonreader_new();
    atom parsed;
    atom_setobj(&parsed, nullptr);
    const bool ok = jsonreader_parse(reader, text.c_str(), &parsed) == 0;
    object_free(reader);
    return ok ? reinterpret_cast<t_dictionary*>(atom_getobj(&parsed)) : nullptr;
}

// Paints one header onto a transparent image 24 pixels high, so that two states of the same header
// can be compared pixel by pixel.
juce::Image refsb_paint_header(kiv::app::docs::RefbarListModel& model, RefSection* s, int width)
{
    juce::Image image(juce::Image::ARGB, width, 24, true);
    juce::Graphics g(image);
    model.paintSectionHeader(s, g, width, 24, false);
    return image;
}

// The loop bounds come from the first image, so both have to be the same size.
bool refsb_same(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

class RefSidebarBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder is set up before the layers start and released after they stop, so it
        // is there for their whole run.
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(folder_.path(), kiv::app::CommandLine{});
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }

    void TearDown() override
    {
        // The patcher goes before the views that were handed to its boxes, and both go while the
        // layers still run.
        if (patcher_)
            object_free(patcher_);
        for (RefSidebarView* v : views_)
            object_free(v);
        kiv::app::stop_layers();
        own_.reset();
    }

    // T is taken on trust: the text must name the class whose struct T is. Gives the object inside
    // the box, not the box itself, or null when no box was made.
    template <typename T>
    T* make(const char* text)
    {
        // The text goes in as an argument to "%s", so a percent sign in it is not read as a
        // format.
        object* box = static_cast<object*>(newobject_sprintf(patcher_, "%s", text));
        return box ? reinterpret_cast<T*>(jbox_get_object(box)) : nullptr;
    }

    // Sends the box "newpatcherview" with a fresh view. The box answers by handing its component
    // to that view, where it is picked up here. The result is null when no component came or it is
    // of another type.
    template <typename C>
    C* show(void* box, int width, int height)
    {
        RefSidebarView* v = refsb_view();
        // Stored before the message is sent, so the view is freed in TearDown even if the box sets
        // no component.
        views_.push_back(v);
        object_method(box, gensym("newpatcherview"), v);
        auto* c = dynamic_cast<C*>(v->contained);
        if (c)
            c->setSize(width, height);
        return c;
    }

    // Class information of the test's own, in the provider's cache under that class name.
    static void store(const char* classname, const std::string& json)
    {
        t_dictionary* info = refsb_json(json);
        // In a helper an ASSERT returns from the helper alone. The test goes on without the stored
        // entry.
        ASSERT_NE(info, nullptr);
        // The dictionary is handed to the cache and not freed here. Tests store it before making
        // the box that names the class.
        classinfo_provider_store(gensym("box"), gensym(classname), info);
    }

    // Joins name and label, because two sections can share a name: "attributes/Attributes" and
    // "attributes/Fixed Attributes".
    static std::vector<std::string> section_names(t_refbar* x)
    {
        std::vector<std::string> out;
        for (RefSection* s : *x->sections)
            out.push_back(std::string(s->name->name) + "/" + s->label->name);
        return out;
    }

    // Lists record names in section order. With marked_only it gives those the last filter left
    // showing.
    static std::vector<std::string> items(RefSection* s, bool marked_only = false)
    {
        std::vector<std::string> out;
        for (t_objectinfo* info : s->items)
            if (!marked_only || info->marked)
                out.emplace_back(info->name->name);
        return out;
    }

    // Sends one of the two filter messages with the pattern as its single argument, and works for
    // the reference box and the query list alike.
    static void filter(void* x, const char* which, const std::string& pattern)
    {
        atom a;
        atom_setsym(&a, gensym(pattern.c_str()));
        object_method_typed(x, gensym(which), 1, &a, nullptr);
    }

    kiv::test::TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    object* patcher_ = nullptr;
    // Holds every view show() made, including ones a box has already let go, so each is freed
    // once.
    std::vector<RefSidebarView*> views_;
};

// Ten sections in their order from the program's provider; "attributes" entries go to
// "Attributes" (option 0 or missing) and "Fixed Attributes" (option 1), and scrolling to
// "attributes" reaches the fixed ones.
TEST_F(RefSidebarBoxes, TenSectionsAndAttributesSplitByTheirOption)
{
    auto* x = make<t_refbar>("@kivclass refbar @objectname trigger");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(section_names(x),
              (std::vector<std::string>{"inlets/Inlets", "outlets/Outlets", "objargs/Arguments", "methods/Messages",
                                        "attributes/Attributes", "attributes/Fixed Attributes", "examples/Examples",
                                        "seealsos/See Also", "tags/Tags", "constructors/Constructors"}));
    EXPECT_EQ(x->classnamespace, gensym("box"));
    const std::vector<std::string> messages = items((*x->sections)[3]);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "bang"), messages.end());
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_method(x, gensym("getcategories"), &count, &names);
    ASSERT_EQ(count, 10);
    // Index 5 is the Fixed Attributes section. Its name is "attributes" like the section before
    // it, and only the label tells them apart.
    EXPECT_EQ(names[5], gensym("attributes"));
    // The box allocates the array of names and the caller frees it.
    sysmem_freeptr(names);
    // A class the program does not hold has no sections.
    auto* none = make<t_refbar>("@kivclass refbar @objectname refsb_no_such_class");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->sections->empty());

    std::string methods;
    // Makes m100 to m129. Thirty rows ahead of the attributes are far more than the view below can
    // show, so reaching them needs a real scroll.
    for (int i = 0; i < 30; ++i)
        methods += (i ? ", " : "") + std::string("\"m") + std::to_string(100 + i) + "\": {}";
    // Two entries must be dropped: "OBJARG_NAME", although it is a dictionary with option 1, and
    // "notadictionary", whose value is a number. The tags are an array where a dictionary is
    // needed.
    store("refsb_split", R"({"digest": "split", "methods": {)" + methods + R"(}, "attributes": {
        "fixed": {"option": 1}, "plain": {"option": 0}, "unmarked": {}, "OBJARG_NAME": {"option": 1},
        "notadictionary": 5}, "tags": [1, 2]})");
    auto* split = make<t_refbar>("@kivclass refbar @objectname refsb_split");
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->sections->size(), 10u);
    EXPECT_EQ(items((*split->sections)[4]), (std::vector<std::string>{"plain", "unmarked"}));
    EXPECT_EQ(items((*split->sections)[5]), (std::vector<std::string>{"fixed"}));
    // The kind follows the split as well: a plain attribute is an "attribute", a fixed one an
    // "option".
    EXPECT_EQ((*split->sections)[4]->items[0]->kind, gensym("attribute"));
    EXPECT_EQ((*split->sections)[5]->items[0]->kind, gensym("option"));
    EXPECT_TRUE(items((*split->sections)[8]).empty()) << "a section that is not a dictionary is empty";

    // At 24 pixels a row, a height of 96 shows four rows.
    auto* c = show<RefbarComponent>(split, 200, 96);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->list().getViewport()->getViewPositionY(), 0);
    object_method(split, gensym("scrolltocategory"), gensym("attributes"));
    // Row -1 of a section means its header. The start value of -2 makes the checks below fail if
    // the call leaves the variable unset.
    int fixed_row = -2;
    c->list().sectionAndRowToRow((*split->sections)[5], -1, fixed_row);
    // Turns the scroll position from pixels into the number of the top row.
    const int top = c->list().getViewport()->getViewPositionY() / 24;
    EXPECT_GT(top, 0);
    EXPECT_LE(top, fixed_row);
    // Together with the check before it this puts the header in one of the four rows from top to
    // top + 3.
    EXPECT_GT(top + 4, fixed_row) << "the Fixed Attributes header shows";
}

// Contains looks at names and digests, starts-with at names only; only the filter just run
// decides; an empty pattern marks all; a pattern longer than the field is cut, never overrun.
TEST_F(RefSidebarBoxes, FiltersMarkByNameOrDigestAndOnlyTheLastFilterCounts)
{
    // Eighty characters, longer than the 63 that the pattern field keeps.
    const std::string longname(80, 'w');
    store("refsb_filter", R"({"methods": {"alpha": {"digest": "turns the wheel"}, "beta": {"digest": "TEXT HERE"},
        "wheelie": {}, ")" + longname + R"(": {}}})");
    auto* x = make<t_refbar>("@kivclass refbar @objectname refsb_filter");
    ASSERT_NE(x, nullptr);
    RefSection* methods = (*x->sections)[3];
    // "TEXT HERE" counts as no digest, which is why the later search for "TEXT" finds nothing.
    EXPECT_EQ(methods->items[1]->digest, nullptr) << "a placeholder digest is none";
    auto* c = show<RefbarComponent>(x, 200, 300);
    ASSERT_NE(c, nullptr);
    // The cases run one after another on the same box, so each also shows that the filter before
    // it no longer counts. For "wheel", contains finds alpha by its digest and wheelie by its
    // name, while starts-with finds wheelie alone.
    struct Case {
        const char* filter;
        std::string pattern;
        std::vector<std::string> marked;
    } const cases[] = {
        {"perform_filter_contains", "wheel", {"alpha", "wheelie"}},
        {"perform_filter_startswith", "wheel", {"wheelie"}},
        {"perform_filter_contains", "", {"alpha", "beta", "wheelie", longname}},
        {"perform_filter_startswith", "", {"alpha", "beta", "wheelie", longname}},
        {"perform_filter_contains", "TEXT", {}},
        {"perform_filter_startswith", longname + "zzz", {longname}},
    };
    for (const Case& k : cases) {
        filter(x, k.filter, k.pattern);
        EXPECT_EQ(items(methods, true), k.marked) << k.filter << " '" << k.pattern << "'";
        // The section's own count has to agree with the marks on its records, since the header
        // shows or hides along with it.
        EXPECT_EQ(methods->marked, static_cast<long>(k.marked.size()));
        EXPECT_EQ(c->model().isSectionHeaderVisible(methods), !k.marked.empty());
        EXPECT_FALSE(c->model().isSectionHeaderVisible((*x->sections)[0])) << "an empty section stays hidden";
    }
    // The last pattern had 83 characters, 80 times w and then "zzz". Cut to 63 it is all w, so it
    // still matches the long name, which the full pattern would not.
    EXPECT_EQ(std::string(x->startswith).size(), 63u);
    // Rows are the marked records in order.
    filter(x, "perform_filter_contains", "e");
    juce::Image icon;
    juce::String text, detail;
    // The pattern "e" marks alpha through its digest, and beta and wheelie through their names.
    // The long name has no e, so the rows are 0 alpha, 1 beta and 2 wheelie.
    c->model().getSectionItem(methods, 0, icon, nullptr, text, detail);
    EXPECT_EQ(text, "alpha");
    EXPECT_EQ(detail, "turns the wheel");
    c->model().getSectionItem(methods, 2, icon, nullptr, text, detail);
    EXPECT_EQ(text, "wheelie");
}

// A header narrower than 27 pixels draws no label; a row's selection sets both attributes; a
// drag carries the record; after its view goes the box acts on no list.
TEST_F(RefSidebarBoxes, HeadersSelectionDragsAndAViewThatGoes)
{
    store("refsb_paint", R"({"methods": {"alpha": {}, "beta": {}}})");
    auto* x = make<t_refbar>("@kivclass refbar @objectname refsb_paint");
    ASSERT_NE(x, nullptr);
    auto* c = show<RefbarComponent>(x, 200, 300);
    ASSERT_NE(c, nullptr);
    RefSection* methods = (*x->sections)[3];
    symbol* label = methods->label;
    // One pixel below the limit and well above it. Each width is painted with the label and with
    // an empty one: equal images mean that the label was not drawn.
    for (const int width : {26, 120}) {
        const juce::Image labelled = refsb_paint_header(c->model(), methods, width);
        methods->label = gensym("");
        const juce::Image blank = refsb_paint_header(c->model(), methods, width);
        // The real label is put back before the next round, which paints it again.
        methods->label = label;
        EXPECT_EQ(refsb_same(labelled, blank), width < 27) << width;
    }
    // No filter has run on this box, yet row 1 is already beta: records from class information
    // show from the start.
    c->model().selectedRowsChangedInSection(methods, 1);
    EXPECT_EQ(x->selectedname, gensym("beta"));
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x, gensym("selecteditem"), &ac, &av);
    // The value is a pair, the section's name and then the record's name. The array is allocated
    // for the caller, who frees it below.
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym("methods"));
    EXPECT_EQ(atom_getsym(av + 1), gensym("beta"));
    sysmem_freeptr(av);
    // The set of rows passed is empty, and the drag then carries the section's first record,
    // alpha, even though beta is selected.
    t_jdrag* drag = jdrag_fromstring(c->model().getSectionDragSourceDescription(methods, {}).toRawUTF8());
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    // The drag points at the very record in the section, not at a copy, so it must not be used
    // once the record is gone.
    EXPECT_EQ(jdrag_getobject(drag, 0), &methods->items[0]->ob);
    // The view lets go: filters and scrolling reach no freed list.
    object_method(x, gensym("freepatcherview"), views_.back());
    // views_.back() is the view that show() made for this box, and losing it clears the current
    // component.
    EXPECT_EQ(x->components->current(), nullptr);
    filter(x, "perform_filter_contains", "a");
    object_method(x, gensym("scrolltocategory"), gensym("methods"));
    // Both alpha and beta contain an a, so the filter still marks the records although there is no
    // list to refresh.
    EXPECT_EQ(methods->marked, 2);
}

// A drag of a record from the list is forgotten when the box lets go of its records: a later
// drag of outside text, which looks at what the shared drag record holds, reads no freed record.
TEST_F(RefSidebarBoxes, ADragOfARecordEndsWithTheRecord)
{
    store("refsb_dragged", R"({"methods": {"alpha": {}}})");
    t_dictionary* d = refsb_json(R"({"other": {"o1": {}}})");
    ASSERT_NE(d, nullptr);
    // The two ways a box gives up its records: new categories replace them, or the box itself is
    // freed.
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "box freed" : "categories replaced");
        // Made without make(), because the box is needed for freeing it while x is the object
        // inside it.
        object* box = static_cast<object*>(newobject_sprintf(patcher_, "@kivclass refbar @objectname refsb_dragged"));
        ASSERT_NE(box, nullptr);
        auto* x = reinterpret_cast<t_refbar*>(jbox_get_object(box));
        auto* c = show<RefbarComponent>(x, 200, 300);
        ASSERT_NE(c, nullptr);
        RefSection* methods = (*x->sections)[3];
        const juce::String text = c->model().getSectionDragSourceDescription(methods, {});
        t_jdrag* drag = jdrag_fromstring(text.toRawUTF8());
        ASSERT_NE(drag, nullptr);
        ASSERT_EQ(jdrag_itemcount(drag), 1);
        if (freed)
            object_free(box);
        else
            object_method(x, gensym("dictionary_categories"), d);
        // The drag record itself lives on and simply holds nothing. In the round where the box was
        // freed, x and its sections are gone, so nothing but the drag is looked at from here.
        EXPECT_EQ(jdrag_itemcount(drag), 0);
        EXPECT_NE(jdrag_url_tostring("refsb outside text"), nullptr);
        // When the categories were replaced the box is still alive and is freed here. In the other
        // round that has already happened.
        if (!freed)
            object_free(box);
    }
    // Freed after both rounds, since the box does not take the dictionary over.
    object_free(d);
}

// Categories of a dictionary keep its order, each labelled with its key and every record an
// object; no header shows until a filter runs.
TEST_F(RefSidebarBoxes, DictionaryCategoriesKeepTheDictionarysOrder)
{
    auto* x = make<t_refbar>("@kivclass refbar @objectname trigger");
    ASSERT_NE(x, nullptr);
    auto* c = show<RefbarComponent>(x, 200, 300);
    // "zeta" comes before "alpha" on purpose: a sorted list would fail the check on the order.
    t_dictionary* d = refsb_json(R"({"zeta": {"z1": {"digest": "last"}, "z2": {}}, "alpha": {"a1": {}}})");
    ASSERT_NE(d, nullptr);
    // Replaces the ten sections the box had from the trigger class.
    object_method(x, gensym("dictionary_categories"), d);
    EXPECT_EQ(section_names(x), (std::vector<std::string>{"zeta/zeta", "alpha/alpha"}));
    for (RefSection* s : *x->sections) {
        for (t_objectinfo* info : s->items)
            EXPECT_EQ(info->kind, gensym("object")) << info->name->name;
        // Unlike sections from class information, these start with no record marked, and a section
        // with none marked hides its header.
        EXPECT_FALSE(c->model().isSectionHeaderVisible(s));
    }
    EXPECT_EQ(items((*x->sections)[0]), (std::vector<std::string>{"z1", "z2"}));
    EXPECT_EQ((*x->sections)[0]->items[0]->digest, gensym("last"));
    // An empty pattern marks every record, which makes the headers appear.
    filter(x, "perform_filter_contains", "");
    EXPECT_TRUE(c->model().isSectionHeaderVisible((*x->sections)[1]));
    // The box lives on until TearDown, so the dictionary goes before the box that was filled from
    // it.
    object_free(d);
}

// A double click opens a record of no, the "box" or the "wusk" namespace, and nothing else.
TEST_F(RefSidebarBoxes, ADoubleClickOnAWomItemDoesNothing)
{
    // The see-also entries sit one level deeper, under "object". The package "wom" gives its
    // record the namespace "wom_dsp", while the plain entry gets none.
    store("refsb_open", R"({"seealsos": {"object": {"refsb_wom_op": {"kivpackage": "wom"},
        "refsb_plain": {"displayname": "refsb shown"}}}})");
    auto* x = make<t_refbar>("@kivclass refbar @objectname refsb_open");
    ASSERT_NE(x, nullptr);
    auto* c = show<RefbarComponent>(x, 200, 300);
    ASSERT_NE(c, nullptr);
    filter(x, "perform_filter_contains", "");
    RefSection* seealso = (*x->sections)[7];
    ASSERT_EQ(items(seealso), (std::vector<std::string>{"refsb_wom_op", "refsb_plain"}));
    EXPECT_EQ(seealso->items[0]->classnamespace, gensym("wom_dsp"));
    EXPECT_EQ(seealso->items[1]->classnamespace, nullptr);
    // A mouse event built by hand. The 2 near the end is the number of clicks and the last
    // argument says that the mouse was not dragged.
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {5, 5}, {}, 0, 0, 0, 0, 0, c, c,
                                 juce::Time::getCurrentTime(), {5, 5}, juce::Time::getCurrentTime(), 2, false);
    // Neither record has a help file, so an attempt to open one shows as a console line. Counting
    // those lines before and after tells whether a double click tried to open anything.
    const int before = kiv::test::console_count("no help file found for refsb_wom_op") +
                       kiv::test::console_count("no help file found for refsb shown");
    c->model().sectionItemDoubleClicked(seealso, 0, click);
    EXPECT_EQ(kiv::test::console_count("no help file found for refsb_wom_op"), 0);
    // This one does try, and the message names the record by its display name, "refsb shown", not
    // by its key.
    c->model().sectionItemDoubleClicked(seealso, 1, click);
    EXPECT_EQ(kiv::test::console_count("no help file found for refsb shown") +
                  kiv::test::console_count("no help file found for refsb_wom_op"),
              before + 1);
}

// Thirteen categories; the program's query kind has no "get", so every one stays empty.
TEST_F(RefSidebarBoxes, TheQueryListHasThirteenEmptyCategories)
{
    auto* x = make<t_querylist>("@kivclass querylist");
    ASSERT_NE(x, nullptr);
    auto* c = show<QueryListComponent>(x, 200, 300);
    ASSERT_NE(c, nullptr);
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_method(x, gensym("getcategories"), &count, &names);
    ASSERT_EQ(count, 13);
    EXPECT_EQ(names[0], gensym("objects"));
    EXPECT_EQ(names[7], gensym("pfft abstractions"));
    // The last of the thirteen, at index 12.
    EXPECT_EQ(names[12], gensym("audio"));
    sysmem_freeptr(names);
    EXPECT_EQ(c->model().getNumSections(), 13);
    // With an empty pattern every record would be marked, so zero rows below means that there are
    // no records, not that a filter hides them.
    filter(x, "perform_filter_contains", "");
    for (RefSection* s : kiv::app::docs::querylist_categories())
        EXPECT_TRUE(s->items.empty()) << s->name->name;
    EXPECT_EQ(c->list().getNumRows(), 0);
    // There is no row to scroll to here. The call has no result to check and passes by returning.
    object_method(x, gensym("scrolltocategory"), gensym("midi"));
}

// ---- the documentation sidebar in a patcher window ----

constexpr const char* kRefSidebarPatcher = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 0,
                          "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ], "text" : "print x" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 2, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 200.0, 60.0, 22.0 ], "text" : "+ 1" } } ],
  "lines" : [ ] } })";

// Runs the sidebar as a user meets it, in the Reference pane of a patcher opened from a file.
// open() finds the sidebar object, select() drives it through the patcher's selection, and title()
// and shown() read what it displays.
class RefSidebarWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // A failed ASSERT leaves SetUp before this line, so TearDown knows not to stop layers that
        // never started.
        started_ = true;
    }
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        // Messages posted while the patcher closed are run while the layers are still up.
        kiv::test::run_pending_messages();
        if (started_)
            kiv::app::stop_layers();
    }

    // The patcher file opened in a view, its Reference pane asked for: the sidebar object.
    void open(const char* name, const std::string& text, const char* name_space = nullptr)
    {
        const std::string file = folder_.path() + "/" + name;
        std::ofstream(file) << text;
        kiv::test::open_in_view(file, patcher_, view_);
        // A fatal failure inside the helper returns from the helper alone, so it is checked here
        // before view_ is used. Tests do the same after calling open().
        ASSERT_FALSE(HasFatalFailure());
        // The loader gives a file the namespace it loads in: a patcher of another is set so.
        if (name_space)
            object_attr_setsym(reinterpret_cast<object*>(patcher_), gensym("classnamespace"), gensym(name_space));
        auto* dc = reinterpret_cast<t_drawercontroller*>(view_->drawercontroller);
        ASSERT_NE(dc, nullptr);
        // Asking for the pane creates the reference view, whose "owner" attribute then leads to
        // the sidebar object.
        drawercontroller_reference(dc);
        ASSERT_NE(dc->referenceview, nullptr);
        window_ = static_cast<t_refbarwindow*>(object_attr_getobj(dc->referenceview, gensym("owner")));
        ASSERT_NE(window_, nullptr);
        // The pane does not have to be visible straight away, so messages are run until it is.
        ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return patcherview_get_visible(window_->view) != 0; }));
    }

    // Finds a box by its exact top left corner in the patcher file. The positions are whole
    // numbers, which doubles hold exactly, so == is enough.
    object* box(double x, double y)
    {
        return kiv::test::box_where(patcher_, [&](const t_rect& r) { return r.x == x && r.y == y; });
    }

    // Sets the whole selection at once. An empty list passes no atoms and deselects everything.
    void select(std::vector<object*> boxes)
    {
        std::vector<atom> av(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        object_attr_setvalueof(view_, gensym("selectedboxes"), static_cast<long>(av.size()), av.data());
    }

    std::string title() const { return object_attr_getsym(window_->patcher, gensym("title"))->name; }
    // Gives the class name the sidebar's reference box is set to, or an empty string while there
    // is no such box.
    std::string shown() const
    {
        return window_->refbar ? object_attr_getsym(jbox_get_object(window_->refbar), gensym("objectname"))->name : "";
    }
    void command(const char* name) { object_handlecommand(window_, gensym(name), nullptr, nullptr, nullptr); }

    bool started_ = false;
    kiv::test::TempFolder folder_;
    t_jpatcher* patcher_ = nullptr;
    t_patcherview* view_ = nullptr;
    // Borrowed from the pane. TearDown frees the patcher and not this.
    t_refbarwindow* window_ = nullptr;
};

// One selected box shows its class's reference; two change nothing; back, back, forward and a
// new page after them; without details the sidebar takes the whole height.
TEST_F(RefSidebarWindow, FollowsTheSelectionAndKeepsItsHistory)
{
    open("sidebar.kivpat", kRefSidebarPatcher);
    ASSERT_FALSE(HasFatalFailure());
    object* trigger = box(40, 150);
    object* printer = box(200, 40);
    object* plus = box(200, 200);
    ASSERT_TRUE(trigger && printer && plus);
    select({trigger});
    EXPECT_EQ(title(), "trigger reference");
    EXPECT_EQ(shown(), "trigger");
    ASSERT_NE(window_->refbar, nullptr);
    EXPECT_EQ(reinterpret_cast<t_refbar*>(jbox_get_object(window_->refbar))->sections->size(), 10u);
    // Kept so that the next step can show that the box is the same one and was not rebuilt.
    object* refbar = window_->refbar;
    select({trigger, printer});
    EXPECT_EQ(window_->refbar, refbar);
    EXPECT_EQ(title(), "trigger reference");

    select({printer});
    EXPECT_EQ(title(), "print reference");
    select({plus});
    EXPECT_EQ(title(), "plus reference") << "the reference name of '+'";
    EXPECT_TRUE(object_commandenabled(window_, gensym("refbar_back")));
    EXPECT_FALSE(object_commandenabled(window_, gensym("refbar_fwd")));
    // The pages so far are trigger, print and plus. Two steps back end at trigger, with print and
    // plus ahead, and one step forward gives print. Plus is still ahead then, so the forward
    // command stays enabled.
    command("refbar_back");
    EXPECT_EQ(title(), "print reference");
    command("refbar_back");
    EXPECT_EQ(title(), "trigger reference");
    command("refbar_fwd");
    EXPECT_EQ(title(), "print reference") << "the page after the first back step";
    EXPECT_TRUE(object_commandenabled(window_, gensym("refbar_fwd")));
    // Going to trigger by selection is a new page, not a step back, although the same page was
    // seen before.
    select({trigger});
    EXPECT_EQ(title(), "trigger reference");
    EXPECT_FALSE(object_commandenabled(window_, gensym("refbar_fwd"))) << "a new page clears the forward list";

    // Without details the sidebar takes the whole height below the title.
    object_attr_setchar(window_, gensym("showdetails"), 0);
    // A different box is selected after the attribute changes, so the sizes read below come from a
    // page laid out without details.
    select({printer});
    t_rect view{}, r{};
    ASSERT_EQ(patcherview_get_rect(window_->view, &view), 0);
    ASSERT_EQ(jbox_get_rect_for_view(window_->refbar, window_->view, &r), 0);
    EXPECT_EQ(r.y, 33);
    // The sidebar starts at 33 and runs to the bottom: in a view 400 high it would be 367 high.
    EXPECT_EQ(r.height, view.height - 33);
    ASSERT_NE(window_->details, nullptr);
    // The details box still exists and is hidden rather than removed.
    EXPECT_EQ(object_attr_getlong(window_->details, gensym("hidden")), 1);
}

// Deselecting in a patcher whose namespace is bound to a dictionary shows its operator list;
// then one box without class information changes only the names.
TEST_F(RefSidebarWindow, DeselectingInANamespaceBoundToADictionaryShowsOperators)
{
    t_dictionary* operators = refsb_json(R"({"math": {"refsb_add": {"digest": "adds"}}, "logic": {"refsb_and": {}}})");
    ASSERT_NE(operators, nullptr);
    // The namespace symbol's binding is where the sidebar finds the operators. The dictionary
    // stays with the test and has to outlive the window's use of it.
    gensym("refsb_ops")->binding = operators;
    open("ops.kivpat", kRefSidebarPatcher, "refsb_ops");
    // An if rather than an ASSERT, because a return here would skip the clean-up at the end and
    // leave the symbol bound.
    if (!HasFatalFailure()) {
        EXPECT_EQ(window_->classnamespace, gensym("refsb_ops"));
        // One box is selected first so that the empty selection after it is a real change.
        select({box(40, 150)});
        select({});
        EXPECT_EQ(title(), "Operators");
        ASSERT_NE(window_->refbar, nullptr);
        auto* bar = reinterpret_cast<t_refbar*>(jbox_get_object(window_->refbar));
        ASSERT_EQ(bar->sections->size(), 2u);
        EXPECT_EQ((*bar->sections)[0]->name, gensym("math"));
        // The one record in "math" is marked without the test running a filter, so its header
        // shows.
        EXPECT_EQ((*bar->sections)[0]->marked, 1) << "shown with a refresh";
        object* refbar = window_->refbar;
        select({box(40, 150)});
        // The trigger box has no class information in this namespace. The sidebar takes the new
        // name, leaves the reference name empty, and keeps the operator list and its title.
        EXPECT_NE(window_->name, nullptr);
        EXPECT_EQ(window_->refname, gensym(""));
        EXPECT_EQ(window_->refbar, refbar) << "the boxes stay";
        EXPECT_EQ(title(), "Operators");
    }
    // Symbols outlive the test, so the binding is cleared before the dictionary it points to is
    // freed.
    gensym("refsb_ops")->binding = nullptr;
    object_free(operators);
}

// A link of type "tutorial" sends the application the file's full path; a file that is not
// on the search path sends nothing; a "refpage" link shows the object instead.
TEST_F(RefSidebarWindow, ShowdocSendsTheFullPathOfAFoundFileOnly)
{
    open("docs.kivpat", kRefSidebarPatcher);
    ASSERT_FALSE(HasFatalFailure());
    const std::string docs = folder_.path() + "/docs";
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/refsb_lesson.kivtut.xml") << "<page/>";
    short path = 0;
    char leaf[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname((docs + "/refsb_lesson.kivtut.xml").c_str(), &path, leaf), 0);
    // Puts the docs folder on the search path, which is what lets the first link find its file.
    path_addpath(path, 0, 0);
    // The recorder below takes the place of the application under "kiv", so the real binding is
    // remembered and put back afterwards.
    void* app = gensym("kiv")->binding;
    std::vector<std::string> heard;
    {
        kiv::test::ReplyRecorder kiv_stand_in("kiv");
        // Sends "showdoc" with its arguments as pairs of key and value: type and its value, then
        // name and its value.
        const auto link = [&](const char* type, const char* name) {
            atom av[4];
            atom_setsym(av, gensym("type"));
            atom_setsym(av + 1, gensym(type));
            atom_setsym(av + 2, gensym("name"));
            atom_setsym(av + 3, gensym(name));
            object_method_typed(window_, gensym("showdoc"), 4, av, nullptr);
        };
        link("tutorial", "refsb_lesson");
        link("tutorial", "refsb_missing");
        // The same name as the first link but another type: the tutorial file does not count as a
        // vignette, so nothing is sent.
        link("vignette", "refsb_lesson");
        link("refpage", "print");
        // Copied out before the block ends and the recorder goes away.
        heard = kiv_stand_in.heard;
    }
    gensym("kiv")->binding = app;
    // Of the four links, the first alone reaches the application. An ASSERT, because heard[0] is
    // read below.
    ASSERT_EQ(heard.size(), 1u);
    char expected[MAX_PATH_CHARS];
    // The expected text is built from the same path number the search uses, so both sides write
    // the folder in the same form.
    ASSERT_EQ(path_topathname(path, "refsb_lesson.kivtut.xml", expected), 0);
    EXPECT_EQ(heard[0], std::string("showdoc ") + expected);
    // The "refpage" link changed the page in the sidebar instead of sending a message.
    EXPECT_EQ(title(), "print reference");
}

}  // namespace
}  // namespace reference_sidebar
