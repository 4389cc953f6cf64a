// The interface colour editor: its rows, what setting them does to the colour table and the
// global style, and its colour files in the application's and the user's folders.
#include <fstream>

#include "colour_fixture.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorwell.h"
#include "kiv/json.h"
#include "kiv/path.h"

namespace kiv::test::colour {
namespace {

namespace fs = std::filesystem;

// The object header is its one field: notices go to the shared log of modified(), so a case reads
// them there and not from an instance.
struct tcolourlistener {
    object ob;
};
// The static local is built on first use and outlives the cases, so a case that compares it must
// clear it first, or it also sees the notices of earlier cases.
std::vector<std::string>& modified()
{
    static std::vector<std::string> log;
    return log;
}
// For color_modified, data carries the colour's name as a symbol. The null test must come before
// the cast and the read of its name; other messages the table sends are dropped.
void tcolourlistener_notify(tcolourlistener*, symbol*, symbol* msg, void*, void* data)
{
    if (msg == gensym("color_modified") && data)
        modified().push_back(static_cast<symbol*>(data)->name);
}

// The answer of the name dialog below. It is shared by the whole program, so a case that changes
// it has to put "mine" back before it ends.
const char* s_typedname = "mine";
long typed_name(char** name)
{
    // The count includes the terminating null: "mine" takes 5 bytes. Without the extra one the
    // receiver would read past the end of the copy.
    const size_t n = std::strlen(s_typedname) + 1;
    *name = static_cast<char*>(sysmem_newptr(static_cast<long>(n)));
    std::memcpy(*name, s_typedname, n);
    return 0;
}

// An empty path answers both for a path id of 0 and for a failed conversion, so callers have a
// single thing to test with empty().
fs::path folder_of(short path)
{
    char name[4096] = "";
    return path && path_toabsolutesystempath(path, "", name) == 0 ? fs::path(name) : fs::path();
}

// Writes a colour file with one entry, taking green and blue as 0 and alpha as 1. The stream is a
// temporary: it is flushed and closed at the end of the statement, so the editor can read the file
// as soon as this returns.
void write_colour_file(const fs::path& file, const char* id, double red)
{
    std::ofstream(file) << "{ \"" << id << "\" : [ " << red << ", 0.0, 0.0, 1.0 ] }";
}

// The suite setup makes one colour with an off colour and one without, which the cases then set
// and read through the editor's rows. The colour table lasts for the process, so a case gives a
// row its starting value before relying on it.
class ColourEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        style_initclass();
        const t_jrgba on{0.1, 0.2, 0.3, 1}, off{0.4, 0.5, 0.6, 1};
        // Hidden: the colour menus of other cases in this program do not list them.
        jcolor_new(gensym("test_withoff"), &on, &off, 0, "With Off", "Testing", "hidden");
        jcolor_new(gensym("test_nooff"), &on, &off, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, "hidden");
        // The two test colours must exist by now: rows are made when the class is set up, and a
        // colour made later has none until the next call.
        coloreditor_initclass();
        coloreditor_setnamedialog(&typed_name);
        // The suite setup can run again in the same process when the tests are repeated, so the
        // class is registered just once.
        if (!class_findbyname(gensym("nobox"), gensym("tcolourlistener"))) {
            kivclass* c = class_new("tcolourlistener", nullptr, nullptr, sizeof(tcolourlistener), nullptr, 0);
            class_addmethod(c, as_method(&tcolourlistener_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
    }

    // Copies the names into strings, then frees the array the call handed over. With a count of 0
    // the loop is skipped and the list is empty.
    static std::vector<std::string> rows()
    {
        t_atom_long count = 0;
        symbol** names = nullptr;
        object_attr_getnames(coloreditor_get(), &count, &names);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < count; ++i)
            out.emplace_back(names[i]->name);
        sysmem_freeptr(names);
        return out;
    }

    static bool has_row(const std::string& name)
    {
        // The copy is needed: begin() and end() have to come from the same vector, and two calls
        // of rows() would give iterators into different ones.
        const auto all = rows();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
};

TEST_F(ColourEditor, RowsForColoursOffColoursAndStyleColours)
{
    ASSERT_NE(coloreditor_get(), nullptr);
    EXPECT_EQ(gensym("__coloreditor__")->binding, coloreditor_get());
    EXPECT_TRUE(has_row("test_withoff"));
    EXPECT_TRUE(has_row("test_withoff_off"));
    EXPECT_TRUE(has_row("test_nooff"));
    EXPECT_FALSE(has_row("test_nooff_off"));
    EXPECT_TRUE(has_row("bgcolor"));
    for (const std::string& name : rows())
        EXPECT_EQ(name.find("bgfillcolor_"), std::string::npos) << name;

    // Colours made after the class was set up get rows when it is set up again. The colour table
    // is the process's: each run of the case makes a colour of a new name.
    static int runs = 0;
    // The first run makes "test_later1", the second "test_later2". With a fixed name the second
    // run would find the row already there, and the check before the new setup would fail.
    const std::string later = "test_later" + std::to_string(++runs);
    const t_jrgba c{1, 1, 1, 1};
    jcolor_new(gensym(later.c_str()), &c, &c, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, "hidden");
    EXPECT_FALSE(has_row(later));
    coloreditor_initclass();
    EXPECT_TRUE(has_row(later));
}

TEST_F(ColourEditor, SettingAColourNotifiesAndAnOffColourDoesNot)
{
    object* editor = coloreditor_get();
    object* listener = make("tcolourlistener");
    // The listener is attached to the colour table itself, not to the editor, so the log shows
    // what the table announces when a row is set.
    void* table = gensym("jcolor_id2color")->binding;
    ASSERT_NE(table, nullptr);
    object_attach_byptr_register(listener, table, gensym("nobox"));
    modified().clear();

    const double on[4] = {0.9, 0.8, 0.7, 1}, off[4] = {0.3, 0.2, 0.1, 1};
    object_attr_setdouble_array(editor, gensym("test_withoff_off"), 4, off);
    EXPECT_TRUE(modified().empty());
    t_jrgba got_on{}, got_off{};
    jcolor_getcolor(gensym("test_withoff"), &got_on, &got_off);
    // Exact comparison works because the literal 0.3 stays a double all the way; a trip through
    // float would give 0.30000001.
    EXPECT_EQ(got_off.red, 0.3);
    EXPECT_EQ(colour_of(editor, "test_withoff_off"), (std::vector<double>{0.3, 0.2, 0.1, 1}));

    object_attr_setdouble_array(editor, gensym("test_withoff"), 4, on);
    EXPECT_EQ(modified(), (std::vector<std::string>{"test_withoff"}));
    EXPECT_EQ(colour_of(editor, "test_withoff"), (std::vector<double>{0.9, 0.8, 0.7, 1}));

    // Fewer than three numbers are no colour: nothing changes.
    atom two[2];
    atom_setfloat(two, 0);
    atom_setfloat(two + 1, 0);
    for (const char* name : {"test_withoff", "test_withoff_off"})
        object_attr_setvalueof(editor, gensym(name), 2, two);
    EXPECT_EQ(colour_of(editor, "test_withoff"), (std::vector<double>{0.9, 0.8, 0.7, 1}));
    EXPECT_EQ(colour_of(editor, "test_withoff_off"), (std::vector<double>{0.3, 0.2, 0.1, 1}));
    // The one entry is still that of the full "test_withoff" colour, so the refused values sent no
    // notice either.
    EXPECT_EQ(modified().size(), 1u);

    // Style colours are the global style's default values.
    const double bg[4] = {0.25, 0.5, 0.75, 1};
    object_attr_setdouble_array(editor, gensym("bgcolor"), 4, bg);
    EXPECT_EQ(colour_of(editor, "bgcolor"), (std::vector<double>{0.25, 0.5, 0.75, 1}));

    // The listener leaves the table before it is freed, so the table keeps no pointer to it.
    object_detach_byptr(listener, table);
    object_free(listener);
}

TEST_F(ColourEditor, SaveListAndLoadColourFiles)
{
    object* editor = coloreditor_get();
    const fs::path saved = folder_of(coloreditor_savefolder());
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.filename(), "customized-interfaces");
    // The application's folder of interface files (the program's folder here).
    const fs::path interfaces = folder_of(path_getsupportpath()) / "interfaces";
    fs::create_directories(interfaces);

    const double red[4] = {0.5, 0, 0, 1};
    // Red is 0.5 in the file saved here and 0.25 in the application's file written below, so the
    // value loaded at the end tells which of the two was read.
    object_attr_setdouble_array(editor, gensym("test_nooff"), 4, red);
    atom rv;
    // The file name comes from typed_name(): "mine" becomes "mine.kivcolors" in the save folder.
    object_method_typed(editor, gensym("savecolors"), 0, nullptr, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
    ASSERT_TRUE(fs::exists(saved / "mine.kivcolors"));
    t_dictionary* d = nullptr;
    ASSERT_EQ(dictionary_read("mine.kivcolors", coloreditor_savefolder(), &d), 0);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("test_nooff")));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("test_withoff_off")));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("bgcolor")));
    object_free(d);

    // The same name in both folders: the application's file is listed first and is the one read.
    write_colour_file(interfaces / "mine.kivcolors", "test_nooff", 0.25);
    write_colour_file(interfaces / "app.kivcolors", "unknown_key", 1);
    std::ofstream(interfaces / "notes.txt") << "x";
    symbol** names = nullptr;
    const long count = coloreditor_listcolorfiles(&names);
    std::vector<std::string> listed;
    for (long i = 0; i < count; ++i)
        listed.emplace_back(names[i]->name);
    sysmem_freeptr(names);
    // The two files of the application's folder come first, then the saved one, and notes.txt is
    // left out. The exact list holds only while no other colour file lies in the save folder, so
    // cases that add one must remove it.
    EXPECT_EQ(listed, (std::vector<std::string>{"app.kivcolors", "mine.kivcolors", "mine.kivcolors"}));

    atom name;
    atom_setsym(&name, gensym("mine.kivcolors"));
    object_method_typed(editor, gensym("loadcolorfile"), 1, &name, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
    EXPECT_EQ(colour_of(editor, "test_nooff"), (std::vector<double>{0.25, 0, 0, 1}));
    // A key that names no row is skipped.
    atom_setsym(&name, gensym("app.kivcolors"));
    object_method_typed(editor, gensym("loadcolorfile"), 1, &name, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
    fs::remove_all(interfaces);
}

// Names that would reach outside the colour folders are refused.
TEST_F(ColourEditor, OnlyBareFileNames)
{
    struct Case {
        const char* name;
        bool bare;
    };
    // A space inside a name is accepted. A separator, a leading dot or an empty name is refused.
    for (const Case& c : {Case{"mine", true}, Case{"my colours", true}, Case{"../evil", false},
                          Case{"sub/evil", false}, Case{".hidden", false}, Case{"", false}})
        EXPECT_EQ(coloreditor_isbarename(c.name) != 0, c.bare) << c.name;

    object* editor = coloreditor_get();
    const fs::path saved = folder_of(coloreditor_savefolder());
    s_typedname = "../escaped";
    atom rv;
    object_method_typed(editor, gensym("savecolors"), 0, nullptr, &rv);
    // Put back straight after the call, so later cases save under "mine" again.
    s_typedname = "mine";
    EXPECT_NE(atom_getlong(&rv), 0);
    EXPECT_FALSE(fs::exists(saved.parent_path() / "escaped.kivcolors"));

    atom name;
    // This leads back into the save folder, to a file that exists once the saving case has run;
    // then the refusal comes from the form of the name and not from a missing file.
    atom_setsym(&name, gensym("../customized-interfaces/mine.kivcolors"));
    object_method_typed(editor, gensym("loadcolorfile"), 1, &name, &rv);
    EXPECT_NE(atom_getlong(&rv), 0);
}

// A colour file with values that are no colours changes none of the rows it names.
TEST_F(ColourEditor, ValuesThatAreNoColoursAreSkipped)
{
    object* editor = coloreditor_get();
    const double row[4] = {0.125, 0.25, 0.375, 1};
    const char* names[] = {"bgcolor", "textcolor", "test_nooff", "test_withoff_off"};
    for (const char* n : names)
        object_attr_setdouble_array(editor, gensym(n), 4, row);
    const fs::path saved = folder_of(coloreditor_savefolder());
    // Four kinds of unusable value: text inside an array, two numbers only, plain text, and an
    // empty array. Loading still answers 0, since a skipped entry does not fail the file.
    std::ofstream(saved / "bad.kivcolors") << "{ \"bgcolor\" : [ \"x\" ], \"textcolor\" : [ 0.5, 0.5 ], "
                                              "\"test_nooff\" : \"y\", \"test_withoff_off\" : [ ] }";
    atom name, rv;
    atom_setsym(&name, gensym("bad.kivcolors"));
    object_method_typed(editor, gensym("loadcolorfile"), 1, &name, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);
    for (const char* n : names)
        EXPECT_EQ(colour_of(editor, n), (std::vector<double>{0.125, 0.25, 0.375, 1})) << n;
    // Left behind, this file would turn up in the list that the saving case compares exactly.
    fs::remove(saved / "bad.kivcolors");
}

}  // namespace
}  // namespace kiv::test::colour
