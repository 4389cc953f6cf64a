// Interface element texts: classes of keys read from a JSON file, with the key as the text of
// whatever is not found.
#include <gtest/gtest.h>

#include <string>

#include "kiv/json.h"
#include "patcher/support/folder_fixture.h"

namespace kiv::test {
namespace {

// Loads element texts from a JSON file into tables kept per class, then looks single keys up in
// them. The tests write the file and read it through the same call, and lookup returns the error
// code together with the text, so both halves of the fallback are checked: a failed lookup gives
// -1 and still hands back the key as usable text. The tables outlast a single test, so lookups
// that expect nothing use a class name no other test here loads.
class ElementTexts : public FolderTest {
protected:
    t_kiv_err read_file(const std::string& text)
    {
        write("kivelements.json", text);
        return localize_interface_fromjsonfile("kivelements.json", folder);
    }
    static std::pair<t_kiv_err, std::string> lookup(const char* cls, const char* key)
    {
        const char* text = nullptr;
        const t_kiv_err err = localize_lookupstring(gensym(cls), key ? gensym(key) : nullptr, &text);
        return {err, text ? text : "(null)"};
    }
};

TEST_F(ElementTexts, FoundKeysGiveTheirLabelAndEverythingElseTheKey)
{
    // Entries that are not dictionaries, a class without elements and elements without a class are
    // passed over without failing the whole file.
    ASSERT_EQ(read_file(R"({"kivelements": [
        {"class": "transactions", "elements": [{"id": "move", "label": "Move Boxes"},
                                                {"id": "nolabel"}, "not a dictionary"]},
        {"class": "datenames", "elements": [{"id": "mon", "label": "Monday"}]},
        {"class": "datenames", "elements": [{"id": "tue", "label": "Tuesday"}]},
        {"class": "empty"},
        {"elements": [{"id": "orphan", "label": "Orphan"}]},
        "skipped"]})"),
              0);
    struct Case {
        const char* cls;
        const char* key;
        t_kiv_err err;
        const char* text;
    };
    // Elements without a class are not filed under the empty name either, so "orphan" is not found
    // there. A null key gives an empty text, not a null pointer.
    const Case cases[] = {
        {"transactions", "move", 0, "Move Boxes"},
        {"transactions", "nolabel", -1, "nolabel"},  // stored without text
        {"transactions", "other", -1, "other"},
        {"datenames", "tue", 0, "Tuesday"},           // the later list of the class
        {"datenames", "mon", -1, "mon"},              // replaced with the earlier list
        {"empty", "x", -1, "x"},
        {"nothere", "move", -1, "move"},
        {"", "orphan", -1, "orphan"},
        {"transactions", nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        const auto [err, text] = lookup(c.cls, c.key);
        EXPECT_EQ(err, c.err) << c.cls << "/" << (c.key ? c.key : "null");
        EXPECT_EQ(text, c.text) << c.cls << "/" << (c.key ? c.key : "null");
    }
}

TEST_F(ElementTexts, WithoutAFileEveryLookupGivesTheKey)
{
    EXPECT_NE(localize_interface_fromjsonfile("missing.json", folder), 0);
    const auto [err, text] = lookup("unreadclass", "undo");
    EXPECT_EQ(err, -1);
    EXPECT_EQ(text, "undo");
    // A file that is not JSON changes nothing either.
    EXPECT_NE(read_file("not json at all {"), 0);
    EXPECT_EQ(lookup("unreadclass", "undo").first, -1);
}

TEST_F(ElementTexts, AClassDictionaryWithoutClassIsRefused)
{
    t_dictionary* d = dictionary_fromjson(R"({"elements": [{"id": "a", "label": "A"}]})");
    // Refusing the dictionary does not take it over: the test still frees it.
    EXPECT_EQ(localize_class_fromdictionary(d), -1);
    EXPECT_EQ(localize_class_fromdictionary(nullptr), -1);
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
