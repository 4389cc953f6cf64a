// Dictionary services of a started kernel: the "dict.compare" box, console dumps and the
// YAML bridge with and without its extension class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/dictformat.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"
#include "started_kernel_support.h"
#include "test_dispatch_support.h"

namespace {

using kiv::objects::as_method;

// A sender with two outlets and a receiver that records the integers it gets.
struct dict_sender {
    object ob;
    void* left;
    void* right;
};

// The vector is borrowed from the ComparePatch that made the receiver. It must outlive the
// receiver, which it does because the patch's destructor body frees the receiver before the
// members go.
struct receiver {
    object ob;
    std::vector<t_atom_long>* got;
};

void receiver_int(receiver* x, t_atom_long n)
{
    x->got->push_back(n);
}

// The suite shares one kernel and two helper classes. The kernel is started first, then the
// classes are registered, and their pointers are kept for ComparePatch, which allocates both ends
// of its patch from them. Each test records posts in its own recorder.
class DictionaryServices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
        sender_class_ = class_new("dictsvc_sender", nullptr, nullptr, sizeof(dict_sender), nullptr, 0);
        class_register(gensym("nobox"), sender_class_);
        receiver_class_ = class_new("dictsvc_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        class_addmethod(receiver_class_, as_method(&receiver_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), receiver_class_);
    }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    void SetUp() override { kiv::set_core_interface(&posts); }
    void TearDown() override { kiv::set_core_interface(nullptr); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const kiv::test::PostedLine& line : posts.lines())
            out.push_back(line.text);
        return out;
    }

    kiv::test::PostRecorder posts;
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
    static inline kivclass* sender_class_ = nullptr;
    static inline kivclass* receiver_class_ = nullptr;
};

// A "dict.compare" box made from its box text, wired between a sender and a receiver.
struct ComparePatch {
    object* box = nullptr;
    dict_sender* src = nullptr;
    receiver* dst = nullptr;
    std::vector<t_atom_long> got;

    // The arguments are parsed into atoms and handed to object_new_typed, so "@unordered 1"
    // reaches the box as an attribute argument. If no box is made, src and dst stay null and
    // send() must not be called; hence the tests assert on box first.
    ComparePatch(kivclass* sc, kivclass* rc, const char* args)
    {
        long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, args);
        box = static_cast<object*>(object_new_typed(gensym("box"), gensym("dict.compare"), ac, av));
        // The parse allocated this array. It is released before the early return, so a failed box
        // does not leak it.
        sysmem_freeptr(av);
        if (!box)
            return;
        src = static_cast<dict_sender*>(object_alloc(sc));
        src->left = outlet_new(src, nullptr);
        src->right = outlet_new(src, nullptr);
        // The left outlet is connected to the box itself, which is its left inlet, and the right
        // outlet to inlet 1. The outlet chosen in send() thus decides which inlet gets the
        // message.
        outlet_add(src->left, box);
        outlet_add(src->right, inlet_nth(box, 1));
        dst = static_cast<receiver*>(object_alloc(rc));
        dst->got = &got;
        outlet_add(outlet_nth(box, 0), dst);
    }
    // Objects are freed from upstream to downstream, so no outlet is left connected to a target
    // that has already gone.
    ~ComparePatch()
    {
        if (src)
            object_free(src);
        if (box)
            object_free(box);
        if (dst)
            object_free(dst);
    }

    // Only the name travels in the message, and the box looks the dictionary up by it. The
    // dictionary must therefore still be registered when this is called.
    void send(bool right, symbol* name)
    {
        atom a;
        atom_setsym(&a, name);
        outlet_anything(right ? src->right : src->left, gensym("dictionary"), 1, &a);
    }
};

// A registered dictionary made from attribute text; released at the end of the scope.
struct Named {
    symbol* name = nullptr;
    t_dictionary* d = nullptr;
    // dictobj_register fills in name, which is what the tests send. Passing the text through "%s"
    // keeps a percent sign in it from being read as a format.
    explicit Named(const char* text) { d = dictobj_register(dictionary_sprintf("%s", text), &name); }
    ~Named() { dictobj_release(d); }
};

TEST_F(DictionaryServices, CompareBoxOutputsOneForEqualThenTheNewResultOnBang)
{
    ComparePatch patch(sender_class_, receiver_class_, "");
    ASSERT_NE(patch.box, nullptr);
    Named first("@a 1 2 3 @b x");
    Named other("@a 3 2 1 @b x");
    // The right inlet goes first because only the left one causes output: the dictionary to
    // compare with must be stored by then. The same name on both sides gives 1.
    patch.send(true, first.name);
    patch.send(false, first.name);
    ASSERT_EQ(patch.got, std::vector<t_atom_long>{1});
    patch.send(true, other.name);
    EXPECT_EQ(patch.got.size(), 1u) << "the right inlet only stores";
    // The bang compares the dictionary kept from the left inlet with the one just stored at the
    // right: 1 2 3 against 3 2 1 differs in order, so 0 is added.
    typedmess(patch.box, gensym("bang"), 0, nullptr);
    EXPECT_EQ(patch.got, (std::vector<t_atom_long>{1, 0}));

    // Unordered: the reversed array compares equal. An unknown name is ignored.
    object_attr_setlong(patch.box, gensym("unordered"), 1);
    typedmess(patch.box, gensym("bang"), 0, nullptr);
    patch.send(false, gensym("no_such_dictionary_here"));
    // The bang added the third value, 1; the unknown name added nothing, and the next check shows
    // that it posted nothing either.
    EXPECT_EQ(patch.got, (std::vector<t_atom_long>{1, 0, 1}));
    EXPECT_TRUE(texts().empty());
}

TEST_F(DictionaryServices, CompareBoxKeepsCopiesAndTakesAttributeArguments)
{
    ComparePatch patch(sender_class_, receiver_class_, "@unordered 1");
    ASSERT_NE(patch.box, nullptr);
    EXPECT_EQ(object_attr_getlong(patch.box, gensym("unordered")), 1);
    {
        Named a("@k 1 2");
        Named b("@k 2 1");
        // Both sends happen while the names are registered. The second one outputs the first 1, as
        // 1 2 and 2 1 are equal with unordered on.
        patch.send(true, b.name);
        patch.send(false, a.name);
    }
    // Both named dictionaries are gone: the box compares its own copies.
    typedmess(patch.box, gensym("bang"), 0, nullptr);
    EXPECT_EQ(patch.got, (std::vector<t_atom_long>{1, 1}));

    char text[512] = {};
    // The answer is written into text, which starts zeroed, so a call that writes nothing leaves
    // an empty string and fails the comparison.
    object_method(patch.box, gensym("assist"), nullptr, 2, 0, text);
    EXPECT_STREQ(text, "1 if equivalent, 0 if different");
}

TEST_F(DictionaryServices, DumpPostsEveryEntryAndNestedValuesOnRecurse)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendstring(d, gensym("k"), "hello");
    dictionary_appendstring(d, gensym("e"), "");
    t_dictionary* inner = dictionary_sprintf("@c x");
    dictionary_appenddictionary(d, gensym("sub"), reinterpret_cast<object*>(inner));
    // The setters need the address of an atom, so each element is built by a lambda called on the
    // spot, which lets the array be const.
    const atom arr[] = {[] { atom a; atom_setlong(&a, 1); return a; }(),
                        [] { atom a; atom_setsym(&a, gensym("two")); return a; }()};
    dictionary_appendatoms(d, gensym("list"), 2, arr);

    // Without recursion the nested dictionary and the array take one line each, just like the
    // strings: four entries, four lines.
    ASSERT_EQ(dictionary_dump(d, 0, 0), 0);
    const std::vector<std::string> flat = texts();
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0], "key: k, type 4, value string: hello");
    EXPECT_EQ(flat[1], "key: e, type 4, value string: (empty)");
    EXPECT_EQ(flat[2].rfind("key: sub, type 4, value ", 0), 0u) << flat[2];

    posts.clear();
    ASSERT_EQ(dictionary_dump(d, 1, 0), 0);
    const std::vector<std::string> deep = texts();
    // The first two lines, for k and e, were checked in the flat dump and are skipped. Of the
    // eight left, 0 to 3 are the key line of sub, the begin mark, its entry and the end mark; 4 to
    // 7 are the key line of list, the array heading and its two atoms.
    const std::vector<std::string> tail(deep.begin() + 2, deep.end());
    ASSERT_EQ(tail.size(), 8u);
    EXPECT_EQ(tail[1], "--begin--");
    EXPECT_EQ(tail[2], "key: c, type 3, value x");
    EXPECT_EQ(tail[3], "--end--");
    EXPECT_EQ(tail[5], "-> atomarray (2 items)");
    EXPECT_EQ(tail[6], "0: 1");
    EXPECT_EQ(tail[7], "1: two");
    object_free(d);
}

// The extension class: records what the bridge passes.
struct yaml_record {
    // The name is copied, so it can be compared after the call has returned. The dictionary field
    // holds the address of the caller's pointer for a read, but the dictionary itself for a write.
    void* object;
    std::string name;
    t_atom_long path;
    void* dictionary;
};
yaml_record g_yaml_read, g_yaml_write;

t_kiv_err fake_yamlread(void* x, const char* name, t_atom_long path, t_dictionary** d)
{
    g_yaml_read = {x, name, path, d};
    *d = dictionary_sprintf("@from yaml");
    return 0;
}

t_kiv_err fake_yamlwrite(void* x, t_dictionary* d, const char* name, t_atom_long path)
{
    g_yaml_write = {x, name, path, d};
    // 7 is neither the 0 of success nor the -1 given without the class, so the test can tell that
    // the bridge passes this result on.
    return 7;
}

// One test: the bridge object, once made, stays for the run.
TEST_F(DictionaryServices, YamlBridgeWithoutAndWithItsClass)
{
    t_dictionary* d = nullptr;
    // These calls must come before the class is registered below: with no "yaml" class to make an
    // object from, both return -1 and d stays null.
    EXPECT_EQ(dictionary_read_yaml("a.yaml", -5, &d), -1);
    EXPECT_EQ(d, nullptr);
    t_dictionary* out = dictionary_new();
    EXPECT_EQ(dictionary_write_yaml(out, "a.yaml", -5), -1);
    EXPECT_TRUE(texts().empty()) << "the bridge posts nothing";

    // The constructor lambda becomes a plain function pointer and so cannot capture c. It reads
    // the class from this static, which must be set before the first object is made.
    static kivclass* s_yaml = nullptr;
    kivclass* c = class_new("yaml", as_method(+[]() -> void* { return object_alloc(s_yaml); }), nullptr, sizeof(object),
                  nullptr, 0);
    s_yaml = c;
    class_addmethod(c, as_method(&fake_yamlread), "dictionary_yamlread", atomtype_cant, 0);
    class_addmethod(c, as_method(&fake_yamlwrite), "dictionary_yamlwrite", atomtype_cant, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);

    // The same call that failed above now works, so the earlier failure must not be remembered by
    // the bridge.
    ASSERT_EQ(dictionary_read_yaml("b.yaml", -32768, &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("from")));
    EXPECT_NE(g_yaml_read.object, nullptr);
    EXPECT_EQ(object_classname(g_yaml_read.object), gensym("yaml"));
    EXPECT_EQ(g_yaml_read.name, "b.yaml");
    EXPECT_EQ(g_yaml_read.path, -32768);
    // The method gets the caller's own pointer to fill, not one belonging to the bridge.
    EXPECT_EQ(g_yaml_read.dictionary, &d);
    EXPECT_EQ(dictionary_write_yaml(out, "c.yaml", 12), 7);
    EXPECT_EQ(g_yaml_write.object, g_yaml_read.object);
    EXPECT_EQ(g_yaml_write.dictionary, out);
    EXPECT_EQ(g_yaml_write.name, "c.yaml");
    EXPECT_EQ(g_yaml_write.path, 12);
    // The read handed its new dictionary over to the caller, who must free it; out was only lent
    // to the write.
    object_free(d);
    object_free(out);
}

}  // namespace
