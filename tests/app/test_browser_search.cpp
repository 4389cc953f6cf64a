// The file browser's search language and special searches through the program's start-up: one
// table of search texts with their normalised text, elements and SQL, each statement run on the
// program's file database (SQLite in memory, built from the search path) holding fixture rows;
// collections, recent files, completion, snippets, the object of the day and membership.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "browser/search_query.h"
#include "browser/search_special.h"
#include "browser/unibrowser_search.h"
#include "collections/collection.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "database/kivdb_index.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
namespace brsearch = kiv::app::search;

constexpr const char* kBrsHead =
    "SELECT DISTINCT _filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, _path, _name, _desc, "
    "_package, _icon, _meta FROM _things WHERE (_filename IS NOT NULL AND (_status IS '') AND _kind NOT IN "
    "('folder', 'application')) AND ";
constexpr const char* kBrsNoDocs = " (_kind NOT IN ('reffile', 'tutorial', 'vignette')) AND ";

// Fixture rows: file name, kind, name, tags, description, modified, added, path.
const char* const kBrsRows[][8] = {
    {"zqkick.wav", "audiofile", "zqkick", "drums,Kick Drum", "", "2019-12-01", "2000-01-01", "root:/zqfixture"},
    {"zqa.txt", "textfile", "zqa", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"zqb.txt", "textfile", "zqb", "", "has mi-do inside", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"x%y.txt", "textfile", "x%y", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"xay.txt", "textfile", "xay", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"it's.wav", "audiofile", "it's", "drums", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"metro.kivref.xml", "reffile", "metro", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"zqpic.png", "imagefile", "zqpic", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"my_do.kivpat", "patcher", "my_do", "", "", "2021-06-01", "2099-01-01", "root:/zqfixture"},
    {"zqkick", "folder", "zqkick", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
    {"zqfact.kivpat", "patcher", "zqfact", "", "", "2021-06-01", "2000-01-01", "Q52:/examples"},
    {"back\\slash.txt", "textfile", "back\\slash", "", "", "2021-06-01", "2000-01-01", "root:/zqfixture"},
};

std::string brs_quoted(const char* s)
{
    return "'" + brsearch::sql_quoted(s) + "'";
}

std::string brs_absolute(short path)
{
    char out[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, "", out);
    return out;
}

// The elements as "key:[a,b] key:[c]" in the dictionary's order.
std::string brs_elements_text(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    std::string out;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object* arr = nullptr;
        long ac = 0;
        atom* av = nullptr;
        dictionary_getatomarray(d, keys[i], &arr);
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
        out += std::string(out.empty() ? "" : " ") + keys[i]->name + ":[";
        for (long j = 0; j < ac; ++j)
            out += std::string(j ? "," : "") + atom_getsym(av + j)->name;
        out += "]";
    }
    if (keys)
        dictionary_freekeys(d, n, keys);
    return out;
}

// The atoms of the array under the key.
std::vector<atom> brs_items(t_dictionary* d, const char* key)
{
    object* arr = nullptr;
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &arr) != 0 || !arr)
        return {};
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &n, &av);
    return std::vector<atom>(av, av + n);
}

// The strings of one column of every row under "sqlresult".
std::vector<std::string> brs_column(t_dictionary* d, const char* column)
{
    std::vector<std::string> out;
    for (const atom& row : brs_items(d, "sqlresult")) {
        const char* value = nullptr;
        if (dictionary_getstring(static_cast<t_dictionary*>(atom_getobj(&row)), gensym(column), &value) == 0)
            out.emplace_back(value ? value : "");
    }
    return out;
}

std::vector<std::string> brs_symbols(t_dictionary* d, const char* key)
{
    std::vector<std::string> out;
    for (const atom& a : brs_items(d, key))
        out.emplace_back(atom_gettype(&a) == atomtype_symbol ? atom_getsym(&a)->name : "?");
    return out;
}

// The program over an interfaces folder of its own with a factory collection, the package "Kit"
// with two collections, the user's collections, and a library folder on the search path; the
// fixture rows are added to the file database the program built.
class BrowserSearchInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path root = folder_.path();
        kiv::app::CommandLine cl;
        cl.headless = true;
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(root, cl);
        std::ofstream(own_->interfaces() / "factory_content.json")
            << R"({"collections": [{"name": "Loose", "type": "filelist", "contents": ["zqa.txt"]}]})";
        const fs::path package = root / "packages" / "Kit";
        fs::create_directories(package / "collections");
        std::ofstream(package / "package-info.json") << R"({"name": "Kit"})";
        std::ofstream(package / "collections" / "Fav.kivcoll")
            << R"({"name": "Fav", "type": "query", "contents": ["zqpic"]})";
        std::ofstream(package / "collections" / "New.kivcoll")
            << R"({"name": "New", "type": "query", "contents": ["lastadded:3"]})";
        library_ = root / "library";
        fs::create_directories(library_);
        std::ofstream(library_ / "zqlib.wav") << "RIFF";
        std::ofstream(library_ / "a'b.kivpat") << "{}";
        std::ofstream(library_ / "zqsnip.kivsnip") << R"({"patcher": {"snippetinfo": {"title": "zq"}}})";
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        kivfolder_ = fs::path(brs_absolute(path_userdocfolder())) / path_userkivfoldername();
        made_kivfolder_ = !fs::exists(kivfolder_);
        user_ = kivfolder_ / "collections";
        fs::create_directories(user_);
        std::ofstream(user_ / "Fav.kivcoll")
            << R"({"name": "Fav", "type": "filelist", "contents": ["it's.wav", "zqkick.wav"]})";
        std::ofstream(user_ / "Loop.kivcoll") << R"({"name": "Loop", "type": "query", "contents": ["collection:Loop"]})";
        path_addnamed(PATHLIST_KIND_SEARCH, library_.c_str(), 0);
        t_database* db = kiv::app::kivdb_index();
        ASSERT_NE(db, nullptr);
        for (const auto& r : kBrsRows) {
            const std::string sql =
                "INSERT INTO _things (_filename, _kind, _name, _tags, _desc, _modified, _added, _path, _status) VALUES (" +
                brs_quoted(r[0]) + "," + brs_quoted(r[1]) + "," + brs_quoted(r[2]) + "," + brs_quoted(r[3]) + "," +
                brs_quoted(r[4]) + "," + brs_quoted(r[5]) + "," + brs_quoted(r[6]) + "," + brs_quoted(r[7]) + ",'')";
            ASSERT_EQ(db_query_direct(db, nullptr, sql.c_str()), 0) << sql;
        }
    }

    void TearDown() override
    {
        if (started_) {
            path_removenamed(0, library_.c_str());
            kiv::app::stop_layers();
        }
        own_.reset();
        std::error_code ec;
        fs::remove_all(user_, ec);
        if (made_kivfolder_)
            fs::remove(kivfolder_, ec);
    }

    // The fixture's file names among the rows of the search; false when the search failed.
    static bool search_rows(const char* text, std::set<std::string>* rows)
    {
        t_dictionary* d = dictionary_new();
        const bool ok = unibrowser_search_dosearch(text, d) == 0;
        std::set<std::string> fixture;
        for (const auto& r : kBrsRows)
            fixture.insert(r[0]);
        for (const std::string& f : brs_column(d, "_filename"))
            if (fixture.count(f))
                rows->insert(f);
        object_free(d);
        return ok;
    }

    kiv::test::TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    bool started_ = false;
    bool made_kivfolder_ = false;
    fs::path kivfolder_;
    fs::path user_;
    fs::path library_;
};

std::string brs_bare(const std::string& p, const std::string& v)
{
    return p + "((_filename LIKE '" + v + "%' ) OR (_name LIKE '" + v + "%' )) ";
}

TEST_F(BrowserSearchInProgram, SearchTextsGiveTheirTextElementsStatementAndRows)
{
    const std::string f = "AND" + brsearch::factory_query();
    const std::string kick3 =
        "((_filename LIKE 'drum%' ) OR (_name LIKE 'drum%'  OR (_filename LIKE '%drum%' ) OR (_name LIKE '%drum%' ) OR "
        "(_tags LIKE 'drum%' OR _tags LIKE '% drum%' ) OR (_desc LIKE 'drum%' OR _desc LIKE '% drum%' OR _desc LIKE "
        "'%.drum%' OR _desc LIKE '%-drum%' OR _desc LIKE '%\\_drum%' ESCAPE '\\'))) ";
    const std::string lastadded = " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) ";
    const std::string docs = std::string(kBrsHead) + kBrsNoDocs;
    struct Case {
        const char* text;
        const char* optimized;  // null: the search fails
        const char* elements;
        std::string statement;  // empty: not compared
        std::set<std::string> rows;
    };
    const Case cases[] = {
        {"", nullptr, "", "", {}},
        {"   ", nullptr, "", "", {}},
        {")))", nullptr, "", "", {}},
        {"before:soon", nullptr, "", "", {}},
        {"collection:Fav@norwend", nullptr, "", "", {}},
        {"collection:Loop", nullptr, "", "", {}},
        {"(zqkick)", "zqkick", "other:[zqkick]", "", {"zqkick.wav"}},
        {"NOT (zqa zqb)", "NOT (NOT zqa zqb)", "", "", {"zqkick.wav", "zqa.txt", "x%y.txt", "xay.txt", "it's.wav",
                                                        "zqpic.png", "my_do.kivpat", "back\\slash.txt"}},
        {"zqkick and", "zqkick and", "other:[zqkick,and]", "", {}},
        {"kind:", "kind:", "other:[kind:]", "", {}},
        {"kind:audio kind:image", "kind:(image OR audio)", "kind:[image,audio]",
         std::string(kBrsHead) + "  (  ((_kind IN ('imagefile', 'vectorimagefile')) OR (_kind IS 'audiofile') )  ) " + f,
         {"zqkick.wav", "it's.wav", "zqpic.png"}},
        {"kind:audio", "kind:audio", "kind:[audio]", std::string(kBrsHead) + " ((_kind IS 'audiofile') ) " + f,
         {"zqkick.wav", "it's.wav"}},
        {"m", "m", "other:[m]", docs + brs_bare("", "m") + f, {"my_do.kivpat"}},
        {"do", "do", "other:[do]",
         docs + "((_filename LIKE 'do%' ) OR (_name LIKE 'do%'  OR _filename LIKE '% do%' OR _filename LIKE '%.do%' OR "
                "_filename LIKE '%-do%' OR _filename LIKE '%\\_do%' ESCAPE '\\' OR _name LIKE '% do%' OR _name LIKE "
                "'%.do%' OR _name LIKE '%-do%' OR _name LIKE '%\\_do%' ESCAPE '\\')) " + f,
         {"my_do.kivpat"}},
        {"drum", "drum", "other:[drum]", docs + kick3 + f, {"zqkick.wav", "it's.wav"}},
        {"x%y", "x%y", "other:[x%y]", "", {"x%y.txt"}},
        {"back\\slash", "back\\slash", "other:[back\\slash]", "", {"back\\slash.txt"}},
        {"before:2020/1/5", "before:2020/1/5", "before:[2020/1/5]", docs + " (_modified < '2020-01-05') " + f,
         {"zqkick.wav"}},
        {"lastadded:20", "lastadded:20", "lastadded:[20]",
         std::string(kBrsHead) + lastadded + " ORDER BY _added DESC  LIMIT 20 ", {"my_do.kivpat"}},
        {"drum lastadded:20", "drum lastadded:20", "other:[drum] lastadded:[20]",
         std::string(kBrsHead) + kick3 + " AND " + lastadded + " ORDER BY _added DESC  LIMIT 20 ", {}},
        {"zqfact", "zqfact", "other:[zqfact]", "", {}},
        {"factory:true zqfact", "factory:true zqfact", "factory:[true] other:[zqfact]", "", {"zqfact.kivpat"}},
        {"factory:true factory:x zqfact", "factory:true factory:x zqfact", "factory:[true,x] other:[zqfact]", "", {}},
        {"metro", "metro", "other:[metro]", "", {}},
        {"metro kind:reffile", "metro kind:reffile", "other:[metro] kind:[reffile]", "", {"metro.kivref.xml"}},
        {"kind:a'b", "kind:a'b", "kind:[a'b]", std::string(kBrsHead) + " ((_kind IS 'a''b') ) " + f, {}},
        {"zqkick (zzz:q zzz:r)", "zqkick (zzz:q zzz:r)", "other:[zqkick] zzz:[q,r]",
         "", {"zqkick.wav"}},
        {"NOT kind:other zqa", "NOT kind:other zqa", "other:[zqa]", "", {"zqa.txt"}},
        {"recent:true", "recent:true", "recent:[true]", docs + " (_filename IN ()) ", {}},
        {"collection:Fav", "collection:Fav", "collection:[Fav]",
         std::string(kBrsHead) + " (_filename IN ('it''s.wav','zqkick.wav')) ", {"it's.wav", "zqkick.wav"}},
        {"collection:Fav@user", "collection:Fav@user", "collection:[Fav@user]", "", {"it's.wav", "zqkick.wav"}},
        {"collection:Fav@Kit", "collection:Fav@Kit", "collection:[Fav@Kit]", "", {"zqpic.png"}},
        {"collection:Loose@norwend", "collection:Loose@norwend", "collection:[Loose@norwend]", "", {"zqa.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string optimized;
        t_dictionary* elements = dictionary_new();
        const std::string statement = brsearch::search_statement(c.text, &optimized, elements);
        std::set<std::string> rows;
        const bool ok = search_rows(c.text, &rows);
        if (!c.optimized) {
            EXPECT_FALSE(ok);
            object_free(elements);
            continue;
        }
        EXPECT_TRUE(ok) << statement;
        EXPECT_EQ(optimized, c.optimized);
        EXPECT_EQ(brs_elements_text(elements), c.elements);
        if (!c.statement.empty())
            EXPECT_EQ(statement, c.statement);
        EXPECT_EQ(rows, c.rows);
        object_free(elements);
    }
}

TEST_F(BrowserSearchInProgram, TheDatabaseIndexesTheSearchPathAndTheSearchFindsItsFiles)
{
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(unibrowser_search_dosearch("kind:audio zqlib", d), 0);
    EXPECT_EQ(brs_column(d, "_filename"), std::vector<std::string>{"zqlib.wav"});
    short lib = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((library_.string() + "/").c_str(), &lib, name), 0);
    EXPECT_EQ(brs_column(d, "_path"), std::vector<std::string>{kiv::app::kivdb_folder_path(lib)});
    EXPECT_EQ(brs_column(d, "_kind"), std::vector<std::string>{"audiofile"});
    object_free(d);
    // A folder that joins the search path is indexed at the next search.
    const fs::path later = library_.parent_path() / "later";
    fs::create_directories(later);
    std::ofstream(later / "zqlater.wav") << "RIFF";
    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch("zqlater", d), 0);
    EXPECT_TRUE(brs_column(d, "_filename").empty());
    object_free(d);
    path_addnamed(PATHLIST_KIND_SEARCH, later.c_str(), 0);
    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch("zqlater", d), 0);
    EXPECT_EQ(brs_column(d, "_filename"), std::vector<std::string>{"zqlater.wav"});
    object_free(d);
    path_removenamed(0, later.c_str());
    // The published object of the day is this module's.
    EXPECT_EQ(gensym("##unibrowser_search_ootd##")->binding, reinterpret_cast<void*>(&unibrowser_search_ootd));
}

TEST_F(BrowserSearchInProgram, TheExamplesFolderIsFactoryContent)
{
    const fs::path examples = fs::path(brs_absolute(path_appsupport_kivfolder())) / "Examples";
    const bool made = !fs::exists(examples);
    fs::create_directories(examples);
    const short id = path_examplesfolder();
    ASSERT_NE(id, 0);
    const std::string path = kiv::app::kivdb_folder_path(id);
    ASSERT_EQ(db_query_direct(kiv::app::kivdb_index(), nullptr,
                              ("INSERT INTO _things (_filename, _kind, _name, _path, _status) VALUES ('zqex.kivpat', "
                               "'patcher', 'zqex', " + brs_quoted(path.c_str()) + ", '')")
                                  .c_str()),
              0);
    std::set<std::string> rows;
    EXPECT_TRUE(search_rows("zqex", &rows));
    EXPECT_TRUE(rows.empty());
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch("factory:true zqex", d), 0);
    EXPECT_EQ(brs_column(d, "_filename"), std::vector<std::string>{"zqex.kivpat"});
    object_free(d);
    std::error_code ec;
    if (made)
        fs::remove_all(examples, ec);
}

TEST_F(BrowserSearchInProgram, ASavedSearchHandsItsOrderAndLimitToTheSearch)
{
    std::string optimized;
    const std::string statement = brsearch::search_statement("collection:New@Kit", &optimized, nullptr);
    EXPECT_NE(statement.find(" ORDER BY _added DESC  LIMIT 3 "), std::string::npos) << statement;
    std::set<std::string> rows;
    EXPECT_TRUE(search_rows("collection:New@Kit", &rows));
    EXPECT_EQ(rows, std::set<std::string>{"my_do.kivpat"});
}

TEST_F(BrowserSearchInProgram, RecentFilesAndFileListsQuoteTheirNamesAndSkipWhatDoesNotResolve)
{
    const std::string existing = (library_ / "a'b.kivpat").string();
    EXPECT_EQ(brsearch::recent_names_to_sql({"/no/such/folder/x.kivpat", existing, "/no/such/folder/y.kivpat"}),
              "'a''b.kivpat'");
    EXPECT_EQ(brsearch::recent_names_to_sql({existing, existing}), "'a''b.kivpat','a''b.kivpat'");
    EXPECT_EQ(brsearch::quote_filelist({"it's.wav", "b.wav"}), "'it''s.wav','b.wav'");
    EXPECT_EQ(brsearch::split("a, b,,c", ","), (std::vector<std::string>{"a", " b", "c"}));
    EXPECT_EQ(brsearch::split("abc", ""), std::vector<std::string>{"abc"});
    EXPECT_EQ(brsearch::unquote("\"ab'"), "ab");
    EXPECT_EQ(brsearch::trim(" \t ab c\r\n"), "ab c");
}

TEST_F(BrowserSearchInProgram, CompletionOfNamesTagsAndCollections)
{
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(2, "Fa", d), 1);
    object* found = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("sqlresult"), &found), 0);
    auto* names = reinterpret_cast<t_dictionary*>(found);
    EXPECT_EQ(brs_symbols(names, "collections"), std::vector<std::string>{"Fav"});
    EXPECT_FALSE(dictionary_hasentry(names, gensym("norwend")));
    object* packages = nullptr;
    ASSERT_EQ(dictionary_getatomarray(names, gensym("packages"), &packages), 0);
    long n = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(packages), &n, &av);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(brs_symbols(static_cast<t_dictionary*>(atom_getobj(av)), "Kit"), std::vector<std::string>{"Fav"});
    object_free(d);

    // Each tag once, as stored, whether it begins with the word or a word of it does.
    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(1, "dru", d), 0);
    EXPECT_EQ(brs_symbols(d, "sqlresult"), (std::vector<std::string>{"drums", "Kick Drum"}));
    object_free(d);

    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, "kind:audio, ZQK", d), 0);
    EXPECT_EQ(brs_column(d, "_filename"), std::vector<std::string>{"zqkick.wav"});
    object_free(d);

    // A last-added element keeps the statement valid: only its condition is added.
    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, "lastadded:5, my", d), 0);
    EXPECT_EQ(brs_column(d, "_filename"), std::vector<std::string>{"my_do.kivpat"});
    object_free(d);

    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(3, "zq", d), -1);
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, "", d), -1);
    EXPECT_EQ(unibrowser_search_autocomplete_dosearch(0, "a'", d), 0);  // the quote never ends the literal
    object_free(d);

    std::string typed;
    EXPECT_EQ(brsearch::autocomplete_search_text("zq, big band , tag:hard rock, Ki ", &typed),
              "zq \"big band\" tag:\"hard rock\" ki");
    EXPECT_EQ(typed, "ki");
}

TEST_F(BrowserSearchInProgram, SnippetsAreFoundByIdWhateverTheTextAndByName)
{
    t_db_result* r = nullptr;
    ASSERT_EQ(kivdb_query_direct("SELECT _id FROM _things WHERE _filename IS 'zqsnip.kivsnip'", &r), 0);
    ASSERT_EQ(db_result_numrecords(r), 1);
    const t_atom_long id = db_result_long(r, 0, 0);
    object_free(r);
    for (const char* text : {"nothing matches this", "zqsnip"}) {
        SCOPED_TRACE(text);
        t_dictionary* d = dictionary_new();
        ASSERT_EQ(unibrowser_search_snippets_dosearch(text[0] == 'n' ? id : 0, text, d, 0), 0);
        object* info = nullptr;
        ASSERT_EQ(dictionary_getdictionary(d, gensym("zqsnip.kivsnip"), &info), 0);
        t_atom_long got = 0;
        EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(info), gensym("id"), &got), 0);
        EXPECT_EQ(got, id);
        object_free(d);
    }
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(unibrowser_search_snippets_dosearch(0, "", d, 0), -1);
    EXPECT_EQ(unibrowser_search_snippets_dosearch(0, "zqs'nip", d, 1), -1);
    object_free(d);
    t_dictionary* info = unibrowser_search_getsnippetdictionary("zqsnip.kivsnip");
    ASSERT_NE(info, nullptr);
    t_atom_long got = 0;
    EXPECT_EQ(dictionary_getlong(info, gensym("id"), &got), 0);
    EXPECT_EQ(got, id);
    object_free(info);
    EXPECT_EQ(unibrowser_search_getsnippetdictionary("no such snippet.kivsnip"), nullptr);
}

TEST_F(BrowserSearchInProgram, TheObjectOfTheDayIsTheSameAllDayAndEndsWithoutSnippets)
{
    t_database* db = kiv::app::kivdb_index();
    for (const char* name : {"zqobj1", "zqobj2", "zqobj3", "zqobj4"}) {
        const std::string n = brs_quoted(name);
        ASSERT_EQ(db_query_direct(db, nullptr,
                                  ("INSERT INTO _things (_filename, _kind, _name, _desc, _status, _path) VALUES (" + n +
                                   ", 'object', " + n + ", 'about " + name + "', '', 'root:/zqfixture')")
                                      .c_str()),
                  0);
        ASSERT_EQ(db_query_direct(db, nullptr,
                                  ("INSERT INTO _things (_filename, _kind, _name, _status, _package, _path) VALUES (" +
                                   n + ", 'reffile', " + n + ", '', 'Kiv', 'Q52:/docs/refpages')")
                                      .c_str()),
                  0);
    }
    auto drawn = [](bool (*has)(const char*)) {
        t_dictionary* d = dictionary_new();
        EXPECT_EQ(brsearch::ootd_draw(d, has), 0);
        symbol* name = nullptr;
        dictionary_getsym(d, gensym("name"), &name);
        object_free(d);
        return name ? std::string(name->name) : std::string();
    };
    auto any = [](const char*) { return true; };
    const std::string first = drawn(any);
    EXPECT_EQ(first.rfind("zqobj", 0), 0u);
    EXPECT_EQ(drawn(any), first);
    // No object with a snippet: the draw ends, with no object.
    EXPECT_EQ(drawn([](const char*) { return false; }), "");
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(unibrowser_search_ootd(d), 0);
    object_free(d);
}

TEST_F(BrowserSearchInProgram, MembershipAndTheListingOfEveryCollection)
{
    atom av[2];
    atom_setobj(av, string_new("a.wav"));
    atom_setobj(av + 1, string_new("b.wav"));
    t_collection* list = collection_new(gensym("m"), COLLECTION_TYPE_FILELIST, 2, av);
    object_free(atom_getobj(av));
    object_free(atom_getobj(av + 1));
    t_dictionary* d = nullptr;
    collection_maketestdictionary(list, &d);
    t_atom_long one = 0;
    EXPECT_EQ(dictionary_getentrycount(d), 2);
    EXPECT_EQ(dictionary_getlong(d, gensym("a.wav"), &one), 0);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(dictionary_getlong(d, gensym("b.wav"), &one), 0);
    object_free(d);
    object_free(list);
    for (const auto& [word, count] : {std::pair<const char*, long>{"zqkick", 1}, {"nothingzz", 0}}) {
        atom q;
        atom_setsym(&q, gensym(word));
        t_collection* query = collection_new(gensym("q"), COLLECTION_TYPE_QUERY, 1, &q);
        collection_maketestdictionary(query, &d);
        EXPECT_EQ(dictionary_getentrycount(d), count) << word;
        object_free(d);
        object_free(query);
    }

    d = dictionary_new();
    EXPECT_EQ(unibrowser_search_collection_getall(d), -1);
    object* arr = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("collections"), &arr), 0);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(arr)), 2);
    ASSERT_EQ(dictionary_getatomarray(d, gensym("factory"), &arr), 0);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(arr)), 1);
    ASSERT_EQ(dictionary_getatomarray(d, gensym("packages"), &arr), 0);
    long n = 0;
    atom* items = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &n, &items);
    ASSERT_EQ(n, 1);
    auto* kit = static_cast<t_dictionary*>(atom_getobj(items));
    symbol* s = nullptr;
    dictionary_getsym(kit, gensym("name"), &s);
    EXPECT_EQ(s, gensym("Kit"));
    ASSERT_EQ(dictionary_getatomarray(kit, gensym("contents"), &arr), 0);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(arr)), 2);
    object_free(d);
}

// Search texts and saved searches are outside input: parentheses nested without end and a saved
// search that names itself several times end in bounded time and stack.
TEST_F(BrowserSearchInProgram, DeepParenthesesAndSelfNamingSavedSearchesStayBounded)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "(zqa ";
    const brsearch::TermList terms = brsearch::read_terms(deep.c_str());
    std::size_t depth = 0;
    for (const brsearch::TermList* list = &terms; !list->empty() && list->back()->group; list = &list->back()->terms)
        ++depth;
    EXPECT_EQ(depth, brsearch::kGroupDepth);
    std::string optimized;
    EXPECT_FALSE(brsearch::search_statement(deep.c_str(), &optimized, nullptr).empty());

    std::ofstream(user_ / "Fan.kivcoll")
        << R"({"name": "Fan", "type": "query", "contents": ["zqa collection:Fan collection:Fan collection:Fan collection:Fan"]})";
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> rows;
    EXPECT_TRUE(search_rows("collection:Fan", &rows));
    EXPECT_EQ(rows, std::set<std::string>{"zqa.txt"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
