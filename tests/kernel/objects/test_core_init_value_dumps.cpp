// The console's value dumps in a started kernel: atom arrays and dictionaries are posted as
// text without any reader installed by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/post.h"
#include "started_kernel_support.h"
#include "support/atoms.h"
#include "test_dispatch_support.h"

namespace {

using kiv::test::L;
using kiv::test::PostedLine;
using kiv::test::S;

// One kernel is started for the whole suite and shared by its tests, while each test has its own
// recorder. SetUp puts that recorder in as the core interface, so posted lines can be read through
// texts(), and TearDown takes it out before the recorder is destroyed.
class ValueDumps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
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
        for (const PostedLine& line : posts.lines())
            out.push_back(line.text);
        return out;
    }

    kiv::test::PostRecorder posts;
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
};

TEST_F(ValueDumps, AtomArrayIsPostedAsJsonUnderItsName)
{
    const atom values[] = {L(1), S("two")};
    t_atomarray* arr = atomarray_new(2, values);
    ASSERT_NE(arr, nullptr);
    object_postatomarray(nullptr, arr, 0);
    symbol* name = gensym("dumped_array");
    // The array had no name at its first dump, which therefore says <unknown>; the second shows
    // the name given here. The call must hand back arr itself, as the unregister and free below
    // use that pointer.
    ASSERT_EQ(object_register(gensym("nobox"), name, arr), arr);
    object_postatomarray(nullptr, arr, 1);

    std::vector<PostedLine> lines = posts.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("array <unknown> = [", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("\"two\""), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("array dumped_array = [", 0), 0u) << lines[1].text;
    // The second dump passed 1 as its last argument, and its line must be of kind 1.
    EXPECT_EQ(lines[1].kind, 1);
    object_unregister(arr);
    object_free(arr);
}

TEST_F(ValueDumps, DictionaryIsPostedAsIndentedTextAndAsJson)
{
    t_dictionary* d = dictionary_new();
    t_dictionary* inner = dictionary_new();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(inner, nullptr);
    dictionary_appendlong(inner, gensym("depth"), 2);
    dictionary_appendlong(d, gensym("a"), 1);
    const atom list[] = {S("x"), L(3)};
    dictionary_appendatoms(d, gensym("b"), 2, list);
    dictionary_appenddictionary(d, gensym("c"), reinterpret_cast<object*>(inner));  // d owns it now

    object_postdictionary(nullptr, d, 0);
    postdictionary(d);
    t_dictionary* empty = dictionary_new();
    object_postdictionary(nullptr, empty, 0);  // no text: nothing posted

    std::vector<std::string> got = texts();
    ASSERT_EQ(got.size(), 2u);
    // The atoms of b are joined by single spaces. The nested dictionary starts on a new line after
    // its key, with its entry three spaces in.
    EXPECT_EQ(got[0], "a: 1\nb: x 3\nc: \n   depth: 2");
    EXPECT_EQ(got[1].front(), '{') << got[1];
    EXPECT_NE(got[1].find("\"depth\""), std::string::npos) << got[1];
    object_free(empty);
    // This frees inner as well, since d took it over when it was appended; a separate free of
    // inner would be a second one.
    object_free(d);
}

// A dictionary that holds itself is shown once, not walked without end.
TEST_F(ValueDumps, DictionaryRefusedToItselfDumpsWhatItHolds)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("n"), 1);
    atom self;
    atom_setobj(&self, d);
    // The append is refused with -1 and leaves no "self" entry behind, so n is all that the dump
    // has to show.
    EXPECT_EQ(dictionary_appendatom(d, gensym("self"), &self), -1);
    // Lines posted up to here, perhaps by the refused append, are counted first, so the check
    // below measures the dump alone: exactly one more line.
    const size_t before = texts().size();
    object_postdictionary(nullptr, d, 0);
    std::vector<std::string> got = texts();
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back(), "n: 1");
    object_free(d);
}

}  // namespace
