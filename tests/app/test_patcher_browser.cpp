// The patcher browser pane with a stand-in category owner (three rows, one without a kind; an
// "All" tab and a tab with subcategories) and a stand-in owner view whose patcher records the
// insertions it is asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/started_app_fixture.h"
#include "browser/categoryowner.h"
#include "browser/patcherbrowser.h"
#include "browser/unibrowser.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jdrag.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/eventually.h"

namespace {

using kiv::objects::as_method;

// The rows: name, kind ("" for none).
const char* const kPbtRows[][2] = {{"alpha.png", "imagefile"}, {"beta.txt", ""}, {"gamma.png", "imagefile"}};

// The base comes first, so a pointer to the owner is also a pointer to its t_categoryowner.
// Nothing else is stored: the handlers below ignore the owner and answer from the static tables.
struct PbtOwner {
    t_categoryowner base;
};

// Sets a null statement, as pbt_basequery does; the rows come from pbt_results and pbt_nthresult
// instead.
void pbt_query(PbtOwner*, symbol*, t_dictionary*, char** sql)
{
    *sql = nullptr;
}

// These counts must match kPbtRows, since pbt_nthresult indexes the table with no check of its
// own.
void pbt_results(PbtOwner*, t_atom_long* rows, t_atom_long* columns)
{
    *rows = 3;
    *columns = 2;
}

// Fills two cells, so row needs room for two pointers, and i must be 0 to 2. The cells point at
// string literals: const_cast only fits the signature, and nobody may write to or free them.
void pbt_nthresult(PbtOwner*, t_atom_long i, char** row)
{
    row[0] = const_cast<char*>(kPbtRows[i][0]);
    row[1] = const_cast<char*>(kPbtRows[i][1]);
}

// The first cell becomes the display name and the second the kind. For "beta.txt" the second cell
// is "", so the kind is null, which is what bars that row from being dragged or inserted.
void pbt_filter(PbtOwner*, t_atom_long, t_atom_long, char** row, t_dictionary*, char** displayname, char*,
                t_dictionary**, symbol** kind)
{
    *displayname = row[0];
    *kind = row[1][0] ? gensym(row[1]) : nullptr;
}

void pbt_finalize(PbtOwner*, t_atom_long) {}

void pbt_basequery(PbtOwner*, t_atom_long, char** sql)
{
    *sql = nullptr;
}

// Same order as the @subcategories list in pbt_filtertab, so that a subcategory index means the
// same in both: 2 is "z".
const char* const kPbtSubs[] = {"x", "y", "z"};

// Builds a fresh dictionary on each call and keeps no pointer to it. "tabs" holds one dictionary
// per tab, and "defaultvalue" 0 names the first.
void pbt_filtertab(PbtOwner*, t_dictionary** tabs)
{
    t_dictionary* d = dictionary_new();
    t_atomarray* list = atomarray_new(0, nullptr);
    // The two tab dictionaries are reachable only through this array, so the array is made their
    // owner.
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (const char* text : {"@label All", "@label Kinds @subcategories x y z"}) {
        atom a;
        atom_setobj(&a, dictionary_sprintf("%s", text));
        atomarray_appendatom(list, &a);
    }
    dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<object*>(list));
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    *tabs = d;
}

// When set, the first tab's query is empty, as the media owners' "All" tab is.
bool s_pbt_first_tab_empty = false;

// Tab 0 ignores sub. Any other tab uses it as an index into kPbtSubs, so it must be 0 to 2 there:
// tab 1 with sub 2 gives "@category Kinds @subcategory z".
void pbt_ouc_dictionary(PbtOwner*, t_atom_long tab, t_atom_long sub, t_dictionary** query)
{
    if (tab == 0 && s_pbt_first_tab_empty)
        *query = dictionary_new();
    else if (tab == 0)
        *query = dictionary_sprintf("@category All");
    else
        *query = dictionary_sprintf("@category Kinds @subcategory %s", kPbtSubs[sub]);
}

void pbt_register()
{
    // Every SetUp calls this, so later calls leave the class that is already there alone.
    if (class_getifloaded(gensym("nobox"), gensym("pbt_owner")))
        return;
    kivclass* c = class_new("pbt_owner", nullptr, nullptr, sizeof(PbtOwner), nullptr, 0);
    // The handlers have different signatures; as_method gives them one type so that they fit in a
    // table.
    struct {
        method m;
        const char* name;
    } const methods[] = {{as_method(&pbt_query), "query"},           {as_method(&pbt_results), "results"},
                         {as_method(&pbt_nthresult), "nthresult"},   {as_method(&pbt_filter), "filter"},
                         {as_method(&pbt_finalize), "finalize"},     {as_method(&pbt_basequery), "basequery"},
                         {as_method(&pbt_filtertab), "filtertab"},   {as_method(&pbt_ouc_dictionary), "ouc_dictionary"}};
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    categoryowner_addattributes(c, 0);
    // The plus turns the lambda into a plain function pointer. That works only without captures,
    // so the class is looked up by name again rather than taken from c.
    categoryowner_register(c, "pbt_rows", +[](symbol*, symbol*) -> void* {
        auto* x = static_cast<PbtOwner*>(object_alloc(class_getifloaded(gensym("nobox"), gensym("pbt_owner"))));
        // "kind:standin" and "file" come back in the hand-off test: the first starts the search
        // text, the second is the last word of the request.
        categoryowner_setattributes(&x->base, "Stand-ins", "stand-in rows", "kind:standin", "", "file", 22, 0, 0);
        return x;
    });
}

// The owner view: its "patcher" records "insertdrag" with the drag's first item's name.
struct PbtPatcher {
    object ob;
};

struct PbtView {
    object ob;
    object* patcher;
};

// The list outlives a single test, so SetUp empties it.
std::vector<std::string>& pbt_inserted()
{
    static std::vector<std::string> inserted;
    return inserted;
}

void pbt_insertdrag(PbtPatcher*, t_jdrag* drag, object*)
{
    pbt_inserted().push_back(jdrag_getitemstring(drag, 0, 0, 0));
}

// One inner list per request to the unified browser, holding that request's words in order.
std::vector<std::vector<std::string>>& pbt_browsers()
{
    static std::vector<std::vector<std::string>> asked;
    return asked;
}

// Expects every atom to be a symbol. The names are copied into strings, so the record does not
// depend on the atoms after the call.
void pbt_observe(long ac, atom* av)
{
    std::vector<std::string> words;
    for (long i = 0; i < ac; ++i)
        words.push_back(atom_getsym(av + i)->name);
    pbt_browsers().push_back(words);
}

class PatcherBrowser : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        pbt_register();
        pbt_inserted().clear();
        pbt_browsers().clear();
        // A closed browser leaves its tab and search for the next one opened, which would
        // otherwise carry over from one test to another.
        patcherbrowser_forgettabs();
        kivclass* pc = class_new("pbt_patcher", nullptr, nullptr, sizeof(PbtPatcher), nullptr, 0);
        class_addmethod(pc, as_method(&pbt_insertdrag), "insertdrag", atomtype_cant, 0);
        class_register(gensym("nobox"), pc);
        kivclass* vc = class_new("pbt_view", nullptr, nullptr, sizeof(PbtView), nullptr, 0);
        // Exposes the struct field as an attribute, so that code holding only the view as a plain
        // object can ask it for its patcher.
        class_addattr(vc, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(PbtView, patcher)));
        class_register(gensym("nobox"), vc);
        patcher_ = static_cast<PbtPatcher*>(object_alloc(pc));
        view_ = static_cast<PbtView*>(object_alloc(vc));
        view_->patcher = &patcher_->ob;
    }
    void TearDown() override
    {
        unibrowser_setobserver(nullptr);
        s_pbt_first_tab_empty = false;
        // The browser is looked up, not remembered, because a test may have closed or reopened it.
        // It goes first, while the view it was opened on still exists.
        if (t_patcherbrowser* x = patcherbrowser_find(&view_->ob))
            object_free(x);
        object_free(view_);
        object_free(patcher_);
        StartedApp::TearDown();
    }

    // Same view, category and third argument each time, so a second open meets what the first one
    // left behind.
    t_patcherbrowser* open() { return patcherbrowser_open(&view_->ob, gensym("pbt_rows"), gensym("box")); }

    static t_atom_long count(t_patcherbrowser* x)
    {
        // Starts at -1 so that an unanswered message does not pass for an empty list.
        t_atom_long n = -1;
        object_method(x, gensym("results_count"), &n);
        return n;
    }

    // Gives "" both when there is no query and when the key is missing; dictionary_getsym returns
    // 0 on success.
    static std::string query_entry(t_patcherbrowser* x, const char* key)
    {
        symbol* s = nullptr;
        return x->tabquery && dictionary_getsym(x->tabquery, gensym(key), &s) == 0 ? s->name : "";
    }

    PbtPatcher* patcher_ = nullptr;
    PbtView* view_ = nullptr;
};

TEST(PatcherBrowserLayout, PartsFollowTheSizeAndTheDetailsHeight)
{
    // In the first case the content starts at 55 and is 275 high, ending at 330; the details take
    // the last 60 of 400, so they start at 340 with the divider at 339. Without the view control
    // the content starts at 31, 24 higher. The search field is always 97 narrower than the pane:
    // 240 gives 143.
    struct Case {
        double w, h, d;
        char viewcontrol, list;
        t_rect results, filtertab, details, divider, search;
    } const cases[] = {
        {240, 400, 60, 1, 1, {120, 55, 120, 275}, {5, 55, 115, 275}, {5, 340, 230, 60}, {5, 339, 230, 1}, {94, 3, 143, 22}},
        {500, 300, 40, 0, 1, {120, 31, 380, 219}, {5, 31, 115, 219}, {5, 260, 490, 40}, {5, 259, 490, 1}, {94, 3, 403, 22}},
        // Details height 0: details and divider off the pane, the results down to the bottom.
        {320, 200, 0, 1, 1, {120, 55, 200, 145}, {5, 55, 115, 145}, {-100, -100, 10, 10}, {-100, -100, 1, 1}, {94, 3, 223, 22}},
        // Another results class takes the whole width.
        {320, 200, 0, 1, 0, {0, 55, 320, 145}, {5, 55, 115, 145}, {-100, -100, 10, 10}, {-100, -100, 1, 1}, {94, 3, 223, 22}},
    };
    auto same = [](const t_rect& a, const t_rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (const Case& c : cases) {
        t_patcherbrowser_layout l{};
        patcherbrowser_computelayout(c.w, c.h, c.d, patcherbrowser_contenttop(c.viewcontrol), c.list, &l);
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h) + " d " + std::to_string(c.d);
        EXPECT_TRUE(same(l.results, c.results)) << at;
        EXPECT_TRUE(same(l.filtertab, c.filtertab)) << at;
        EXPECT_TRUE(same(l.details, c.details)) << at;
        EXPECT_TRUE(same(l.divider, c.divider)) << at;
        EXPECT_TRUE(same(l.search, c.search)) << at;
        // The chooser and the right-click strip are expected at the same place in every case,
        // whatever the size.
        EXPECT_TRUE(same(l.chooser, t_rect{5, 3, 70, 20})) << at;
        EXPECT_TRUE(same(l.rightclick, t_rect{120, 31, 120, 24})) << at;
    }
}

TEST_F(PatcherBrowser, RowsComeFromTheOwnerAndOnlyRowsWithAKindLeave)
{
    t_patcherbrowser* x = open();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(patcherbrowser_find(&view_->ob), x);
    ASSERT_NE(x->results, nullptr);
    EXPECT_NE(x->filtertab, nullptr);
    EXPECT_EQ(count(x), 3);
    t_atom_long tabs = 0;
    object_method(x, gensym("filtertab_count"), &tabs);
    EXPECT_EQ(tabs, 2);

    // Row 1 has no kind, 3 is one past the end and -1 lies before the start; all three must be
    // refused.
    struct Case {
        t_atom_long row;
        const char* name;  // null: no drag, no insertion
    } const cases[] = {{0, "alpha.png"}, {1, nullptr}, {2, "gamma.png"}, {3, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        object* dragger = nullptr;
        object_method(x, gensym("results_getdrag"), c.row, &dragger);
        // Emptied for each row, so the comparison below also proves that a double click inserts
        // exactly once.
        pbt_inserted().clear();
        object_method(x, gensym("results_itemdblclick"), c.row);
        if (!c.name) {
            EXPECT_EQ(dragger, nullptr) << c.row;
            EXPECT_TRUE(pbt_inserted().empty()) << c.row;
            continue;
        }
        ASSERT_NE(dragger, nullptr) << c.row;
        EXPECT_EQ(object_attr_getsym(dragger, gensym("dragrole")), gensym("imagefile"));
        symbol* name = nullptr;
        browserdragger_getname(dragger, &name);
        EXPECT_STREQ(name ? name->name : "", c.name);
        EXPECT_EQ(pbt_inserted(), std::vector<std::string>{c.name}) << c.row;
    }

    char* text = nullptr;
    // Starts at 1, so the method has to clear it: the text is the owner's literal and must not be
    // freed. The row without a kind is still listed.
    char mustfree = 1;
    object_method(x, gensym("results_getitem"), static_cast<t_atom_long>(1), static_cast<t_atom_long>(0), &text,
                  static_cast<char**>(nullptr), static_cast<char**>(nullptr), &mustfree);
    EXPECT_STREQ(text, "beta.txt");
    EXPECT_EQ(mustfree, 0);
}

TEST_F(PatcherBrowser, AReopenedCategoryRestoresTabSubcategoryAndSearch)
{
    t_patcherbrowser* x = open();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(query_entry(x, "category"), "All");
    // Selecting the tab takes up this pending index, so tab 1 opens on its third subcategory, "z",
    // instead of the first.
    x->pendingsubcategory = 2;
    object_method(x, gensym("filtertab_itemselected"), static_cast<t_atom_long>(1));
    EXPECT_EQ(x->subcategory, 2);
    EXPECT_EQ(query_entry(x, "subcategory"), "z");
    // The selected tab shows its subcategory; another shows its label only.
    char* text = nullptr;
    char mustfree = 0;
    object_method(x, gensym("filtertab_getitem"), static_cast<t_atom_long>(1), static_cast<t_atom_long>(1), &text,
                  static_cast<char**>(nullptr), static_cast<char**>(nullptr), &mustfree);
    EXPECT_STREQ(text, "Kinds z");
    // The label and subcategory are joined into new text, which the caller frees when told to.
    if (mustfree)
        sysmem_freeptr(text);
    object_method(x, gensym("filtertab_getitem"), static_cast<t_atom_long>(0), static_cast<t_atom_long>(0), &text,
                  static_cast<char**>(nullptr), static_cast<char**>(nullptr), &mustfree);
    EXPECT_STREQ(text, "All");
    EXPECT_EQ(mustfree, 0);
    object_notify(jbox_get_object(x->search), gensym("searchtext"), gensym("gam"));
    EXPECT_EQ(x->searchtext, gensym("gam"));
    object_free(x);
    // Makes sure the old browser is gone, so the state checked below was remembered and not read
    // from the same object.
    ASSERT_EQ(patcherbrowser_find(&view_->ob), nullptr);

    t_patcherbrowser* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->searchtext, gensym("gam"));
    EXPECT_EQ(again->subcategory, 2);
    EXPECT_EQ(query_entry(again, "category"), "Kinds");
    EXPECT_EQ(query_entry(again, "subcategory"), "z");
    EXPECT_EQ(object_attr_getsym(jbox_get_object(again->search), gensym("text")), gensym("gam"));
}

TEST_F(PatcherBrowser, ASearchInATabWithAnEmptyQueryComesBackWithTheCategory)
{
    // Must be set before open, which already selects the first tab and asks for its query.
    s_pbt_first_tab_empty = true;
    t_patcherbrowser* x = open();
    ASSERT_NE(x, nullptr);
    object_notify(jbox_get_object(x->search), gensym("searchtext"), gensym("gam"));
    object_free(x);
    t_patcherbrowser* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->searchtext, gensym("gam"));
    EXPECT_EQ(object_attr_getsym(jbox_get_object(again->search), gensym("text")), gensym("gam"));
    EXPECT_EQ(again->subcategory, 0);
}

TEST_F(PatcherBrowser, AClickOutsideClosesThePaneUnlessAPopupIsOpen)
{
    t_patcherbrowser* x = open();
    ASSERT_NE(x, nullptr);
    x->popupopen = 1;
    object_method(x, gensym("clickinscreen"));
    // Runs whatever the click may have queued; without it the pane could pass the check merely
    // because its closing was still pending.
    sched_dequeue();
    ASSERT_EQ(patcherbrowser_find(&view_->ob), x);
    x->popupopen = 0;
    object_method(x, gensym("clickinscreen"));
    // The pane closes from the queue, perhaps not on the first pass, so the queue is run until the
    // pane is gone. x must not be used after this.
    EXPECT_TRUE(kiv::test::eventually([this] {
        sched_dequeue();
        return patcherbrowser_find(&view_->ob) == nullptr;
    }));
}

TEST_F(PatcherBrowser, TheHandOffAsksTheUnifiedBrowserForTheSearch)
{
    t_patcherbrowser* x = open();
    ASSERT_NE(x, nullptr);
    object_notify(jbox_get_object(x->search), gensym("searchtext"), gensym("red apples"));
    char text[512];
    patcherbrowser_handofftext(x, text, sizeof text);
    char encoded[256];
    // The call takes no buffer size. The 23 characters can at most triple when encoded, to 69,
    // which fits in 256.
    charset_urlencode("kind:standin red apples", encoded);
    EXPECT_EQ(std::string(text), std::string("#browse/") + encoded);

    unibrowser_setobserver(&pbt_observe);
    object_method(x, gensym("notify"), gensym(""), gensym("openquery"), static_cast<void*>(nullptr),
                  static_cast<void*>(nullptr));
    // The request is only queued by the notification, so nothing has been recorded yet.
    EXPECT_TRUE(pbt_browsers().empty());
    ASSERT_TRUE(kiv::test::eventually([] {
        sched_dequeue();
        return !pbt_browsers().empty();
    }));
    EXPECT_EQ(pbt_browsers().front(), (std::vector<std::string>{text, "file"}));

    // Texts longer than the limit are cut, never overflow.
    object_notify(jbox_get_object(x->search), gensym("searchtext"), gensym(std::string(1000, 'q').c_str()));
    patcherbrowser_handofftext(x, text, sizeof text);
    // A length below the buffer size shows that the cut text still has its terminator.
    EXPECT_LT(std::strlen(text), sizeof text);
    // rfind from position 0 can match only at the start, so this checks that the cut kept the
    // beginning of the text.
    EXPECT_EQ(std::string(text).rfind("#browse/kind%3Astandin", 0), 0U);
}

}  // namespace
