// Class lookup by name: without regard to case or the external suffix, the names that never
// cause a file lookup, and class loading through the name table and the search path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classes/class_register.h"
#include "externals/external_internal.h"
#include "kernel/nametab/nametab_test_support.h"
#include "classes/method_call.h"

namespace kiv::test {
namespace {

// Both lists are globals because the file lookup hook is a plain function with no object to carry
// them. SetUp empties them, and a test that makes several rounds of lookups clears g_asked itself
// in between.
std::vector<std::string> g_asked;  // the class names the file lookup was asked for
std::vector<std::string> g_found;  // the files it answered

// Stands in front of the real lookup and passes its answer on unchanged, so externals still load
// while a test watches. The name is recorded before the call, so a failed lookup counts as asked.
// The file name is read only when the result is 0.
long recording_lookup(symbol* classname, char* filename, short* path)
{
    g_asked.push_back(classname->name);
    const long r = kiv::objects::class_file_lookup(classname, filename, path);
    if (r == 0)
        g_found.push_back(filename);
    return r;
}

// Classes registered under "box" outlive a test, so this fixture undoes by hand what its tests
// add: classes from box_class are remembered in registered_, and the external foo is taken out by
// name. Without that, a later test would find foo already loaded and its checks on g_asked and
// g_found would fail.
class ClassLookup : public NametabFixture {
protected:
    void SetUp() override
    {
        NametabFixture::SetUp();
        g_asked.clear();
        g_found.clear();
        kiv::files::external_set_file_lookup(&recording_lookup);
    }
    void TearDown() override
    {
        kiv::files::external_set_file_lookup(nullptr);
        // The external loads again, from the next case's folder, with its aliases (copies of its
        // record); the classes registered here are registered afresh by the next run.
        if (t_hashtab* boxes = kiv::objects::class_table_of(gensym("box"), false)) {
            forget_with_aliases(boxes, gensym("foo"));
            for (kivclass* c : registered_) {
                // The key is read from the class, so the entry has to go before the class is
                // freed. This order also keeps the table from holding a freed class.
                hashtab_chuckkey(boxes, c->name);
                class_free(c);
            }
        }
        NametabFixture::TearDown();
    }
    // Takes the class called name, and each alias made from it, out of the table. An alias is
    // recognised by pointing at the same message list as the original. Most tests here never load
    // foo, and for them the failed lookup ends the function at once.
    static void forget_with_aliases(t_hashtab* boxes, symbol* name)
    {
        void* found = nullptr;
        if (hashtab_lookup(boxes, name, &found) != 0)
            return;
        const messlist* list = static_cast<kivclass*>(found)->message_list;
        t_atom_long count = 0;
        symbol** keys = nullptr;
        // The keys come as an array of their own, so entries can be removed during the loop. The
        // array is released here with sysmem_freeptr.
        hashtab_getkeys(boxes, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i) {
            void* other = nullptr;
            if (keys[i] == name || hashtab_lookup(boxes, keys[i], &other) != 0)
                continue;
            auto* alias = static_cast<kivclass*>(other);
            // Both conditions are needed: the flag alone would also match aliases of other
            // classes. After the test that maps "foo~" to the file foo, this is what finds "foo~".
            if ((alias->flags & CLASS_FLAG_ALIAS) && alias->message_list == list) {
                hashtab_chuckkey(boxes, keys[i]);
                // The message list belongs to the original as well, so only the alias's own record
                // is freed, with sysmem_freeptr rather than class_free.
                sysmem_freeptr(alias);
            }
        }
        sysmem_freeptr(keys);
        hashtab_chuckkey(boxes, name);
    }
    // A box class registered here (not loaded from a file).
    kivclass* box_class(const char* name)
    {
        // Each class made here shares the same maker, and TearDown unregisters and frees it, so a
        // test must not free it itself.
        kivclass* c = class_new(name, kiv::objects::as_method(&make), nullptr, sizeof(object), 0, 0);
        class_register(gensym("box"), c);
        registered_.push_back(c);
        return c;
    }
    std::vector<kivclass*> registered_;
    static void* make()
    {
        // The class is looked up by a fixed name, so an object made through any box_class is an
        // "lkcasey". Only the test that registers that name makes objects.
        return object_alloc(class_getifloaded(gensym("box"), gensym("lkcasey")));
    }
    // Copies the built external into the private folder "ext" and searches it.
    short search_built_foo()
    {
        const short ext = made("ext");
        // The external is a bundle, which is a folder, so the copy has to be recursive.
        std::filesystem::copy(built_bundles() + "/foo.qvo", native("ext/foo.qvo"),
                              std::filesystem::copy_options::recursive);
        search({"ext"});
        return ext;
    }
};

// The rows separate two rules. Removing ".qvo" applies to both lookups, while ignoring case
// applies only to the casefree one: "lkcasey.qvo" is found by both, "LKCASEY.qvo" by one. Another
// suffix such as ".txt" stays part of the name, and a mere beginning such as "lkcase" matches
// nothing.
TEST_F(ClassLookup, LoadedClassesAnswerWithoutRegardToCaseOrSuffix)
{
    kivclass* casey = box_class("lkcasey");
    const struct {
        const char* asked;
        bool exact;     // class_getifloaded finds it too
        bool casefree;  // class_getifloaded_casefree
    } cases[] = {
        {"lkcasey", true, true},
        {"lkcasey.qvo", true, true},
        {"LKCasey", false, true},
        {"LKCASEY.qvo", false, true},
        {"lkcasey.txt", false, false},
        {"lkcase", false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(class_getifloaded(gensym("box"), gensym(k.asked)), k.exact ? casey : nullptr) << k.asked;
        EXPECT_EQ(class_getifloaded_casefree(gensym("box"), gensym(k.asked)), k.casefree ? casey : nullptr)
            << k.asked;
    }
    // Each class namespace is searched by itself, so a class registered in "box" does not answer
    // in "nobox".
    EXPECT_EQ(class_getifloaded_casefree(gensym("nobox"), gensym("LKCasey")), nullptr);

    // The object is made under the registered name.
    long found = 0;
    object* x = static_cast<object*>(auxtable_search(&found, gensym("LkCaSeY"), 0, nullptr));
    EXPECT_EQ(found, 1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("lkcasey"));
    object_free(x);
    EXPECT_EQ(auxtable_checksym(gensym("LKCASEY")), gensym("lkcasey"));
    // found still holds 1 from the search above, so the 0 checked next shows that a failed search
    // writes it too.
    EXPECT_EQ(auxtable_search(&found, gensym("lknothing"), 0, nullptr), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(g_asked.empty()) << "loaded classes never cause a file lookup";
}

TEST_F(ClassLookup, ALongNameIsNeverCutToAnother)
{
    // A name too long for the suffix removal is not shortened into the name of another class.
    const std::string name(511, 'l');
    kivclass* longer = box_class(name.c_str());
    // The registered name has 511 characters, and the three asked names have 515, 515 and 514. Cut
    // to 511 characters, each would become exactly the registered name and be found wrongly. Even
    // the ".qvo" form has to miss.
    for (const std::string& asked : {name + ".txt", name + ".qvo", name + "x.y"}) {
        EXPECT_EQ(class_getifloaded(gensym("box"), gensym(asked.c_str())), nullptr) << asked.size();
        EXPECT_EQ(class_getifloaded_casefree(gensym("box"), gensym(asked.c_str())), nullptr) << asked.size();
    }
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym(name.c_str())), longer);
}

void* nothing()
{
    return nullptr;
}

TEST_F(ClassLookup, NamesThatNeverCauseAFileLookup)
{
    // A creation receiver whose class has the maker "lkmaker".
    kivclass* receiver_class = class_new("lkreceiver", kiv::objects::as_method(&nothing), nullptr, sizeof(object), 0, 0);
    class_addmethod(receiver_class, kiv::objects::as_method(&nothing), "lkmaker", atomtype_long, 0);
    void* receiver = object_alloc(receiver_class);
    // The creation receiver is found through the binding of the symbol "#N". That symbol is shared
    // by the whole program, so its old binding is saved here and put back before the receiver is
    // freed.
    symbol* hash_n = gensym("#N");
    void* saved = hash_n->binding;
    hash_n->binding = receiver;
    // The names are tried with "box" and with a null namespace, and both must refuse them before
    // any file lookup.
    for (const char* name : {"patcher", "p", "lkmaker"}) {
        EXPECT_EQ(class_findbyname_casefree(gensym("box"), gensym(name)), nullptr) << name;
        EXPECT_EQ(class_findbyname_casefree(nullptr, gensym(name)), nullptr) << name;
    }
    EXPECT_TRUE(g_asked.empty());

    // A corrupt maker is reported and nothing is looked up either.
    object corrupt{};
    // The zeroed object lives on the stack, so the binding must not keep pointing at it after the
    // test returns.
    hash_n->binding = &corrupt;
    console.take();
    EXPECT_EQ(class_findbyname_casefree(gensym("box"), gensym("lkother")), nullptr);
    EXPECT_EQ(console.take(), (std::vector<ConsoleLine>{{3, "zgetfn (lkother): corrupt object"}}));
    EXPECT_TRUE(g_asked.empty());
    hash_n->binding = saved;
    object_free(receiver);

    // In "nobox" they are ordinary names.
    EXPECT_EQ(class_findbyname_casefree(gensym("nobox"), gensym("p")), nullptr);
    // The name still has no class, but here the lookup was asked for it, which is the difference
    // from "box".
    EXPECT_EQ(g_asked, std::vector<std::string>{"p"});
}

TEST_F(ClassLookup, PathNamesAndPatchersNeverLoad)
{
    file("docs/lkpatch.kivpat", "{ \"patcher\": {} }");
    file("docs/lktext.txt", "hello");
    search({"docs"});
    g_asked.clear();
    // Plain names do reach the lookup, and each is asked for once, in order. They fail because the
    // lookup answers with no file, even where a patcher or text file of that name is on the search
    // path.
    for (const char* name : {"lkpatch", "lktext", "lkabsent"})
        EXPECT_EQ(class_load(gensym(name)), -1) << name;
    EXPECT_EQ(g_asked, (std::vector<std::string>{"lkpatch", "lktext", "lkabsent"}));
    EXPECT_TRUE(g_found.empty()) << "a patcher or text file is no external";

    g_asked.clear();
    // One name for each separator: slash, colon with slash, and backslash. The first is the full
    // path of a file that exists, so its refusal comes from the form of the name.
    for (const std::string& name : {native("docs/lkpatch.kivpat"), std::string("Boot:/x/lkpatch"), std::string("a\\b")})
        EXPECT_EQ(class_load(gensym(name.c_str())), -1) << name;
    EXPECT_TRUE(g_asked.empty()) << "a name holding a separator is never looked up";
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
}

TEST_F(ClassLookup, NameTableFileNamesAreNoPathsEither)
{
    // An external outside the search path, named by the table as a path.
    made("outside");
    // The external really exists at this place, so a refusal below cannot be put down to a missing
    // file.
    std::filesystem::copy(built_bundles() + "/foo.qvo", native("outside/foo.qvo"),
                          std::filesystem::copy_options::recursive);
    made("docs");
    search({"docs"});
    const struct {
        const char* object;
        std::string file;
    } cases[] = {
        {"lkabs", native("outside/foo")},
        {"lkabsqvo", native("outside/foo.qvo")},
        {"lkrel", "../outside/foo"},
        {"lkcolon", "outside:foo"},
        {"lkback", "outside\\foo"},
    };
    for (const auto& k : cases) {
        // Each row lists an object name of its own, so an entry left by an earlier row cannot
        // answer for it.
        ASSERT_EQ(send({"objectfile", k.object, k.file}), 0);
        EXPECT_EQ(class_load(gensym(k.object)), -1) << k.file;
        EXPECT_EQ(class_getifloaded(gensym("box"), gensym("foo")), nullptr) << k.file;
        EXPECT_TRUE(g_found.empty()) << k.file << " is never looked up";
    }
}

TEST_F(ClassLookup, SearchPathExternalLoadsByAnyCase)
{
    const short ext = search_built_foo();
    kivclass* c = class_findbyname_casefree(gensym("box"), gensym("FOO"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, gensym("foo"));
    EXPECT_EQ(class_getpath(c), ext);
    EXPECT_TRUE(classname_isexternal(gensym("foo")));
    EXPECT_FALSE(classname_isexternal(gensym("lkunknown")));
    EXPECT_EQ(g_found, std::vector<std::string>{"foo.qvo"});
    // The class is loaded by now, so this call is answered from the class table and g_asked keeps
    // its single entry.
    EXPECT_EQ(class_findbyname_casefree(gensym("box"), gensym("foo.qvo")), c);
    EXPECT_EQ(g_asked.size(), 1u) << "loaded once";
}

TEST_F(ClassLookup, TheStartedKernelLooksOnTheSearchPath)
{
    // With the recording hook gone, g_asked and g_found stay empty in this test. The class name
    // and its path have to show that the external came from the folder "ext".
    kiv::files::external_set_file_lookup(nullptr);  // what start-up leaves
    const short ext = search_built_foo();
    kivclass* c = class_findbyname_casefree(gensym("box"), gensym("Foo"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, gensym("foo"));
    EXPECT_EQ(class_getpath(c), ext);
    EXPECT_EQ(class_load(gensym("lkabsent")), -1);
}

TEST_F(ClassLookup, NameTableNamesTheFileAndTheAlias)
{
    search_built_foo();
    ASSERT_EQ(send({"objectfile", "foo~", "foo"}), 0);
    kivclass* c = class_findbyname_casefree(gensym("box"), gensym("foo~"));
    // Loading through the table leaves two records, foo itself and the alias "foo~" with its own
    // name, which is why the two pointers differ below.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_found, std::vector<std::string>{"foo.qvo"}) << "foo~ is looked for as the file foo";
    EXPECT_EQ(c->name, gensym("foo~"));
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("foo")), nullptr);
    EXPECT_NE(c, class_getifloaded(gensym("box"), gensym("foo"))) << "foo~ is an alias of foo";
}

TEST_F(ClassLookup, SetPathAndGetPath)
{
    kivclass* c = box_class("lkpathy");
    const struct {
        kivclass* cls;
        short path;
        t_kiv_err result;
        short after;
    } cases[] = {
        {nullptr, -5, -1, 0},
        {c, 0, -2, 0},
        {c, -5, 0, -5},
        {c, 0, -2, -5},  // path 0 changes nothing
    };
    // The rows run in order on one class. The second row shows path 0 refused while nothing is
    // set, the third sets -5, and the fourth shows that a refused 0 leaves the -5 in place. A null
    // class gives -1 when set and reads as 0.
    for (const auto& k : cases) {
        EXPECT_EQ(class_setpath(k.cls, k.path), k.result) << k.path;
        EXPECT_EQ(class_getpath(k.cls), k.after) << k.path;
    }
}

}  // namespace
}  // namespace kiv::test
