// The file browser's category owners through the program's start-up: the registry, the search
// clause and descriptions they share, the SQL owners' queries (also run on SQLite), rows, tabs and
// details, and the owners of Wom operators and Wusk objects over stand-in classes and dictionaries.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alerts.h"
#include "app/started_app_fixture.h"
#include "browser/categoryowner.h"
#include "cache/kivcache.h"
#include "collections/collection.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "database/kivdb_index.h"
#include "docs/objdata.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jgraphics.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "prefs/preferences.h"
#include "prefs/simpleprefs.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

symbol* cosym(const char* s)
{
    return gensym(s);
}

// The lookup's error code is dropped: owner starts as null, so a failed lookup shows as a null
// result, which callers check before use. Owners are shared by category and namespace and are not
// freed here, so whatever a case leaves in one is still there for the next case that looks it up.
object* catown_owner(const char* category, const char* name_space = "box")
{
    object* owner = nullptr;
    categoryowner_lookup(cosym(category), cosym(name_space), &owner);
    return owner;
}

// Null becomes "<null>", so that an owner that gave no text can be told from one that gave an
// empty text.
std::string catown_text(const char* text)
{
    return text ? text : "<null>";
}

// Sends "query" with the search and the tab's dictionary, which may be null for no tab, and copies
// the answer at once. The owner's text is not freed here, and "<null>" means that the owner left
// no statement.
std::string catown_query(object* owner, const char* search, t_dictionary* q)
{
    char* sql = nullptr;
    object_method(owner, cosym("query"), cosym(search), q, &sql);
    return catown_text(sql);
}

// Asks for the statement of one base pass. The answer depends on the owner's state: after
// "finalize" 1 it is "<null>" until "finalize" 0 opens a new pass, so callers that want the text
// send "finalize" 0 first.
std::string catown_base(object* owner, long pass = 0)
{
    char* sql = nullptr;
    object_method(owner, cosym("basequery"), pass, &sql);
    return catown_text(sql);
}

// Feeds rows to an owner as if a base query had returned them, without any database. "finalize" 0
// drops what an earlier pass gathered, each row then arrives with its running number, and
// "finalize" 1 closes the pass so that the tabs can be read. An empty list of rows is therefore
// the way to clear a shared owner.
void catown_baserows(object* owner, const std::vector<std::vector<const char*>>& rows)
{
    object_method(owner, cosym("finalize"), 0L);
    long i = 0;
    for (const auto& row : rows) {
        // The message takes an array of char pointers, hence the cast from const. The array lives
        // for this one row only; the texts belong to the caller.
        std::vector<char*> values;
        for (const char* v : row)
            values.push_back(const_cast<char*>(v));
        object_method(owner, cosym("baseresult"), 0L, i++, static_cast<long>(values.size()), values.data());
    }
    object_method(owner, cosym("finalize"), 1L);
}

// Reads the labels of the "filtertab" dictionary in tab order. An owner that gives no dictionary
// yields an empty list, which differs from the single "All" of an owner that has no categories.
// The dictionary is freed here, after the labels have been copied.
std::vector<std::string> catown_tabs(object* owner)
{
    std::vector<std::string> labels;
    t_dictionary* tabs = nullptr;
    object_method(owner, cosym("filtertab"), &tabs);
    if (!tabs)
        return labels;
    t_atomarray* list = nullptr;
    dictionary_getatomarray(tabs, cosym("tabs"), reinterpret_cast<object**>(&list));
    long ac = 0;
    atom* av = nullptr;
    if (list)
        atomarray_getatoms(list, &ac, &av);
    for (long i = 0; i < ac; ++i) {
        auto* tab = static_cast<t_dictionary*>(atom_getobj(av + i));
        symbol* label = nullptr;
        const char* text = nullptr;
        // A label may be stored as a symbol or as a string, so the string is tried when the symbol
        // is not there. "?" in a result marks a tab whose label was neither.
        if (dictionary_getsym(tab, cosym("label"), &label) != 0 || !label)
            label = dictionary_getstring(tab, cosym("label"), &text) == 0 && text ? cosym(text) : nullptr;
        labels.push_back(label ? label->name : "?");
    }
    // Starts at -1 so that a missing "defaultvalue" fails the check as surely as a wrong one: the
    // first tab must be the default.
    t_atom_long def = -1;
    dictionary_getlong(tabs, cosym("defaultvalue"), &def);
    EXPECT_EQ(def, 0);
    object_free(tabs);
    return labels;
}

// The "category" of the query dictionary of a tab, "" when it has none.
std::string catown_tabcategory(object* owner, long tab)
{
    t_dictionary* q = nullptr;
    object_method(owner, cosym("ouc_dictionary"), tab, 0L, &q);
    // No dictionary and a dictionary without a category are different answers. The collections
    // owner without collections gives "<null>" for tab 0, while an "All" tab that sets no category
    // gives the empty text.
    if (!q)
        return "<null>";
    symbol* s = nullptr;
    const char* text = nullptr;
    if (dictionary_getsym(q, cosym("category"), &s) != 0 || !s)
        s = dictionary_getstring(q, cosym("category"), &text) == 0 && text ? cosym(text) : nullptr;
    object_free(q);
    return s ? s->name : "";
}

// What the "filter" message answers for one row, copied into strings so that the metadata
// dictionary can be freed before a case looks at the result.
struct CatownFiltered {
    bool skip = false;
    std::string display, kind, first, description, category;
};

// Passes one row through the owner's "filter" and gathers its four outputs. The query dictionary
// is null, as when no tab is chosen. Outputs the owner leaves alone show as "<null>" or empty
// texts, and the row is kept unless the owner sets skip.
CatownFiltered catown_filter(object* owner, const std::vector<const char*>& row)
{
    std::vector<char*> values;
    for (const char* v : row)
        values.push_back(const_cast<char*>(v));
    char* display = nullptr;
    char skip = 0;
    t_dictionary* metadata = nullptr;
    symbol* kind = nullptr;
    object_method(owner, cosym("filter"), 0L, static_cast<long>(values.size()), values.data(),
                  static_cast<t_dictionary*>(nullptr), &display, &skip, &metadata, &kind);
    CatownFiltered out;
    out.skip = skip != 0;
    out.display = catown_text(display);
    out.kind = kind ? kind->name : "<null>";
    // Read after the message, because an owner may replace a column in the array: the plug-in
    // owner turns the first column "Verb" into "/usr/lib/vst/Verb.so".
    out.first = catown_text(values.empty() ? nullptr : values[0]);
    if (metadata) {
        const char* d = nullptr;
        if (dictionary_getstring(metadata, cosym("description"), &d) == 0 && d)
            out.description = d;
        symbol* c = nullptr;
        if (dictionary_getsym(metadata, cosym("category"), &c) == 0 && c)
            out.category = c->name;
        object_free(metadata);
    }
    return out;
}

// The details of an entry {"filename", "kind", "displayname", "metadata"}.
std::string catown_details(object* owner, const char* filename, const char* kind = "", const char* display = "",
                           t_dictionary* metadata = nullptr)
{
    // The entry takes the metadata dictionary over, so freeing the entry at the end frees both,
    // and callers must not free or reuse what they passed.
    t_dictionary* entry = dictionary_new();
    dictionary_appendsym(entry, cosym("filename"), cosym(filename));
    dictionary_appendsym(entry, cosym("kind"), cosym(kind));
    dictionary_appendsym(entry, cosym("displayname"), cosym(display));
    if (metadata)
        dictionary_appenddictionary(entry, cosym("metadata"), reinterpret_cast<object*>(metadata));
    char* text = nullptr;
    // Starts at 1 so that the check below shows that the owner itself writes 0.
    char flag = 1;
    object_method(owner, cosym("makedetails"), entry, &text, &flag);
    EXPECT_EQ(flag, 0);
    std::string out = catown_text(text);
    object_free(entry);
    return out;
}

t_dictionary* catown_described(const char* description)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendstring(d, cosym("description"), description);
    return d;
}

// Runs a search on an owner that answers from its own lists instead of SQL. "query" must come
// first, since it makes the result that "results" counts and "nthresult" reads. The query
// dictionary is freed before the rows are read, so the result may not depend on it any more. A
// null category leaves the key out altogether.
std::vector<std::string> catown_results(object* owner, const char* search, const char* category)
{
    t_dictionary* q = dictionary_new();
    if (category)
        dictionary_appendsym(q, cosym("category"), cosym(category));
    // A pointer that is not null, so that the check below proves that the owner cleared it rather
    // than left it alone.
    char* sql = reinterpret_cast<char*>(1);
    object_method(owner, cosym("query"), cosym(search), q, &sql);
    object_free(q);
    EXPECT_EQ(sql, nullptr);
    // Both start at -1: an owner that does not answer "results" then gives no names, and the loop
    // does not run.
    t_atom_long rows = -1, columns = -1;
    object_method(owner, cosym("results"), &rows, &columns);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < rows; ++i) {
        char* row[1] = {nullptr};
        object_method(owner, cosym("nthresult"), i, row);
        names.push_back(catown_text(row[0]));
    }
    if (rows > 0)
        EXPECT_EQ(columns, 1);
    return names;
}

// Binds an object to a symbol while it lives, then puts back what was there.
class CatownBinding {
public:
    CatownBinding(const char* name, void* thing) : sym_(cosym(name)), prior_(sym_->binding) { sym_->binding = thing; }
    ~CatownBinding() { sym_->binding = prior_; }

private:
    // Has to stay ahead of prior_: members are initialised in the order of their declaration, and
    // prior_ is read through sym_.
    symbol* sym_;
    void* prior_;
};

// Registers plain classes of the names in the namespace, once per process.
void catown_classes(const char* name_space, const std::vector<const char*>& names)
{
    // A name already in the namespace is passed over, because registered classes outlast the case
    // and a repeated run finds them there. The classes have no constructor and no methods; the
    // owners need them only as names to list and to look up.
    for (const char* name : names) {
        if (class_getifloaded(cosym(name_space), cosym(name)))
            continue;
        kivclass* c = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(class_register(cosym(name_space), c), 0);
    }
}

class CategoryOwners : public kiv::test::StartedApp {};

TEST_F(CategoryOwners, LookupSharesOneOwnerPerCategoryAndNamespace)
{
    object* a = catown_owner("browsetrov", "box");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(catown_owner("browsetrov", "box"), a);
    object* other = catown_owner("browsetrov", "dsp.wom");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(object_classname(other), cosym("trov_categoryowner"));
    // A pointer that is not null, to show that a failed lookup writes null and does not merely
    // return an error.
    object* none = reinterpret_cast<object*>(1);
    EXPECT_EQ(categoryowner_lookup(cosym("browse_nothing"), cosym("box"), &none), -1);
    EXPECT_EQ(none, nullptr);

    long count = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(categoryowner_registeredkeys(&count, &keys), 0);
    // Owners that cases register come after the program's.
    std::vector<std::string> order;
    // Compares the first 15 keys and no more, so that owners registered later by other cases do
    // not change the outcome. The order matters as well as the names.
    for (long i = 0; i < count && i < 15; ++i)
        order.push_back(keys[i]->name);
    EXPECT_EQ(order, (std::vector<std::string>{"browser_objects", "browser_audio", "browser_video", "browser_images",
                                               "browser_snippet", "browsekivforarvo", "browsesollux", "browsetrov",
                                               "browsecollections", "browser_plugin", "browsewomdsp", "browsewomzyt",
                                               "browsewomop_dsp", "browsewomop_zyt", "browsewusk"}));
}

TEST_F(CategoryOwners, CollectionTestersHoldTheFilesOfEachFileList)
{
    // The program folder in Documents, which the runtime never makes itself, and its collections.
    char documents[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path_userdocfolder(), "", documents);
    const std::filesystem::path kivfolder = std::filesystem::path(documents) / path_userkivfoldername();
    // The topmost folder that is missing now, which is the one to remove at the end. If the
    // program folder exists without "collections", just "collections" is removed; if both exist,
    // the path is empty and nothing is removed, so folders the user already had survive.
    const std::filesystem::path made = !std::filesystem::exists(kivfolder)                  ? kivfolder
                                       : !std::filesystem::exists(kivfolder / "collections") ? kivfolder / "collections"
                                                                                             : std::filesystem::path();
    std::filesystem::create_directories(kivfolder);
    t_dictionary* lists = dictionary_fromjson(
        R"({"collections": [{"name": "catown_drums", "type": "filelist", "contents": ["kick.wav", "snare.wav"]},
                            {"name": "catown_keys", "type": "filelist", "contents": ["snare.wav"]}]})");
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(collection_updatefromdictionary(lists), 0);
    object_free(lists);
    // The testers are built from the collections at the time of the call, so the old ones are
    // dropped before the set-up reads the two lists just added.
    categoryowner_resetcollections();
    categoryowner_setupcollections();
    t_dictionary* drums = categoryowner_collectiontester(cosym("catown_drums"));
    ASSERT_NE(drums, nullptr);
    t_atom_long held = 0;
    EXPECT_EQ(dictionary_getlong(drums, cosym("kick.wav"), &held), 0);
    EXPECT_EQ(held, 1);
    t_linklist* found = linklist_new();
    // The entries are symbols, read back below by a cast, so the list is told that it holds plain
    // data and not objects of its own.
    linklist_flags(found, LINKLIST_FLAG_DATA);
    // Asked twice on the same list on purpose: "snare.wav" is in both collections, and the four
    // finds must still leave two names. Sorting makes the comparison independent of the order in
    // which the testers are visited.
    categoryowner_membership(found, cosym("snare.wav"));
    categoryowner_membership(found, cosym("snare.wav"));
    linklist_sort(found, &categoryowner_symsort);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < linklist_getsize(found); ++i)
        names.push_back(static_cast<symbol*>(linklist_getindex(found, i))->name);
    EXPECT_EQ(names, (std::vector<std::string>{"catown_drums", "catown_keys"}));
    // categoryowner_membership adds to what the list already holds, so it is emptied before a file
    // of no collection is tried.
    linklist_clear(found);
    categoryowner_membership(found, cosym("hat.wav"));
    EXPECT_EQ(linklist_getsize(found), 0);
    linklist_chuck(found);

    EXPECT_EQ(collection_deletenamed("catown_drums"), 0);
    EXPECT_EQ(collection_deletenamed("catown_keys"), 0);
    if (!made.empty())
        std::filesystem::remove_all(made);
    // Drops testers that still describe the two deleted collections, which the next case would
    // otherwise find.
    categoryowner_resetcollections();
}

TEST_F(CategoryOwners, AttributesHoldTheTablesValues)
{
    struct Row {
        const char* category;
        const char* label;
        const char* description;
        const char* omnistring;
        const char* prefix;
        const char* kind;
        long rowheight, detailsheight, multiselect;
    };
    // One row for each registered category but "browser_objects" and "browser_audio". Columns
    // follow the struct: the omnistring is the owner's filter written as search text, and the
    // prefix is empty for all but "browsetrov".
    const Row rows[] = {
        {"browser_video", "Videos", "videos", "kind:video factory:true", "", "videofile", 20, 60, 1},
        {"browser_images", "Images", "image files", "kind:image factory:true", "", "imagefile", 20, 60, 0},
        {"browser_snippet", "Snippets", "snippets", "kind:snippet factory:true", "", "snippetfile", 20, 60, 0},
        {"browsecollections", "Collections", "collections", "", "", "", 20, 40, 0},
        {"browsekivforarvo", "Kiv for Arvo", "kivforarvo", "package:Kiv for Arvo", "", "patcher", 20, 60, 1},
        {"browsesollux", "Sollux", "sollux", "package:sollux", "", "patcher", 20, 60, 1},
        {"browsetrov", "Trov", "Trov files", "package:trov", ".jy", "patcher", 20, 60, 1},
        {"browser_plugin", "Plug-ins", "Plug-in files", "kind:audioplugin", "", "", 20, 40, 0},
        {"browsewomdsp", "Wom DSP", "Wom DSP files", "kind:womdsp", "", "", 20, 40, 0},
        {"browsewomzyt", "Wom Vexlin", "Wom Vexlin files", "kind:womzyt", "", "", 20, 40, 0},
        {"browsewomop_dsp", "Operators", "Wom DSP Operators", "", "", "", 20, 40, 0},
        {"browsewomop_zyt", "Operators", "Wom Vexlin Operators", "", "", "", 20, 40, 0},
        {"browsewusk", "Objects", "Wusk Objects", "", "", "", 20, 40, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.category);
        object* o = catown_owner(r.category);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(object_attr_getsym(o, cosym("label"))->name, r.label);
        EXPECT_STREQ(object_attr_getsym(o, cosym("description"))->name, r.description);
        EXPECT_STREQ(object_attr_getsym(o, cosym("omnistring"))->name, r.omnistring);
        EXPECT_STREQ(object_attr_getsym(o, cosym("prefix"))->name, r.prefix);
        EXPECT_STREQ(object_attr_getsym(o, cosym("kind"))->name, r.kind);
        EXPECT_EQ(object_attr_getlong(o, cosym("rowheight")), r.rowheight);
        EXPECT_EQ(object_attr_getlong(o, cosym("detailsheight")), r.detailsheight);
        EXPECT_EQ(object_attr_getchar(o, cosym("multiselect")), r.multiselect);
        // Starts as a non-null pointer: the owner has to answer with null, not ignore the message.
        void* preview = reinterpret_cast<void*>(1);
        object_method(o, cosym("createpreviewcomponent"), static_cast<object*>(nullptr), &preview);
        EXPECT_EQ(preview, nullptr);
    }
}

TEST_F(CategoryOwners, SearchClausesEscapeWildcardsAndDoubleQuotes)
{
    // With shortdot 0 the search matches the start of the column or any place in it. With shortdot
    // 1 a search of up to two characters matches at the start or right after a dot, so "ab" gives
    // '%.ab%', while "abc" goes back to '%abc%'. Wildcards are put in brackets and single quotes
    // doubled before the text goes into the clause.
    struct Case {
        const char* search;
        const char* column;
        long shortdot;
        const char* clause;
    };
    const Case cases[] = {
        {"ab", "_filename", 0, "AND ( _filename LIKE 'ab%' OR _filename LIKE '%ab%' )"},
        {"a_b%", "_filename", 0, "AND ( _filename LIKE 'a[_]b[%]%' OR _filename LIKE '%a[_]b[%]%' )"},
        {"ab", "_name", 1, "AND ( _name LIKE 'ab%' OR _name LIKE '%.ab%' )"},
        {"abc", "_name", 1, "AND ( _name LIKE 'abc%' OR _name LIKE '%abc%' )"},
        // Three characters once escaped: the long form.
        {"_", "_name", 1, "AND ( _name LIKE '[_]%' OR _name LIKE '%[_]%' )"},
        {"o'k", "_filename", 0, "AND ( _filename LIKE 'o''k%' OR _filename LIKE '%o''k%' )"},
        {"", "_filename", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // Holds "x" beforehand, so the empty search passes only if the function really writes an
        // empty clause.
        char out[512] = "x";
        categoryowner_searchclause(cosym(c.search), c.column, c.shortdot, out, sizeof out);
        EXPECT_STREQ(out, c.clause);
    }
    // A clause that does not fit is left out whole.
    char small[16] = "x";
    categoryowner_searchclause(cosym("abcdef"), "_filename", 0, small, sizeof small);
    EXPECT_STREQ(small, "");

    // The same length rule applied to plain names: an empty search passes everything, two
    // characters must begin the name, so "ab" passes "abs" but not "xab", and three may stand
    // anywhere, so "abc" passes "xabcx".
    const std::pair<const char*, const char*> passing[] = {{"", "anything"}, {"ab", "abs"}, {"abc", "xabcx"}};
    for (const auto& [search, name] : passing)
        EXPECT_TRUE(categoryowner_namepasses(name, cosym(search))) << search << " " << name;
    const std::pair<const char*, const char*> failing[] = {{"ab", "xab"}, {"b", "ab"}, {"abc", "ab"}};
    for (const auto& [search, name] : failing)
        EXPECT_FALSE(categoryowner_namepasses(name, cosym(search))) << search << " " << name;
}

TEST_F(CategoryOwners, DescriptionsLieBetweenTheMarks)
{
    // 600 characters between the marks, of which 510 are expected to be kept. The table holds null
    // for it because the expected text is built in the loop.
    const std::string long_text = "## " + std::string(600, 'w') + " ##";
    // The text between the first mark and the next one counts, with the blanks around it trimmed:
    // "## a b ## c ## d" gives "a b". One mark without a second gives no description at all, and
    // the key is then absent rather than empty.
    const std::pair<std::string, const char*> cases[] = {
        {"x ## text ## y", "text"},   {"a ##text##", "text"}, {"## a b ## c ## d", "a b"},
        {"no marks here", nullptr},   {"## never closed", nullptr},
        {long_text, nullptr},  // checked for its length below
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        t_dictionary* d = dictionary_new();
        categoryowner_append_description(text.c_str(), d);
        const char* got = nullptr;
        dictionary_getstring(d, cosym("description"), &got);
        if (text == long_text)
            EXPECT_EQ(std::string(got ? got : ""), std::string(510, 'w'));
        else if (expected)
            EXPECT_STREQ(got, expected);
        else
            EXPECT_FALSE(dictionary_hasentry(d, cosym("description")));
        object_free(d);
    }
    // With no text there is nothing to store, so a null dictionary must be accepted along with it.
    categoryowner_append_description(nullptr, nullptr);
}

TEST_F(CategoryOwners, SqlOwnersGiveTheirBaseQueriesAndQueryFormats)
{
    // The statements are compared letter by letter, double blanks included, because the blanks
    // show where an absent search or tab clause was left empty. A base of "<null>" marks the two
    // owners of Wom files, which gather no tabs; their searched statements also ignore the tab
    // "x".
    struct Case {
        const char* category;
        const char* base;
        const char* searched;  // "ab" on tab "x"
        const char* plain;     // no search, no tab
    };
    const Case cases[] = {
        {"browsetrov",
         "SELECT _path FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'Trov' AND _filename "
         "LIKE 'jy.%'",
         "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'Trov' AND ( "
         "_filename LIKE 'ab%' OR _filename LIKE '%ab%' ) AND (_path LIKE 'x%' OR _path LIKE '%x%') ORDER BY "
         "_filename ASC",
         "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'Trov'   "
         "ORDER BY _filename ASC"},
        {"browsesollux",
         "SELECT _path FROM _things WHERE _status = '' AND  _kind IS 'clipping' AND _package = 'sollux'",
         "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'sollux' AND "
         "( _filename LIKE 'ab%' OR _filename LIKE '%ab%' ) AND (_path LIKE 'x%' OR _path LIKE '%x%') ORDER BY "
         "_filename",
         "SELECT _filename, _text FROM _things WHERE _status = '' AND _kind IS 'clipping' AND _package = 'sollux'   "
         "ORDER BY _filename"},
        {"browsekivforarvo",
         "SELECT _kind, _path, _tags FROM _things WHERE _status = '' AND  _package = 'Kiv for Arvo' AND _kind IN "
         "('clipping', 'object')",
         "SELECT _name, _kind, _text FROM _things WHERE _status = '' AND _kind IN ('clipping', 'object') AND _package "
         "= 'Kiv for Arvo' AND ( _name LIKE 'ab%' OR _name LIKE '%ab%' ) AND ((_kind = 'clipping' AND (_path LIKE "
         "'x%' OR _path LIKE '%x%')) OR (_kind = 'object' AND (_tags LIKE '%,x%' OR _tags LIKE '%x,%' OR _tags LIKE "
         "'x'))) ORDER BY _name",
         "SELECT _name, _kind, _text FROM _things WHERE _status = '' AND _kind IN ('clipping', 'object') AND _package "
         "= 'Kiv for Arvo'   ORDER BY _name"},
        {"browser_plugin",
         "SELECT _filename, _kind, _type, _typedesc FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
         "'kivforarvo') AND _status = '' ",
         "SELECT _name, _path, _kind, _typedesc, _filename FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
         "'kivforarvo') AND ( _filename LIKE 'ab%' OR _filename LIKE '%ab%' ) AND _typedesc IS 'x' AND _status = '' "
         "ORDER BY _name",
         "SELECT _name, _path, _kind, _typedesc, _filename FROM _things WHERE (_kind IS 'audioplugin' OR _kind IS "
         "'kivforarvo')   AND _status = '' ORDER BY _name"},
        {"browsewomdsp", "<null>",
         "SELECT _filename FROM _things WHERE _kind IS 'womdsp' AND ( _filename LIKE 'ab%' OR _filename LIKE '%ab%' "
         ") AND _status = '' ORDER BY _filename",
         "SELECT _filename FROM _things WHERE _kind IS 'womdsp'  AND _status = '' ORDER BY _filename"},
        {"browsewomzyt", "<null>",
         "SELECT _filename FROM _things WHERE _kind IS 'womzyt' AND ( _filename LIKE 'ab%' OR _filename LIKE '%ab%' "
         ") AND _status = '' ORDER BY _filename",
         "SELECT _filename FROM _things WHERE _kind IS 'womzyt'  AND _status = '' ORDER BY _filename"},
    };
    t_dictionary* tab = dictionary_new();
    dictionary_appendsym(tab, cosym("category"), cosym("x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        object* o = catown_owner(c.category);
        ASSERT_NE(o, nullptr);
        // Opens the base pass. Owners are shared between cases, so an earlier one may have left
        // this one finalized, and "basequery" would then give nothing.
        object_method(o, cosym("finalize"), 0L);
        EXPECT_EQ(catown_base(o), c.base);
        // These owners have a single base pass: pass 1 gives no statement, even while the pass is
        // open.
        EXPECT_EQ(catown_base(o, 1), "<null>");
        EXPECT_EQ(catown_query(o, "ab", tab), c.searched);
        EXPECT_EQ(catown_query(o, "", nullptr), c.plain);
        // Once finalized, no base pass runs until the next "finalize" 0.
        object_method(o, cosym("finalize"), 1L);
        EXPECT_EQ(catown_base(o), "<null>");
        object_method(o, cosym("finalize"), 0L);
    }
    // A search too long for the class's query text gives no query rather than one without it.
    EXPECT_EQ(catown_query(catown_owner("browsetrov"), std::string(5000, 'a').c_str(), nullptr), "<null>");
    object_free(tab);
}

// The file database's table with the columns the owners name.
class CategoryOwnersOnSqlite : public CategoryOwners {
protected:
    // Gives each case a database with an empty _things table beside the running program, so the
    // owners' statements run on SQLite and not just as texts. SQLite accepts columns without
    // types, and only the names matter to the owners.
    void SetUp() override
    {
        CategoryOwners::SetUp();
        ASSERT_EQ(db_open(cosym("catown_ram"), nullptr, &db_), 0);
        ASSERT_EQ(db_query_direct(db_, nullptr,
                                  "CREATE TABLE _things (_filename, _name, _text, _path, _kind, _status, _package, "
                                  "_tags, _type, _typedesc)"),
                  0);
    }
    void TearDown() override
    {
        // Closed before the base class takes the program down, the reverse of the order in SetUp.
        db_close(&db_);
        CategoryOwners::TearDown();
    }
    void add(const char* filename, const char* path, const char* kind, const char* package, const char* tags = "")
    {
        // The values go into quoted literals as they are given, so a caller doubles any single
        // quote itself. _type and _typedesc are not named and stay NULL, and the file name also
        // serves as _name.
        ASSERT_EQ(db_query(db_, nullptr,
                           "INSERT INTO _things (_filename, _name, _text, _path, _kind, _status, _package, _tags) "
                           "VALUES ('%s', '%s', '', '%s', '%s', '', '%s', '%s')",
                           filename, filename, path, kind, package, tags),
                  0);
    }
    // Runs a statement that must succeed and returns its first column. The statement is printed on
    // failure, which is how the cases that ignore the returned names still check that an owner's
    // SQL is valid. The result object is freed here once the texts are copied.
    std::vector<std::string> run(const std::string& sql)
    {
        std::vector<std::string> names;
        t_db_result* r = nullptr;
        EXPECT_EQ(db_query_direct(db_, &r, sql.c_str()), 0) << sql;
        for (long i = 0; r && i < db_result_numrecords(r); ++i)
            names.push_back(catown_text(db_result_string(r, i, 0)));
        if (r)
            object_free(r);
        return names;
    }
    t_database* db_ = nullptr;
};

TEST_F(CategoryOwnersOnSqlite, QueriesRunAndQuotesStayInsideTheirLiterals)
{
    add("jy.ab.kivpat", "Trov/Folder", "clipping", "Trov");
    add("jy.cd.kivpat", "Trov/Other", "clipping", "Trov");
    // The fixture's own text is SQL: its quotes are doubled here.
    add("jy.it''s.kivpat", "Trov/it''s", "clipping", "Trov");
    object* trov = catown_owner("browsetrov");
    ASSERT_NE(trov, nullptr);
    EXPECT_EQ(run(catown_base(trov)), (std::vector<std::string>{"Trov/Folder", "Trov/Other", "Trov/it's"}));
    EXPECT_EQ(run(catown_query(trov, "ab", nullptr)), (std::vector<std::string>{"jy.ab.kivpat"}));
    // The owner doubles the quote, so the search becomes 'it''s%' in the clause and finds the
    // stored name with its single quote.
    EXPECT_EQ(run(catown_query(trov, "it's", nullptr)), (std::vector<std::string>{"jy.it's.kivpat"}));
    // A search that would close the literal and add a condition finds nothing.
    EXPECT_TRUE(run(catown_query(trov, "zz' OR 'a'='a", nullptr)).empty());
    t_dictionary* tab = dictionary_new();
    dictionary_appendsym(tab, cosym("category"), cosym("it's"));
    EXPECT_EQ(run(catown_query(trov, "", tab)), (std::vector<std::string>{"jy.it's.kivpat"}));
    dictionary_clear(tab);
    // The tab clause stands in parentheses, so this name carries a closing one as well as the
    // quote. Were it not kept inside the literal, the condition 'a'='a' would let all three rows
    // through.
    dictionary_appendsym(tab, cosym("category"), cosym("x') OR ('a'='a"));
    EXPECT_TRUE(run(catown_query(trov, "", tab)).empty());
    object_free(tab);
    // These owners have no rows here; what is checked is that their statements still parse with a
    // quote in the search. A base of "<null>" is not a statement and is passed over.
    for (const char* category : {"browsesollux", "browsekivforarvo", "browser_plugin", "browsewomdsp", "browsewomzyt"}) {
        SCOPED_TRACE(category);
        object* o = catown_owner(category);
        if (std::string base = catown_base(o); base != "<null>")
            run(base);
        run(catown_query(o, "a'b", nullptr));
    }
}

// A tab's name is matched as it is: its "_", "%" and "\" are no wildcards.
TEST_F(CategoryOwnersOnSqlite, CategoryTabsMatchTheirNamesLiterally)
{
    // The names come in pairs that a wildcard would join: "_" would match the X of "myXfx", "%"
    // would let "100%" match "1000", and a backslash read as an escape could turn "a\b" into "ab".
    // Each tab must find its own file alone.
    const char* const folders[] = {"my_fx", "myXfx", "100%", "1000", "a\\b", "ab"};
    for (const char* folder : folders) {
        const std::string path = std::string("Lib/") + folder;
        const std::string file = std::string(folder) + ".kivpat";
        add(("jy." + file).c_str(), path.c_str(), "clipping", "Trov");
        add(file.c_str(), path.c_str(), "clipping", "sollux");
        // An object row is filed by its tags and not by a folder, hence the empty path. The folder
        // is the second tag, as in "Synth,my_fx", so the match has to work after a comma too.
        add(("obj." + file).c_str(), "", "object", "Kiv for Arvo", (std::string("Synth,") + folder).c_str());
    }
    t_dictionary* tab = dictionary_new();
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        dictionary_clear(tab);
        dictionary_appendsym(tab, cosym("category"), cosym(folder));
        const std::string file = std::string(folder) + ".kivpat";
        EXPECT_EQ(run(catown_query(catown_owner("browsetrov"), "", tab)), (std::vector<std::string>{"jy." + file}));
        EXPECT_EQ(run(catown_query(catown_owner("browsesollux"), "", tab)), (std::vector<std::string>{file}));
        EXPECT_EQ(run(catown_query(catown_owner("browsekivforarvo"), "", tab)),
                  (std::vector<std::string>{"obj." + file}));
    }
    object_free(tab);
}

TEST_F(CategoryOwners, RowsBecomeNamesKindsAndDetails)
{
    object* trov = catown_owner("browsetrov");
    // The Trov owner keeps only names with the "jy." prefix: "jy.foo.kivpat" loses prefix and
    // extension and shows as "foo", while "foo.kivpat" is skipped two steps below.
    CatownFiltered f = catown_filter(trov, {"jy.foo.kivpat", "x ## Sounds of foo ## y"});
    EXPECT_FALSE(f.skip);
    EXPECT_EQ(f.display, "foo");
    EXPECT_EQ(f.kind, "clipping");
    EXPECT_EQ(f.description, "Sounds of foo");
    EXPECT_TRUE(catown_filter(trov, {"foo.kivpat", ""}).skip);
    // Trov details are the description alone, or the file name in bold without one. The Sollux
    // owner below differs: it puts the display name in bold in front of the description and falls
    // back on the file name without its extension.
    EXPECT_EQ(catown_details(trov, "jy.foo.kivpat", "clipping", "foo", catown_described("Sounds")), "Sounds");
    EXPECT_EQ(catown_details(trov, "jy.foo.kivpat"), "<b>jy.foo.kivpat</b><br />");

    object* sollux = catown_owner("browsesollux");
    f = catown_filter(sollux, {"mod.kivpat", ""});
    EXPECT_EQ(f.display, "mod");
    EXPECT_EQ(f.kind, "clipping");
    EXPECT_EQ(catown_details(sollux, "mod.kivpat", "clipping", "mod", catown_described("A module")),
              "<b>mod</b> - A module");
    EXPECT_EQ(catown_details(sollux, "mod.kivpat"), "<b>mod</b>");

    object* k4a = catown_owner("browsekivforarvo");
    f = catown_filter(k4a, {"live.kivpat", "object", "## Plays ##"});
    EXPECT_EQ(f.display, "live");
    EXPECT_EQ(f.kind, "object");
    EXPECT_EQ(f.description, "Plays");
    // A clipping shows its description; an object the digest of its class, when it has one.
    objdata_shutdown();
    // Replaces the object data after the shutdown above, so that "catown_synth" is the class with
    // a digest and "catown_plain" has none whatever was loaded before.
    objdata_load(dictionary_fromjson(R"({"catown_synth": {"digest": "Makes sound"}})"));
    catown_classes("box", {"catown_synth", "catown_plain"});
    EXPECT_EQ(catown_details(k4a, "catown_synth", "object", "catown_synth", catown_described("Not shown")),
              "<b>catown_synth</b> - Makes sound");
    EXPECT_EQ(catown_details(k4a, "catown_plain", "object"), "<b>catown_plain</b>");
    EXPECT_EQ(catown_details(k4a, "live.kivpat", "clipping", "live", catown_described("Plays")), "<b>live</b> - Plays");

    object* plugin = catown_owner("browser_plugin");
    struct PluginCase {
        const char* path;
        const char* file;
    };
    // The first column becomes the path joined to a name. The two prefixed paths take the
    // plug-in's name, giving "Q52_AU:/Verb", and a folder takes the file name, giving
    // "/usr/lib/vst/Verb.so". A slash already at the end of the folder is not doubled.
    const PluginCase plugin_cases[] = {
        {"Q52_VST3:/", "Q52_VST3:/Verb"},
        {"Q52_AU:/", "Q52_AU:/Verb"},
        {"/usr/lib/vst", "/usr/lib/vst/Verb.so"},
        {"/usr/lib/vst/", "/usr/lib/vst/Verb.so"},
    };
    for (const PluginCase& c : plugin_cases) {
        f = catown_filter(plugin, {"Verb", c.path, "audioplugin", "Reverb & Delay", "Verb.so"});
        EXPECT_EQ(f.first, c.file) << c.path;
        EXPECT_EQ(f.display, "Verb");
        EXPECT_EQ(f.kind, "audioplugin");
        EXPECT_EQ(f.category, "Reverb & Delay");
    }
    t_dictionary* meta = dictionary_new();
    dictionary_appendsym(meta, cosym("category"), cosym("R<D>"));
    // The plug-in owner escapes markup with four-digit character codes, "&" as "&#0038;", in both
    // the name and the category. The Wusk owner writes "&amp;" instead, so the two expected texts
    // are not interchangeable.
    EXPECT_EQ(catown_details(plugin, "/x/Verb.so", "audioplugin", "A&B", meta), "<b>A&#0038;B</b><br />R&#0060;D&#0062;");

    object* wom = catown_owner("browsewomdsp");
    // Only the last extension is taken off for display, so "a.b.womdsp" keeps its inner dot.
    f = catown_filter(wom, {"a.b.womdsp"});
    EXPECT_EQ(f.display, "a.b");
    EXPECT_EQ(f.kind, "womdsp");
    EXPECT_EQ(catown_details(wom, "a.b.womdsp"), "<b>a.b.womdsp</b><br />");
    EXPECT_EQ(catown_filter(catown_owner("browsewomzyt"), {"v.womzyt"}).kind, "womzyt");
    // A short row reads its missing columns as empty.
    EXPECT_EQ(catown_filter(plugin, {"Solo"}).first, "/");
}

TEST_F(CategoryOwners, BaseRowsBecomeSortedTabs)
{
    object* sollux = catown_owner("browsesollux");
    // A tab is the last part of a path. "p/alpha" and "q/alpha" share one tab and "nofolder",
    // having no slash, makes none. Upper-case letters sort before lower-case ones, so "Beta"
    // precedes "alpha". Tab 0 is "All" and sets no category; tab 9 is past the end and gives the
    // same.
    catown_baserows(sollux, {{"p/zeta"}, {"p/Beta"}, {"p/alpha"}, {"nofolder"}, {"q/alpha"}});
    EXPECT_EQ(catown_tabs(sollux), (std::vector<std::string>{"All", "Beta", "alpha", "zeta"}));
    EXPECT_EQ(catown_tabcategory(sollux, 0), "");
    EXPECT_EQ(catown_tabcategory(sollux, 2), "alpha");
    EXPECT_EQ(catown_tabcategory(sollux, 9), "");
    catown_baserows(sollux, {});
    EXPECT_EQ(catown_tabs(sollux), (std::vector<std::string>{"All"}));

    object* k4a = catown_owner("browsekivforarvo");
    // The columns are kind, path and tags. A clipping gives its folder and an object its tags,
    // trimmed and split at commas; "Arvo", "Kiv", "MC" and "K4A" are left out, so "Synth" is the
    // one tag that becomes a tab.
    catown_baserows(k4a, {{"object", "x", "Arvo, Kiv,Synth"}, {"clipping", "lib/Folder", ""}, {"object", "y", "MC,K4A"}});
    EXPECT_EQ(catown_tabs(k4a), (std::vector<std::string>{"All", "Folder", "Synth"}));

    object* plugin = catown_owner("browser_plugin");
    catown_baserows(plugin, {{"a.so", "audioplugin", "VST3", "Instrument"}, {"b.so", "audioplugin", "AU", "Effect"}});
    EXPECT_EQ(catown_tabs(plugin), (std::vector<std::string>{"All", "Effect", "Instrument"}));
    EXPECT_EQ(catown_tabcategory(plugin, 1), "Effect");
    // Opening a new pass already forgets the categories, before any row arrives: tab 1 was
    // "Effect" and now has no category.
    object_method(plugin, cosym("finalize"), 0L);
    EXPECT_EQ(catown_tabcategory(plugin, 1), "");

    // A tab list holds "All" and 99 categories.
    std::vector<std::string> folders;
    // 150 different folders, "f1000" to "f1149", against room for 99, so 51 of them must be
    // dropped without an error.
    for (int i = 0; i < 150; ++i)
        folders.push_back("p/f" + std::to_string(1000 + i));
    std::vector<std::vector<const char*>> rows;
    for (const std::string& s : folders)
        rows.push_back({s.c_str()});
    catown_baserows(sollux, rows);
    EXPECT_EQ(catown_tabs(sollux).size(), 100u);
    // The owner is shared, so the 99 categories are cleared again for whoever looks it up next.
    catown_baserows(sollux, {});
    EXPECT_EQ(catown_tabs(catown_owner("browsewomdsp")), (std::vector<std::string>{"All"}));
}

TEST_F(CategoryOwners, TagSetsSplitTrimAndKeepTheirOrder)
{
    t_kivdb_tags* tags = kivdb_tags_new();
    ASSERT_NE(tags, nullptr);
    // Blanks around a tag go, the empty tag between two commas is dropped, and the second "b" adds
    // nothing, so the first one keeps its place ahead of "a".
    kivdb_tags_fromstring(tags, " b ,a,,b, c", ',');
    long count = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(tags->tags, &count, &keys), 0);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(keys[i]->name);
    // The key array is a separate allocation, given back while the dictionary it came from still
    // exists.
    dictionary_freekeys(tags->tags, count, keys);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    kivdb_tags_free(tags);
}

TEST_F(CategoryOwners, OperatorOwnersFollowTheOperatorDictionary)
{
    // "newobj" is registered but expected in no result: the owner leaves it out. "Zed" and "muls"
    // are in no category of the dictionary below, so they can turn up under "All" and in searches
    // but not under "math".
    catown_classes("dsp.wom", {"newobj", "osc.op", "add", "Zed", "mul", "muls"});
    t_dictionary* ops = dictionary_new();
    t_dictionary* math = dictionary_new();
    dictionary_appendlong(math, cosym("mul"), 1);
    dictionary_appendlong(math, cosym("add"), 1);
    t_dictionary* gen = dictionary_new();
    dictionary_appendlong(gen, cosym("osc.op"), 1);
    // ops takes both inner dictionaries over, and freeing it at the end frees them too.
    dictionary_appenddictionary(ops, cosym("math"), reinterpret_cast<object*>(math));
    dictionary_appenddictionary(ops, cosym("gen"), reinterpret_cast<object*>(gen));
    object* owner = catown_owner("browsewomop_dsp");
    ASSERT_NE(owner, nullptr);
    {
        // The owner finds its operators through the binding of the symbol "dsp.wom". The binding
        // ends with this block, which is what lets the next block try the owner without a
        // dictionary.
        CatownBinding bound("dsp.wom", ops);
        object_method(owner, cosym("finalize"), 1L);
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "math", "gen"}));
        EXPECT_EQ(catown_tabcategory(owner, 2), "gen");
        EXPECT_EQ(catown_tabcategory(owner, 0), "");
        // A category keeps the order of the dictionary, "mul" before "add". "All" is instead a
        // sorted list of the namespace's classes, so the two orders differ by design.
        EXPECT_EQ(catown_results(owner, "", "math"), (std::vector<std::string>{"mul", "add"}));
        EXPECT_EQ(catown_results(owner, "", "All"),
                  (std::vector<std::string>{"Zed", "add", "mul", "muls", "osc.op"}));
        EXPECT_EQ(catown_results(owner, "", nullptr), catown_results(owner, "", "All"));
        // Two characters match the start of a name only; three match anywhere.
        EXPECT_EQ(catown_results(owner, "mu", nullptr), (std::vector<std::string>{"mul", "muls"}));
        EXPECT_TRUE(catown_results(owner, "ul", nullptr).empty());
        EXPECT_EQ(catown_results(owner, "sc.", nullptr), (std::vector<std::string>{"osc.op"}));
        const CatownFiltered f = catown_filter(owner, {"osc.op"});
        EXPECT_EQ(f.display, "osc");
        EXPECT_EQ(f.kind, "object");
        EXPECT_EQ(catown_details(owner, "osc.op"), "<b>osc.op</b><br />");
        EXPECT_EQ(catown_base(owner), "<null>");
    }
    // Without the dictionary: an error, the "All" tab alone and no results.
    {
        kiv::test::LoggerRunning running;
        kiv::test::LogCapture log;
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All"}));
        EXPECT_TRUE(catown_results(owner, "", nullptr).empty());
        // A line of the case's own, logged after the two calls. Once it has arrived the errors
        // logged before it have too, so the count below is not taken too early.
        kivlogger_log(nullptr, 2, "category owner errors done");
        ASSERT_TRUE(kiv::test::eventually([&] { return log.contains("category owner errors done"); }));
        int errors = 0;
        for (const std::string& line : log.lines())
            errors += line.find("womop_dsp can't get operator dictionary") != std::string::npos;
        // One error from reading the tabs and one from the search: the owner looks for the
        // dictionary at each request and does not remember that it was missing.
        EXPECT_EQ(errors, 2);
    }
    object_free(ops);
    // The Vexlin owner reads its own namespace.
    EXPECT_TRUE(catown_results(catown_owner("browsewomop_zyt"), "", nullptr).empty());
}

TEST_F(CategoryOwners, WuskOwnerTakesCategoriesFromTheReferenceDictionary)
{
    catown_classes("wusk", {"newobj", "a&b", "beta", "gamma"});
    t_dictionary* ref = dictionary_new();
    auto entry = [ref](const char* name, const char* category) {
        t_dictionary* e = dictionary_new();
        dictionary_appendsym(e, cosym("category"), cosym(category));
        dictionary_appenddictionary(ref, cosym(name), reinterpret_cast<object*>(e));
    };
    entry("a&b", "Cat");
    entry("gamma", "Cat");
    // An empty category makes no tab, so "beta" is listed under "All" alone.
    entry("beta", "");
    t_dictionary* digests = dictionary_new();
    t_dictionary* info = dictionary_new();
    dictionary_appendsym(info, cosym("digest"), cosym("digest"));
    dictionary_appenddictionary(digests, cosym("a&b"), reinterpret_cast<object*>(info));
    object* owner = catown_owner("browsewusk");
    ASSERT_NE(owner, nullptr);
    {
        // Two separate bindings: the reference dictionary supplies the categories, and the one
        // bound to "wusk" the digests shown in the details. Both are put back at the end of the
        // block, and the dictionaries are freed only after that.
        CatownBinding bound_ref("##wusk_refdict##", ref);
        CatownBinding bound_digests("wusk", digests);
        // The categories are gathered between these two messages, so both have to be sent while
        // the reference dictionary is bound.
        object_method(owner, cosym("finalize"), 0L);
        object_method(owner, cosym("finalize"), 1L);
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "Cat"}));
        // Unlike the other owners' "All" tab, this one names its category, and the search below
        // accepts "All" as a category.
        EXPECT_EQ(catown_tabcategory(owner, 0), "All");
        EXPECT_EQ(catown_tabcategory(owner, 1), "Cat");
        EXPECT_EQ(catown_results(owner, "", "Cat"), (std::vector<std::string>{"a&b", "gamma"}));
        EXPECT_EQ(catown_results(owner, "", "All"), (std::vector<std::string>{"a&b", "beta", "gamma"}));
        EXPECT_TRUE(catown_results(owner, "", "Nothing").empty());
        EXPECT_EQ(catown_details(owner, "a&b"), "<b>a&amp;b</b> - digest");
        // An object without a digest keeps the dash with nothing after it.
        EXPECT_EQ(catown_details(owner, "beta"), "<b>beta</b> - ");
        EXPECT_EQ(catown_filter(owner, {"a&b"}).display, "a&b");
    }
    // Finalized, it keeps what it gathered; after "finalize" 0, a pass without the reference
    // dictionary lists every object under "All", the only tab.
    object_method(owner, cosym("finalize"), 1L);
    EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "Cat"}));
    object_method(owner, cosym("finalize"), 0L);
    object_method(owner, cosym("finalize"), 1L);
    EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All"}));
    EXPECT_EQ(catown_results(owner, "", "All"), (std::vector<std::string>{"a&b", "beta", "gamma"}));
    EXPECT_TRUE(catown_results(owner, "", "Cat").empty());
    // Leaves the shared owner open, so that the next user's "finalize" 1 gathers afresh instead of
    // keeping this case's lists.
    object_method(owner, cosym("finalize"), 0L);
    object_free(ref);
    object_free(digests);
}

}  // namespace

// The image, snippet and collections category owners through the program's start-up: collection
// tabs from the collection testers, the built-in switch, collection changes deferred while a
// browser is open, the snippet owner's patcher-kind clauses (run on the file database), names and
// "Remove", and the collections owner's tabs, search and kinds.
namespace {

namespace fs = std::filesystem;

// A class namespace no earlier case used: an owner of its own, in the state a first browser finds.
std::string medown_freshspace()
{
    // The counter runs for the whole process, so each call gives a new name, and with it a lookup
    // that cannot return an owner already in use.
    static int made = 0;
    return "medown_space" + std::to_string(++made);
}

object* medown_owner(const char* category, const char* name_space = "box")
{
    object* owner = nullptr;
    categoryowner_lookup(gensym(category), gensym(name_space), &owner);
    return owner;
}

using MedownRows = std::vector<std::vector<const char*>>;

// A base pass as the browser model runs it, with the rows of each pass.
void medown_basepass(object* owner, const std::vector<MedownRows>& passes)
{
    object_method(owner, gensym("finalize"), 0L);
    // The pass number goes into both "basequery" and "baseresult". The statement has to be there
    // for every pass but is not run: the rows come from the caller, so a case decides what the
    // database would have found.
    for (size_t p = 0; p < passes.size(); ++p) {
        char* sql = nullptr;
        object_method(owner, gensym("basequery"), static_cast<long>(p), &sql);
        ASSERT_NE(sql, nullptr) << p;
        long i = 0;
        for (const auto& row : passes[p])
            object_method(owner, gensym("baseresult"), static_cast<long>(p), i++, static_cast<long>(row.size()),
                          const_cast<char**>(row.data()));
    }
    object_method(owner, gensym("finalize"), 1L);
}

struct MedownFiltered {
    bool skip = false;
    std::string display, kind, path, description;
};

// Like catown_filter, but with the query dictionary of a tab, which lets the owner skip rows that
// are outside the tab's collection, and with the path from the metadata. The path may be stored as
// a symbol or as a string, so both are tried.
MedownFiltered medown_filter(object* owner, std::vector<const char*> row, t_dictionary* q = nullptr)
{
    char* display = nullptr;
    char skip = 0;
    t_dictionary* metadata = nullptr;
    symbol* kind = nullptr;
    object_method(owner, gensym("filter"), 0L, static_cast<long>(row.size()), const_cast<char**>(row.data()), q,
                  &display, &skip, &metadata, &kind);
    MedownFiltered out;
    out.skip = skip != 0;
    out.display = display ? display : "";
    out.kind = kind ? kind->name : "";
    if (metadata) {
        symbol* s = nullptr;
        const char* text = nullptr;
        if (dictionary_getsym(metadata, gensym("path"), &s) == 0 && s)
            out.path = s->name;
        else if (dictionary_getstring(metadata, gensym("path"), &text) == 0 && text)
            out.path = text;
        if (dictionary_getstring(metadata, gensym("description"), &text) == 0 && text)
            out.description = text;
        object_free(metadata);
    }
    return out;
}

// A query dictionary as a chosen tab would send it. The caller frees it.
t_dictionary* medown_category(const char* name)
{
    t_dictionary* q = dictionary_new();
    dictionary_appendsym(q, gensym("category"), gensym(name));
    return q;
}

std::string medown_absolute(short path, const char* name = "")
{
    char out[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, name, out);
    return out;
}

// The browser double: answers "getnthresult" with the entries it holds.
struct MedownBrowser {
    // Comes first, so that a pointer to the struct is also a pointer to its object. The entries
    // are held by pointer because object_alloc's memory is only cast to this type: no C++
    // constructor runs on it, and a vector inside would never be set up.
    object ob;
    std::vector<t_dictionary*>* entries;
};

void* medown_browser_nth(MedownBrowser* x, t_atom_long i)
{
    // An index outside the entries answers null, so an owner asking for a row that is not there
    // gets no entry.
    return i >= 0 && i < static_cast<t_atom_long>(x->entries->size()) ? (*x->entries)[static_cast<size_t>(i)]
                                                                       : nullptr;
}

class MedownBrowserHolder {
public:
    MedownBrowserHolder()
    {
        kivclass* c = class_getifloaded(gensym("nobox"), gensym("medown_browser"));
        // The class is registered by the first holder and found again by later ones, since it
        // stays registered after the case.
        if (!c) {
            c = class_new("medown_browser", nullptr, nullptr, sizeof(MedownBrowser), nullptr, 0);
            class_addmethod(c, reinterpret_cast<method>(&medown_browser_nth), "getnthresult", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        browser_ = static_cast<MedownBrowser*>(object_alloc(c));
        // Points into this holder, so a holder must stay where it is for as long as the browser
        // object is in use.
        browser_->entries = &entries_;
    }
    ~MedownBrowserHolder()
    {
        for (t_dictionary* d : entries_)
            object_free(d);
        object_free(browser_);
    }
    object* get() { return &browser_->ob; }
    // An entry {"filename", "displayname", "metadata": {"path"}} (no metadata for a null path).
    void add(const char* filename, const char* display, const char* path)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("filename"), gensym(filename));
        dictionary_appendsym(d, gensym("displayname"), gensym(display));
        if (path) {
            t_dictionary* meta = dictionary_new();
            dictionary_appendsym(meta, gensym("path"), gensym(path));
            dictionary_appenddictionary(d, gensym("metadata"), reinterpret_cast<object*>(meta));
        }
        entries_.push_back(d);
    }

private:
    MedownBrowser* browser_ = nullptr;
    std::vector<t_dictionary*> entries_;
};

// Makes the user's collections folder (and the program folder in Documents) for a case, and
// removes what it made.
class MediaOwners : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        kivfolder_ = fs::path(medown_absolute(path_userdocfolder())) / path_userkivfoldername();
        // The topmost folder missing before the case, or an empty path if both were there.
        // TearDown removes exactly that, so collections the user already had are not touched.
        made_ = !fs::exists(kivfolder_)                  ? kivfolder_
                : !fs::exists(kivfolder_ / "collections") ? kivfolder_ / "collections"
                                                          : fs::path();
        fs::create_directories(kivfolder_ / "collections");
        categoryowner_resetcollections();
    }
    void TearDown() override
    {
        // The collections are deleted while their folder still exists, and the testers are reset
        // after that, so nothing later refers to them. The two switches go back to 1 here because
        // a failed case may have left them at 0. All of it needs the program running, so the base
        // class comes last.
        for (const std::string& name : written_)
            collection_deletenamed(name.c_str());
        if (!made_.empty())
            fs::remove_all(made_);
        categoryowner_resetcollections();
        preferences_setchar("imagesbrowser_factorycontent", 1);
        preferences_setchar("videobrowser_factorycontent", 1);
        StartedApp::TearDown();
    }
    // Writes a file-list collection (the manager tells its clients).
    void collection(const char* name, const std::vector<const char*>& files)
    {
        // The JSON is put together from the names as they are, so a name or file with a double
        // quote or a backslash would break it. A single quote, as in "it's.wav", is fine.
        std::string json = std::string(R"({"collections": [{"name": ")") + name + R"(", "type": "filelist", "contents": [)";
        for (size_t i = 0; i < files.size(); ++i)
            json += (i ? ", \"" : "\"") + std::string(files[i]) + "\"";
        json += "]}]}";
        t_dictionary* d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(collection_updatefromdictionary(d), 0);
        object_free(d);
        // Noted only after the update has succeeded, so TearDown deletes what was really made.
        written_.emplace_back(name);
    }
    fs::path kivfolder_;
    fs::path made_;
    std::vector<std::string> written_;
};

// The image and video owners' tabs are the collections holding their files: all of them while
// built-in content is included, else those holding a file outside it; a tab's query dictionary
// names its collection, and the row filter keeps only that collection's files.
TEST_F(MediaOwners, CollectionTabsComeFromTheTestersAndFollowTheBuiltInSwitch)
{
    collection("medown_beach", {"sea.png", "sea.mov"});
    collection("medown_logos", {"logo.png", "logo.mov"});
    categoryowner_setupcollections();
    struct Case {
        const char* category;
        const char* preference;
        const char* outside;
        // For each owner, "outside" is a file of "medown_beach" and "builtin" one of
        // "medown_logos". Which of the two collections gets a tab then shows which files were
        // counted.
        const char* builtin;
    } cases[] = {{"browser_images", "imagesbrowser_factorycontent", "sea.png", "logo.png"},
                 {"browser_video", "videobrowser_factorycontent", "sea.mov", "logo.mov"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        object* owner = medown_owner(c.category);
        ASSERT_NE(owner, nullptr);
        preferences_setchar(c.preference, 1);
        // The first pass holds the files outside the built-in content and the second all files.
        // "logo.png" is in the second alone, so "medown_logos" loses its tab when built-in content
        // is off, and "none.png" belongs to no collection and adds nothing.
        medown_basepass(owner, {{{c.outside}}, {{c.outside}, {c.builtin}, {"none.png"}}});
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "medown_beach", "medown_logos"}));
        EXPECT_EQ(catown_tabcategory(owner, 0), "");
        EXPECT_EQ(catown_tabcategory(owner, 2), "medown_logos");
        EXPECT_EQ(catown_query(owner, "", nullptr).find("NOT LIKE 'Q52:/%%'"), std::string::npos);

        // No new base pass is run here: the owner reads the preference when tabs or a query are
        // asked for, and what both passes gathered is kept. Setting it back below is enough to
        // restore the first answer.
        preferences_setchar(c.preference, 0);
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "medown_beach"}));
        EXPECT_NE(catown_query(owner, "", nullptr).find("_path NOT LIKE 'Q52:/%%'"), std::string::npos);
        preferences_setchar(c.preference, 1);
        // Once finalized the base pass gives no statement until the next "finalize" 0.
        EXPECT_EQ(catown_base(owner, 0), "<null>");
        // Tells the owner that its browser is gone. Otherwise a collection change in a later case
        // would be put off instead of applied.
        object_method(owner, gensym("close"));
    }

    object* images = medown_owner("browser_images");
    t_dictionary* logos = medown_category("medown_logos");
    const MedownFiltered kept = medown_filter(images, {"logo.png", "/pictures"}, logos);
    EXPECT_FALSE(kept.skip);
    EXPECT_EQ(kept.display, "logo");
    EXPECT_EQ(kept.kind, "imagefile");
    EXPECT_EQ(kept.path, "/pictures");
    // "sea.png" is a readable image but not in the chosen collection. The same row passes below
    // without a query dictionary, so the skip comes from the collection and not from the format.
    EXPECT_TRUE(medown_filter(images, {"sea.png", "/pictures"}, logos).skip);
    object_free(logos);
    EXPECT_FALSE(medown_filter(images, {"sea.png", "/pictures"}).skip);
    // A format the drawing layer cannot read is not listed.
    EXPECT_TRUE(medown_filter(images, {"notes.txt", "/pictures"}).skip);

    // The grid or list choice is kept at "close", and the next owner starts with it.
    ASSERT_NE(simpleprefs_dictionary(), nullptr);
    // Two fresh namespaces give two separate owners, so the second can know "results" only from
    // what the first stored at "close". The last two steps store "photogrid" again, which the
    // first check expects when the case is repeated.
    for (const char* category : {"browser_images", "browser_snippet", "browser_video"}) {
        SCOPED_TRACE(category);
        object* first = medown_owner(category, medown_freshspace().c_str());
        EXPECT_EQ(object_attr_getsym(first, gensym("results_classname")), gensym("photogrid"));
        ASSERT_EQ(object_attr_setsym(first, gensym("results_classname"), gensym("results")), 0);
        object_method(first, gensym("close"));
        object* next = medown_owner(category, medown_freshspace().c_str());
        EXPECT_EQ(object_attr_getsym(next, gensym("results_classname")), gensym("results"));
        object_attr_setsym(next, gensym("results_classname"), gensym("photogrid"));
        object_method(next, gensym("close"));
    }
}

// A collection change while a browser is open leaves the tabs until that browser closes; with no
// browser open it applies at once. The collections owner defers the same way.
TEST_F(MediaOwners, CollectionChangesWaitForTheOpenBrowserToClose)
{
    collection("medown_first", {"a.png"});
    categoryowner_setupcollections();
    object* owner = medown_owner("browser_images");
    ASSERT_NE(owner, nullptr);
    const MedownRows rows = {{"a.png"}};
    // The same row goes to both passes, so the tabs do not depend on the built-in switch. The
    // owner now counts as open until "close".
    medown_basepass(owner, {rows, rows});
    const std::vector<std::string> before = {"All", "medown_first"};
    ASSERT_EQ(catown_tabs(owner), before);

    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    collection("medown_second", {"a.png"});
    // Shows that the owner did hear of the change, so that the unchanged tabs below mean that it
    // was put off and not missed. The function after it builds the whole log as the failure
    // message and runs only if the check fails.
    EXPECT_TRUE(log.contains("collections_categoryowner_notify: collection medown_second: modified")) << [&] {
        std::string all;
        for (const auto& l : log.lines())
            all += l + "\n";
        return all;
    }();
    EXPECT_EQ(catown_tabs(owner), before);
    // Closing carries out the change that was put off: the gathered tabs are dropped, leaving
    // "All", and the next base pass finds both collections.
    object_method(owner, gensym("close"));
    EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All"}));
    medown_basepass(owner, {rows, rows});
    EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "medown_first", "medown_second"}));

    // No browser open: the change empties the tabs now.
    object_method(owner, gensym("close"));
    // Tabs are gathered and the owner closed with no change waiting, so the tabs are still there
    // when the third collection arrives, and it is the arrival that empties them.
    medown_basepass(owner, {rows, rows});
    object_method(owner, gensym("close"));
    collection("medown_third", {"a.png"});
    EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All"}));

    object* collections = medown_owner("browsecollections", medown_freshspace().c_str());
    ASSERT_NE(collections, nullptr);
    object_method(collections, gensym("finalize"), 0L);
    object_method(collections, gensym("finalize"), 1L);
    // The three collections made so far and no "All" tab, which this owner does not have.
    const std::vector<std::string> three = catown_tabs(collections);
    EXPECT_EQ(three.size(), 3u);
    collection("medown_fourth", {"b.png"});
    EXPECT_EQ(catown_tabs(collections), three);
    object_method(collections, gensym("close"));
    EXPECT_TRUE(catown_tabs(collections).empty());
    // No "finalize" 0 is needed here: the change had already emptied the list, so closing a pass
    // builds it again with the fourth collection.
    object_method(collections, gensym("finalize"), 1L);
    EXPECT_EQ(catown_tabs(collections).size(), 4u);
    // The collections owner's browser-closed flag stays set: later changes apply at once.
    collection("medown_fifth", {"c.png"});
    EXPECT_TRUE(catown_tabs(collections).empty());
}

// The snippet owner lists only snippets of its patcher kind, never the factory's, in its base
// pass and its query; both run on the file database.
TEST_F(MediaOwners, SnippetQueriesKeepToThePatcherKindAndLeaveOutTheFactory)
{
    t_database* db = kiv::app::kivdb_index();
    ASSERT_NE(db, nullptr);
    // One snippet for each patcher kind and one from the factory. The factory row has no _meta,
    // just like "medown_plain.kivsnip", so in the "box" namespace only the condition on the path
    // keeps it out.
    struct Row {
        const char* filename;
        const char* path;
        const char* meta;  // null: NULL
    } rows[] = {
        {"medown_plain.kivsnip", "/snips", nullptr},
        {"medown_dsp.kivsnip", "/snips", R"({"patchertype": "womaudio"})"},
        {"medown_zyt.kivsnip", "/snips", R"({"patchertype": "womvexlin"})"},
        {"medown_wusk.kivsnip", "/snips", R"({"patchertype": "wusk"})"},
        {"medown_factory.kivsnip", "Q52:/snippets/basics", nullptr},
    };
    for (const Row& r : rows) {
        // NULL goes into the statement without quotes. In quotes it would be a text, and the "box"
        // clause "_meta IS NULL" would not find the plain snippet.
        const std::string meta = r.meta ? std::string("'") + r.meta + "'" : "NULL";
        const std::string sql = std::string("INSERT INTO _things (_filename, _kind, _name, _path, _status, _meta, _desc, "
                                            "_text) VALUES ('") +
                                r.filename + "', 'snippetfile', '" + r.filename + "', '" + r.path + "', '', " + meta +
                                ", 'about', '')";
        ASSERT_EQ(db_query_direct(db, nullptr, sql.c_str()), 0) << sql;
    }
    // Runs on the program's own file database, which may list other snippets as well, so only
    // names that begin with "medown_" are returned.
    auto run = [db](const std::string& sql) {
        std::vector<std::string> names;
        t_db_result* r = nullptr;
        EXPECT_EQ(db_query_direct(db, &r, sql.c_str()), 0) << sql;
        for (long i = 0; r && i < db_result_numrecords(r); ++i)
            if (const char* name = db_result_string(r, i, 0); name && std::string(name).rfind("medown_", 0) == 0)
                names.emplace_back(name);
        if (r)
            object_free(r);
        return names;
    };
    // Each clause looks for the kind as it stands in the JSON text, a colon, a blank and the
    // quoted value. Spaces in the _meta texts above therefore matter: without the blank after the
    // colon a row would not be found.
    struct Case {
        const char* name_space;
        const char* clause;
        const char* listed;
    } cases[] = {{"dsp.wom", "AND (_meta LIKE '%: \"womaudio\"%') ", "medown_dsp.kivsnip"},
                 {"zyt.wom", "AND (_meta LIKE '%: \"womvexlin\"%') ", "medown_zyt.kivsnip"},
                 {"wusk", "AND (_meta LIKE '%: \"wusk\"%') ", "medown_wusk.kivsnip"},
                 {"box", "AND (_meta IS NULL) ", "medown_plain.kivsnip"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_space);
        object* owner = medown_owner("browser_snippet", c.name_space);
        ASSERT_NE(owner, nullptr);
        object_method(owner, gensym("finalize"), 0L);
        const std::string base = catown_base(owner, 0);
        const std::string query = catown_query(owner, "", nullptr);
        EXPECT_NE(base.find(c.clause), std::string::npos) << base;
        EXPECT_NE(query.find(c.clause), std::string::npos) << query;
        EXPECT_NE(query.find("_path NOT LIKE 'Q52:/snippets/%'"), std::string::npos) << query;
        EXPECT_EQ(catown_base(owner, 1), "<null>");
        EXPECT_EQ(run(base), std::vector<std::string>{c.listed});
        EXPECT_EQ(run(query), std::vector<std::string>{c.listed});
        EXPECT_EQ(run(catown_query(owner, "medown", nullptr)), std::vector<std::string>{c.listed});
        // The quote must stay inside the search text. Were it to end the literal, 'a'='a' would
        // bring back the snippets that an empty result rules out.
        EXPECT_TRUE(run(catown_query(owner, "zz' OR 'a'='a", nullptr)).empty());
    }
    EXPECT_NE(medown_owner("browser_snippet", "dsp.wom"), medown_owner("browser_snippet", "box"));
    const MedownFiltered f = medown_filter(medown_owner("browser_snippet"), {"tune.kivsnip", "/snips", "about", ""});
    EXPECT_FALSE(f.skip);
    EXPECT_EQ(f.display, "tune");
    EXPECT_EQ(f.kind, "snippetfile");
    EXPECT_EQ(f.path, "/snips");
    EXPECT_EQ(f.description, "about");
}

// "getname" joins the result's path and file name; the context menu's one item names the snippet,
// and choosing it deletes the file only inside the user's snippets folder, once the user agrees.
TEST_F(MediaOwners, SnippetNamesAndRemoveOnlyInsideTheSnippetsFolder)
{
    object* owner = medown_owner("browser_snippet");
    ASSERT_NE(owner, nullptr);
    const fs::path snippets = kivfolder_ / "snippets";
    // A folder outside the user's snippets, holding a file with the same name, so that only the
    // folder can decide which of the two may be removed.
    const fs::path elsewhere = fs::path(medown_absolute(path_tempfolder())) / "medown_elsewhere";
    fs::create_directories(snippets);
    fs::create_directories(elsewhere);
    for (const fs::path& folder : {snippets, elsewhere})
        std::ofstream(folder / "medown_tune.kivsnip") << "{}";
    // The entries are used by number below: 0 lies in the snippets folder, 1 in another folder, 2
    // has no path, and 3 has the right folder but a file name that leads out of it through "..".
    MedownBrowserHolder browser;
    browser.add("medown_tune.kivsnip", "medown_tune", snippets.c_str());
    browser.add("medown_tune.kivsnip", "medown_tune", elsewhere.c_str());
    browser.add("medown_tune.kivsnip", "medown_tune", nullptr);
    // A name that climbs out of the snippets folder.
    std::ofstream(kivfolder_ / "medown_outside.kivsnip") << "{}";
    browser.add("../medown_outside.kivsnip", "medown_outside", snippets.c_str());

    symbol* name = nullptr;
    object_method(owner, gensym("getname"), browser.get(), 0L, gensym("fallback"), &name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->name), (snippets / "medown_tune.kivsnip").string());
    // Without a path in the metadata there is nothing to join, so the fallback symbol comes back
    // unchanged.
    object_method(owner, gensym("getname"), browser.get(), 2L, gensym("fallback"), &name);
    EXPECT_EQ(name, gensym("fallback"));

    t_atom_long count = 0;
    symbol** items = nullptr;
    object_method(owner, gensym("getcontextmenu"), browser.get(), 0L, &count, &items);
    ASSERT_EQ(count, 1);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0]->name, "Remove medown_tune");
    // The array belongs to the caller; the symbols in it do not and are left alone.
    sysmem_freeptr(items);

    int asked = 0;
    // The answer is the index of the button: title 0 is "Remove", so 1 declines and 0 agrees. The
    // function below holds asked and answer by reference, so the prior runner has to be back
    // before they go out of scope.
    int answer = 1;  // "Cancel"
    kiv::app::AlertRunner prior = kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        ++asked;
        EXPECT_EQ(r.titles[0], "Remove");
        return answer;
    });
    object_method(owner, gensym("contextmenu"), browser.get(), 0L, 1L);
    EXPECT_TRUE(fs::exists(snippets / "medown_tune.kivsnip"));
    // From here the question would be answered with yes, so entries 1 to 3 can only survive
    // because the owner refuses them. That asked is still 1 shows that they are refused before the
    // user is asked at all.
    answer = 0;
    object_method(owner, gensym("contextmenu"), browser.get(), 1L, 1L);
    object_method(owner, gensym("contextmenu"), browser.get(), 2L, 1L);
    object_method(owner, gensym("contextmenu"), browser.get(), 3L, 1L);
    EXPECT_TRUE(fs::exists(elsewhere / "medown_tune.kivsnip"));
    EXPECT_TRUE(fs::exists(kivfolder_ / "medown_outside.kivsnip"));
    // Lies in the program folder itself, which TearDown leaves alone if it existed before the
    // case.
    fs::remove(kivfolder_ / "medown_outside.kivsnip");
    EXPECT_EQ(asked, 1);
    object_method(owner, gensym("contextmenu"), browser.get(), 0L, 1L);
    EXPECT_FALSE(fs::exists(snippets / "medown_tune.kivsnip"));
    EXPECT_EQ(asked, 2);
    kiv::app::set_alert_runner(prior);
    fs::remove_all(snippets);
    fs::remove_all(elsewhere);
}

// The collections owner's first tab is the first collection; a file list searched with two letters
// gives the names that begin with them whatever their case; a name with a quote finds its kind.
TEST_F(MediaOwners, CollectionsOwnerTabsSearchAndKinds)
{
    object* owner = medown_owner("browsecollections", medown_freshspace().c_str());
    ASSERT_NE(owner, nullptr);
    // With no collections there are no tabs and no results.
    object_method(owner, gensym("finalize"), 0L);
    object_method(owner, gensym("finalize"), 1L);
    // Unlike the other owners, this one has no "All" tab, so with no collections tab 0 does not
    // exist and gives no query dictionary at all.
    EXPECT_TRUE(catown_tabs(owner).empty());
    EXPECT_EQ(catown_tabcategory(owner, 0), "<null>");

    collection("medown_kit", {"Kick.wav", "kite.wav", "snare.wav", "it's.wav"});
    object_method(owner, gensym("close"));
    object_method(owner, gensym("finalize"), 0L);
    object_method(owner, gensym("finalize"), 1L);
    EXPECT_EQ(catown_tabs(owner), std::vector<std::string>{"medown_kit"});
    EXPECT_EQ(catown_tabcategory(owner, 0), "medown_kit");

    t_database* db = kiv::app::kivdb_index();
    ASSERT_NE(db, nullptr);
    // Only "it's.wav" is put into the file database. The other files of the collection are still
    // listed, but with an empty kind, since the kind is looked up there by file name.
    ASSERT_EQ(db_query_direct(db, nullptr,
                              "INSERT INTO _things (_filename, _kind, _name, _path, _status) VALUES ('it''s.wav', "
                              "'audiofile', 'it''s', '/sounds', '')"),
              0);
    // The search is answered from the collection, so "query" must give no statement. Each row then
    // goes through "filter" to learn its kind, with the same query dictionary, which is therefore
    // freed only after the loop. The pairs are file name and kind.
    auto results = [owner](const char* search, const char* category) {
        t_dictionary* q = medown_category(category);
        EXPECT_EQ(catown_query(owner, search, q), "<null>");
        t_atom_long rows = -1, columns = -1;
        object_method(owner, gensym("results"), &rows, &columns);
        std::vector<std::pair<std::string, std::string>> out;
        for (t_atom_long i = 0; i < rows; ++i) {
            char* row[2] = {nullptr, nullptr};
            object_method(owner, gensym("nthresult"), i, row);
            EXPECT_EQ(columns, 2);
            char* display = nullptr;
            // Starts at 1, so the owner has to clear it for each row it lists.
            char skip = 1;
            t_dictionary* metadata = nullptr;
            symbol* kind = nullptr;
            object_method(owner, gensym("filter"), i, columns, row, q, &display, &skip, &metadata, &kind);
            EXPECT_EQ(skip, 0);
            out.emplace_back(row[0], kind ? kind->name : "<null>");
            if (metadata)
                object_free(metadata);
        }
        object_free(q);
        return out;
    };
    using Found = std::vector<std::pair<std::string, std::string>>;
    // Two letters match the start of a name, with case ignored, so "ki" and "KI" both find
    // "Kick.wav" and "kite.wav". Three letters match anywhere: "nar" finds "snare.wav".
    EXPECT_EQ(results("ki", "medown_kit"), (Found{{"Kick.wav", ""}, {"kite.wav", ""}}));
    EXPECT_EQ(results("KI", "medown_kit"), (Found{{"Kick.wav", ""}, {"kite.wav", ""}}));
    EXPECT_EQ(results("nar", "medown_kit"), (Found{{"snare.wav", ""}}));
    EXPECT_EQ(results("it'", "medown_kit"), (Found{{"it's.wav", "audiofile"}}));
    EXPECT_TRUE(results("", "medown_none").empty());
    object_method(owner, gensym("close"));
}

// The video family for the video owner: the movie player "zyt.movie" with the attributes and
// messages the owner uses, its inner object (frames as surfaces, counted), the output matrix it
// registers under its "out_name", and the family's functions bound through "vexlin".
struct VidDblPlayer {
    // Comes first, so that the struct can be used as an object. The other fields are reached as
    // attributes by their offsets, so the owner's settings land here and a case can read them
    // directly. The player frees inner and matrix itself.
    object ob;
    symbol* out_name;
    t_atom_long autostart, loop, vol, output_texture, adapt;
    t_atom_long dim[2];
    double duration;
    t_atom_long movie_dim[2];
    symbol* engine;
    t_atom_long movie_isplaying;
    t_atom_long time;
    object* inner;
    object* matrix;
};

struct VidDblState {
    std::vector<std::string> log;
    VidDblPlayer* player = nullptr;
    int frames = 0;
    int refreshes = 0;
    std::vector<double> refreshed;  // the scheduler's time of each refresh
};

// The doubles' methods are plain functions called by the owner and know nothing of the running
// case, so the log, the counters and the latest player are kept here. VideoDoubles resets them for
// each case.
VidDblState& viddbl()
{
    static VidDblState state;
    return state;
}

kivclass* viddbl_class(const char* name_space, const char* name)
{
    return class_getifloaded(gensym(name_space), gensym(name));
}

// Setter of "out_name". The matrix is made the first time and registered again under each new
// name, so the owner can find the output by the name it chose, through viddbl_findregistered.
// Without a value the name is the empty symbol.
t_kiv_err viddbl_set_outname(VidDblPlayer* x, void*, long ac, atom* av)
{
    x->out_name = ac ? atom_getsym(av) : gensym("");
    if (!x->matrix)
        x->matrix = static_cast<object*>(object_alloc(viddbl_class("nobox", "viddbl_matrix")));
    object_register(gensym("vexlin"), x->out_name, x->matrix);
    return 0;
}

void* viddbl_player_new(symbol*, long, atom*)
{
    auto* x = static_cast<VidDblPlayer*>(object_alloc(viddbl_class("box", "zyt.movie")));
    x->engine = gensym("");
    // A value no playback sets, so a case can tell a player that was never sent back, still at -1,
    // from one restarted at 0.
    x->time = -1;
    x->inner = static_cast<object*>(object_alloc(viddbl_class("nobox", "viddbl_inner")));
    viddbl().player = x;
    return x;
}

void viddbl_player_free(VidDblPlayer* x)
{
    // The matrix is taken out of the registry before it is freed, so that its name cannot lead to
    // a freed object. The matrix is null if no name was ever set.
    if (x->matrix) {
        object_unregister(x->matrix);
        object_free(x->matrix);
    }
    object_free(x->inner);
    // A newer player may already have been noted, and freeing an older one must not forget it.
    if (viddbl().player == x)
        viddbl().player = nullptr;
}

void viddbl_player_file(VidDblPlayer* x, symbol* s, long ac, atom* av)
{
    const std::string file = ac ? atom_getsym(av)->name : "";
    viddbl().log.push_back(std::string(s->name) + " " + file);
    // "asyncread" is logged and does nothing more: the size and duration stay as they were, as for
    // a movie whose read has not finished.
    if (s != gensym("read"))
        return;
    struct Movie {
        const char* file;
        double duration;
        t_atom_long w, h;
    } movies[] = {{"big.mov", 1000, 1920, 1080}, {"tall.mov", 1000, 1080, 1920}, {"small.mov", 1000, 100, 80}};
    // Stays 0 for a file not in the table, such as "none.mov", and this is how the owner can tell
    // that the read failed.
    x->duration = 0;
    for (const Movie& m : movies)
        if (file == m.file) {
            x->duration = m.duration;
            x->movie_dim[0] = m.w;
            x->movie_dim[1] = m.h;
        }
}

void viddbl_player_plain(VidDblPlayer* x, symbol* s, long, atom*)
{
    viddbl().log.emplace_back(s->name);
    if (s == gensym("start"))
        x->movie_isplaying = 1;
    else if (s == gensym("stop"))
        x->movie_isplaying = 0;
}

t_kiv_err viddbl_inner_frame(object*, symbol*, long ac, atom* av, atom* rv)
{
    // Counted before the check, so a frame that fails is counted as well. The thumbnail case
    // relies on this to see that a broken movie is tried again.
    ++viddbl().frames;
    if (ac != 4 || atom_getsym(av) == gensym("broken.mov"))
        return -1;
    atom_setobj(rv, jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16, 12));
    return 0;
}

void* viddbl_matrix_surface(object*)
{
    return jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 6);
}

struct VidDblGrid {
    object ob;
    t_atom_long itemsize;
    object* imagesupplier;
    char playpreview;
    char readpending;
};

void viddbl_grid_refresh(VidDblGrid*)
{
    ++viddbl().refreshes;
    double now = 0;
    scheduler_gettime(scheduler_getglobal(), &now);
    viddbl().refreshed.push_back(now);
}

// Gives the inner object of the player double and null for any other object, so the owner can
// attach to the inner one.
void* viddbl_zytob_get(void* player)
{
    return player && object_classname(player) == gensym("zyt.movie") ? static_cast<VidDblPlayer*>(player)->inner
                                                                      : nullptr;
}

void* viddbl_findregistered(symbol* name)
{
    return object_findregistered(gensym("vexlin"), name);
}

void* viddbl_nothing()
{
    return nullptr;
}

void viddbl_attr(kivclass* c, const char* name, const char* type, size_t offset, method set = nullptr)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, static_cast<t_atom_long>(offset)));
}

// Installs the doubles for a case (the player class in place of any "zyt.movie") and binds the
// family; puts back what was there after.
class VideoDoubles {
public:
    VideoDoubles()
    {
        // Clears the log, the counters and the player left by an earlier case, before anything can
        // use them.
        viddbl() = VidDblState{};
        // These classes are registered together, so finding one means that all are there. They
        // stay registered after the case, unlike the player class, which is made anew for each
        // case and takes the place of another.
        if (!viddbl_class("nobox", "viddbl_inner")) {
            kivclass* inner = class_new("viddbl_inner", nullptr, nullptr, sizeof(object), nullptr, 0);
            class_addmethod(inner, reinterpret_cast<method>(&viddbl_inner_frame), "frameasjsurface",
                            atomtype_gimmeback, 0);
            class_register(gensym("nobox"), inner);
            kivclass* matrix = class_new("viddbl_matrix", nullptr, nullptr, sizeof(object), nullptr, 0);
            class_addmethod(matrix, reinterpret_cast<method>(&viddbl_matrix_surface), "get_image_surface",
                            atomtype_cant, 0);
            class_register(gensym("nobox"), matrix);
            kivclass* grid = class_new("viddbl_grid", nullptr, nullptr, sizeof(VidDblGrid), nullptr, 0);
            viddbl_attr(grid, "itemsize", "long", offsetof(VidDblGrid, itemsize));
            viddbl_attr(grid, "imagesupplier", "object", offsetof(VidDblGrid, imagesupplier));
            viddbl_attr(grid, "playpreview", "char", offsetof(VidDblGrid, playpreview));
            viddbl_attr(grid, "readpending", "char", offsetof(VidDblGrid, readpending));
            class_addmethod(grid, reinterpret_cast<method>(&viddbl_grid_refresh), "refreshpreview", atomtype_cant, 0);
            class_register(gensym("nobox"), grid);
            kivclass* family = class_new("viddbl_family", nullptr, nullptr, sizeof(object), nullptr, 0);
            // The family's functions are methods of one object bound to the symbol "vexlin", each
            // under the name it is looked up by. Three have work to do here; the others answer
            // null and exist so that the names are found.
            const std::pair<const char*, method> functions[] = {
                {"exp_zyt_object_getmethod", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_zyt_object_findregistered", reinterpret_cast<method>(&viddbl_findregistered)},
                {"exp_kiv_zyt_obex_zytob_get", reinterpret_cast<method>(&viddbl_zytob_get)},
                {"exp_kiv_zyt_method_is_attr", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_zyt_method_is_undocumented", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_zyt_method_is_groupreference", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_zyt_obex_attrlist_get", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_zyt_mop_ioproc_tosym", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_zyt_classex_get", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_defer_method", reinterpret_cast<method>(&viddbl_nothing)},
                {"exp_kiv_zyt_usurp_method", reinterpret_cast<method>(&viddbl_nothing)},
            };
            for (const auto& [name, fn] : functions)
                class_addmethod(family, fn, name, atomtype_cant, 0);
            class_register(gensym("nobox"), family);
        }
        kivclass* player = class_new("zyt.movie", reinterpret_cast<method>(&viddbl_player_new),
                                     reinterpret_cast<method>(&viddbl_player_free), sizeof(VidDblPlayer), nullptr,
                                     atomtype_gimme, 0);
        viddbl_attr(player, "out_name", "symbol", offsetof(VidDblPlayer, out_name),
                             reinterpret_cast<method>(&viddbl_set_outname));
        const std::pair<const char*, size_t> longs[] = {
            {"autostart", offsetof(VidDblPlayer, autostart)}, {"loop", offsetof(VidDblPlayer, loop)},
            {"vol", offsetof(VidDblPlayer, vol)},             {"output_texture", offsetof(VidDblPlayer, output_texture)},
            {"adapt", offsetof(VidDblPlayer, adapt)},         {"movie_isplaying", offsetof(VidDblPlayer, movie_isplaying)},
            {"time", offsetof(VidDblPlayer, time)}};
        for (const auto& [name, offset] : longs)
            viddbl_attr(player, name, "long", offset);
        viddbl_attr(player, "duration", "float64", offsetof(VidDblPlayer, duration));
        viddbl_attr(player, "engine", "symbol", offsetof(VidDblPlayer, engine));
        class_addattr(player, attr_offset_array_new("dim", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                                    static_cast<long>(offsetof(VidDblPlayer, dim))));
        class_addattr(player, attr_offset_array_new("movie_dim", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                                    static_cast<long>(offsetof(VidDblPlayer, movie_dim))));
        for (const char* m : {"read", "asyncread"})
            class_addmethod(player, reinterpret_cast<method>(&viddbl_player_file), m, atomtype_gimme, 0);
        for (const char* m : {"start", "stop", "dispose", "outputmatrix"})
            class_addmethod(player, reinterpret_cast<method>(&viddbl_player_plain), m, atomtype_gimme, 0);
        t_hashtab* ns = class_namespace_fromsym(gensym("box"));
        // A class already registered as "zyt.movie" is taken out of the namespace and kept in
        // prior_, so that the double can have the name. prior_ stays null if there was none, and
        // the destructor then just removes the double.
        if (hashtab_lookup(ns, gensym("zyt.movie"), &prior_) == 0 && prior_)
            hashtab_chuckkey(ns, gensym("zyt.movie"));
        class_register(gensym("box"), player);
        family_ = static_cast<object*>(object_alloc(viddbl_class("nobox", "viddbl_family")));
        gensym("vexlin")->binding = family_;
    }
    ~VideoDoubles()
    {
        // Unbound before it is freed, so the symbol never points to a freed object. After that the
        // earlier "zyt.movie" gets its name back.
        gensym("vexlin")->binding = nullptr;
        object_free(family_);
        t_hashtab* ns = class_namespace_fromsym(gensym("box"));
        if (prior_)
            hashtab_store(ns, gensym("zyt.movie"), static_cast<object*>(prior_));
        else
            hashtab_chuckkey(ns, gensym("zyt.movie"));
    }

private:
    void* prior_ = nullptr;
    object* family_ = nullptr;
};

class VideoOwner : public MediaOwners {
protected:
    void SetUp() override
    {
        MediaOwners::SetUp();
        // With the timer stopped, a clock runs when a case calls run_until, which makes the count
        // of refreshes at a given time predictable.
        systimer_stop();
        const fs::path root = fs::path(medown_absolute(path_tempfolder())) / "medown_movies";
        // The same two names in both folders, so that a thumbnail kept under the file name alone
        // would be given to the wrong movie.
        for (const char* folder : {"a", "b"}) {
            fs::create_directories(root / folder);
            for (const char* file : {"clip.mov", "broken.mov"})
                std::ofstream(root / folder / file) << "movie";
        }
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_frompathname((root / "a" / "clip.mov").c_str(), &folder_a_, name), 0);
        ASSERT_EQ(path_frompathname((root / "b" / "clip.mov").c_str(), &folder_b_, name), 0);
        root_ = root;
        // The doubles have to be bound before obex_zyt_init looks up the family and before the
        // owner makes its player. The fresh namespace gives an owner that has not yet made a
        // player from another class.
        doubles_ = std::make_unique<VideoDoubles>();
        ASSERT_EQ(obex_zyt_init(), 1);
        owner_ = medown_owner("browser_video", medown_freshspace().c_str());
        ASSERT_NE(owner_, nullptr);
        grid_ = static_cast<VidDblGrid*>(object_alloc(viddbl_class("nobox", "viddbl_grid")));
        object_method(owner_, gensym("results_customize"), grid_);
    }
    void TearDown() override
    {
        // The grid goes first, while the doubles are still in place. It is null when the case has
        // freed it itself. The timer is started again only once the doubles are gone.
        if (grid_)
            object_free(grid_);
        doubles_.reset();
        fs::remove_all(root_);
        systimer_start(0);
        MediaOwners::TearDown();
    }
    // The surface the owner supplies for the tile; whether there was one.
    bool supply(object* owner, long index, const char* file, short folder)
    {
        t_jsurface* surface = nullptr;
        object_method(owner, gensym("supplyimage"), index, const_cast<char*>(file), static_cast<long>(folder),
                      &surface);
        if (surface)
            jgraphics_surface_destroy(surface);
        return surface != nullptr;
    }
    void play(object* owner, object* grid, long index, const char* file, long on)
    {
        object_method(owner, gensym("playpreview"), grid, index, const_cast<char*>(file), static_cast<long>(folder_a_),
                      on);
    }
    // Runs the scheduler's clocks up to the time and then the queue.
    static void run_until(double time)
    {
        // The queue comes second, so that a refresh which a clock puts there is carried out in the
        // same call.
        scheduler_run(scheduler_getglobal(), time);
        sched_dequeue();
    }
    std::vector<std::string> cachefiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(medown_absolute(kivcache_getpath())))
            if (e.path().extension() == ".jpg")
                names.push_back(e.path().filename().string());
        return names;
    }
    std::unique_ptr<VideoDoubles> doubles_;
    object* owner_ = nullptr;
    VidDblGrid* grid_ = nullptr;
    fs::path root_;
    short folder_a_ = 0;
    short folder_b_ = 0;
};

// The grid gets the owner as its image supplier; a synchronous read fits a large movie into the
// thumbnail size; thumbnails come from one frame, then from the JPEG cache, one per movie path.
TEST_F(VideoOwner, ThumbnailsComeFromOneFrameThenTheCache)
{
    object* owner = owner_;
    VidDblGrid* grid = grid_;
    EXPECT_EQ(grid->itemsize, 120);
    EXPECT_EQ(grid->imagesupplier, owner);
    EXPECT_EQ(grid->playpreview, 1);
    VidDblPlayer* player = viddbl().player;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->autostart, 0);
    EXPECT_NE(player->out_name, nullptr);

    // The shorter side becomes 120 and the other keeps the proportion, rounded down: 1920 x 1080
    // gives 1920 * 120 / 1080 = 213 by 120, and the tall movie the reverse. A movie of 100 x 80 is
    // not enlarged: its size is left to the player with adapt 1. A failed read is never started.
    struct Case {
        const char* file;
        t_atom_long adapt, w, h;
        bool starts;
    } cases[] = {{"big.mov", 0, 213, 120, true},
                 {"tall.mov", 0, 120, 213, true},
                 {"small.mov", 1, 0, 0, true},
                 {"none.mov", 1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Zeroed for each movie, so that 0 by 0 afterwards means that the owner set no size, and
        // not that the size of the previous movie was kept.
        player->dim[0] = player->dim[1] = 0;
        viddbl().log.clear();
        play(owner, &grid->ob, 0, c.file, 1);
        EXPECT_EQ(player->adapt, c.adapt);
        EXPECT_EQ(player->dim[0], c.w);
        EXPECT_EQ(player->dim[1], c.h);
        const std::vector<std::string> started = {"dispose", std::string("read ") + c.file, "start"};
        const std::vector<std::string> refused = {"dispose", std::string("read ") + c.file};
        EXPECT_EQ(viddbl().log, c.starts ? started : refused);
    }

    // Earlier files may be in the cache folder, so the checks below look at the increase and not
    // at the number itself.
    const size_t before = cachefiles().size();
    EXPECT_TRUE(supply(owner, 3, "clip.mov", folder_a_));
    EXPECT_EQ(viddbl().frames, 1);
    EXPECT_TRUE(supply(owner, 3, "clip.mov", folder_a_));
    EXPECT_EQ(viddbl().frames, 1);
    // A movie of the same name in another folder has a thumbnail of its own.
    EXPECT_TRUE(supply(owner, 4, "clip.mov", folder_b_));
    EXPECT_EQ(viddbl().frames, 2);
    const std::vector<std::string> cached = cachefiles();
    EXPECT_EQ(cached.size(), before + 2);
    // The bare name would be the same for both folders, so the cache file must be named after more
    // than the movie's file name.
    for (const std::string& name : cached)
        EXPECT_NE(name, "clip.mov.jpg");
    // A frame that cannot be read leaves no cache file, and the next request tries again.
    EXPECT_FALSE(supply(owner, 5, "broken.mov", folder_a_));
    EXPECT_FALSE(supply(owner, 5, "broken.mov", folder_a_));
    EXPECT_EQ(viddbl().frames, 4);
    EXPECT_EQ(cachefiles().size(), before + 2);

    object_method(owner, gensym("close"));
    for (const std::string& name : cached)
        fs::remove(fs::path(medown_absolute(kivcache_getpath())) / name);
}

// Playing a tile refreshes the grid every 33 ms; an ended movie restarts from 0 while a paused one
// resumes; with the "avf" engine the grid shows "readpending" until the first frame.
TEST_F(VideoOwner, PreviewsPlayOnTheClockRestartAndWaitForAsynchronousReads)
{
    object* owner = owner_;
    VidDblGrid* grid = grid_;
    VidDblPlayer* player = viddbl().player;
    ASSERT_NE(player, nullptr);

    double t0 = 0;
    scheduler_gettime(scheduler_getglobal(), &t0);
    play(owner, &grid->ob, 0, "big.mov", 1);
    // The first refresh is due at once and the next 33 ms later, so the times below lie half a
    // millisecond on either side of 33 and after 66.
    run_until(t0);
    EXPECT_EQ(viddbl().refreshes, 1);
    run_until(t0 + 32.5);
    EXPECT_EQ(viddbl().refreshes, 1);
    run_until(t0 + 33.5);
    EXPECT_EQ(viddbl().refreshes, 2);
    run_until(t0 + 66.5);
    EXPECT_EQ(viddbl().refreshes, 3);
    EXPECT_TRUE(supply(owner, 0, "big.mov", folder_a_));

    // Paused, then played again: resumed where it stopped.
    viddbl().log.clear();
    // The same tile is paused and played again, so the movie is neither disposed of nor read a
    // second time, and the time stays at -1 because the owner does not set it.
    play(owner, &grid->ob, 0, "big.mov", 0);
    play(owner, &grid->ob, 0, "big.mov", 1);
    EXPECT_EQ(viddbl().log, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(player->time, -1);
    // Ended: the playing frame stops the refreshes; played again it starts from 0.
    player->movie_isplaying = 0;
    EXPECT_FALSE(supply(owner, 0, "big.mov", folder_a_));
    const int refreshes = viddbl().refreshes;
    run_until(t0 + 200);
    // One refresh may already be due when the movie ends. Had the clock gone on, about four more
    // would have run by then, at 99, 132, 165 and 198 ms.
    EXPECT_LE(viddbl().refreshes, refreshes + 1);
    viddbl().log.clear();
    play(owner, &grid->ob, 0, "big.mov", 1);
    EXPECT_EQ(player->time, 0);
    EXPECT_EQ(viddbl().log, std::vector<std::string>{"start"});

    // Asynchronous reading: pending until the family reports the read and the first frame comes.
    player->engine = gensym("avf");
    viddbl().log.clear();
    play(owner, &grid->ob, 2, "async.mov", 1);
    EXPECT_EQ(grid->readpending, 1);
    EXPECT_EQ(player->adapt, 0);
    // The size of the movie is not known while it is being read, so a fixed 160 by 120 is set
    // instead of one fitted to the movie.
    EXPECT_EQ(player->dim[0], 160);
    EXPECT_EQ(player->dim[1], 120);
    EXPECT_EQ(viddbl().log, (std::vector<std::string>{"asyncread async.mov", "start"}));
    EXPECT_FALSE(supply(owner, 2, "async.mov", folder_a_));
    EXPECT_EQ(grid->readpending, 1);
    // The report that the inner object sends when a read ends: the word "read", the file and 1.
    // The owner is told through object_notify, so it has to be attached to the inner object by
    // now.
    atom report[3];
    atom_setsym(report, gensym("read"));
    atom_setsym(report + 1, gensym("async.mov"));
    atom_setlong(report + 2, 1);
    t_atomarray* values = atomarray_new(3, report);
    object_notify(player->inner, gensym("typedmess"), values);
    object_free(values);
    // The report alone does not end the wait. The mark goes away with the first frame that is
    // really supplied, so the grid has a picture when it does.
    EXPECT_EQ(grid->readpending, 1);
    EXPECT_TRUE(supply(owner, 2, "async.mov", folder_a_));
    EXPECT_EQ(grid->readpending, 0);
    // Another tile's thumbnail is not the playing frame.
    viddbl().log.clear();
    // The tile asked for is 0 while tile 2 plays. Its thumbnail has to come from the cache or from
    // a frame, and the empty log shows that the player was sent nothing.
    supply(owner, 0, "clip.mov", folder_a_);
    EXPECT_TRUE(viddbl().log.empty());

    viddbl().log.clear();
    object_method(owner, gensym("close"));
    EXPECT_EQ(viddbl().log, (std::vector<std::string>{"stop", "dispose"}));
    // Closing must stop the clock too, so the count may not grow in the time that follows.
    const int closed = viddbl().refreshes;
    run_until(t0 + 400);
    EXPECT_EQ(viddbl().refreshes, closed);
    for (const std::string& name : cachefiles())
        fs::remove(fs::path(medown_absolute(kivcache_getpath())) / name);
}

// A grid freed while its tile plays is forgotten: the clock's refreshes stop and no message
// reaches it.
TEST_F(VideoOwner, AGridFreedWhilePlayingIsForgotten)
{
    double t0 = 0;
    scheduler_gettime(scheduler_getglobal(), &t0);
    play(owner_, &grid_->ob, 0, "big.mov", 1);
    run_until(t0);
    ASSERT_EQ(viddbl().refreshes, 1);
    object_free(grid_);
    // TearDown would otherwise free the grid a second time.
    grid_ = nullptr;
    // Long enough for refreshes at 33, 66 and 99 ms, so a clock still running would show in the
    // count.
    run_until(t0 + 100);
    EXPECT_EQ(viddbl().refreshes, 1);
    object_method(owner_, gensym("close"));
}

}  // namespace
