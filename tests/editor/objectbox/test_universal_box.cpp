// The universal external in object boxes: loaded from its bundle when a box names it, it hands
// its message to every object of a class in its patcher, into subpatchers with "descend".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "editor_layers.h"

namespace {

// Loads small patches holding a "universal" box and recorder boxes, sends messages to the
// universal object and checks which recorders heard them. The recorder class lives in this test
// program and appends one text line per message to a shared list, while the universal class comes
// from a bundle on the search path. The fixture therefore registers the recorder and adds the path
// before a patch is loaded. Tests compare a sorted copy of the list, and clear it wherever a
// second round of messages must be judged by itself.
symbol* usym(const char* s)
{
    return gensym(s);
}

// One list serves the recorders of every patch, since the objects are made by the patch loader and
// cannot be handed a list of their own. It outlives each test, so the fixture empties it before
// and after.
std::vector<std::string>& universal_heard()
{
    static std::vector<std::string> lines;
    return lines;
}

// "%g" drops trailing zeros: 0.5 gives "0.5", but 2.0 gives "2", the same text as the integer 2.
// Inside a list the two cannot be told apart; a single number is, by the "int" or "float" written
// before it.
std::string universal_atom_text(const atom& a)
{
    char buf[64];
    switch (a.a_type) {
    case atomtype_long:
        return std::to_string(a.a_w.w_long);
    case atomtype_float:
        std::snprintf(buf, sizeof buf, "%g", a.a_w.w_float);
        return buf;
    case atomtype_symbol:
        return a.a_w.w_sym->name;
    default:
        return "?";
    }
}

// "unirecord TAG": notes each message as "TAG: selector atoms"; an int n it also sends on as
// "unirecord n" through its outlet.
struct UniRecord {
    // The header must stay first: the pointer from object_alloc is used both as the object and as
    // this record.
    object ob;
    symbol* tag;
    void* out;
};

void unirecord_note(UniRecord* x, const std::string& what)
{
    universal_heard().push_back(std::string(x->tag->name) + ": " + what);
}

// Serves both "list" and "anything", so the selector is written out as received: "list" with 1 and
// 0 gives "list 1 0", and "hello" without atoms gives just "hello".
void unirecord_anything(UniRecord* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + universal_atom_text(av[i]);
    unirecord_note(x, t);
}

void unirecord_bang(UniRecord* x)
{
    unirecord_note(x, "bang");
}

void unirecord_int(UniRecord* x, t_atom_long n)
{
    // Noted before the outlet is used, so the line is already in the list when a cord carries the
    // message back into the universal box. With nothing corded to the outlet, the note is the only
    // effect.
    unirecord_note(x, "int " + std::to_string(n));
    atom a;
    atom_setlong(&a, n);
    outlet_anything(x->out, usym("unirecord"), 1, &a);
}

void unirecord_float(UniRecord* x, double f)
{
    // Goes through an atom to share the "%g" format; std::to_string would give "0.500000" where
    // the cases expect "0.5".
    atom a;
    atom_setfloat(&a, f);
    unirecord_note(x, "float " + universal_atom_text(a));
}

// Declared early because the constructor allocates from the class, while the class is built with
// the constructor's address.
kivclass* unirecord_class();

void* unirecord_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<UniRecord*>(object_alloc(unirecord_class()));
    // A missing or non-symbol first argument gives the tag "?", so the note function can read the
    // tag's name without a check.
    x->tag = ac > 0 && av[0].a_type == atomtype_symbol ? av[0].a_w.w_sym : usym("?");
    x->out = outlet_new(x, nullptr);
    return x;
}

kivclass* unirecord_class()
{
    // The static initialiser registers the class on the first call and later calls return the same
    // pointer, so the constructor can call this for each new object.
    static kivclass* const c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("unirecord", as_method(&unirecord_new), nullptr, sizeof(UniRecord), nullptr,
                                atomtype_gimme, 0);
        // Each type list must match its handler's parameters: none for bang, an integer, a double,
        // or selector, count and atoms for gimme. The handlers are passed untyped, so a mismatch
        // would not be caught when compiling.
        class_addmethod(k, as_method(&unirecord_bang), "bang", 0);
        class_addmethod(k, as_method(&unirecord_int), "int", atomtype_long, 0);
        class_addmethod(k, as_method(&unirecord_float), "float", atomtype_float, 0);
        class_addmethod(k, as_method(&unirecord_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, as_method(&unirecord_anything), "anything", atomtype_gimme, 0);
        class_register(usym("box"), k);
        return k;
    }();
    return c;
}

std::string universal_box_json(const char* id, const char* text, int y)
{
    // The text goes in unescaped, so a quote or backslash in it would break the JSON.
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": "newobj", "patching_rect": [20, )" +
           std::to_string(y) + R"(, 120, 22], "text": ")" + text + R"("}})";
}

// The top patcher: the universal box "u", recorders "a" and "b" and "p inner" holding recorder
// "c"; with echo, a's outlet is corded back into u.
std::string universal_patch(const char* universal_text, bool echo)
{
    const std::string inner = R"({"patcher": {"rect": [0, 0, 320, 240], "boxes": [)" +
                              universal_box_json("in-c", "unirecord c", 20) + "]}}";
    // This stops after the "boxes" array with the patcher still open, so that "lines" can follow
    // as a further entry; the return adds the two closing braces.
    std::string text = R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" +
                       universal_box_json("u", universal_text, 20) + "," + universal_box_json("a", "unirecord a", 60) +
                       "," + universal_box_json("b", "unirecord b", 100) + "," +
                       R"({"box": {"id": "sub", "kivclass": "newobj", "patching_rect": [20, 140, 80, 22], "text": "p inner", "patcher": )" +
                       inner + "}}]";
    if (echo)
        text += R"(, "lines": [{"patchline": {"source": ["a", 0], "destination": ["u", 0]}}])";
    return text + "}}";
}

// Sorting keeps the tests from depending on the order in which objects are reached. Lines start
// with the tag, so they group by recorder, and repeated lines stay, which exposes a double
// delivery.
std::vector<std::string> universal_sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Holds one patcher at a time and frees it in TearDown. A test that loads again must first free
// the old one and null the pointer.
class UniversalBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs once per process, however many tests there are, so the directory is added to the
        // search path a single time.
        static const bool on_path = [] {
            unirecord_class();
            path_addnamed(PATHLIST_KIND_SEARCH, KIV_TEST_UNIVERSAL_DIR, 0);
            return true;
        }();
        ASSERT_TRUE(on_path);
        universal_heard().clear();
    }
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        universal_heard().clear();
    }

    // Loads the patch; the universal box's object.
    object* load(const char* universal_text = "universal", bool echo = false)
    {
        // A failed load is reported with EXPECT, as ASSERT cannot be used in a function that
        // returns a value; callers check the returned pointer for null themselves.
        patcher_ = kiv::test::load_patch(universal_patch(universal_text, echo));
        EXPECT_NE(patcher_, nullptr);
        t_jbox* u = patcher_ ? kiv::test::box_with_id(patcher_, "u") : nullptr;
        return u ? jbox_getobject(u) : nullptr;
    }

    static void send(object* x, const char* message)
    {
        long n = 0;
        atom* av = nullptr;
        atom_setparse(&n, &av, message);
        ASSERT_GT(n, 0) << message;
        // A leading symbol becomes the selector and the rest its arguments: "unirecord 1" sends
        // "unirecord" with one atom. Otherwise the atoms are all arguments and the selector is
        // chosen for them: "7" goes as "int", "2.5" as "float", "1 2" as "list".
        if (av[0].a_type == atomtype_symbol)
            typedmess(x, av[0].a_w.w_sym, n - 1, av + 1);
        else
            typedmess(x, usym(n == 1 ? (av[0].a_type == atomtype_float ? "float" : "int") : "list"), n, av);
        sysmem_freeptr(av);
    }

    t_jpatcher* patcher_ = nullptr;
};

// The names of the bundle's dynamic symbols of one kind ("--defined-only", "--undefined-only").
std::set<std::string> universal_bundle_symbols(const char* kind)
{
    // The directory macro must be a string literal, since it is joined to its neighbours by
    // adjacency.
    const std::string command =
        std::string("nm -D ") + kind + " '" KIV_TEST_UNIVERSAL_DIR "/universal.qvo/Contents/Linux-x86_64/universal'";
    std::set<std::string> names;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string word, last;
        // The name is the last word whether or not an address precedes it: defined symbols have
        // address, type and name, undefined ones only type and name.
        while (in >> word)
            last = word;
        if (!last.empty())
            names.insert(last);
    }
    pclose(f);
    return names;
}

TEST_F(UniversalBox, BundleExportsOnlyItsEntryAndBindsEighteenKernelCalls)
{
    EXPECT_EQ(universal_bundle_symbols("--defined-only"), (std::set<std::string>{"ext_main"}));
    // The C library's symbols carry its version; the compiler's and sanitizers' start with "_".
    std::set<std::string> kernel;
    for (const std::string& name : universal_bundle_symbols("--undefined-only"))
        if (name[0] != '_' && name.find('@') == std::string::npos)
            kernel.insert(name);
    // The sets must be equal, so a kernel call added to the external or dropped from it fails here
    // until this list is changed too.
    EXPECT_EQ(kernel, (std::set<std::string>{"atom_getlong", "attr_args_offset", "attr_args_process",
                                             "attr_offset_new", "class_addattr", "class_addmethod",
                                             "class_attr_addattr_format", "class_attr_addattr_parse",
                                             "class_attr_get", "class_new", "class_register",
                                             "common_symbols_gettable", "gensym", "gensym_tr", "object_alloc",
                                             "object_classname", "object_method_imp", "object_method_typed"}));
}

TEST_F(UniversalBox, LoadsFromItsBundleWhenABoxNamesIt)
{
    object* u = load();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(object_classname(u), usym("universal"));
    // Looked up only after the load, because naming the class in a box is what brings the bundle
    // in.
    kivclass* c = class_findbyname(usym("box"), usym("universal"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->file_name, usym("universal"));
    EXPECT_TRUE(c->flags & CLASS_FLAG_VALUE_OBJECT);
    // It ships with the program: marked so, with the version the program's externals carry.
    EXPECT_EQ(class_getproperty(c, usym("q52factoryexternal")), usym("yes"));
    EXPECT_EQ(classfilename_verify_version("universal.qvo", class_getpath(c), "universal", 0), 0);
    // What the inspector shows of "descend".
    const std::pair<const char*, std::string> described[] = {
        {"label", "Descend into Subpatchers"}, {"style", "onoff"}, {"basic", "1"}, {"default", "0"}};
    for (const auto& [name, value] : described) {
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(class_attr_attr_getvalueof(c, usym("descend"), usym(name), &ac, &av), 0) << name;
        EXPECT_EQ(ac == 1 ? universal_atom_text(av[0]) : "", value) << name;
        sysmem_freeptr(av);
    }
    // The filler text shows whether the buffer was written: the call with 2 must leave it alone,
    // and the call with 1 must then replace it.
    char text[512] = "unchanged";
    object_method(u, usym("assist"), nullptr, reinterpret_cast<void*>(2L), nullptr, text);
    EXPECT_STREQ(text, "unchanged");
    object_method(u, usym("assist"), nullptr, reinterpret_cast<void*>(1L), nullptr, text);
    EXPECT_STREQ(text, "Class Name and Message");
}

TEST_F(UniversalBox, MessagesReachEveryObjectOfTheClass)
{
    object* u = load();
    ASSERT_NE(u, nullptr);
    struct Case {
        const char* message;
        std::vector<std::string> heard;
    };
    // After the class name, one number arrives as int or float, several as a list, and a symbol as
    // the selector. Nothing is heard when the message is missing, the class is unknown or not a
    // symbol, or the text does not begin with a class name or "send".
    const Case cases[] = {
        {"unirecord 1", {"a: int 1", "b: int 1"}},
        {"unirecord 1 0", {"a: list 1 0", "b: list 1 0"}},
        {"unirecord 0.5", {"a: float 0.5", "b: float 0.5"}},
        {"unirecord 0.5 2", {"a: list 0.5 2", "b: list 0.5 2"}},
        {"unirecord hello 1", {"a: hello 1", "b: hello 1"}},
        {"send unirecord 1", {"a: int 1", "b: int 1"}},
        {"send unirecord hello", {"a: hello", "b: hello"}},
        {"send unirecord", {}},
        {"send 5 bang", {}},
        {"unirecord", {}},
        {"nosuchclass 1", {}},
        {"bang", {}},
        {"7", {}},
        {"2.5", {}},
        {"list unirecord 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        universal_heard().clear();
        send(u, c.message);
        EXPECT_EQ(universal_sorted(universal_heard()), c.heard);
    }
}

TEST_F(UniversalBox, AnythingReachesEveryObjectOnceTheBoxIncluded)
{
    object* u = load();
    ASSERT_NE(u, nullptr);
    send(u, "anything bang");
    // "c" is absent because descend is still off.
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: bang", "b: bang"}));
    universal_heard().clear();
    // The box is reached too: its own attribute is set. The walk began without descending.
    send(u, "anything descend 1");
    EXPECT_EQ(object_attr_getlong(u, usym("descend")), 1);
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: descend 1", "b: descend 1"}));
}

TEST_F(UniversalBox, DescendReachesObjectsInSubpatchers)
{
    object* u = load();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(object_attr_getlong(u, usym("descend")), 0);
    send(u, "unirecord 3");
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: int 3", "b: int 3"}));
    universal_heard().clear();
    send(u, "descend 1");
    send(u, "unirecord 3");
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: int 3", "b: int 3", "c: int 3"}));
    universal_heard().clear();
    send(u, "descend 0");
    send(u, "send unirecord 4");
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: int 4", "b: int 4"}));
}

TEST_F(UniversalBox, ArgumentOrAttributeTurnsDescendOn)
{
    // A non-zero argument is stored as 1, so 5 reads back as 1. A typed attribute wins over the
    // argument, as in "universal 1 @descend 0", and "@descend" without a value leaves it off.
    const std::pair<const char*, t_atom_long> cases[] = {
        {"universal", 0}, {"universal 1", 1}, {"universal 0", 0}, {"universal 5", 1},
        {"universal @descend 1", 1}, {"universal 1 @descend 0", 0}, {"universal @descend", 0},
    };
    for (const auto& [text, descend] : cases) {
        SCOPED_TRACE(text);
        object* u = load(text);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(object_attr_getlong(u, usym("descend")), descend);
        send(u, "unirecord 2");
        // Two lines come from "a" and "b"; the third is "c" in the subpatcher.
        EXPECT_EQ(universal_heard().size(), descend ? 3u : 2u);
        universal_heard().clear();
        object_free(patcher_);
        // Nulled so that TearDown does not free the last patcher again.
        patcher_ = nullptr;
    }
}

TEST_F(UniversalBox, ReentryThroughACordSendsNothingMore)
{
    // a sends "unirecord 1" back into u while u hands the first one on.
    object* u = load("universal", true);
    ASSERT_NE(u, nullptr);
    // "a" notes 1 and sends "unirecord 1" back while u is still busy; u drops it and goes on to
    // "b", giving one line each. If u accepted it, "a" would answer itself without end.
    send(u, "unirecord 1");
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: int 1", "b: int 1"}));
    universal_heard().clear();
    // The box is free again afterwards.
    send(u, "unirecord hello");
    EXPECT_EQ(universal_sorted(universal_heard()), (std::vector<std::string>{"a: hello", "b: hello"}));
}

TEST_F(UniversalBox, MadeOutsideAPatcherItSendsNothing)
{
    // Loading first makes the class available and leaves recorders alive in a patcher, so silence
    // shows that an object outside it does not reach them.
    ASSERT_NE(load(), nullptr);
    object* u = static_cast<object*>(object_new_typed(usym("box"), usym("universal"), 0, nullptr));
    ASSERT_NE(u, nullptr);
    send(u, "anything bang");
    send(u, "unirecord 1");
    EXPECT_TRUE(universal_heard().empty());
    // This object belongs to no patcher, so the test frees it itself.
    object_free(u);
}

}  // namespace
