// Templates, per-patcher defaults, the SQL access layer over the "sqlite" class, the file
// database without an engine, object prototypes and the menus' small services, in a program
// started in this process over folders of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/db.h"
#include "editing_environment.h"
#include "patcher_text.h"
#include "program_support.h"
#include "database/db_arguments.h"
#include "database/kivdb_internal.h"
#include "objects/app_interfaces_files.h"
#include "extras/extras.h"
#include "files/path_roots.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/filetypelist.h"
#include "kiv/folders.h"
#include "kiv/jgraphics.h"
#include "kiv/stdfolders.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "packages/packages.h"
#include "prototypes/object_prototypes.h"
#include "shell/startup.h"
#include "support/log_capture.h"
#include "templates/patcher_defaults.h"
#include "templates/templates.h"

namespace {

namespace fs = std::filesystem;

// The default text of file(), for tests that only need a patcher file to exist under some name. It
// is a valid patcher with no boxes and no lines.
constexpr const char* kPatcherText = R"({"patcher": {"rect": [0, 0, 200, 100], "boxes": [], "lines": []}})";

// The fixture behind several suite names below, which are aliases of this class. Each test makes
// its own temporary folder and starts the layers over it, and TearDown undoes both, so a test may
// write what it likes below base_. Patchers made with patcher() belong to the fixture.
class SettingsStores : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset TMPDIR and an empty one are treated alike: both fall back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/storesXXXXXX";
        // mkdtemp replaces the six X's inside the string it is given, so it needs the writable
        // buffer, and base_ can be taken from templ only after the call.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        base_ = templ;
        // The package is on disk and the root names are set before the layers start.
        // PackageEntryOfStandaloneBuilding relies on finding this P. The second root, "none", is a
        // folder the fixture does not create.
        file(base_ / "packages" / "P" / "package-info.json", R"({"name": "P"})");
        kiv::app::packages_set_root_names((base_ / "packages").string().append("/").c_str(),
                                          (base_ / "none").string().append("/").c_str());
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // Set only once the layers are up. An ASSERT that fails earlier leaves SetUp, but
        // GoogleTest still calls TearDown, which must then not stop layers that never started.
        started_ = true;
    }

    void TearDown() override
    {
        // The order matters: templates and patchers are released through the runtime, so they go
        // while the layers still run, and stop_layers comes after them.
        templates_free();
        for (object* p : patchers_)
            object_free(p);
        if (started_)
            kiv::app::stop_layers();
        // With an error_code, remove_all reports a failure there instead of throwing, so a folder
        // that can't be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Writes a text file, making the folders above it first. An existing file is replaced, since
    // the stream truncates it.
    static void file(const fs::path& p, const std::string& text = kPatcherText)
    {
        fs::create_directories(p.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // next line of a test can already have the runtime read the file.
        std::ofstream(p) << text;
    }

    // Makes the folder if needed and turns it into the runtime's path number, with 0 as the answer
    // on failure. The added slash makes the text name the folder itself; the file name handed back
    // is ignored.
    static short path_id(const fs::path& folder)
    {
        fs::create_directories(folder);
        short id = 0;
        char name[MAX_FILENAME_CHARS] = "";
        return path_frompathname((folder.string() + "/").c_str(), &id, name) == 0 ? id : 0;
    }

    // The user's program folder, which the runtime reads but never makes.
    static fs::path user_folder()
    {
        char docs[MAX_PATH_CHARS] = "";
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and so can't be
        // used in a function that returns a path.
        EXPECT_EQ(path_toabsolutesystempath(path_userdocfolder(), "", docs), 0);
        const fs::path folder = fs::path(docs) / path_userkivfoldername();
        fs::create_directories(folder);
        return folder;
    }

    // The patcher is noted in patchers_ and freed by TearDown. A test must not free it as well;
    // one that needs a patcher to die early makes its own with object_new_typed.
    t_jpatcher* patcher()
    {
        auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        patchers_.push_back(p);
        return reinterpret_cast<t_jpatcher*>(p);
    }

    // A template folder holding one template with the patcher dictionary's text.
    void one_template(const char* patcher_entries)
    {
        // patcher_entries is the inside of the patcher object, without its braces: the text
        // "gridonopen": 2 ends up in the file as {"patcher": {"gridonopen": 2}}. The template is
        // then known by the file's name without its extension, "T".
        const fs::path folder = base_ / "templates";
        file(folder / "T.kivpat", std::string(R"({"patcher": {)") + patcher_entries + "}}");
        const short id = path_id(folder);
        templates_setfolders(&id, 1);
    }

    fs::path base_;
    bool started_ = false;
    std::vector<object*> patchers_;
};

using Templates = SettingsStores;

TEST_F(Templates, FileNamesOfTwoFoldersAreSortedAfterNone)
{
    long count = -1;
    symbol** names = nullptr;
    templates_getfilenames(&count, &names);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);

    file(base_ / "one" / "Dark.kivpat");
    file(base_ / "two" / "Bright.kivpat");
    const short folders[] = {path_id(base_ / "one"), path_id(base_ / "two")};
    // The folders are given with Dark's first and Bright's second, so the order expected below can
    // come only from sorting across both folders, not from listing them in turn.
    templates_setfolders(folders, 2);
    templates_getfilenames(&count, &names);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0]->name, "<none>");
    EXPECT_STREQ(names[1]->name, "Bright");
    EXPECT_STREQ(names[2]->name, "Dark");
    // The array belongs to the caller; the symbols in it do not and are left alone.
    sysmem_freeptr(names);

    char found[MAX_FILENAME_CHARS];
    short where = 0;
    ASSERT_EQ(templates_find(gensym("Bright"), found, &where), 0);
    EXPECT_STREQ(found, "Bright.kivpat");
    EXPECT_EQ(where, folders[1]);
    EXPECT_EQ(templates_find(gensym("Missing"), found, &where), -1);
}

TEST_F(Templates, AppliedAttributes)
{
    // The grid values of the file arrive one lower in the patcher's fields: 2 becomes 1 and 1
    // becomes 0. The unknown key at the end must not keep the other entries from being applied.
    one_template(R"("bgcolor": [0.25, 0.5, 0.75, 1.0], "gridonopen": 2, "gridsnaponopen": 1, "notanattribute": 7)");
    t_jpatcher* p = patcher();
    // Set to 1 beforehand, so that the 0 checked below is seen to be written by the template and
    // is not just the field's earlier value.
    p->gridsnaponopen = 1;
    templates_applyattributes(p, gensym("T"));
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.red, 0.25);
    EXPECT_DOUBLE_EQ(p->locked_bgcolor.blue, 0.75);
    EXPECT_EQ(p->gridonopen, 1);
    EXPECT_EQ(p->gridsnaponopen, 0);

    // A missing template leaves the patcher as it was.
    templates_applyattributes(p, gensym("Missing"));
    EXPECT_EQ(p->gridonopen, 1);
}

TEST_F(Templates, TheTemplatesStylesAreMadeInThePatcher)
{
    // The second style nests a dictionary and an array inside a list, so the conversion has to
    // cope with values that are not plain numbers, and the style must still be made.
    one_template(R"("styles": [{"name": "tstyle", "default": {"bgcolor": [1, 0, 0, 1]}},
                               {"name": "tnested", "default": {"list": [{"a": 1}, [2]]}}])");
    t_jpatcher* p = patcher();
    templates_applyattributes(p, gensym("T"));
    EXPECT_NE(style_lookup(p, gensym("tstyle")), nullptr);
    EXPECT_NE(style_lookup(p, gensym("tnested")), nullptr);
}

TEST_F(Templates, SavingRefusesBlankNamesAndFolders)
{
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    t_jpatcher* p = patcher();
    const fs::path user = user_folder();
    templates_savepatcher(p, gensym(""), 0);
    EXPECT_TRUE(log.contains("can't create template with a blank name"));
    // The name is one file of the Templates folder.
    for (const char* name : {"../escaped", "a/b", ".."}) {
        // Emptied for each name, or the message logged for the previous one would satisfy the
        // check.
        log.clear();
        templates_savepatcher(p, gensym(name), 0);
        EXPECT_TRUE(log.contains("a template name can't hold a folder")) << name;
    }
    // Templates are saved in a folder directly below the user folder, so "../escaped" would have
    // landed here, one level up.
    EXPECT_FALSE(fs::exists(user / "escaped.kivpat"));
    // After the refused saves there is no default for "box", and a template that was never saved
    // loads as null, by the logging call and by the quiet one.
    EXPECT_EQ(templates_loaddefault(gensym("box")), nullptr);
    EXPECT_EQ(templates_load(gensym("Mine")), nullptr);
    EXPECT_EQ(templates_load_quiet(gensym("Mine")), nullptr);
    std::error_code ec;
    // TearDown removes base_ alone, so a test that has called user_folder() clears that folder
    // itself.
    fs::remove_all(user, ec);
}

using PatcherDefaults = SettingsStores;

TEST_F(PatcherDefaults, InheritedFromTheTopThenTheGlobalValue)
{
    t_jpatcher* top = patcher();
    // A "p inner" box holds a patcher of its own. Asking its object for "subpatcher" gives that
    // inner patcher, whose parent is top: the chain the lookups below climb.
    auto* holder = static_cast<object*>(
        newobject_sprintf(top, "@kivclass newobj @text \"p inner\" @patching_rect 10 10 60 22"));
    ASSERT_NE(holder, nullptr);
    auto* inner = static_cast<t_jpatcher*>(object_method(jbox_get_object(holder), gensym("subpatcher"), nullptr, nullptr));
    ASSERT_NE(inner, nullptr);
    symbol* key = gensym("stores_test_key");
    atom out[4];
    long n = 0;
    // Neither patcher nor the global store has the key yet, and that is reported as -1.
    EXPECT_EQ(patcher_getdefault(inner, key, &n, out), -1);

    atom global[1];
    atom_setlong(global, 9);
    ASSERT_EQ(patcher_setdefault(PATCHER_DEFAULT_GLOBAL, key, 1, global), 0);
    ASSERT_EQ(patcher_getdefault(inner, key, &n, out), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(out), 9);

    atom mine[2];
    atom_setlong(mine, 1);
    atom_setsym(mine + 1, gensym("top"));
    // Set on top but asked of inner: the nearest value up the chain wins over the global one, and
    // it replaces the whole list, so two atoms come back instead of the single 9.
    ASSERT_EQ(patcher_setdefault(top, key, 2, mine), 0);
    ASSERT_EQ(patcher_getdefault(inner, key, &n, out), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(atom_getsym(out + 1), gensym("top"));

    EXPECT_EQ(patcher_removedefault(top, key), 0);
    // The second removal finds nothing and says so with -1. The freed-patcher test uses the same
    // answer to show that no value is left.
    EXPECT_EQ(patcher_removedefault(top, key), -1);
    // With top's value gone, the global 9 shows through again: setting a value on a patcher hid it
    // and did not overwrite it.
    ASSERT_EQ(patcher_getdefault(inner, key, &n, out), 0);
    EXPECT_EQ(atom_getlong(out), 9);
    EXPECT_EQ(patcher_removedefault(PATCHER_DEFAULT_GLOBAL, key), 0);
}

TEST_F(PatcherDefaults, AFreedPatcherLeavesNoValueBehind)
{
    symbol* key = gensym("stores_freed_key");
    // Made directly and not with patcher(), since this test frees it itself and TearDown would
    // free it a second time.
    auto* gone = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(gone, nullptr);
    atom value[1];
    atom_setlong(value, 3);
    ASSERT_EQ(patcher_setdefault(reinterpret_cast<t_jpatcher*>(gone), key, 1, value), 0);
    object_free(gone);
    // A later patcher at that address would have inherited it: nothing is kept for the address.
    EXPECT_EQ(patcher_removedefault(reinterpret_cast<t_jpatcher*>(gone), key), -1);
    // The values of live patchers and the global value are kept.
    t_jpatcher* live = patcher();
    ASSERT_EQ(patcher_setdefault(live, key, 1, value), 0);
    ASSERT_EQ(patcher_setdefault(PATCHER_DEFAULT_GLOBAL, key, 1, value), 0);
    atom out[1];
    long n = 0;
    EXPECT_EQ(patcher_getdefault(live, key, &n, out), 0);
    EXPECT_EQ(patcher_removedefault(live, key), 0);
    EXPECT_EQ(patcher_removedefault(PATCHER_DEFAULT_GLOBAL, key), 0);
}

using DbLayer = SettingsStores;

TEST_F(DbLayer, TablesRowsAndValuesOverTheSqliteClass)
{
    ASSERT_NE(class_getifloaded(gensym("nobox"), gensym("sqlite")), nullptr);
    ASSERT_NE(class_getifloaded(gensym("nobox"), gensym("sqlite_result")), nullptr);
    {
        // Attributes can be given as creation arguments: "@db" followed by its value must be
        // readable from the new object.
        atom args[2];
        atom_setsym(args, gensym("@db"));
        atom_setsym(args + 1, gensym("probe"));
        object* probe = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("sqlite"), 2, args));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(object_attr_getsym(probe, gensym("db")), gensym("probe"));
        object_free(probe);
    }
    t_database* db = nullptr;
    const std::string file_name = (base_ / "test.db").string();
    ASSERT_EQ(db_open(gensym("stores"), file_name.c_str(), &db), 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(object_attr_getsym(db, gensym("filename"))->name, file_name);

    ASSERT_EQ(db_query_table_new(db, "things"), 0);
    ASSERT_EQ(db_query_table_new(db, "data"), 0);
    ASSERT_EQ(db_query_table_addcolumn(db, "things", "name", "TEXT", nullptr), 0);
    ASSERT_EQ(db_query_table_addcolumn(db, "things", "size", "INTEGER", "DEFAULT 0"), 0);
    {
        // An existing column fails without a log line; other failures are logged.
        kiv::test::LoggerRunning running;
        kiv::test::LogCapture log;
        EXPECT_NE(db_query_table_addcolumn(db, "things", "name", "TEXT", nullptr), 0);
        // Reads 1 after the failed call: the silence for an existing column lasts only for that
        // call and does not leave logging switched off for the database.
        EXPECT_EQ(object_attr_getlong(db, gensym("log")), 1);
        EXPECT_FALSE(log.contains("duplicate column"));
        // The same failure through the plain query call is logged, which shows that the silence
        // above belongs to db_query_table_addcolumn.
        EXPECT_NE(db_query_direct(db, nullptr, "ALTER TABLE things ADD COLUMN name TEXT"), 0);
        EXPECT_TRUE(log.contains("duplicate column"));
    }

    t_db_result* r = nullptr;
    // A new table gets a key column named after it, without a final s: "things" has thing_id.
    // "data" has no s to lose and has data_id.
    ASSERT_EQ(db_query_direct(db, &r, "SELECT thing_id FROM things"), 0);
    EXPECT_STREQ(db_result_fieldname(r, 0), "thing_id");
    object_free(r);
    ASSERT_EQ(db_query_direct(db, &r, "SELECT data_id FROM data"), 0);
    object_free(r);

    ASSERT_EQ(db_query(db, nullptr, "INSERT INTO things (name, size) VALUES ('%s', %d)", "a", 3), 0);
    long id = 0;
    db_query_getlastinsertid(db, &id);
    EXPECT_EQ(id, 1);
    // An explicit NULL also bypasses the column's DEFAULT 0, so this row has no size at all. The
    // row inserted after it leaves size out and does get 0.
    ASSERT_EQ(db_query(db, nullptr, "INSERT INTO things (name, size) VALUES (NULL, NULL)"), 0);
    // Formatted once: the percent sign reaches the engine as it was given.
    ASSERT_EQ(db_query_silent(db, nullptr, "INSERT INTO things (name) VALUES ('%s')", "100%d"), 0);

    // Ordering by the key gives the rows in the order they were inserted, so the record numbers
    // below are 0 for "a", 1 for the NULL row and 2 for "100%d".
    ASSERT_EQ(db_query(db, &r, "SELECT name, size FROM things ORDER BY thing_id"), 0);
    ASSERT_EQ(db_result_numrecords(r), 3);
    EXPECT_EQ(db_result_numfields(r), 2);
    EXPECT_STREQ(db_result_string(r, 0, 0), "a");
    EXPECT_EQ(db_result_long(r, 0, 1), 3);
    EXPECT_FLOAT_EQ(db_result_float(r, 0, 1), 3.0f);
    // A NULL field is a null pointer as a string but 0 as a number, so a caller that must tell
    // NULL from 0 has to ask for the string.
    EXPECT_EQ(db_result_string(r, 1, 0), nullptr);
    EXPECT_EQ(db_result_long(r, 1, 1), 0);
    EXPECT_STREQ(db_result_string(r, 2, 0), "100%d");
    // nextrecord moves a cursor of its own, apart from the indexed reads above. Three calls use up
    // the three rows, the fourth answers null, and db_result_reset starts again at the first row.
    char** record = db_result_nextrecord(r);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record[0], "a");
    db_result_nextrecord(r);
    db_result_nextrecord(r);
    EXPECT_EQ(db_result_nextrecord(r), nullptr);
    db_result_reset(r);
    EXPECT_NE(db_result_nextrecord(r), nullptr);
    // Clearing drops the rows, not the result object, which still has to be freed.
    db_result_clear(r);
    EXPECT_EQ(db_result_numrecords(r), 0);
    object_free(r);

    t_db_view* view = nullptr;
    // Only the first row matches, as the sizes are 3, NULL and 0. After the query is changed
    // below, the same view answers all three rows. Each result fetched from a view is freed by the
    // caller.
    ASSERT_EQ(db_view_create(db, "SELECT name FROM things WHERE size = 3", &view), 0);
    ASSERT_EQ(db_view_getresult(view, &r), 0);
    EXPECT_EQ(db_result_numrecords(r), 1);
    object_free(r);
    ASSERT_EQ(db_view_setquery(view, "SELECT name FROM things"), 0);
    ASSERT_EQ(db_view_getresult(view, &r), 0);
    EXPECT_EQ(db_result_numrecords(r), 3);
    object_free(r);
    // Takes the address of the pointer and nulls it, as db_close does with the database, so no
    // stale pointer stays with the caller.
    EXPECT_EQ(db_view_remove(db, &view), 0);
    EXPECT_EQ(view, nullptr);

    EXPECT_EQ(db_close(&db), 0);
    EXPECT_EQ(db, nullptr);
    // Read-only: the file is there, writes fail.
    ASSERT_EQ(db_open_ext(gensym("stores"), file_name.c_str(), &db, DB_OPEN_FLAGS_READONLY), 0);
    EXPECT_EQ(object_attr_getlong(db, gensym("readonly")), 1);
    EXPECT_NE(db_query_silent(db, nullptr, "INSERT INTO things (name) VALUES ('b')"), 0);
    db_close(&db);
}

TEST_F(DbLayer, IdentifiersAreQuoted)
{
    t_database* db = nullptr;
    ASSERT_EQ(db_open(gensym("stores_ram"), nullptr, &db), 0);
    ASSERT_EQ(db_query_table_new(db, "kept"), 0);
    // A table name holding SQL creates a table of that name and runs nothing else.
    ASSERT_EQ(db_query_table_new(db, "x\" ( y ); DROP TABLE kept; --s"), 0);
    t_db_result* r = nullptr;
    ASSERT_EQ(db_query_direct(db, &r, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), 0);
    // Both tables are there, so the DROP inside the name was not run. The double quote in the name
    // is the critical character, because it would end a quoted identifier if it were passed on as
    // it is.
    ASSERT_EQ(db_result_numrecords(r), 2);
    EXPECT_STREQ(db_result_string(r, 0, 0), "kept");
    EXPECT_STREQ(db_result_string(r, 1, 0), "x\" ( y ); DROP TABLE kept; --s");
    object_free(r);
    db_close(&db);
}

TEST_F(DbLayer, AViewOutlivingItsDatabaseAnswersNoRows)
{
    t_database* db = nullptr;
    ASSERT_EQ(db_open(gensym("stores_ram"), nullptr, &db), 0);
    // Both statements of one text are run: the table is made and its row inserted in a single
    // call.
    ASSERT_EQ(db_query_direct(db, nullptr, "CREATE TABLE t (a); INSERT INTO t VALUES (1)"), 0);
    t_db_view* view = nullptr;
    ASSERT_EQ(db_view_create(db, "SELECT a FROM t", &view), 0);
    // A view freed by its owner is forgotten by its database.
    t_db_view* freed = nullptr;
    ASSERT_EQ(db_view_create(db, "SELECT a FROM t", &freed), 0);
    // Freed directly and not with db_view_remove, so that db_close below has to cope with a view
    // that is already gone.
    object_free(freed);
    db_close(&db);
    t_db_result* r = nullptr;
    // The call still succeeds for a view without a database. The result may be null here, which
    // db_result_numrecords counts as 0 rows, hence the test before freeing it.
    ASSERT_EQ(db_view_getresult(view, &r), 0);
    EXPECT_EQ(db_result_numrecords(r), 0);
    if (r)
        object_free(r);
    object_free(view);
}

TEST_F(DbLayer, NullDatabasesLongTextAndNoEngine)
{
    // An address that is not null and never used as one: the null seen after the failed query must
    // have been written by the call.
    t_db_result* r = reinterpret_cast<t_db_result*>(1);
    // A null database is a failure for both query forms.
    EXPECT_EQ(db_query(nullptr, &r, "SELECT 1"), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(db_query_direct(nullptr, &r, "SELECT 1"), -1);
    EXPECT_EQ(db_view_setquery(nullptr, "x"), -1);
    EXPECT_EQ(db_result_nextrecord(nullptr), nullptr);
    EXPECT_EQ(db_result_numrecords(nullptr), 0);

    t_database* db = nullptr;
    ASSERT_EQ(db_open(gensym("stores_ram"), nullptr, &db), 0);
    const std::string longtext(4096, 'x');
    EXPECT_EQ(db_query(db, nullptr, "%s", longtext.c_str()), -1);
    db_close(&db);

    db_deinit();
    EXPECT_EQ(db_open(gensym("stores_ram"), nullptr, &db), -1);
    EXPECT_EQ(db, nullptr);
    // Starts the engine again, so that the open below succeeds and the rest of the process is not
    // left without it.
    db_init();
    EXPECT_EQ(db_open(gensym("stores_ram"), nullptr, &db), 0);
    db_close(&db);
}

TEST_F(DbLayer, ReadOnlyComesBeforeTheFileName)
{
    // Turns each atom into text, so that symbols and numbers can be compared with one list of
    // strings. The zero size and null pointer have atom_gettext allocate the buffer, which is
    // freed here.
    const auto texts = [](const std::vector<atom>& args) {
        std::vector<std::string> out;
        for (const atom& a : args) {
            char* text = nullptr;
            long size = 0;
            atom_gettext(1, &a, &size, &text, 0);
            out.emplace_back(text ? text : "");
            sysmem_freeptr(text);
        }
        return out;
    };
    std::vector<atom> args;
    ASSERT_TRUE(kiv::app::db_open_arguments(gensym("n"), "/tmp/x.db", DB_OPEN_FLAGS_READONLY, args));
    EXPECT_EQ(texts(args),
              (std::vector<std::string>{"@rambased", "0", "@readonly", "1", "@filename", "/tmp/x.db", "@db", "n"}));
    // args still holds the eight atoms of the first call, so the two expected below also show that
    // the list is replaced, not added to. Without a file name the read-only flag has no effect on
    // the list.
    ASSERT_TRUE(kiv::app::db_open_arguments(gensym("n"), nullptr, DB_OPEN_FLAGS_READONLY, args));
    EXPECT_EQ(texts(args), (std::vector<std::string>{"@db", "n"}));
}

TEST(DbDates, TextRoundTripAndDateOnlyText)
{
    t_ptr_uint seconds = 0;
    db_util_stringtodate("2024-02-29 13:05:09", &seconds);
    char text[DB_DATE_TEXT_SIZE];
    db_util_datetostring(seconds, text);
    EXPECT_STREQ(text, "2024-02-29 13:05:09");
    t_ptr_uint midnight = 0;
    db_util_stringtodate("2024-02-29", &midnight);
    // Only the difference is checked, so the test does not depend on where the count of seconds
    // begins: 13 hours, 5 minutes and 9 seconds are 46800 + 300 + 9 = 47109.
    EXPECT_EQ(seconds - midnight, 13u * 3600 + 5 * 60 + 9);
    db_util_datetostring(midnight, text);
    EXPECT_STREQ(text, "2024-02-29 00:00:00");
}

using FileDatabase = SettingsStores;

TEST_F(FileDatabase, EscapingConformingQueriesAndFixedAnswers)
{
    char* out = nullptr;
    // Answers 1 when it had to double a quote, and out is then a new buffer for the caller to
    // free. With nothing to escape it answers 0 and out is the input pointer itself, which must
    // not be freed.
    EXPECT_EQ(kivdb_escape_singlequotes("it's", &out), 1);
    EXPECT_STREQ(out, "it''s");
    sysmem_freeptr(out);
    const char* plain = "plain";
    EXPECT_EQ(kivdb_escape_singlequotes(plain, &out), 0);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(kivdb_escape_singlequotes(nullptr, &out), 0);
    EXPECT_EQ(out, nullptr);

    // A plug-in path takes the plug-in form first, which drops the info suffix; the other
    // forms fail and would leave the text as it is.
    char conformed[MAX_PATH_CHARS] = "";
    kivdb_pathname_conform("Q52_VST3:/Synth.vst3info", conformed);
    EXPECT_STREQ(conformed, "Q52_VST3:/Synth");
    // A text no path type takes is copied.
    kivdb_pathname_conform("", conformed);
    EXPECT_STREQ(conformed, "");

    // Statements run on the file database; a failed one answers -1 and no result.
    t_db_result* r = reinterpret_cast<t_db_result*>(1);
    EXPECT_EQ(kivdb_query_direct("x", &r), -1);
    EXPECT_EQ(r, nullptr);
    // The doubled quote is SQL's escape inside a literal, so the engine stores and returns it as a
    // single one.
    ASSERT_EQ(kivdb_query(&r, "SELECT %d, '%s'", 7, "it''s"), 0);
    EXPECT_EQ(db_result_long(r, 0, 0), 7);
    EXPECT_STREQ(db_result_string(r, 0, 1), "it's");
    object_free(r);
    EXPECT_EQ(kivdb_search_sprintf(&r, "SELECT COUNT(*) FROM _environment WHERE _key IS '%s'", "builddate"), 0);
    EXPECT_EQ(db_result_long(r, 0, 0), 1);
    object_free(r);
    EXPECT_EQ(kivdb_search_sprintf(&r, "x"), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(kivdb_search(nullptr, 0, &r), -1);
    EXPECT_EQ(kivdb_getstate(), -1);
    EXPECT_EQ(kivdb_getpath(), gensym(""));
    EXPECT_EQ(kivdb_addfile("/x", nullptr), -1);
    EXPECT_EQ(kivdb_user_singleton_exists("x"), 0);
    // The kernel's slot answers through the same functions.
    interface_kivdb_pathname_conform("Q52_VST3:/Synth.vst3info", conformed);
    // The buffer was left empty by the conforming of "" above, so this text must come from the
    // interface's call.
    EXPECT_STREQ(conformed, "Q52_VST3:/Synth");
    EXPECT_EQ(object_method(gensym("kiv")->binding, gensym("db.reset")), nullptr);
}

TEST_F(FileDatabase, FolderQueryText)
{
    // The folder's name holds a double quote because the query puts the path between double
    // quotes: it"s must appear there as it""s, which the loop below works out for the expected
    // text.
    const fs::path folder = base_ / "it\"s";
    const short id = path_id(folder);
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(id, "", name), 0);
    char conform[MAX_PATH_CHARS];
    path_nameconform(name, conform, PATH_STYLE_DEFAULT, PATH_TYPE_DATABASE);
    std::string quoted;
    for (const char* p = conform; *p; ++p)
        quoted += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    const std::string head =
        "SELECT DISTINCT _filename, _type FROM _things WHERE _status = '' AND _path = \"" + quoted + "\"";
    EXPECT_EQ(kiv::app::kivdb_enumerate_query(id, nullptr, 0), head + " ORDER BY _filename");
    // A filter hands back a string object with a condition, which the query adds in parentheses
    // after AND.
    auto filter = +[](void*, short) { return string_new("_kind = 'patcher'"); };
    EXPECT_EQ(kiv::app::kivdb_enumerate_query(id, filter, 0), head + " AND (_kind = 'patcher') ORDER BY _filename");
    const std::string typed = kiv::app::kivdb_enumerate_query(id, filter, TYPELIST_PATCHERS);
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the head and the type condition.
    EXPECT_EQ(typed.rfind(head + " AND _type IN ('", 0), 0u) << typed;
    EXPECT_NE(typed.find("'JSON'"), std::string::npos) << typed;
    // When a type list is given together with a filter, the types are used and the filter's
    // condition does not appear.
    EXPECT_EQ(typed.find("_kind"), std::string::npos);
}

using Extras = SettingsStores;

TEST_F(Extras, MenuFilters)
{
    struct Case {
        long (*filter)(unsigned int, const char*, short);
        unsigned int type;
        const char* name;
        long left_out;
    };
    // The folder name has to match as a whole: "lib" is left out and "library" stays.
    // prefeditors_filter marks its entry with -1 where the other two answer 1.
    const Case cases[] = {
        {&examples_filter, FILEFORMAT_FOLDER_TYPE, "lib", 1},
        {&examples_filter, FILEFORMAT_FOLDER_TYPE, "library", 0},
        {&examples_filter, 'JSON', "demo.kivpat", 0},
        {&examples_filter, 'TEXT', "notes.txt", 1},
        {&examples_filter, 'aqvd', "device.aqvd", 0},
        {&examples_filter, 'JSON', "x.kivhelp", 0},
        {&extras_filter, 'JSON', "a.kivpat", 0},
        {&extras_filter, 'TEXT', "a.txt", 1},
        {&prefeditors_filter, 'JSON', "Audio Status.kivpat", -1},
        {&prefeditors_filter, 'JSON', "Other.kivpat", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter(c.type, c.name, 0), c.left_out) << c.name;
}

TEST_F(Extras, PackageEntryOfStandaloneBuilding)
{
    binbuf* b = binbuf_new();
    atom subs[2];
    atom_setsym(subs, gensym("a"));
    atom_setsym(subs + 1, gensym("b"));
    t_atomarray* names = atomarray_new(2, subs);
    // The package's name and its chosen parts are joined with underscores: P with a and b gives
    // the P_a_b checked below.
    fileusage_addpackage(b, "P", names);
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    fileusage_addpackage(b, "Nowhere", nullptr);
    EXPECT_TRUE(log.contains("unable to locate package 'Nowhere', could not add to standalone"));
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    ASSERT_EQ(binbuf_totext(b, h, &size), 0);
    // Built with the size that binbuf_totext reported, so it does not rely on a terminating zero
    // in the handle.
    const std::string lines(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
    EXPECT_EQ(lines.rfind("#CX addpackage P P_a_b", 0), 0u) << lines;
    EXPECT_EQ(lines.find("Nowhere"), std::string::npos);
    object_free(names);
    object_free(b);
}

TEST_F(Extras, FileKindIconFallsBackToTheKindName)
{
    // The program's support folder is its resources folder of the sources.
    static short support = 0;
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(KIV_EXAMPLES_DIR "/../resources/", &support, name), 0);
    // A copy of the present roots with only the support folder exchanged. The lambda can read
    // support without a capture because that variable is static.
    kiv::files::PathRoots roots = kiv::files::path_roots();
    roots.support_folder = [] { return support; };
    // Kept so that the former roots can be put back at the end: the replacement is a local of this
    // test and must not stay installed after it.
    const kiv::files::PathRoots* before = &kiv::files::path_roots();
    kiv::files::set_path_roots(&roots);

    // "file" names no icon file in the kind table: its icon is "file_icon.png".
    ASSERT_EQ(filekind_geticonfileforname(gensym("file")), nullptr);
    t_jsurface* s = filekind_nametoicon(gensym("file"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 16);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(filekind_nametoicon(gensym("no_such_kind")), nullptr);
    kiv::files::set_path_roots(before);
}

TEST_F(Extras, QueryKindNamesAndValuesFromTheResult)
{
    // The database is closed before the function returns, so the result has to stay readable
    // without it. Its first column gives the names and its second the values.
    auto fn = +[](t_querykind*, t_db_result** result, void*, void*, void*, void*) -> t_kiv_err {
        t_database* db = nullptr;
        db_open(gensym("stores_query"), nullptr, &db);
        const t_kiv_err err = db_query_direct(db, result, "SELECT 'one', 'v1' UNION ALL SELECT 'two', 'v2'");
        db_close(&db);
        return err;
    };
    t_querykind* q = querykind_new(fn, gensym("Label"), nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    long count = 0;
    symbol** names = nullptr;
    symbol** values = nullptr;
    querykind_execute(q, &count, &names, &values, nullptr, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names[1], gensym("two"));
    EXPECT_EQ(values[0], gensym("v1"));
    sysmem_freeptr(names);
    sysmem_freeptr(values);
    symbol* label = nullptr;
    querykind_getlabel(q, &label);
    EXPECT_EQ(label, gensym("Label"));
    object_free(q);

    t_querykind* failing = querykind_new(+[](t_querykind*, t_db_result**, void*, void*, void*, void*) -> t_kiv_err {
        return -1;
    }, gensym("F"), nullptr, nullptr);
    // Set to 5 so that the 0 below is seen to be written when the query function fails. The null
    // for the values shows that a caller may ask for the names alone.
    count = 5;
    querykind_execute(failing, &count, &names, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    object_free(failing);
}

using Prototypes = SettingsStores;

TEST_F(Prototypes, FirstFileOfANameGroupFoldersAndTheSink)
{
    const fs::path user = user_folder();
    const fs::path root = user / "object-prototypes";
    file(root / "big" / "big.kivproto", R"({"box": {"kivclass": "big"}})");
    file(root / "big" / "big.kivpat");
    file(root / "kiv" / "slider" / "wide.kivproto", R"({"box": {"kivclass": "slider"}})");
    file(root / "kivx" / "x.kivproto", R"({"box": {"kivclass": "kivx"}})");
    // The layers were started before these files were written, so the prototypes are dropped and
    // read again.
    prototype_free();
    prototype_init5();

    // One prototype of the two files: whichever the folder listed first.
    const t_protorec* big = prototype_getnamed(gensym("big"), gensym("big"));
    ASSERT_NE(big, nullptr);
    t_dictionary* d = nullptr;
    // The two files in the folder share the name "big" and only one becomes the prototype. A
    // .kivproto file yields a dictionary; for the .kivpat the same request answers -1.
    const bool dictionary_first = std::strstr(big->filename->name, ".kivproto") != nullptr;
    EXPECT_EQ(prototype_getdictionary(gensym("big"), gensym("big"), &d), dictionary_first ? 0 : -1);
    if (d)
        object_free(d);
    binbuf* b = nullptr;

    // "kiv" is a group of class folders; "kivx" is a class folder.
    EXPECT_NE(prototype_getnamed(gensym("slider"), gensym("wide")), nullptr);
    EXPECT_EQ(prototype_getnamed(gensym("kiv"), gensym("wide")), nullptr);
    EXPECT_NE(prototype_getnamed(gensym("kivx"), gensym("x")), nullptr);
    // A null class looks the prototype up by its name alone and finds the one of "kivx".
    ASSERT_EQ(prototype_getdictionary(nullptr, gensym("x"), &d), 0);
    object_free(d);
    EXPECT_EQ(prototype_getbinbuf(gensym("nothing"), gensym("x"), &b), -1);

    // Messages to "#XXX" while prototype files are read go nowhere.
    object* sink = static_cast<object*>(gensym("#XXX")->binding);
    ASSERT_NE(sink, nullptr);
    atom a[1];
    atom_setlong(a, 1);
    EXPECT_EQ(object_method_typed(sink, gensym("anything_at_all"), 1, a, nullptr), 0);
    EXPECT_EQ(object_method_typed(sink, gensym("int"), 1, a, nullptr), 0);
    prototype_free();
    std::error_code ec;
    fs::remove_all(user, ec);
}

// Saving needs the editing environment, which renders patchers as text.
class TemplateSaving : public kiv::test::EditingEnvironment {
protected:
    void TearDown() override
    {
        templates_free();
        if (patcher_)
            object_free(patcher_);
    }
    object* patcher_ = nullptr;
};

TEST_F(TemplateSaving, WrittenIntoTheUserTemplatesFolderAndMadeTheDefault)
{
    patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher_, nullptr);
    auto* p = reinterpret_cast<t_jpatcher*>(patcher_);
    const short user = path_userkivfolder();
    ASSERT_NE(user, 0);
    char folder[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(user, "", folder), 0);
    const fs::path saved = fs::path(folder) / "Templates" / "Mine.kivpat";
    // The default is kept per class namespace, so this is the key under which templates_getdefault
    // finds "Mine" below.
    p->classnamespace = gensym("box");
    templates_savepatcher(p, gensym("Mine"), 1);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(templates_getdefault(gensym("box")), gensym("Mine"));
    t_dictionary* d = nullptr;
    short templates = 0;
    ASSERT_EQ(path_getpath(user, "Templates", &templates), 0);
    ASSERT_EQ(dictionary_read("Mine.kivpat", templates, &d), 0);
    object* inner = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, gensym("patcher"), &inner), 0);
    // Only the outer dictionary is freed; inner is part of it and goes with it.
    object_free(d);
    // "<none>" chosen as the default stores no name.
    templates_savepatcher(p, gensym("<none>"), 1);
    EXPECT_EQ(templates_getdefault(gensym("box")), gensym(""));
    std::error_code ec;
    fs::remove_all(fs::path(folder), ec);
}

// The program starts the SQL layer over its "sqlite" class, searches the file database it built
// from its search path (its own files are factory content, found only when asked for), finds the file kinds' icons in its own folder and keeps a cache folder: an external
// reaches all four through the plug-in interface.
TEST(SettingsStoresInProgram, AnExternalWorksADatabaseTheFileDatabaseAndAnIcon)
{
    kiv::test::TempFolder folder;
    // The external is a folder and not a single file, so it has to be copied recursively.
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/dbprobe.qvo", folder.path() + "/dbprobe.qvo",
                          std::filesystem::copy_options::recursive);
    // Each connection gives the source box, its outlet, the target box and its inlet, with boxes
    // counted from 0: loadbang starts dbprobe, whose first outlet goes to print. The checks below
    // read what print writes.
    kiv::test::write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "dbprobe", "print probe"},
                             {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    // Each line is looked for anywhere in the output, so their order is not checked. The line end
    // is part of the text, so "icon 16" would not match a longer number.
    for (const char* line : {"probe: open 0\n", "probe: row 1 first\n", "probe: row 2 it's\n",
                             "probe: date \"2024-02-29 13:05:09\"\n", "probe: filedb 0 0 \n", "probe: filedb 0 1 kivclues.json\n", "probe: icon 16\n",
                             "probe: cache 1 1\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out << run.err;
    // Read after the program has ended, so this shows that the cache index really reached the disk
    // and names the file that the external cached.
    std::ifstream index(folder.path() + "/Norwend/kiv/Settings/Cache/cacheinfo.json");
    const std::string text((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"dbprobe.jpg\""), std::string::npos) << text;
}

}  // namespace
