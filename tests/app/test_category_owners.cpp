// The file browser's category owners through the program's start-up: the registry, the search
// clause and descriptions they share, the SQL owners' queries (also run on SQLite), rows, tabs and
// details, and the owners of Wom operators and Wusk objects over stand-in classes and dictionaries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/started_app_fixture.h"
#include "browser/categoryowner.h"
#include "collections/collection.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "docs/objdata.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

symbol* cosym(const char* s)
{
    return gensym(s);
}

object* catown_owner(const char* category, const char* name_space = "box")
{
    object* owner = nullptr;
    categoryowner_lookup(cosym(category), cosym(name_space), &owner);
    return owner;
}

std::string catown_text(const char* text)
{
    return text ? text : "<null>";
}

std::string catown_query(object* owner, const char* search, t_dictionary* q)
{
    char* sql = nullptr;
    object_method(owner, cosym("query"), cosym(search), q, &sql);
    return catown_text(sql);
}

std::string catown_base(object* owner, long pass = 0)
{
    char* sql = nullptr;
    object_method(owner, cosym("basequery"), pass, &sql);
    return catown_text(sql);
}

void catown_baserows(object* owner, const std::vector<std::vector<const char*>>& rows)
{
    object_method(owner, cosym("finalize"), 0L);
    long i = 0;
    for (const auto& row : rows) {
        std::vector<char*> values;
        for (const char* v : row)
            values.push_back(const_cast<char*>(v));
        object_method(owner, cosym("baseresult"), 0L, i++, static_cast<long>(values.size()), values.data());
    }
    object_method(owner, cosym("finalize"), 1L);
}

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
        symbol* label = nullptr;
        dictionary_getsym(static_cast<t_dictionary*>(atom_getobj(av + i)), cosym("label"), &label);
        labels.push_back(label ? label->name : "?");
    }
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
    if (!q)
        return "<null>";
    symbol* s = nullptr;
    dictionary_getsym(q, cosym("category"), &s);
    object_free(q);
    return s ? s->name : "";
}

struct CatownFiltered {
    bool skip = false;
    std::string display, kind, first, description, category;
};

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
    t_dictionary* entry = dictionary_new();
    dictionary_appendsym(entry, cosym("filename"), cosym(filename));
    dictionary_appendsym(entry, cosym("kind"), cosym(kind));
    dictionary_appendsym(entry, cosym("displayname"), cosym(display));
    if (metadata)
        dictionary_appenddictionary(entry, cosym("metadata"), reinterpret_cast<object*>(metadata));
    char* text = nullptr;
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

std::vector<std::string> catown_results(object* owner, const char* search, const char* category)
{
    t_dictionary* q = dictionary_new();
    if (category)
        dictionary_appendsym(q, cosym("category"), cosym(category));
    char* sql = reinterpret_cast<char*>(1);
    object_method(owner, cosym("query"), cosym(search), q, &sql);
    object_free(q);
    EXPECT_EQ(sql, nullptr);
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
    symbol* sym_;
    void* prior_;
};

// Registers plain classes of the names in the namespace, once per process.
void catown_classes(const char* name_space, const std::vector<const char*>& names)
{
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
    object* none = reinterpret_cast<object*>(1);
    EXPECT_EQ(categoryowner_lookup(cosym("browse_nothing"), cosym("box"), &none), -1);
    EXPECT_EQ(none, nullptr);

    long count = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(categoryowner_registeredkeys(&count, &keys), 0);
    std::vector<std::string> order;
    for (long i = 0; i < count; ++i)
        order.push_back(keys[i]->name);
    EXPECT_EQ(order, (std::vector<std::string>{"browser_objects", "browser_audio", "browsekivforarvo", "browsesollux", "browsetrov", "browser_plugin",
                                               "browsewomdsp", "browsewomzyt", "browsewomop_dsp", "browsewomop_zyt",
                                               "browsewusk"}));
}

TEST_F(CategoryOwners, CollectionTestersHoldTheFilesOfEachFileList)
{
    // The program folder in Documents, which the runtime never makes itself, and its collections.
    char documents[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path_userdocfolder(), "", documents);
    const std::filesystem::path kivfolder = std::filesystem::path(documents) / path_userkivfoldername();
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
    categoryowner_resetcollections();
    categoryowner_setupcollections();
    t_dictionary* drums = categoryowner_collectiontester(cosym("catown_drums"));
    ASSERT_NE(drums, nullptr);
    t_atom_long held = 0;
    EXPECT_EQ(dictionary_getlong(drums, cosym("kick.wav"), &held), 0);
    EXPECT_EQ(held, 1);
    t_linklist* found = linklist_new();
    linklist_flags(found, LINKLIST_FLAG_DATA);
    categoryowner_membership(found, cosym("snare.wav"));
    categoryowner_membership(found, cosym("snare.wav"));
    linklist_sort(found, &categoryowner_symsort);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < linklist_getsize(found); ++i)
        names.push_back(static_cast<symbol*>(linklist_getindex(found, i))->name);
    EXPECT_EQ(names, (std::vector<std::string>{"catown_drums", "catown_keys"}));
    linklist_clear(found);
    categoryowner_membership(found, cosym("hat.wav"));
    EXPECT_EQ(linklist_getsize(found), 0);
    linklist_chuck(found);

    EXPECT_EQ(collection_deletenamed("catown_drums"), 0);
    EXPECT_EQ(collection_deletenamed("catown_keys"), 0);
    if (!made.empty())
        std::filesystem::remove_all(made);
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
    const Row rows[] = {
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
        void* preview = reinterpret_cast<void*>(1);
        object_method(o, cosym("createpreviewcomponent"), static_cast<object*>(nullptr), &preview);
        EXPECT_EQ(preview, nullptr);
    }
}

TEST_F(CategoryOwners, SearchClausesEscapeWildcardsAndDoubleQuotes)
{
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
        char out[512] = "x";
        categoryowner_searchclause(cosym(c.search), c.column, c.shortdot, out, sizeof out);
        EXPECT_STREQ(out, c.clause);
    }
    // A clause that does not fit is left out whole.
    char small[16] = "x";
    categoryowner_searchclause(cosym("abcdef"), "_filename", 0, small, sizeof small);
    EXPECT_STREQ(small, "");

    const std::pair<const char*, const char*> passing[] = {{"", "anything"}, {"ab", "abs"}, {"abc", "xabcx"}};
    for (const auto& [search, name] : passing)
        EXPECT_TRUE(categoryowner_namepasses(name, cosym(search))) << search << " " << name;
    const std::pair<const char*, const char*> failing[] = {{"ab", "xab"}, {"b", "ab"}, {"abc", "ab"}};
    for (const auto& [search, name] : failing)
        EXPECT_FALSE(categoryowner_namepasses(name, cosym(search))) << search << " " << name;
}

TEST_F(CategoryOwners, DescriptionsLieBetweenTheMarks)
{
    const std::string long_text = "## " + std::string(600, 'w') + " ##";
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
    categoryowner_append_description(nullptr, nullptr);
}

TEST_F(CategoryOwners, SqlOwnersGiveTheirBaseQueriesAndQueryFormats)
{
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
        object_method(o, cosym("finalize"), 0L);
        EXPECT_EQ(catown_base(o), c.base);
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
        db_close(&db_);
        CategoryOwners::TearDown();
    }
    void add(const char* filename, const char* path, const char* kind, const char* package, const char* tags = "")
    {
        ASSERT_EQ(db_query(db_, nullptr,
                           "INSERT INTO _things (_filename, _name, _text, _path, _kind, _status, _package, _tags) "
                           "VALUES ('%s', '%s', '', '%s', '%s', '', '%s', '%s')",
                           filename, filename, path, kind, package, tags),
                  0);
    }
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
    EXPECT_EQ(run(catown_query(trov, "it's", nullptr)), (std::vector<std::string>{"jy.it's.kivpat"}));
    // A search that would close the literal and add a condition finds nothing.
    EXPECT_TRUE(run(catown_query(trov, "zz' OR 'a'='a", nullptr)).empty());
    t_dictionary* tab = dictionary_new();
    dictionary_appendsym(tab, cosym("category"), cosym("it's"));
    EXPECT_EQ(run(catown_query(trov, "", tab)), (std::vector<std::string>{"jy.it's.kivpat"}));
    dictionary_clear(tab);
    dictionary_appendsym(tab, cosym("category"), cosym("x') OR ('a'='a"));
    EXPECT_TRUE(run(catown_query(trov, "", tab)).empty());
    object_free(tab);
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
    const char* const folders[] = {"my_fx", "myXfx", "100%", "1000", "a\\b", "ab"};
    for (const char* folder : folders) {
        const std::string path = std::string("Lib/") + folder;
        const std::string file = std::string(folder) + ".kivpat";
        add(("jy." + file).c_str(), path.c_str(), "clipping", "Trov");
        add(file.c_str(), path.c_str(), "clipping", "sollux");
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
    CatownFiltered f = catown_filter(trov, {"jy.foo.kivpat", "x ## Sounds of foo ## y"});
    EXPECT_FALSE(f.skip);
    EXPECT_EQ(f.display, "foo");
    EXPECT_EQ(f.kind, "clipping");
    EXPECT_EQ(f.description, "Sounds of foo");
    EXPECT_TRUE(catown_filter(trov, {"foo.kivpat", ""}).skip);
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
    EXPECT_EQ(catown_details(plugin, "/x/Verb.so", "audioplugin", "A&B", meta), "<b>A&#0038;B</b><br />R&#0060;D&#0062;");

    object* wom = catown_owner("browsewomdsp");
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
    catown_baserows(sollux, {{"p/zeta"}, {"p/Beta"}, {"p/alpha"}, {"nofolder"}, {"q/alpha"}});
    EXPECT_EQ(catown_tabs(sollux), (std::vector<std::string>{"All", "Beta", "alpha", "zeta"}));
    EXPECT_EQ(catown_tabcategory(sollux, 0), "");
    EXPECT_EQ(catown_tabcategory(sollux, 2), "alpha");
    EXPECT_EQ(catown_tabcategory(sollux, 9), "");
    catown_baserows(sollux, {});
    EXPECT_EQ(catown_tabs(sollux), (std::vector<std::string>{"All"}));

    object* k4a = catown_owner("browsekivforarvo");
    catown_baserows(k4a, {{"object", "x", "Arvo, Kiv,Synth"}, {"clipping", "lib/Folder", ""}, {"object", "y", "MC,K4A"}});
    EXPECT_EQ(catown_tabs(k4a), (std::vector<std::string>{"All", "Folder", "Synth"}));

    object* plugin = catown_owner("browser_plugin");
    catown_baserows(plugin, {{"a.so", "audioplugin", "VST3", "Instrument"}, {"b.so", "audioplugin", "AU", "Effect"}});
    EXPECT_EQ(catown_tabs(plugin), (std::vector<std::string>{"All", "Effect", "Instrument"}));
    EXPECT_EQ(catown_tabcategory(plugin, 1), "Effect");
    object_method(plugin, cosym("finalize"), 0L);
    EXPECT_EQ(catown_tabcategory(plugin, 1), "");

    // A tab list holds "All" and 99 categories.
    std::vector<std::string> folders;
    for (int i = 0; i < 150; ++i)
        folders.push_back("p/f" + std::to_string(1000 + i));
    std::vector<std::vector<const char*>> rows;
    for (const std::string& s : folders)
        rows.push_back({s.c_str()});
    catown_baserows(sollux, rows);
    EXPECT_EQ(catown_tabs(sollux).size(), 100u);
    catown_baserows(sollux, {});
    EXPECT_EQ(catown_tabs(catown_owner("browsewomdsp")), (std::vector<std::string>{"All"}));
}

TEST_F(CategoryOwners, TagSetsSplitTrimAndKeepTheirOrder)
{
    t_kivdb_tags* tags = kivdb_tags_new();
    ASSERT_NE(tags, nullptr);
    kivdb_tags_fromstring(tags, " b ,a,,b, c", ',');
    long count = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(tags->tags, &count, &keys), 0);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(keys[i]->name);
    dictionary_freekeys(tags->tags, count, keys);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    kivdb_tags_free(tags);
}

TEST_F(CategoryOwners, OperatorOwnersFollowTheOperatorDictionary)
{
    catown_classes("dsp.wom", {"newobj", "osc.op", "add", "Zed", "mul", "muls"});
    t_dictionary* ops = dictionary_new();
    t_dictionary* math = dictionary_new();
    dictionary_appendlong(math, cosym("mul"), 1);
    dictionary_appendlong(math, cosym("add"), 1);
    t_dictionary* gen = dictionary_new();
    dictionary_appendlong(gen, cosym("osc.op"), 1);
    dictionary_appenddictionary(ops, cosym("math"), reinterpret_cast<object*>(math));
    dictionary_appenddictionary(ops, cosym("gen"), reinterpret_cast<object*>(gen));
    object* owner = catown_owner("browsewomop_dsp");
    ASSERT_NE(owner, nullptr);
    {
        CatownBinding bound("dsp.wom", ops);
        object_method(owner, cosym("finalize"), 1L);
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "math", "gen"}));
        EXPECT_EQ(catown_tabcategory(owner, 2), "gen");
        EXPECT_EQ(catown_tabcategory(owner, 0), "");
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
        kivlogger_log(nullptr, 2, "category owner errors done");
        ASSERT_TRUE(kiv::test::eventually([&] { return log.contains("category owner errors done"); }));
        int errors = 0;
        for (const std::string& line : log.lines())
            errors += line.find("womop_dsp can't get operator dictionary") != std::string::npos;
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
    entry("beta", "");
    t_dictionary* digests = dictionary_new();
    t_dictionary* info = dictionary_new();
    dictionary_appendsym(info, cosym("digest"), cosym("digest"));
    dictionary_appenddictionary(digests, cosym("a&b"), reinterpret_cast<object*>(info));
    object* owner = catown_owner("browsewusk");
    ASSERT_NE(owner, nullptr);
    {
        CatownBinding bound_ref("##wusk_refdict##", ref);
        CatownBinding bound_digests("wusk", digests);
        object_method(owner, cosym("finalize"), 0L);
        object_method(owner, cosym("finalize"), 1L);
        EXPECT_EQ(catown_tabs(owner), (std::vector<std::string>{"All", "Cat"}));
        EXPECT_EQ(catown_tabcategory(owner, 0), "All");
        EXPECT_EQ(catown_tabcategory(owner, 1), "Cat");
        EXPECT_EQ(catown_results(owner, "", "Cat"), (std::vector<std::string>{"a&b", "gamma"}));
        EXPECT_EQ(catown_results(owner, "", "All"), (std::vector<std::string>{"a&b", "beta", "gamma"}));
        EXPECT_TRUE(catown_results(owner, "", "Nothing").empty());
        EXPECT_EQ(catown_details(owner, "a&b"), "<b>a&amp;b</b> - digest");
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
    object_method(owner, cosym("finalize"), 0L);
    object_free(ref);
    object_free(digests);
}

}  // namespace
