// YAML text read into dictionaries: mappings, sequences, numbers and strings, and what is
// refused.
#include <gtest/gtest.h>

#include <string>

#include "dict_test_support.h"
#include "yaml/yaml_text.h"

namespace kiv::test {
namespace {

std::string yaml_json(const std::string& text)
{
    t_dictionary* d = objects::yaml_to_dictionary(text.c_str(), text.size());
    std::string out = compact_json(d);
    if (d)
        object_free(d);
    return out;
}

TEST(YamlText, DocumentsBecomeDictionaries)
{
    struct Row {
        const char* yaml;
        const char* json;
    };
    const Row rows[] = {
        {"a: 1\nb: 2.5\nc: text\n", R"({"a":1,"b":2.5,"c":"text"})"},
        {"list: [1, two, 3.0]\n", R"({"list":[1,"two",3.0]})"},
        {"n:\n  m:\n    - x\n    - {k: v}\n", R"({"n":{"m":["x",{"k":"v"}]}})"},
        {"q: \"12\"\ne: ''\n", R"({"q":"12","e":""})"},
        {"t: !!str 12\nempty:\nnull: ~\n", R"({"t":"12","empty":"","null":""})"},
        {"\xEF\xBB\xBFm: {~: NULL, : 1}\n", R"({"m":{"~":"","":1}})"},
        {"- just\n- a list\n", "<none>"},
        {"plain scalar", "<none>"},
        {"a: &x 1\nb: *x\n", "<none>"},
        {"a: &x [*x]\n", "<none>"},
        {"? [1]\n: 2\n", "<none>"},
        {"a: [1, 2\n", "<none>"},
        {"", "<none>"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(yaml_json(r.yaml), r.json) << r.yaml;
}

TEST(YamlText, DeepNestingIsRefused)
{
    // Both depths have to be refused in the ordinary way; the larger one would exhaust the stack
    // of a reader that recursed without a limit.
    for (const size_t depth : {size_t{300}, size_t{100000}})
        EXPECT_EQ(yaml_json("a: " + std::string(depth, '[') + std::string(depth, ']') + "\n"), "<none>") << depth;
    std::string block = "a:\n";
    // Line i is indented by i + 1 spaces, so each dash opens a sequence inside the one before and
    // the text nests 300 deep without a bracket.
    for (int i = 0; i < 300; ++i)
        block += std::string(static_cast<size_t>(i) + 1, ' ') + "-\n";
    EXPECT_EQ(yaml_json(block), "<none>");
    EXPECT_NE(yaml_json("a: " + std::string(100, '[') + std::string(100, ']') + "\n"), "<none>");
}

TEST(YamlText, WrittenDocumentsReadBackEqual)
{
    // The string "12" has to come back as a string and 3.0 as a float, or the JSON of the two
    // sides would differ.
    t_dictionary* d = dictionary_fromjson(R"({"a":1,"f":3.0,"s":"12","t":"with: colon","n":{"l":[1,2.5,-4.0,"x"]}})");
    std::string text;
    ASSERT_TRUE(objects::dictionary_to_yaml(d, text));
    EXPECT_EQ(yaml_json(text), compact_json(d)) << text;
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
