/*
 * Exercises the table that turns a text into one unique symbol pointer: its static cells, its
 * hash, the making of new cells, and its answer to overlong names and failed allocations. Symbols
 * stay in one process-wide table, so tests draw unused names from fresh() and compare totals
 * before and after instead of absolute numbers. The block allocator and the load context are
 * shared too, so two fixtures reset them after their tests. The race for the first use needs a
 * table not yet built and therefore runs in a separate process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"
#include "symbols/symtab.h"

namespace {

bool is_static(const symbol* s)
{
    return s >= st && s < st + symst_count;
}

// A name no other test has asked for.
std::string fresh(const std::string& tag, int i = 0)
{
    // The counter makes names differ even for a repeated tag, as in "t.count.0.0" and
    // "t.count.1.0", and being atomic it may be used from several threads.
    static std::atomic<int> serial{0};
    return "t." + tag + "." + std::to_string(serial++) + "." + std::to_string(i);
}

// ---- static symbols ----

TEST(StaticSymbols, EmptyNameIsTheLastCell)
{
    EXPECT_EQ(gensym(""), ps_);
    EXPECT_EQ(ps_, &st[symst_count - 1]);
    EXPECT_STREQ(ps_->name, "");
    EXPECT_STREQ(st[0].name, "kiv");
    EXPECT_STREQ(st[2].name, "#N");
    EXPECT_STREQ(st[symst_count - 2].name, "f");
    // Adding a static name changes this number and the text expected in TotalPostsTheStaticCount.
    // The empty name has to stay last, with "f" just before it.
    EXPECT_EQ(symst_count, 536);
}

TEST(StaticSymbols, NamedPointersAreTheStaticCells)
{
    struct Case {
        symbol* pointer;
        const char* text;
    };
    const Case cases[] = {
        {ps_int, "int"},       {ps_bang, "bang"},         {ps_float, "float"},   {ps_list, "list"},
        {ps_set, "set"},       {ps_in1, "in1"},           {ps_in2, "in2"},       {ps_ft1, "ft1"},
        {ps_ft2, "ft2"},       {ps_assist, "assist"},     {ps_anything, "anything"},
        {ps_dblclick, "dblclick"}, {ps_click, "click"},   {ps_enable, "enable"}, {ps_update, "update"},
        {ps_symbol, "symbol"}, {ps_monitor, "monitor"},   {ps_, ""},
    };
    // The table above took its pointers before this call, so they must already be right without
    // it, and the call must not move them.
    symbols_init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(is_static(c.pointer));
        EXPECT_STREQ(c.pointer->name, c.text);
        EXPECT_EQ(gensym(c.text), c.pointer);
    }
}

TEST(StaticSymbols, EveryStaticNameFindsItsOwnCell)
{
    // Two static cells with the same text would fail here, since gensym can return only one of
    // them.
    for (symbol& cell : st) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(gensym(cell.name), &cell);
    }
    // Symbols used by address elsewhere in the kernel.
    EXPECT_EQ(gensym("kiv"), KIV_STATIC_SYM(kiv));
    EXPECT_EQ(gensym("setclock"), KIV_STATIC_SYM(setclock));
    EXPECT_EQ(gensym("_clox"), KIV_STATIC_SYM(_clox));
    EXPECT_EQ(gensym("poly~"), KIV_STATIC_SYM(poly_tilde));
    EXPECT_EQ(gensym("#N"), KIV_STATIC_SYM(hash_N));
    EXPECT_EQ(gensym(">>"), KIV_STATIC_SYM(op_shr));
}

TEST(StaticSymbols, NamesCompareByteWise)
{
    symbol* upper = gensym("Int");
    EXPECT_NE(upper, ps_int);
    EXPECT_FALSE(is_static(upper));
    EXPECT_STREQ(upper->name, "Int");
    // Precomposed and decomposed e-acute are different texts.
    EXPECT_NE(gensym("caf\xC3\xA9"), gensym("cafe\xCC\x81"));
}

// ---- hashing ----

TEST(Rawhash, KnownValues)
{
    struct Case {
        const char* text;
        t_atom_ulong hash;
    };
    // The values fit a start of 1 and the step h = (h + c) * c over signed characters. "a" gives
    // (1 + 97) * 97 = 9506, and 'b' then gives (9506 + 98) * 98 = 941192. The bytes -61 and -87
    // give 3660 and then -310851, which wraps to the large unsigned number.
    const Case cases[] = {
        {"", 1},
        {"a", 9506},
        {"ab", 941192},
        {"\xC3\xA9", 18446744073709240765ULL},  // UTF-8 e-acute: two negative characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rawhash(c.text), c.hash);
    }
}

TEST(Rawhash, ReadsAtMostSixteenCharacters)
{
    // Pairs that must hash alike, and pairs that must not.
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::string sixteen = "abcdefghijklmnop";
    const std::string tail16 = "0123456789ABCDEF";
    // Texts that begin with "obj:" and are longer than 16 characters are hashed on their last 16,
    // the others on their first 16. In the last row both texts have 21 characters, so the
    // differing fifth one falls outside and the hashes agree.
    const Case cases[] = {
        {sixteen + "x", sixteen + "y", true},                     // 17th character ignored
        {sixteen, sixteen.substr(0, 15) + "q", false},            // 16th character counts
        {"obj:" + std::string("x") + tail16, tail16, true},      // 21 chars: last 16 only
        {"obj:A" + tail16, "obj:B" + tail16, true},
        {"obj:" + tail16.substr(0, 13), tail16.substr(0, 13), false},  // 17 chars: last 16
        {"obj:abcdefghijkl", "obj:abcdefghijkm", false},          // 16 chars: from the start
        {"obj:abcdefghijklm", "abcdefghijklm", false},
        {"obj:abcdefghijklmnopq", "obj:zbcdefghijklmnopq", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(rawhash(c.a.c_str()) == rawhash(c.b.c_str()), c.same);
    }
    // 17 characters, "obj:" prefix: the hash starts at the second character.
    EXPECT_EQ(rawhash("obj:abcdefghijklm"), rawhash("bj:abcdefghijklm"));
}

// ---- making and finding symbols ----

TEST(Gensym, NewNameAddsOneSymbol)
{
    const std::string name = fresh("count");
    const long before = symtab_total();
    symbol* s = gensym(name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(is_static(s));
    EXPECT_STREQ(s->name, name.c_str());
    EXPECT_NE(s->name, name.c_str());  // the table keeps its own copy
    EXPECT_EQ(s->binding, nullptr);
    EXPECT_EQ(symtab_total(), before + 1);
    EXPECT_EQ(gensym(name.c_str()), s);
    EXPECT_EQ(symtab_total(), before + 1);
}

TEST(Gensym, TotalPostsTheStaticCount)
{
    kiv::test::LogCapture log;
    EXPECT_GE(symtab_total(), symst_count);
    EXPECT_TRUE(log.contains("536 static symbols"));
}

TEST(Gensym, NamesSharingAChainAndManyBlocksStayDistinct)
{
    // Same first 16 characters: one chain. 400 cells and 100 KB of names span many blocks.
    const std::string prefix = fresh("chain") + std::string(16, 'c');
    // The serial number lies within these 16 characters, so the names are new to the table while
    // all 400 hash alike.
    const std::string shared = prefix.substr(0, 16);
    const long before = symtab_total();
    std::vector<symbol*> made;
    for (int i = 0; i < 400; ++i)
        made.push_back(gensym((shared + std::string(240, 'p') + std::to_string(i)).c_str()));
    for (int i = 0; i < 400; ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(gensym((shared + std::string(240, 'p') + std::to_string(i)).c_str()), made[i]);
        EXPECT_EQ(made[i]->name, shared + std::string(240, 'p') + std::to_string(i));
    }
    EXPECT_EQ(symtab_total(), before + 400);

    // Prefixes of one another around the 16 hashed characters: one chain, distinct symbols.
    std::vector<symbol*> prefixes;
    // Lengths 16, 17 and 18 have the same first 16 characters and so the same hash; only a
    // comparison of the whole name can tell them apart.
    for (size_t length = 14; length <= 18; ++length)
        prefixes.push_back(gensym(prefix.substr(0, length).c_str()));
    for (size_t i = 0; i < prefixes.size(); ++i) {
        EXPECT_EQ(std::strlen(prefixes[i]->name), 14 + i);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(prefixes[i], prefixes[j]);
    }
}

TEST(Gensym, ThreadsInterningTheSameNamesGetOneSymbolEach)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 10000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back(fresh("race", i));
    const long before = symtab_total();

    std::vector<std::vector<symbol*>> got(kThreads, std::vector<symbol*>(kNames));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread waits here until all eight have arrived, so the lookups overlap instead
            // of running one thread after another.
            ready++;
            while (ready.load() < kThreads) {
            }
            // Odd threads walk backwards so that makers and finders meet everywhere.
            for (int k = 0; k < kNames; ++k) {
                const int i = t % 2 ? kNames - 1 - k : k;
                got[t][i] = gensym(names[i].c_str());
                // A static name found at the same time never needs the lock.
                if (gensym("bang") != ps_bang)
                    got[t][i] = nullptr;
            }
        });
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < kNames; ++i) {
        ASSERT_NE(got[0][i], nullptr);
        ASSERT_STREQ(got[0][i]->name, names[i].c_str());
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(got[t][i], got[0][i]) << names[i] << " thread " << t;
    }
    // A second cell made for one name would show here even if every thread happened to get the
    // same one.
    EXPECT_EQ(symtab_total(), before + kNames);
}

// Run in a fresh process, where the tables do not exist until the threads race for them.
int first_use_from_threads()
{
    constexpr int kThreads = 8;
    symbol* got[kThreads][2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            got[t][0] = gensym("first.use");
            got[t][1] = gensym("int");
        });
    for (auto& thread : threads)
        thread.join();
    bool same = got[0][0] != nullptr;
    for (int t = 0; t < kThreads; ++t)
        same = same && got[t][0] == got[0][0] && got[t][1] == ps_int;
    return same ? 0 : 1;
}

TEST(Gensym, FirstUseFromManyThreadsMakesTheTablesOnce)
{
    // The threadsafe style starts the test program again for the child, so no earlier test has
    // built the tables there. _Exit ends the child with the result as its status, 0 when all
    // threads got the same symbols, and skips static destructors.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(first_use_from_threads()), testing::ExitedWithCode(0), "");
}

TEST(Gensym, LongestNameIsStoredWholeAndFound)
{
    const std::string name = fresh("long") + std::string(SYMTAB_MAX_NAME, 'L');
    const std::string longest = name.substr(0, SYMTAB_MAX_NAME);
    symbol* s = gensym(longest.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s->name), static_cast<size_t>(SYMTAB_MAX_NAME));
    EXPECT_EQ(gensym(longest.c_str()), s);
}

TEST(Gensym, TooLongTextsAreCutAndFoundAgain)
{
    struct Case {
        const char* prefix;
    };
    // "obj:" names are hashed on their end, which the cut changes.
    const Case cases[] = {{"plain."}, {"obj:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string head = c.prefix + fresh("cut");
        // The text is SYMTAB_MAX_NAME + 104 characters long, so "tail" is lost in the cut. In the
        // "obj:" row the last 16 characters thereby change from twelve x's and "tail" to x's
        // alone, so both lookups below meet only if the hash is taken from the cut name.
        const std::string text = head + std::string(SYMTAB_MAX_NAME + 100 - head.size(), 'x') + "tail";
        const long before = symtab_total();
        symbol* s = gensym(text.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, text.substr(0, SYMTAB_MAX_NAME));
        EXPECT_EQ(gensym(text.c_str()), s);
        EXPECT_EQ(gensym(text.substr(0, SYMTAB_MAX_NAME).c_str()), s);
        EXPECT_EQ(symtab_total(), before + 1);
    }
}

// ---- allocation failures ----

t_ptr_uint g_failing_size = 0;

// Refuses one exact block size and serves the others from the kernel allocator, so one kind of
// block can fail while the rest go on working.
t_ptr fail_one_size(t_ptr_uint size)
{
    return size == g_failing_size ? nullptr : sysmem_newptrclear(size);
}

class SymtabAllocationFailure : public testing::Test {
protected:
    // The allocator hook outlives the test; null puts the normal one back even when an ASSERT
    // leaves the test early.
    void TearDown() override { symtab_set_block_allocator(nullptr); }
};

TEST_F(SymtabAllocationFailure, NoBlockGivesNullAndTheTableStaysUsable)
{
    struct Case {
        t_ptr_uint failing_size;
        size_t name_length;
        const char* message;
    };
    // The sizes must equal the blocks the table really asks for, 3840 for cells and 32768 for
    // names; otherwise nothing fails and the loop below reaches 200. A name block holds only ten
    // names of 3000 characters.
    const Case cases[] = {
        {3840, 8, "no space for new symbol"},
        {32768, 3000, "no space for new string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        kiv::test::LogCapture log;
        const std::string tag = fresh("nomem");
        auto name = [&](int i) {
            std::string n = tag + "." + std::to_string(i);
            return n + std::string(c.name_length > n.size() ? c.name_length - n.size() : 0, 'm');
        };
        g_failing_size = c.failing_size;
        symtab_set_block_allocator(fail_one_size);
        const long before = symtab_total();
        int made = 0;
        // Room left in the current block lets some names succeed first, so names are made until
        // one fails, and made ends as the index of the failing one.
        while (made < 200 && gensym(name(made).c_str()) != nullptr)
            ++made;
        ASSERT_LT(made, 200) << "the failing block was never needed";
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(symtab_total(), before + made);  // the failed name left no cell behind

        symtab_set_block_allocator(nullptr);
        symbol* s = gensym(name(made).c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, name(made));
        for (int i = 0; i < made; ++i)
            EXPECT_EQ(gensym(name(i).c_str())->name, name(i));
        EXPECT_EQ(symtab_total(), before + made + 1);
        // A repeated initialisation answers 0 and must keep the existing tables, so the next line
        // still finds the same symbol.
        EXPECT_EQ(symtab_init(), 0);
        EXPECT_EQ(gensym(name(made).c_str()), s);
    }
}

// ---- load context ----

class LoadContext : public testing::Test {
protected:
    // A context left in use would rewrite names starting with "---" in later tests.
    void TearDown() override
    {
        utils_usecontext(0);
        utils_setcontext(nullptr, 0);
    }
};

TEST_F(LoadContext, TripleMinusTakesTheContextDigits)
{
    struct Case {
        short inuse;
        const char* text;
        std::string name;
    };
    const std::string rest = fresh("ctx");
    // Exactly three leading minus signs are replaced, and only while the context is in use; with
    // number 42 they become "042". The result is the same symbol as the plain text "042x", not a
    // separate one.
    const Case cases[] = {
        {1, "---x", "042x"},
        {1, "---", "042"},
        {1, "----x", "----x"},
        {1, "--x", "--x"},
        {1, "x---", "x---"},
        {0, "---x", "---x"},
    };
    utils_setcontext(nullptr, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.inuse ? " on" : " off"));
        utils_usecontext(c.inuse);
        symbol* s = gensym(c.text);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(gensym(c.name.c_str()), s);
    }
    // A rest too long for the longest name is cut.
    utils_usecontext(1);
    const std::string text = "---" + rest + std::string(SYMTAB_MAX_NAME, 'r');
    symbol* s = gensym(text.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "042" + text.substr(3, SYMTAB_MAX_NAME - 3));
}

TEST_F(LoadContext, NumberKeepsThreeDigits)
{
    struct Case {
        long n;
        long number;
        const char* name;
    };
    // The number is the magnitude modulo 1000, and the name shows it padded to three digits: -1234
    // gives 234, and 1005 gives 5, written "005".
    const Case cases[] = {
        {5, 5, "005y"}, {1005, 5, "005y"}, {1234, 234, "234y"}, {0, 0, "000y"},
        {-7, 7, "007y"},  // digits of the magnitude, never a non-digit
        {-1234, 234, "234y"},
    };
    utils_usecontext(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        utils_setcontext(nullptr, c.n);
        EXPECT_EQ(utils_getcontextnumber(), c.number);
        EXPECT_STREQ(gensym("---y")->name, c.name);
    }
    // The magnitude of LONG_MIN does not fit in a long, so only the range of the answer is
    // checked, not a value.
    utils_setcontext(nullptr, LONG_MIN);
    EXPECT_GE(utils_getcontextnumber(), 0);
    EXPECT_LE(utils_getcontextnumber(), 999);
}

TEST_F(LoadContext, UseContextAnswersThePreviousState)
{
    EXPECT_EQ(utils_contextinuse(), 0);
    EXPECT_EQ(utils_usecontext(7), 0);
    // The 7 is reported as 1: the state reads as on or off, not as the number passed in.
    EXPECT_EQ(utils_contextinuse(), 1);
    EXPECT_EQ(utils_usecontext(1), 1);
    EXPECT_EQ(utils_usecontext(0), 1);
    EXPECT_EQ(utils_contextinuse(), 0);
}

// ---- helpers ----

TEST(SymbolHelpers, SortIsByteOrder)
{
    // The byte values are 66, 97 and 65, so capitals come before small letters and the order
    // becomes A, B, a.
    symbol* array[] = {gensym("B"), gensym("a"), gensym("A")};
    EXPECT_EQ(symbolarray_sort(3, array), 0);
    EXPECT_STREQ(array[0]->name, "A");
    EXPECT_STREQ(array[1]->name, "B");
    EXPECT_STREQ(array[2]->name, "a");

    symbol* unchanged[] = {gensym("z"), gensym("y")};
    EXPECT_EQ(symbolarray_sort(0, unchanged), 0);
    EXPECT_EQ(symbolarray_sort(-1, unchanged), 0);
    EXPECT_STREQ(unchanged[0]->name, "z");
}

TEST(SymbolHelpers, CompareIsLessOrEqual)
{
    struct Case {
        const char* a;
        const char* b;
        long result;
    };
    // The answer is yes or no, not three-way: 1 when a sorts before b or equals it. A prefix sorts
    // before the longer name, so "ab" against "abc" gives 1 and the reverse gives 0.
    const Case cases[] = {{"A", "a", 1}, {"a", "A", 0}, {"ab", "ab", 1}, {"ab", "abc", 1}, {"abc", "ab", 0}, {"", "a", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(symbol_compare(gensym(c.a), gensym(c.b)), c.result);
    }
}

TEST(SymbolHelpers, StripQuotesRemovesOneEnclosingPair)
{
    struct Case {
        const char* text;
        const char* result;
    };
    // Quotes go only when both ends have one, and only one pair goes. A lone quote counts as both
    // ends and gives the empty name.
    const Case cases[] = {
        {"\"abc\"", "abc"}, {"\"", ""},       {"\"\"", ""},         {"\"abc", "\"abc"},
        {"abc\"", "abc\""}, {"abc", "abc"},   {"", ""},             {"\"\"a\"\"", "\"a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(symbol_stripquotes(gensym(c.text)), gensym(c.result));
    }
    EXPECT_EQ(symbol_stripquotes(gensym("\"")), ps_);
}

}  // namespace
