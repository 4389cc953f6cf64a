/*
 * Feeds short texts to the lexer under its current and older rules and compares the atoms, written
 * out by describe, with expected strings. Most tests go through lex_all, which calls
 * readatom_flags until it returns 0. The choice of lexer is a global switch that outlives a call,
 * so a test that turns the older rules on has to put the previous state back. Reads with
 * LEXER_UNLIMITED yield string objects that the test must free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/text.h"
#include "kernel/symbols/test_lexer_support.h"

namespace {

using kiv::test::describe;

// Every atom the lexer reads from text with the flags (by readatom_flags).
std::vector<atom> lex_all(const std::string& text, long flags)
{
    // The lexer writes each token here, so the buffer needs the full LEXER_TOKEN_SIZE whatever the
    // length of the text.
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* p = const_cast<char*>(text.data());
    const long end = static_cast<long>(text.size());
    // n carries the read position from one call to the next; resetting it inside the loop would
    // read the first atom again.
    long n = 0;
    std::vector<atom> atoms;
    atom a;
    while (readatom_flags(token.data(), &p, &n, end, &a, flags))
        atoms.push_back(a);
    // A 0 from the lexer ends the loop but does not show where it stopped. Blanks after the last
    // atom must be consumed too.
    EXPECT_EQ(n, end) << "the whole text is consumed";
    return atoms;
}

// Switches the older lexer on for the scope, putting back the previous state.
class OldLexer {
public:
    // The setter returns the state it replaces, so one call both switches and saves, and nested
    // scopes unwind correctly.
    OldLexer() : previous_(cmdlex_setoldreadatom(1)) {}
    ~OldLexer() { cmdlex_setoldreadatom(previous_); }

private:
    long previous_;
};

// The atoms field is the expected result in describe's notation, joined by single spaces: "a;b"
// with flags 0 gives "S[a] ; S[b]".
struct LexCase {
    const char* text;
    long flags;
    const char* atoms;
};

// The rows pin down how a token's type is chosen. Quotes or a backslash keep digits and references
// as symbols. Decimals beyond 64 bits stop at the nearest limit, while sixteen hex F digits wrap
// to -1. Only a lower-case 0x without a sign starts a hex number: 0x1F is 31, but -0x1F and 0X10
// stay symbols.
TEST(Lexer, CurrentRulesReadNumbersSymbolsSeparatorsAndReferences)
{
    const LexCase cases[] = {
        {"  ;foo", 0, "; S[foo]"},
        {"a;b", 0, "S[a] ; S[b]"},
        {"a;b", LEXER_SEMICOLON_PLAIN, "S[a;b]"},
        {"a,b;c", 0, "S[a] , S[b] ; S[c]"},
        {"a,b;c", LEXER_COMMA_PLAIN, "S[a,b] ; S[c]"},
        {"a,b;c", LEXER_COMMA_PLAIN | LEXER_SEMICOLON_PLAIN, "S[a,b;c]"},
        {"\"a b\" c", 0, "S[a b] S[c]"},
        {"\"12\" 12", 0, "S[12] L12"},
        {"\"\"", 0, "S[]"},
        {"\"x;y\"z", 0, "S[x;yz]"},
        {"\"12", 0, "L12"},          // open quote at the end: not quoted, classified normally
        {"\"a b;c", 0, "S[a b;c]"},  // ... and the rest of the text is the token
        {"\\$1 $1 $0 $9", 0, "S[$1] D1 D0 D9"},
        {"\"$1\"", 0, "S[$1]"},
        {"$1-name $10 $12 $name $ $1x", 0, "Y[1-name] Y[10] S[$12] S[$name] S[$] Y[1x]"},
        {"0x1F -0x1F 007 0X10 0x 0xg -0", 0, "L31 S[-0x1F] L7 S[0X10] S[0x] S[0xg] L0"},
        {"1.2.3 - . +5 1e5 1,5", LEXER_COMMA_PLAIN, "S[1.2.3] S[-] S[.] S[+5] S[1e5] S[1,5]"},
        {".5 5. -.5 -. -2.25", 0, "F0.5 F5 F-0.5 F0 F-2.25"},
        {"99999999999999999999 -99999999999999999999 0xFFFFFFFFFFFFFFFF", 0,
         "L9223372036854775807 L-9223372036854775808 L-1"},
        {"a\\ b c\\;d e\\", 0, "S[a b] S[c;d] S[e]"},
        {"\t\r\n \v\f", 0, ""},
        {"", 0, ""},
        {"\xC3\xA9t\xC3\xA9 \x80;", 0, "S[\xC3\xA9t\xC3\xA9] S[\x80] ;"},
        {"abc\r\ndef", LEXER_LINE_END, "S[abc\r\n] S[def]"},
        {"abc \ndef", LEXER_LINE_END, "S[abc] S[def]"},
        {"a\r\r\n\nb", LEXER_LINE_END, "S[a\r\r\n\n] S[b]"},
        {"\"a b\" c", LEXER_KEEP_QUOTES, "S[\"a b\"] S[c]"},
        {"\"12\"", LEXER_KEEP_QUOTES, "S[\"12\"]"},
    };
    // describe returns a std::string, so this compares characters and not pointers.
    for (const LexCase& c : cases)
        EXPECT_EQ(describe(lex_all(c.text, c.flags)), c.atoms) << "text «" << c.text << "» flags " << c.flags;
}

// Here quotes stay in the symbol unless the quoted text holds a blank: "abc" keeps them and "a b"
// loses them. They do not protect a comma either, so a quoted x,y still becomes three atoms.
TEST(Lexer, OlderRulesKeepQuotesAndAlwaysSplitAtSeparators)
{
    // Stays in force for the whole loop and restores the switch when the test returns.
    OldLexer old;
    const LexCase cases[] = {
        {"\"abc\"", 0, "S[\"abc\"]"},
        {"\"a b\" c", 0, "S[a b] S[c]"},
        {"\"12\" 12", 0, "S[\"12\"] L12"},
        {"x,y \"x,y\"", 0, "S[x] , S[y] S[x] , S[y]"},
        {"\";", 0, "S[ ] ;"},
        {"a;b", LEXER_SEMICOLON_PLAIN | LEXER_UNLIMITED, "S[a] ; S[b]"},  // flags are ignored
        {"$1 $1-x \"$1\" \\$1", 0, "D1 Y[1-x] S[\"$1\"] S[$1]"},
        {"x\"ab\"y", 0, "S[x\"ab\"y]"},
        {"0x1F -.5", 0, "L31 F-0.5"},
    };
    for (const LexCase& c : cases)
        EXPECT_EQ(describe(lex_all(c.text, c.flags)), c.atoms) << "text «" << c.text << "»";
}

// The calls return 0, 1 and 1 in turn, each the state before it. The first 0 also relies on
// earlier tests having restored the switch.
TEST(Lexer, SwitchReturnsThePreviousStateAndReachesEveryEntryPoint)
{
    EXPECT_EQ(cmdlex_setoldreadatom(1), 0);
    EXPECT_EQ(cmdlex_setoldreadatom(1), 1);
    long count = 0;
    atom* array = nullptr;
    atom_setparse(&count, &array, "\"ab\"");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(describe(array[0]), "S[\"ab\"]");
    // atom_setparse allocated the array, and the test has to release it.
    sysmem_freeptr(array);
    EXPECT_EQ(cmdlex_setoldreadatom(0), 1);
    EXPECT_EQ(text_toatomcount("\"ab\" ;"), 2);
}

// In "  ;foo  " the semicolon is at index 2, so n becomes 3; foo ends at 6; the last call skips
// two blanks, reaches 8 and returns 0.
TEST(Lexer, ReadatomAdvancesPastWhatItConsumed)
{
    std::vector<char> token(LEXER_TOKEN_SIZE);
    std::string text = "  ;foo  ";
    char* p = text.data();
    long n = 0;
    atom a;
    ASSERT_EQ(readatom(token.data(), &p, &n, 8, &a), 1);
    EXPECT_EQ(a.a_type, atomtype_semicolon);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(readatom(token.data(), &p, &n, 8, &a), 1);
    EXPECT_EQ(describe(a), "S[foo]");
    EXPECT_STREQ(token.data(), "foo");
    EXPECT_EQ(n, 6);
    EXPECT_EQ(readatom(token.data(), &p, &n, 8, &a), 0);
    EXPECT_EQ(n, 8);

    // The end index bounds the text even when it is not terminated there.
    std::string longer = "12345 678";
    // With an end of 3 only "123" of "12345" is visible, and the next call finds nothing.
    p = longer.data();
    n = 0;
    ASSERT_EQ(readatom(token.data(), &p, &n, 3, &a), 1);
    EXPECT_EQ(describe(a), "L123");
    EXPECT_EQ(readatom(token.data(), &p, &n, 3, &a), 0);
}

// A token holds at most 32,767 characters and the rest carries on as the next one: 40,000 letters
// give 32,767 and 7,233.
TEST(Lexer, TokensAreCutAtTheBufferSizeWithoutOverflow)
{
    const std::string plain(40000, 'a');
    const std::string escaped = std::string(32767, 'b') + "\\cd";
    const std::string quoted = "\"" + std::string(32767, 'e') + "f g\"";
    const struct {
        std::string text;
        std::vector<size_t> lengths;
    } cases[] = {
        {plain, {32767, 7233}},
        {escaped, {32767, 2}},  // the escaped character starts the next token
        {quoted, {32767, 1, 1}},  // so does a quoted one (and the quote is then off)
    };
    for (const auto& c : cases) {
        for (bool old : {false, true}) {
            long previous = cmdlex_setoldreadatom(old);
            std::vector<atom> atoms = lex_all(c.text, 0);
            // Restored before the assertions, because a failing ASSERT_EQ leaves the test at once
            // and would keep the older lexer on for later tests.
            cmdlex_setoldreadatom(previous);
            ASSERT_EQ(atoms.size(), c.lengths.size()) << (old ? "older" : "current");
            for (size_t i = 0; i < atoms.size(); ++i) {
                ASSERT_EQ(atoms[i].a_type, atomtype_symbol);
                EXPECT_EQ(std::strlen(atoms[i].a_w.w_sym->name), c.lengths[i]);
            }
        }
    }
}

// With this flag symbols arrive as string objects, quoted digits included, while numbers and
// references keep their own types.
TEST(Lexer, UnlimitedTokensBecomeStringObjects)
{
    const std::string big(100000, 'x');
    std::vector<atom> atoms = lex_all("foo 12 $1 \"7\" " + big, LEXER_UNLIMITED);
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(describe({atoms.begin(), atoms.begin() + 4}), "O[foo] L12 D1 O[7]");
    ASSERT_EQ(atoms[4].a_type, atomtype_object);
    EXPECT_EQ(string_getptr(static_cast<t_string*>(atoms[4].a_w.w_obj)), big);
    kiv::test::free_objects(atoms);

    // The caller's buffer still receives the token, cut to 32,767 characters.
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* p = const_cast<char*>(big.data());
    long n = 0;
    atom a;
    ASSERT_EQ(readatom_flags(token.data(), &p, &n, static_cast<long>(big.size()), &a, LEXER_UNLIMITED), 1);
    EXPECT_EQ(std::strlen(token.data()), 32767u);
    // This object came from a separate read and is not among the atoms freed above.
    object_free(a.a_w.w_obj);
}

TEST(Lexer, WholeTextsAreCountedAndParsed)
{
    const char* text = "set 1 2.5 ; $1 \"a b\"";
    const long count = text_toatomcount(text);
    ASSERT_EQ(count, 6);
    std::vector<atom> atoms(static_cast<size_t>(count));
    // Starts at a value no count can have, so a call that left it unset would show.
    short ac = -1;
    text_toatoms(text, &ac, atoms.data());
    EXPECT_EQ(ac, count);
    EXPECT_EQ(describe(atoms), "S[set] L1 F2.5 ; D1 S[a b]");
    EXPECT_EQ(text_toatomcount(""), 0);
    EXPECT_EQ(text_toatomcount(nullptr), 0);
}

// Only a symbol with a digit right after the # counts; a long atom or a null pointer gives 0.
TEST(Lexer, IspoundTellsArgumentReferencesOfTheFileFormat)
{
    using kiv::test::L;
    using kiv::test::S;
    const struct {
        atom a;
        short expected;
    } cases[] = {
        {S("#1"), 1}, {S("#0-x"), 1}, {S("#"), 0}, {S("#a"), 0}, {S("1"), 0}, {L(1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ispound(&c.a), c.expected) << describe(c.a);
    EXPECT_EQ(ispound(nullptr), 0);
}

}  // namespace
