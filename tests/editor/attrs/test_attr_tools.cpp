// Attribute value tools on a probe class: the editor kind of an attribute, the
// changed-from-default test against "transform-defaults.json", and applying copied attributes.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jattrtools.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/text.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"

namespace {

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new kiv::test::EditorLayers);

// Edits no file of its own but serves as the object under test: the tests write these fields
// directly and the attribute functions read the same memory through the offsets given in
// probe_class(). The class is built on first use, and the fixture allocates a new Probe for each
// test, and for each case in the tests that call TearDown and SetUp by hand. Each array field is
// paired with a count field that tells how many values are in use. The fixture can also write a
// defaults file into a temporary folder and make that folder the default path, which it puts back
// afterwards.
struct Probe {
    object ob;
    double fontsize;
    double level;
    t_atom_long count;
    char flag;
    t_atom_long itemcount;
    t_atom_long items[3];
    t_atom_long plain;
    t_atom_long textcolorcount;
    double textcolor[4];
    t_atom_long toggle;
    symbol* tag;
    t_atom_long unflagged;
};

kivclass* probe_class()
{
    // The initialiser of a function-local static runs once, so the class is built and registered
    // on the first call and later calls return the same pointer.
    static kivclass* c = [] {
        kivclass* k = class_new("attrtools_probe", nullptr, nullptr, sizeof(Probe), nullptr, 0, 0);
        const long dirty = attrflag_dirty;
        auto add = [&](const char* name, const char* type, std::size_t offset, const char* style, long flags = attrflag_dirty) {
            class_addattr(k, attr_offset_new(name, gensym(type), flags, nullptr, nullptr, static_cast<t_atom_long>(offset)));
            // A null style adds no "style" at all, which differs from an empty one: "plain" and
            // "count" are both long, yet the first has no editor type and the second gives
            // "number".
            if (style) {
                atom s;
                atom_setsym(&s, gensym(style));
                class_attr_addattr_atoms(k, name, "style", gensym("symbol"), 0, 1, &s);
            }
        };
        add("fontsize", "float64", offsetof(Probe, fontsize), "enum");
        add("level", "float64", offsetof(Probe, level), "");
        add("count", "long", offsetof(Probe, count), "");
        add("flag", "char", offsetof(Probe, flag), "");
        add("plain", "long", offsetof(Probe, plain), nullptr);
        add("toggle", "long", offsetof(Probe, toggle), "onoff");
        add("tag", "symbol", offsetof(Probe, tag), "");
        // The explicit 0 replaces the default attrflag_dirty, so this attribute reports unchanged
        // whatever it holds.
        add("unflagged", "long", offsetof(Probe, unflagged), "", 0);
        class_addattr(k, attr_offset_array_new("items", gensym("long"), 3, dirty, nullptr, nullptr,
                                               offsetof(Probe, itemcount), offsetof(Probe, items)));
        class_attr_addattr_parse(k, "items", "style", gensym("symbol"), 0, "\"\"");
        class_addattr(k, attr_offset_array_new("textcolor", gensym("float64"), 4, dirty, nullptr, nullptr,
                                               offsetof(Probe, textcolorcount), offsetof(Probe, textcolor)));
        class_attr_addattr_parse(k, "textcolor", "style", gensym("symbol"), 0, "rgba");
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class AttrTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = static_cast<Probe*>(object_alloc(probe_class()));
        // The array attributes take their length from these counts, so "items" has three values
        // and "textcolor" four before a test writes anything.
        x->itemcount = 3;
        x->textcolorcount = 4;
        x->tag = gensym("");
    }
    void TearDown() override
    {
        object_free(x);
        object_attr_getdirty_reset();
        // A non-empty dir shows that write_defaults made a folder; tests without a defaults file
        // leave the default path alone.
        if (!dir.empty()) {
            path_setdefault(olddefault, 0);
            std::filesystem::remove_all(dir);
        }
    }
    // Puts the defaults file in a folder that the search path reaches.
    void write_defaults(const std::string& json)
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kiv_attrs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything looks for it.
        std::ofstream(std::filesystem::path(dir) / "transform-defaults.json") << json;
        short folder = 0;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
        // Saved before the next line replaces it, since TearDown restores the path from this
        // value.
        olddefault = path_getdefault();
        path_setdefault(folder, 0);
        // Comes after the file and the path are in place, so that the next query looks for the
        // defaults again instead of keeping an earlier result.
        object_attr_getdirty_reset();
    }
    t_atom_long dirty(const char* name) { return object_attr_getdirty(x, gensym(name)); }

    Probe* x = nullptr;
    std::string dir;
    short olddefault = 0;
};

TEST_F(AttrTools, EditorTypeFollowsStyleThenValueType)
{
    // A non-empty style decides first, as "onoff" does for the long "toggle". With an empty style
    // the value type decides: float64 gives "flonum", a single long or char gives "number", and a
    // symbol or an array of longs gives "text".
    const struct {
        const char* attr;
        const char* type;  // null: no editor type
    } cases[] = {
        {"fontsize", "fontsize"}, {"level", "flonum"}, {"count", "number"}, {"flag", "number"},
        {"items", "text"},        {"tag", "text"},     {"plain", nullptr},   {"textcolor", "rgba"},
        {"toggle", "onoff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attr);
        EXPECT_EQ(object_attr_geteditortype(x, gensym(c.attr)), c.type ? gensym(c.type) : nullptr);
    }
}

TEST_F(AttrTools, ColourTestNeedsFourNumbersInTheUnitRange)
{
    // Integers count as numbers, a symbol among the first four values fails, and values after the
    // fourth are ignored, so "0.2 0.4 1. 1. 7" passes while "0.2 0.4 1.5 1." fails on its third
    // value.
    const struct {
        const char* text;
        t_atom_long rgba;
    } cases[] = {
        {"0.2 0.4 1. 1.", 1}, {"0 1 0 1", 1},         {"0.2 0.4 1.", 0}, {"0.2 0.4 1.5 1.", 0},
        {"0.2 red 1. 1.", 0}, {"0.2 0.4 1. 1. 7", 1}, {"5 0 0 1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from zero and null makes atom_setparse allocate the atoms, which is why av is
        // freed at the end of each round.
        long n = 0;
        atom* av = nullptr;
        ASSERT_EQ(atom_setparse(&n, &av, c.text), 0);
        EXPECT_EQ(atoms_could_be_rgba(n, av), c.rgba);
        sysmem_freeptr(av);
    }
}

TEST_F(AttrTools, ChangedFromDefaultComparesWithTheDefaultsFile)
{
    write_defaults(R"({"attrtools_probe": {"level": [0.1], "count": [1.0], "tag": ["##uniqueid##"],
                       "items": [1, 2], "unflagged": [0]}})");
    // This is 5e-8 away from the default 0.1, inside the tolerance; 0.1000002 below is 2e-7 away
    // and outside it.
    x->level = 0.10000005;
    EXPECT_EQ(dirty("level"), 0) << "within 1e-7";
    x->level = 0.1000002;
    EXPECT_EQ(dirty("level"), 1);
    x->count = 1;
    EXPECT_EQ(dirty("count"), 0) << "an integer value against a float default compares as a number";
    x->count = 2;
    EXPECT_EQ(dirty("count"), 1);
    // The default "##uniqueid##" matches a symbol made by symbol_unique, while the one made from
    // plain text below counts as changed.
    x->tag = symbol_unique();
    EXPECT_EQ(dirty("tag"), 0);
    x->tag = gensym("u12345");
    EXPECT_EQ(dirty("tag"), 1);
    EXPECT_EQ(dirty("items"), 1) << "three values against two defaults";
    // The value differs from its default of 0, so the result 0 can come only from the missing
    // flag.
    x->unflagged = 5;
    EXPECT_EQ(dirty("unflagged"), 0) << "attribute without the flag";
    EXPECT_EQ(dirty("flag"), 1) << "no default entry";
    EXPECT_EQ(dirty("absent"), 0);
}

TEST_F(AttrTools, WithoutTheDefaultsFileEveryFlaggedValueCountsAsChanged)
{
    for (const char* name : {"level", "count", "items"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dirty(name), 1);
    }
    EXPECT_EQ(dirty("unflagged"), 0);
    // The field still holds zero, which equals this default, so the answer turns from 1 to 0
    // through the file alone.
    write_defaults(R"({"attrtools_probe": {"level": [0.0]}})");
    EXPECT_EQ(dirty("level"), 0) << "looked for again once it appears";
}

TEST_F(AttrTools, AMalformedDefaultsFileCountsEveryFlaggedValueAsChanged)
{
    // In order: text cut short, an array at the top, a number in place of the class entry, a
    // dictionary in place of the values, a symbol for a number, and an empty list.
    const char* files[] = {
        R"({"attrtools_probe": {"level": [0.1)",
        R"([0.1, 0.1])",
        R"({"attrtools_probe": 0.1})",
        R"({"attrtools_probe": {"level": {"value": 0.1}}})",
        R"({"attrtools_probe": {"level": ["text"]}})",
        R"({"attrtools_probe": {"level": []}})",
    };
    for (const char* json : files) {
        SCOPED_TRACE(json);
        // Run by hand so that each file gets a new object and folder; the test framework's own
        // TearDown cleans up after the last round.
        TearDown();
        SetUp();
        write_defaults(json);
        // Equal to the number in the first four files, so a 1 shows that no default was taken from
        // them.
        x->level = 0.1;
        EXPECT_EQ(dirty("level"), 1);
    }
}

TEST_F(AttrTools, CopiedValuesApplyByNameOrByFit)
{
    // An entry with the attribute's own name applies directly; otherwise an entry under another
    // name is used if its value fits. "toggle" takes 0 or 1 but not 5 or 0.5, "textcolor" needs
    // four numbers, and "count" passes over "abc" to take 7. A refusal returns -1 and leaves the
    // value as it was.
    const struct {
        const char* json;
        const char* attr;
        t_kiv_err result;
        const char* after;  // the attribute's value as text afterwards
    } cases[] = {
        {R"({"bgcolor": [1.0, 0.0, 0.0, 1.0]})", "textcolor", 0, "1. 0. 0. 1."},
        {R"({"bgcolor": [1.0, 0.0, 0.0]})", "textcolor", -1, "0. 0. 0. 0."},
        {R"({"textcolor": [0.0, 0.5, 0.0, 1.0]})", "textcolor", 0, "0. 0.5 0. 1."},
        {R"({"other": 5})", "toggle", -1, "0"},
        {R"({"other": 1})", "toggle", 0, "1"},
        {R"({"other": 0})", "toggle", 0, "0"},
        {R"({"other": 0.5})", "toggle", -1, "0"},
        {R"({"other": 2.5})", "level", 0, "2.5"},
        {R"({"other": 3})", "level", 0, "3."},
        {R"({"other": "abc"})", "level", -1, "0."},
        {R"({"name": "abc", "other": 7})", "count", 0, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        TearDown();
        SetUp();
        t_dictionary* d = dictionary_fromjson(c.json);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dictionary_applyattributes(d, &x->ob, gensym(c.attr)), c.result);
        long size = 0;
        char* text = nullptr;
        t_atom_long ac = 0;
        atom* av = nullptr;
        // Both this call and atom_gettext get null pointers to fill, so the atoms and the text are
        // allocated for the caller and freed below.
        object_attr_getvalueof(x, gensym(c.attr), &ac, &av);
        atom_gettext(static_cast<long>(ac), av, &size, &text, 0);
        EXPECT_STREQ(text, c.after);
        sysmem_freeptr(text);
        sysmem_freeptr(av);
        object_free(d);
    }
}

}  // namespace
