// Placeholder boxes: taken-over entries, silence, ports grown by cords, the object box word
// and the reasons a creation failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/dictformat.h"
#include "kiv/jaccess.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/obex.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// The helpers cover the two ends of a test: missing() builds a box in p from attribute text, and
// attr_text() reads an attribute back as one string, so values of different types and lengths can
// be compared with plain text.
class Placeholders : public BoxTest {
protected:
    // The dictionary is freed as soon as the box exists, so anything the box keeps of its entries
    // has to outlive it. The result is passed on unchecked, and callers assert that it is not null
    // before they use it.
    t_jbox* missing(const char* text)
    {
        t_dictionary* d = dictionary_fromtext(text);
        auto box = static_cast<t_jbox*>(newobject_fromdictionary(p, d));
        object_free(d);
        return box;
    }

    static std::string attr_text(void* x, const char* name)
    {
        // A zero count and a null pointer leave it to the getter to supply the memory. It belongs
        // to this function afterwards and is freed once the text is built.
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(x, sym(name), &ac, &av) != 0)
            return "<none>";
        std::string out;
        for (t_atom_long i = 0; i < ac; ++i) {
            if (i)
                out += ' ';
            if (atom_gettype(av + i) == atomtype_symbol)
                out += atom_getsym(av + i)->name;
            else
                out += std::to_string(atom_getlong(av + i));
        }
        sysmem_freeptr(av);
        return out;
    }
};

// A missing box class holding a subpatcher keeps its own patcher, and the patcher frees it.
TEST_F(Placeholders, EmbeddedSubpatcherIsNotTheBoxPatcher)
{
    t_dictionary* d = dictionary_fromjson(R"({"kivclass": "newobj", "text": "p inner",
        "patching_rect": [10, 10, 60, 22], "patcher": {"boxes": [], "lines": []}})");
    ASSERT_NE(d, nullptr);
    auto box = static_cast<t_jbox*>(newobject_fromdictionary(p, d));
    object_free(d);
    ASSERT_NE(box, nullptr);
    // The box has an entry named "patcher" too, but b_patcher must still lead to the patcher the
    // box was created in.
    EXPECT_EQ(box->b_patcher, reinterpret_cast<object*>(p));
}

// The box class has no knobs or skin, so both become attributes of this one box with their values
// unchanged. The class name that was asked for moves to realclass while the box lives and returns
// to kivclass when it is saved.
TEST_F(Placeholders, MissingInterfaceClassTakesOverItsEntries)
{
    t_jbox* box = missing("@kivclass gadget @patching_rect 10 10 60 30 @knobs 3 @skin brass gold");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getsym(box, sym("realclass")), sym("gadget"));
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case& c : {Case{"knobs", "3"}, Case{"skin", "brass gold"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(attr_text(box, c.key), c.value);
        // Each taken-over entry answers 1 for both names. "bogus" is the one that tells it from an
        // attribute of the box class, as the check on patching_rect after the loop shows.
        for (const char* attrattr : {"save", "bogus"}) {
            long ac = 0;
            atom* av = nullptr;
            ASSERT_EQ(object_attr_attr_getvalueof(box, sym(c.key), sym(attrattr), &ac, &av), 0) << attrattr;
            EXPECT_EQ(ac, 1);
            EXPECT_EQ(atom_getlong(av), 1) << attrattr;
            // Each successful read hands over atoms of its own, so they are freed in every round.
            sysmem_freeptr(av);
        }
    }
    // Keys the box class has are its own attributes, not taken over.
    EXPECT_EQ(object_attr_attr_get(box, sym("patching_rect"), sym("bogus")), nullptr);

    t_dictionary* saved = dictionary_new();
    jbox_appendtodictionary(box, saved);
    symbol* cls = nullptr;
    ASSERT_EQ(dictionary_getsym(saved, sym("kivclass"), &cls), 0);
    EXPECT_EQ(cls, sym("gadget"));
    object_free(saved);
}

// A placeholder whose id another box holds gets a new one, as every box does: the entries it
// takes over do not give the taken id back.
TEST_F(Placeholders, TakenIdIsReplaced)
{
    // Order matters: the first box finds obj-1 unused and keeps it, while the second asks for it
    // when it is already held.
    t_jbox* first = missing("@kivclass gadget @id obj-1 @patching_rect 10 10 60 30");
    t_jbox* second = missing("@kivclass gadget @id obj-1 @patching_rect 10 50 60 30");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->b_id, sym("obj-1"));
    // Only the difference is checked, because the new id is not a fixed value.
    EXPECT_NE(second->b_id, sym("obj-1"));
}

// Written back through the patcher's "boxes" array, the placeholder is the entry it was read from.
TEST_F(Placeholders, SavesBackEveryEntry)
{
    t_jbox* box = missing("@kivclass gadget @patching_rect 10 10 60 30 @knobs 3 @skin brass gold");
    ASSERT_NE(box, nullptr);
    t_dictionary* saved = dictionary_new();
    ASSERT_EQ(jpatcher_doappendboxestodictionary(p, saved, 0), 0);
    long n = 0;
    atom* boxes = nullptr;
    ASSERT_EQ(dictionary_getatoms(saved, sym("boxes"), &n, &boxes), 0);
    ASSERT_EQ(n, 1);
    object* wrapped = nullptr;
    // An element of "boxes" is a dictionary with the single key of interest "box", and the entries
    // of the box lie one level below that.
    ASSERT_EQ(dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(boxes)), sym("box"), &wrapped), 0);
    auto entry = reinterpret_cast<t_dictionary*>(wrapped);
    symbol* cls = nullptr;
    ASSERT_EQ(dictionary_getsym(entry, sym("kivclass"), &cls), 0);
    EXPECT_EQ(cls, sym("gadget"));
    t_atom_long knobs = 0;
    EXPECT_EQ(dictionary_getlong(entry, sym("knobs"), &knobs), 0);
    EXPECT_EQ(knobs, 3);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(entry, sym("skin"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), sym("brass"));
    EXPECT_EQ(atom_getsym(av + 1), sym("gold"));
    // realclass serves the living box only. Written out, it would be an entry that the source text
    // never had, beside the kivclass that already carries the name.
    EXPECT_FALSE(dictionary_hasentry(entry, sym("realclass")));
    // Nothing fetched from the dictionary is freed on its own; boxes, entry and av are read only
    // while saved is alive.
    object_free(saved);
}

// A missing interface class holding a subpatcher writes it back as it came: "patcher" names
// the box's own patcher as an attribute, so it is neither taken over with the other entries
// nor taken for the box's patcher by the entries after it. The ports the class had come back.
TEST_F(Placeholders, SavesBackTheSubpatcherItHolds)
{
    // The place of the keys matters: hidden, numinlets and numoutlets stand behind "patcher", so
    // the checks on them cover entries that follow the subpatcher.
    t_dictionary* d = dictionary_fromjson(R"({"kivclass": "gadget", "patching_rect": [10, 10, 60, 30],
        "patcher": {"rect": [1, 2, 3, 4], "boxes": [{"box": {"id": "obj-1", "kivclass": "newobj",
        "text": "print inside"}}], "lines": []}, "hidden": 1, "numinlets": 2, "numoutlets": 3})");
    ASSERT_NE(d, nullptr);
    auto box = static_cast<t_jbox*>(newobject_fromdictionary(p, d));
    object_free(d);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->b_patcher, reinterpret_cast<object*>(p));
    EXPECT_EQ(jbox_get_hidden(reinterpret_cast<object*>(box)), 1);
    // A placeholder without such entries has one inlet and no outlet, as CordsGrowThePorts checks,
    // so 2 and 3 can only come from numinlets and numoutlets.
    EXPECT_EQ(jbox_numinlets(box), 2);
    EXPECT_EQ(jbox_numoutlets(box), 3);
    t_dictionary* saved = dictionary_new();
    jbox_appendtodictionary(box, saved);
    object* sub = nullptr;
    // The walk goes from the saved box to "patcher", its "boxes", the first element, that
    // element's "box" and at last the text. It shows that the content of the subpatcher survives,
    // not just its key.
    ASSERT_EQ(dictionary_getdictionary(saved, sym("patcher"), &sub), 0);
    auto inner = reinterpret_cast<t_dictionary*>(sub);
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(inner, sym("rect"), &n, &av), 0);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(dictionary_getatoms(inner, sym("boxes"), &n, &av), 0);
    ASSERT_EQ(n, 1);
    object* wrapped = nullptr;
    ASSERT_EQ(dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(av)), sym("box"), &wrapped), 0);
    const char* text = nullptr;
    ASSERT_EQ(dictionary_getstring(reinterpret_cast<t_dictionary*>(wrapped), sym("text"), &text), 0);
    EXPECT_STREQ(text, "print inside");
    object_free(saved);
}

TEST_F(Placeholders, MessagesAreDroppedSilently)
{
    t_jbox* box = missing("@kivclass gadget");
    ASSERT_NE(box, nullptr);
    // Creating the box may have posted something, so the console is emptied to count only lines
    // caused by the messages below.
    console.lines.clear();
    std::vector<atom> args = numbers({1, 2});
    typedmess(box, sym("bang"), 0, nullptr);
    typedmess(box, sym("int"), 1, args.data());
    typedmess(box, sym("list"), 2, args.data());
    typedmess(box, sym("whatever"), 2, args.data());
    // The part behind << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(console.lines.empty()) << console.lines.front();
    // In contrast to the messages above, postname gets an answer: the missing class's name.
    EXPECT_EQ(object_method(box, sym("postname")), sym("gadget"));
}

TEST_F(Placeholders, CordsGrowThePorts)
{
    t_jbox* ph = missing("@kivclass gadget @patching_rect 100 100 60 30");
    ASSERT_NE(ph, nullptr);
    Spec s;
    s.outlets = 1;
    tbox* src = box(s);
    Spec s2;
    s2.x = 200;
    // Three proxies give dst four inlets, the count that the last check expects to find unchanged.
    s2.proxies = 3;
    tbox* dst = box(s2);
    EXPECT_EQ(jbox_numinlets(ph), 1);
    EXPECT_EQ(jbox_numoutlets(ph), 0);

    // Ports count from zero, so a cord to inlet 3 needs four inlets: the one that exists and three
    // new ones. In the same way outlet 2 below takes the outlets from none to three.
    t_jpatchline* in3 = cord(src, 0, reinterpret_cast<tbox*>(ph), 3);
    ASSERT_NE(in3, nullptr);
    EXPECT_EQ(jbox_numinlets(ph), 4);
    // It is not enough that the port exists; the cord has to be connected to it as well.
    EXPECT_EQ(in3->connected, 1);
    t_jpatchline* out2 = cord(reinterpret_cast<tbox*>(ph), 2, dst, 1);
    ASSERT_NE(out2, nullptr);
    EXPECT_EQ(jbox_numoutlets(ph), 3);
    EXPECT_EQ(out2->connected, 1);
    // A port that exists is used as it is.
    EXPECT_EQ(jbogus_makeinlet(ph, 2), jbox_getinlet(ph, 2));
    EXPECT_EQ(jbox_numinlets(ph), 4);
    // A port number from a file never sizes an allocation beyond reason.
    EXPECT_EQ(jbogus_makeinlet(ph, t_atom_long{1} << 30), nullptr);
    EXPECT_EQ(jbogus_makeoutlet(ph, t_atom_long{1} << 30), nullptr);
    // A refused request leaves the ports as they were, with no partial growth.
    EXPECT_EQ(jbox_numinlets(ph), 4);
    // Other boxes never grow.
    EXPECT_EQ(jbogus_makeinlet(&dst->b, 9), nullptr);
    EXPECT_EQ(jbox_numinlets(&dst->b), 4);
}

// An object box whose class is missing: the box holds a jbogus and is marked as a placeholder.
struct objbox {
    // As the first and only member, the box has the same address as the objbox around it.
    t_jbox b;
};

// The held object is fetched before jbox_free, so it is not read from a box that is already torn
// down, and it is freed after the box that refers to it.
void objbox_free(objbox* x)
{
    object* o = x->b.b_firstin;
    jbox_free(&x->b);
    object_free(o);
}

// Needs the class registered as "objbox" in the "box" namespace, since it is looked up by name.
// The held jbogus and the placeholder mark are set between jbox_new and jbox_ready, so both are in
// place when the box is declared ready.
void* objbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto x = static_cast<objbox*>(object_alloc(class_findbyname(sym("box"), sym("objbox"))));
    jbox_new(&x->b, 0, argc, argv);
    jbox_setinlet(&x->b, static_cast<object*>(jbogus_new()));
    x->b.b_bogus = 1;
    jbox_ready(&x->b);
    return x;
}

TEST_F(Placeholders, ObjectPlaceholderGrowsTheInletItsCordNames)
{
    // The initializer of a static local runs once per process, so a repeated run of this test does
    // not register the class again.
    static kivclass* objbox_class = [] {
        using kiv::objects::as_method;
        // atomtype_gimme matches the signature of objbox_new, which takes a symbol, a count and
        // the atoms.
        kivclass* k = class_new("objbox", as_method(&objbox_new), as_method(&objbox_free), sizeof(objbox),
                                nullptr, atomtype_gimme, 0);
        jbox_initclass(k, 0);
        class_register(sym("box"), k);
        return k;
    }();
    ASSERT_NE(objbox_class, nullptr);
    Spec s;
    s.outlets = 1;
    tbox* src = box(s);
    Spec o;
    o.x = 200;
    o.cls = "objbox";
    tbox* ph = box(o);
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(jbox_numinlets(&ph->b), 0);

    t_jpatchline* in3 = cord(src, 0, ph, 3);
    ASSERT_NE(in3, nullptr);
    EXPECT_EQ(in3->connected, 1);
    EXPECT_EQ(jbox_numinlets(&ph->b), 4);
    // The cord must end at the port it names: index 3, the last of the four inlets numbered 0 to
    // 3.
    EXPECT_EQ(jbox_getinlet(&ph->b, 3), in3->inlet);
    // What arrives is swallowed.
    outlet_int(outlet_nth(src, 0), 1);
}

// A text field answering "gettextptr" with its text.
struct fake_field {
    // The object header has to come first, because the field is handed to the box as an object
    // pointer.
    object ob;
    // Borrowed from the table of cases and never freed by the field.
    const char* text;
};

// The size includes the terminating zero, so "bar" gives 4. An empty text gives a valid pointer
// and 1, a null text gives null and 0, and the cases below use both.
void fake_field_gettextptr(fake_field* x, char** text, t_atom_long* size)
{
    *text = const_cast<char*>(x->text);
    *size = x->text ? static_cast<t_atom_long>(strlen(x->text)) + 1 : 0;
}

TEST_F(Placeholders, ObjectPlaceholderNamesItsBoxWord)
{
    static kivclass* field_class = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("fake_field", nullptr, nullptr, sizeof(fake_field), nullptr, 0);
        class_addmethod(k, as_method(&fake_field_gettextptr), "gettextptr", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    // word is the first word of the box's text, "foo" for "foo 1 2". When there is no word to
    // take, or no box to ask, the object answers with "jbogus".
    struct Case {
        const char* text;
        bool boxed;
        const char* word;
    };
    const Case cases[] = {
        {"foo 1 2", true, "foo"},
        {"bar", true, "bar"},
        {"", true, "jbogus"},
        {nullptr, true, "jbogus"},
        {"foo 1 2", false, "jbogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        tbox* owner = box({});
        auto field = static_cast<fake_field*>(object_alloc(field_class));
        field->text = c.text;
        owner->b.b_textfield = reinterpret_cast<object*>(field);
        void* x = jbogus_new();
        ASSERT_NE(x, nullptr);
        // "#B" is how the object finds its box. In the last case the text is there but the link is
        // not, so "foo" must not appear.
        if (c.boxed)
            object_obex_storeflags(x, sym("#B"), owner, 1);
        EXPECT_EQ(object_method(x, sym("postname")), sym(c.word));
        // helpname writes into the caller's buffer while postname returns a symbol; both have to
        // give the same word.
        char help[256] = "";
        object_method(x, sym("helpname"), help);
        EXPECT_STREQ(help, c.word);
        object_free(x);
    }
}

TEST_F(Placeholders, FailedCreationsSayWhy)
{
    // The reason for a failure is stored on the object bound to "#N", and jbogus_new looks for it
    // there.
    object* maker = static_cast<object*>(sym("#N")->binding);
    ASSERT_NE(maker, nullptr);
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case& c : {Case{"badarguments", "bad arguments creating object"},
                          Case{"missingarguments", "missing required arguments creating object"}}) {
        SCOPED_TRACE(c.key);
        console.lines.clear();
        object_obex_storeflags(maker, sym(c.key), sym("foo"), 2);
        void* x = jbogus_new();
        EXPECT_TRUE(console.posted(c.text));
        void* left = nullptr;
        // A nonzero result means that the entry is gone: posting a reason uses it up, so it cannot
        // be reported again for the next object.
        EXPECT_NE(object_obex_lookup(maker, sym(c.key), &left), 0);
        object_free(x);
    }
    console.lines.clear();
    // With no reason stored, creation posts nothing.
    object_free(jbogus_new());
    EXPECT_TRUE(console.lines.empty());
}

}  // namespace
}  // namespace kiv::test
