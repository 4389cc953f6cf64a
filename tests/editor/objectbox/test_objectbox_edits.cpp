// Committing typed text into object boxes, what they save and read back, their painted bands,
// placeholders that are not evaluated, and the changed-attributes transform.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jboxsave.h"
#include "kiv/jgraphics.h"
#include "kiv/jnewobj.h"
#include "kiv/jnewobj_completion.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jtextfield.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "editor_layers.h"

namespace {
// Its own names: the folder's test files are built as one unit.
namespace edits {

using kiv::objects::as_method;

symbol* sym(const char* s)
{
    return gensym(s);
}

// An object that keeps a level and a tag, remembers a number through "save2", and counts the
// messages named after its class (a retyped text of its own class).
struct Keeper {
    object ob;
    t_atom_long level;
    symbol* tag;
    t_atom_long remembered;
    std::vector<t_atom_long>* retyped;
};

std::vector<t_atom_long> g_retyped;

void* keeper_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<Keeper*>(object_alloc(class_findbyname(sym("box"), s)));
    x->level = 0;
    x->tag = sym("");
    x->remembered = 0;
    x->retyped = &g_retyped;
    const long offset = attr_args_offset(static_cast<short>(argc), argv);
    attr_args_process(x, static_cast<short>(argc - offset), argv + offset);
    return x;
}

void keeper_retype(Keeper* x, symbol*, t_atom_long argc, atom* argv)
{
    for (t_atom_long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == atomtype_long)
            x->retyped->push_back(atom_getlong(argv + i));
}

void keeper_save2(Keeper* x, binbuf* b)
{
    binbuf_vinsert(b, "sl", sym("remember"), static_cast<long>(x->remembered));
}

void keeper_remember(Keeper* x, t_atom_long n)
{
    x->remembered = n;
}

// A 3D drawing object: setting "rotate" or "quat" also turns "rotatexyz".
struct Drawn {
    object ob;
    double rotate[4];
    double rotatexyz[3];
    double quat[4];
    double bounds[3];
};

void* drawn_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<Drawn*>(object_alloc(class_findbyname(sym("box"), sym("zyt.gl.thing"))));
    const long offset = attr_args_offset(static_cast<short>(argc), argv);
    attr_args_process(x, static_cast<short>(argc - offset), argv + offset);
    return x;
}

t_kiv_err drawn_turn(Drawn* x, t_attr* a, t_atom_long ac, atom* av)
{
    double* field = a->name == sym("rotate") ? x->rotate : x->quat;
    for (t_atom_long i = 0; i < ac && i < 4; ++i)
        field[i] = atom_getfloat(av + i);
    x->rotatexyz[2] = 90;
    return 0;
}

kivclass* keeper_class(const char* name, t_atom_ulong flags)
{
    kivclass* c = class_new(name, as_method(&keeper_new), nullptr, sizeof(Keeper), nullptr, atomtype_gimme, 0);
    c->flags |= flags;
    class_addattr(c, attr_offset_new("level", sym("long"), 0, nullptr, nullptr, offsetof(Keeper, level)));
    class_attr_addattr_parse(c, "level", "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "level", "default", sym("long"), 0, "0");
    class_addattr(c, attr_offset_new("tag", sym("symbol"), 0, nullptr, nullptr, offsetof(Keeper, tag)));
    class_attr_addattr_parse(c, "tag", "default", sym("symbol"), 0, "none");
    class_addmethod(c, as_method(&keeper_retype), name, atomtype_gimme, 0);
    class_addmethod(c, as_method(&keeper_save2), "save2", atomtype_cant, 0);
    class_addmethod(c, as_method(&keeper_remember), "remember", atomtype_long, 0);
    class_register(sym("box"), c);
    return c;
}

void register_classes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    keeper_class("keeper", 0);
    keeper_class("retypable", 0x80000);
    kivclass* d = class_new("zyt.gl.thing", as_method(&drawn_new), nullptr, sizeof(Drawn), nullptr, atomtype_gimme, 0);
    class_addattr(d, attr_offset_array_new("rotate", sym("float64"), 4, 0, nullptr, as_method(&drawn_turn), 0,
                                           offsetof(Drawn, rotate)));
    class_addattr(d, attr_offset_array_new("quat", sym("float64"), 4, 0, nullptr, as_method(&drawn_turn), 0,
                                           offsetof(Drawn, quat)));
    class_addattr(d, attr_offset_array_new("rotatexyz", sym("float64"), 3, 0, nullptr, nullptr, 0,
                                           offsetof(Drawn, rotatexyz)));
    class_addattr(d, attr_offset_array_new("bounds", sym("float64"), 3, 0, nullptr, nullptr, 0,
                                           offsetof(Drawn, bounds)));
    for (const char* name : {"rotate", "quat", "rotatexyz", "bounds"})
        class_attr_addattr_parse(d, name, "default", sym("float64"), 0, "0. 0. 0. 0.");
    class_register(sym("box"), d);
}

std::string patch(const std::string& boxes, const std::string& extra = "")
{
    return R"({"patcher": {"fileversion": 1)" + extra + R"(, "boxes": [)" + boxes + R"(], "lines": []}})";
}

std::string box(const char* id, const char* text, const std::string& extra = "")
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [30, 40, 80, 22])" + extra + "}}";
}

class ObjectBoxEdits : public ::testing::Test {
protected:
    void SetUp() override { register_classes(); }
    void TearDown() override
    {
        for (object* p : patchers)
            object_free(p);
        kiv::test::console_lines().take();
        g_retyped.clear();
    }

    t_jpatcher* load(const std::string& text)
    {
        t_jpatcher* p = kiv::test::load_patch(text);
        if (p)
            patchers.push_back(reinterpret_cast<object*>(p));
        return p;
    }

    static t_jbox* only_box(t_jpatcher* p)
    {
        EXPECT_EQ(linklist_getsize(p->boxes), 1);
        return static_cast<t_jbox*>(linklist_getindex(p->boxes, 0));
    }

    // Types the text into the box and presses Return; the box that then stands in its place.
    static t_jbox* retype(t_jpatcher* p, t_jbox* b, const char* text)
    {
        textfield_settext(b->b_textfield, text);
        object_method(b, sym("enter"));
        return only_box(p);
    }

    static std::string text_of(t_jbox* b) { return object_attr_getsym(b, sym("text"))->name; }

    std::vector<object*> patchers;
};

// "noeval", or an empty text, is not evaluated: the placeholder has one inlet and one outlet and
// is painted in the box's own colours.
TEST_F(ObjectBoxEdits, UnevaluatedBoxesHoldAPlainPlaceholder)
{
    for (const std::string& entry : {box("obj-1", "+ 5", R"(, "noeval": 1)"), box("obj-1", "")}) {
        SCOPED_TRACE(entry);
        t_jpatcher* p = load(patch(entry));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        EXPECT_EQ(object_classname(jbox_getobject(b)), sym("jbogus"));
        EXPECT_EQ(jbox_get_bogus(b), 0);
        EXPECT_EQ(jbox_numinlets(b), 1);
        EXPECT_EQ(jbox_numoutlets(b), 1);
    }
}

// A placeholder (a missing class, or a box not evaluated) writes back every entry it was given
// that the box does not write itself: a subpatcher, the object's saved attributes, entries
// unknown to the box. Its own entries it writes as they are now.
TEST_F(ObjectBoxEdits, PlaceholdersWriteBackTheEntriesTheyWereGiven)
{
    const std::string held = R"(, "patcher": {"rect": [1, 2, 3, 4], "boxes": [{"box": {"id": "obj-1",)"
                             R"( "kivclass": "newobj", "text": "print inside"}}], "lines": []},)"
                             R"( "saved_object_attributes": {"level": 3}, "mood": "calm")";
    for (const std::string& entry : {box("obj-1", "nosuchthing 1 2", held), box("obj-1", "+ 5", R"(, "noeval": 1)" + held)}) {
        SCOPED_TRACE(entry);
        t_jpatcher* p = load(patch(entry));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        ASSERT_EQ(object_classname(jbox_getobject(b)), sym("jbogus"));
        t_rect moved{90, 95, 80, 22};
        jbox_set_patching_rect(reinterpret_cast<object*>(b), &moved);
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(b, d);
        object* sub = nullptr;
        ASSERT_EQ(dictionary_getdictionary(d, sym("patcher"), &sub), 0);
        long n = 0;
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(sub), sym("boxes"), &n, &av), 0);
        EXPECT_EQ(n, 1);
        ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(sub), sym("rect"), &n, &av), 0);
        EXPECT_EQ(n, 4);
        object* saved = nullptr;
        ASSERT_EQ(dictionary_getdictionary(d, sym("saved_object_attributes"), &saved), 0);
        t_atom_long level = 0;
        EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(saved), sym("level"), &level), 0);
        EXPECT_EQ(level, 3);
        symbol* mood = nullptr;
        EXPECT_EQ(dictionary_getsym(d, sym("mood"), &mood), 0);
        EXPECT_EQ(mood, sym("calm"));
        EXPECT_FALSE(dictionary_hasentry(d, sym("#P")));
        EXPECT_EQ(dictionary_hasentry(d, sym("noeval")) != 0, entry.find("noeval") != std::string::npos);
        ASSERT_EQ(dictionary_getatoms(d, sym("patching_rect"), &n, &av), 0);
        ASSERT_EQ(n, 4);
        EXPECT_EQ(atom_getfloat(av), 90);
        object_free(d);
    }
}

// Return on a retypable object of the same class keeps the object and sends it the text; a
// subpatcher retyped as a subpatcher keeps its patcher.
TEST_F(ObjectBoxEdits, RetypingInPlaceKeepsTheObject)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {{"retypable 1", "retypable 2 3"}, {"p one", "p two"}, {"patcher", "p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        t_jpatcher* p = load(patch(box("obj-1", c.before)));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        object* o = jbox_getobject(b);
        t_jbox* after = retype(p, b, c.after);
        EXPECT_EQ(after, b);
        EXPECT_EQ(jbox_getobject(after), o);
        EXPECT_EQ(text_of(after), c.after);
    }
    EXPECT_EQ(g_retyped, (std::vector<t_atom_long>{2, 3}));
}

// Otherwise Return replaces the box: the new box keeps the place, the non-default font and
// colours; a class without the retype flag, or another class, gets a new object.
TEST_F(ObjectBoxEdits, RetypingReplacesTheBox)
{
    struct Case {
        const char* before;
        const char* after;
        const char* cls;
    };
    const Case cases[] = {
        {"keeper 1", "keeper 2", "keeper"},
        {"+ 1", "* 3", "*"},
        {"retypable 1", "keeper", "keeper"},
        {"p one", "+ 2", "+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        t_jpatcher* p = load(patch(box("obj-1", c.before, R"(, "fontsize": 20, "bgcolor": [0.5, 0.25, 0.0, 1.0])")));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        ASSERT_EQ(b->b_fontsize, 20);
        object* o = jbox_getobject(b);
        t_jbox* after = retype(p, b, c.after);
        ASSERT_NE(after, nullptr);
        EXPECT_NE(jbox_getobject(after), o);
        EXPECT_EQ(object_classname(jbox_getobject(after)), sym(c.cls));
        EXPECT_EQ(text_of(after), c.after);
        EXPECT_EQ(after->b_patching_rect.x, 30);
        EXPECT_EQ(after->b_patching_rect.y, 40);
        EXPECT_EQ(after->b_fontsize, 20);
        t_jrgba bg{};
        object_attr_getdouble_array(after, sym("bgcolor"), 4, &bg.red);
        EXPECT_EQ(bg.green, 0.25);
    }
    EXPECT_TRUE(g_retyped.empty());
}

std::vector<std::string> g_recorded;

// The installed recorder hears each class name typed and entered, whether the box is retyped in
// place or replaced, under the key "newobj".
TEST_F(ObjectBoxEdits, EnteredClassNamesReachTheHistoryRecorder)
{
    g_recorded.clear();
    jnewobj_set_history_recorder([](symbol* key, symbol* text) {
        g_recorded.push_back(std::string(key->name) + ":" + text->name);
    });
    t_jpatcher* p = load(patch(box("obj-1", "retypable 1")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = retype(p, only_box(p), "retypable 2");
    b = retype(p, b, "+ 3");
    jnewobj_set_history_recorder(nullptr);
    retype(p, b, "* 4");
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"newobj:retypable", "newobj:+"}));
}

// A substitution set for a class name replaces the whole typed text; an empty one is not kept.
TEST_F(ObjectBoxEdits, SubstitutionsReplaceTheTypedText)
{
    std::vector<atom> args(3);
    atom_setsym(args.data(), sym("plusten"));
    atom_setsym(args.data() + 1, sym("+"));
    atom_setlong(args.data() + 2, 10);
    jnewobj_substitute_set(nullptr, 3, args.data());
    jnewobj_substitute_set(nullptr, 1, args.data() + 0);
    atom_setsym(args.data(), sym("nothing"));
    jnewobj_substitute_set(nullptr, 1, args.data());

    t_jpatcher* p = load(patch(box("obj-1", "+ 1")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = retype(p, only_box(p), "plusten 1 2");
    EXPECT_EQ(text_of(b), "+ 10");
    EXPECT_EQ(object_classname(jbox_getobject(b)), sym("+"));
    b = retype(p, b, "nothing 4");
    EXPECT_EQ(text_of(b), "nothing 4");
}

// A box class name typed (in any case) outside loading gives a box of that class in its place.
TEST_F(ObjectBoxEdits, TypingABoxClassMakesThatBox)
{
    t_jpatcher* p = load(patch(box("obj-1", "+ 1")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = retype(p, only_box(p), "Inlet");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), sym("inlet"));
    EXPECT_EQ(b->b_patching_rect.x, 30);
    EXPECT_EQ(b->b_patching_rect.y, 40);
}

// What "jsave" writes (empty attribute-attributes left out) makes the same object again.
TEST_F(ObjectBoxEdits, SavedStateComesBack)
{
    t_jpatcher* p = load(patch(box("obj-1", "keeper @level 3")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = only_box(p);
    auto* k = reinterpret_cast<Keeper*>(jbox_getobject(b));
    k->remembered = 7;
    object_attr_setsym(k, sym("tag"), sym("kept"));
    object_attr_freeze(k, sym("tag"), 1);
    t_dictionary* d = dictionary_new();
    jbox_appendtodictionary(b, d);
    EXPECT_TRUE(dictionary_hasentry(d, sym("save2")));
    EXPECT_TRUE(dictionary_hasentry(d, sym("saved_object_attributes")));
    EXPECT_TRUE(dictionary_hasentry(d, sym("frozen_object_attributes")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("saved_attribute_attributes")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("saved_newobj_attribute_attributes")));

    t_jpatcher* q = load(patch(""));
    ASSERT_NE(q, nullptr);
    auto* again = static_cast<t_jbox*>(newobject_fromdictionary(q, d));
    object_free(d);
    ASSERT_NE(again, nullptr);
    auto* k2 = reinterpret_cast<Keeper*>(jbox_getobject(again));
    ASSERT_EQ(object_classname(k2), sym("keeper"));
    EXPECT_EQ(k2->remembered, 7);
    EXPECT_EQ(k2->level, 3);
    EXPECT_EQ(k2->tag, sym("kept"));
    EXPECT_TRUE(object_attr_frozen(k2, sym("tag")));
}

// Attribute-attributes changed on one box (a label worth saving) come back with the saved box,
// the object's and the box's each to their owner, for an object and for a subpatcher.
TEST_F(ObjectBoxEdits, SavedAttributeAttributesComeBackToTheirOwners)
{
    // "level" of the object and "bgcolor" of the box keep a changed label.
    for (kivclass* c : {class_findbyname(sym("box"), sym("keeper")), class_findbyname(sym("box"), sym("newobj"))}) {
        const char* name = c == class_findbyname(sym("box"), sym("keeper")) ? "level" : "bgcolor";
        class_attr_addattr_parse(c, name, "attr_attr_save", sym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "label", sym("symbol"), 0, "Plain");
        void* a = class_attr_get(c, sym(name));
        object_attr_addattr_parse(a, "label", "save", sym("long"), 0, "1");
        object_attr_addattr_parse(a, "label", "default", sym("symbol"), 0, "Plain");
    }
    auto relabel = [](void* x, const char* name, const char* label) {
        atom a;
        atom_setsym(&a, sym(label));
        object_attr_enforcelocal(x, sym(name));
        object_attr_attr_setvalueof(x, sym(name), sym("label"), 1, &a);
    };
    for (const char* text : {"keeper", "p sub"}) {
        SCOPED_TRACE(text);
        const bool keeper = std::string(text) == "keeper";
        t_jpatcher* p = load(patch(box("obj-1", text)));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        relabel(b, "bgcolor", "Box");
        if (keeper)
            relabel(jbox_getobject(b), "level", "Object");
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(b, d);
        EXPECT_TRUE(dictionary_hasentry(d, sym("saved_newobj_attribute_attributes")));
        EXPECT_EQ(dictionary_hasentry(d, sym("saved_attribute_attributes")) != 0, keeper);

        t_jpatcher* q = load(patch(""));
        ASSERT_NE(q, nullptr);
        auto* again = static_cast<t_jbox*>(newobject_fromdictionary(q, d));
        object_free(d);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(object_attr_attr_getsym(again, sym("bgcolor"), sym("label")), sym("Box"));
        if (keeper) {
            EXPECT_EQ(object_attr_attr_getsym(jbox_getobject(again), sym("level"), sym("label")), sym("Object"));
        }
    }
}

// The margins of the text are 4 high, 6 with "tallnewobj"; the painted bands are 4 and 5 high.
TEST_F(ObjectBoxEdits, PaintedBandsFollowTheMargins)
{
    struct Case {
        const char* tall;
        double margin;
        int band;
    };
    const Case cases[] = {{"0", 4, 4}, {"1", 6, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tall);
        t_jpatcher* p = load(patch(box("obj-1", "+ 1", R"(, "color": [0, 0, 0, 1], "bgcolor": [1, 1, 1, 1])"),
                                   std::string(R"(, "tallnewobj": )") + c.tall));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        double m[4] = {0, 0, 0, 0};
        ASSERT_EQ(textfield_get_textmargins(b->b_textfield, m, m + 1, m + 2, m + 3), 0);
        EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{4, c.margin, 4, c.margin}));

        const int w = 20;
        const int h = 30;
        t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        t_jgraphics* g = jgraphics_create(s);
        const t_rect r{0, 0, w, h};
        jnewobj_paintinto(b, g, &r);
        jgraphics_destroy(g);
        auto dark = [&](int y) {
            t_jrgba px{};
            jgraphics_image_surface_get_pixel(s, w / 2, y, &px);
            return px.red < 0.5;
        };
        EXPECT_TRUE(dark(c.band - 1));
        EXPECT_FALSE(dark(c.band));
        EXPECT_TRUE(dark(h - c.band));
        EXPECT_FALSE(dark(h - c.band - 1));
        jgraphics_surface_destroy(s);
    }
}

// A placeholder for a class that cannot be found paints in the placeholder colours.
TEST_F(ObjectBoxEdits, PlaceholdersPaintInTheirOwnColour)
{
    t_jpatcher* p = load(patch(box("obj-1", "nosuchclass", R"(, "bgcolor": [1, 1, 1, 1])") + "," +
                               box("obj-2", "+ 1", R"(, "bgcolor": [1, 1, 1, 1])")));
    ASSERT_NE(p, nullptr);
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 30);
    std::vector<bool> white;
    for (const char* id : {"obj-1", "obj-2"}) {
        t_jgraphics* g = jgraphics_create(s);
        const t_rect r{0, 0, 20, 30};
        jnewobj_paintinto(kiv::test::box_with_id(p, id), g, &r);
        jgraphics_destroy(g);
        t_jrgba px{};
        jgraphics_image_surface_get_pixel(s, 10, 15, &px);
        white.push_back(px.red > 0.99 && px.green > 0.99 && px.blue > 0.99);
    }
    jgraphics_surface_destroy(s);
    EXPECT_EQ(white, (std::vector<bool>{false, true}));
}

// "Changed Attributes to Arguments": the text up to its first "@", then every attribute typed
// in it or changed from its default, with its current value.
TEST_F(ObjectBoxEdits, ChangedAttributesBecomeArguments)
{
    struct Case {
        const char* text;
        void (*change)(object* o);
        const char* expected;
    };
    const Case cases[] = {
        {"+ 5", [](object*) {}, "+ 5"},
        {"keeper 1", [](object*) {}, "keeper 1"},
        {"keeper 1", [](object* o) { object_attr_setlong(o, sym("level"), 4); }, "keeper 1 @level 4"},
        {"keeper @level 4", [](object* o) { object_attr_setlong(o, sym("level"), 0); }, "keeper  @level 0"},
        {"keeper @tag abc", [](object* o) { object_attr_setsym(o, sym("tag"), sym("")); }, "keeper "},
        // Typed attributes keep the order they were typed in.
        {"keeper @level 2 @tag abc", [](object*) {}, "keeper  @level 2 @tag abc"},
        {"zyt.gl.thing",
         [](object* o) {
             const double turn[4] = {90, 0, 0, 1};
             object_attr_setdouble_array(o, sym("rotate"), 4, turn);
             object_attr_setdouble_array(o, sym("quat"), 4, turn);
             const double bounds[3] = {1, 1, 1};
             object_attr_setdouble_array(o, sym("bounds"), 3, bounds);
         },
         "zyt.gl.thing @rotatexyz 0. 0. 90."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t_jpatcher* p = load(patch(box("obj-1", c.text)));
        ASSERT_NE(p, nullptr);
        t_jbox* b = only_box(p);
        c.change(jbox_getobject(b));
        void* made = nullptr;
        object_method(b, sym("transform_changedattrs"), sym("transform_changedattrs"), &made);
        ASSERT_NE(made, nullptr);
        auto* d = static_cast<t_dictionary*>(made);
        symbol* text = nullptr;
        dictionary_getsym(d, sym("text"), &text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text->name), c.expected);
        symbol* cls = nullptr;
        dictionary_getsym(d, sym("kivclass"), &cls);
        EXPECT_EQ(cls, sym("newobj"));
        object_free(d);
    }
}

// The transform is offered, except in patchers of the "wusk" namespace.
TEST_F(ObjectBoxEdits, TheTransformIsNotOfferedInWusk)
{
    t_jpatcher* p = load(patch(box("obj-1", "+ 1")));
    ASSERT_NE(p, nullptr);
    t_jbox* b = only_box(p);
    for (const char* ns : {"box", "wusk"}) {
        SCOPED_TRACE(ns);
        p->classnamespace = sym(ns);
        t_atom_long enabled = -1;
        object_method(b, sym("transform_changedattrs_enable"), sym("transform_changedattrs"), &enabled);
        EXPECT_EQ(enabled, std::string(ns) == "wusk" ? 0 : 1);
    }
    p->classnamespace = sym("box");
}

}  // namespace edits
}  // namespace
