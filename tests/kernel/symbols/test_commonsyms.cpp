/*
 * Checks the table of common symbols, which callers read by fixed slot number. The table is one
 * block made on first use and kept at the same address; word 0 holds a number and the slots after
 * it hold symbols. The tests compare chosen slots, then the whole table, with the checked-in list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/commonsyms.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/source_dir.h"
#include "symbols/commonsyms.h"

namespace {

// The checked-in list the table is generated from, one text per line.
std::vector<std::string> listed_texts()
{
    // If the list cannot be opened, no lines are returned and the size check in the caller fails.
    const auto path = kiv::test::source_dir() / "kernel/symbols/commonsyms.txt";
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// n is not checked: it must be from 1 to COMMON_SYMBOLS_SLOTS, since word 0 is a number and not a
// symbol.
symbol* slot(long n)
{
    return common_symbols_gettable()->word[n].sym;
}

TEST(CommonSymbols, TableIsBuiltOnceAndKeepsTheVersionWord)
{
    t_common_symbols_table* table = common_symbols_gettable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(common_symbols_gettable(), table);
    EXPECT_EQ(table->word[0].number, 500);
    // One kernel memory block of 1,455 words.
    EXPECT_EQ(sysmem_ptrsize(table), 11640u);

    common_symbols_init_internal();
    EXPECT_EQ(common_symbols_gettable(), table);
    common_symbols_init();
    EXPECT_EQ(_common_symbols, table);
}

TEST(CommonSymbols, SlotsThatExternalsReadHoldTheirSymbols)
{
    struct Case {
        long slot;
        const char* text;
    };
    const Case cases[] = {
        {1, "_preset"},   {41, "anything"}, {125, "<default>"}, {164, " "},   {418, "float"},
        {667, "int"},     {699, "iterate"}, {725, "JSON"},      {783, "list"}, {901, "No"},
        {921, ""},        {1043, "#B"},     {1046, "#P"},       {1047, "#X"},  {1454, "Sans Serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ASSERT_NE(slot(c.slot), nullptr);
        EXPECT_STREQ(slot(c.slot)->name, c.text);
        // The slot must hold the interned symbol itself, because symbols are compared by address.
        EXPECT_EQ(slot(c.slot), gensym(c.text));
    }
    EXPECT_EQ(slot(921), ps_);
}

TEST(CommonSymbols, TextsListedTwiceShareOneSymbol)
{
    const long pairs[][2] = {{269, 270}, {644, 646}, {569, 781}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p[0]);
        EXPECT_EQ(slot(p[0]), slot(p[1]));
    }
    EXPECT_STREQ(slot(269)->name, "delete");
    EXPECT_STREQ(slot(644)->name, "insert");
    EXPECT_STREQ(slot(781)->name, "lines");
}

TEST(CommonSymbols, TableAgreesWithTheCheckedInList)
{
    const std::vector<std::string> texts = listed_texts();
    // Stops the test on a length mismatch, so texts[n - 1] below stays in range.
    ASSERT_EQ(texts.size(), size_t(COMMON_SYMBOLS_SLOTS));
    for (long n = 1; n <= COMMON_SYMBOLS_SLOTS; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(slot(n), nullptr);
        EXPECT_EQ(slot(n)->name, texts[size_t(n - 1)]);
    }
}

}  // namespace
