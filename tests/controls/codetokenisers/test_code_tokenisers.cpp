// The JavaScript and expression scanners, the tokenisers' colour schemes from theme colours, and
// the function names that externals add through syntax_addtoken.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kiv/code_tokenisers.h"
#include "kiv/core.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "styles/added_colours.h"

namespace kiv::controls {
namespace {

// Google Test runs SetUp once before the first test and TearDown after the last, so the tests
// share one kernel, and whatever a test registers stays until it is removed or the program ends.
class KernelWithColours : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The kernel has to be up before the colour class is set up. A failed ASSERT leaves SetUp
        // at once, so jcolor_initclass never runs on a kernel that did not start.
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
    }
    void TearDown() override { kiv_core_deinit(); }
};

// Registered during static initialisation, before RUN_ALL_TESTS can run. Google Test takes
// ownership of the object and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new KernelWithColours);

using Tokens = std::vector<std::pair<std::string, int>>;

// Every token of text: its characters without surrounding blanks, and its type.
Tokens tokens_of(juce::CodeTokeniser& tokeniser, const char* text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    juce::CodeDocument::Iterator it(doc);
    Tokens out;
    while (!it.isEOF()) {
        // The scanner reports a type but no extent, so the token's text is whatever lies between
        // the iterator's positions before and after the call. For "- 5" the second token starts at
        // position 1 and covers " 5", which trims to "5".
        const int start = it.getPosition();
        const int type = tokeniser.readNextToken(it);
        const juce::String token = doc.getTextBetween({doc, start}, {doc, it.getPosition()}).trim();
        // Blanks at the end of the text are consumed by a call that finds no token, and this drops
        // its result; otherwise a text ending in blanks would gain a trailing error token.
        if (token.isNotEmpty())
            out.emplace_back(token.toStdString(), type);
        // A scanner that consumes nothing would keep this loop going for ever. Stopping here turns
        // that into a failed comparison.
        if (it.getPosition() == start)
            break;
    }
    return out;
}

// Selects the scanners a row is meant for. Rows marked js or expr hold text on which the two
// differ, such as "1e", where the e left over is an identifier in one and a named constant in the
// other.
enum Language { js, expr, both };

TEST(CodeTokenisers, ScannerTable)
{
    constexpr int err = token_error, com = token_comment, kw = token_keyword, id = token_identifier,
                  in = token_integer, fl = token_float, str = token_string, op = token_operator,
                  br = token_bracket, pu = token_punctuation, nc = token_named_constant;
    // A sign joins the number only when it directly precedes it and is not part of a longer
    // operator: "-5" is one integer, "--5" is "--" and "5". A malformed number costs one error
    // token per digit before scanning resumes: "12lx" gives "1", "2" and then the identifier "lx".
    // Open strings and comments run to the end of the text and keep their type.
    const struct {
        Language language;
        const char* text;
        Tokens expected;
    } cases[] = {
        {both, "-5", {{"-5", in}}},
        {both, "--5", {{"--", op}, {"5", in}}},
        {both, "- 5", {{"-", op}, {"5", in}}},
        {both, "-=x", {{"-=", op}, {"x", id}}},
        {both, "5.", {{"5.", fl}}},
        {both, "12f", {{"12f", fl}}},
        {both, "1.5e-3f .5 1e+2", {{"1.5e-3f", fl}, {".5", fl}, {"1e+2", fl}}},
        {js, "1e", {{"1", err}, {"e", id}}},
        {expr, "1e", {{"1", err}, {"e", nc}}},
        {both, "0x", {{"0", err}, {"x", id}}},
        {both, "0x1F 0XaL 077u 08 12U 12lx", {{"0x1F", in}, {"0XaL", in}, {"077u", in}, {"08", in}, {"12U", in},
                                              {"1", err}, {"2", err}, {"lx", id}}},
        {both, "a.b", {{"a", id}, {".", pu}, {"b", id}}},
        {both, "x>>=y", {{"x", id}, {">>=", op}, {"y", id}}},
        {both, "><", {{">", op}, {"<", op}}},
        {both, "a<=b&&c^=d||", {{"a", id}, {"<=", op}, {"b", id}, {"&&", op}, {"c", id}, {"^=", op}, {"d", id},
                                {"||", op}}},
        {both, "i++ +=!= == %* ? ~", {{"i", id}, {"++", op}, {"+=", op}, {"!=", op}, {"==", op}, {"%", op},
                                      {"*", op}, {"?", op}, {"~", op}}},
        {both, "f(a[0]){;,:}", {{"f", id}, {"(", br}, {"a", id}, {"[", br}, {"0", in}, {"]", br}, {")", br},
                                {"{", br}, {";", pu}, {",", pu}, {":", pu}, {"}", br}}},
        {both, "\"a\\\"b\" 'c'", {{"\"a\\\"b\"", str}, {"'c'", str}}},
        {both, "'open", {{"'open", str}}},
        {both, "a // rest\nb", {{"a", id}, {"// rest", com}, {"b", id}}},
        {both, "/* x * / */c /*open", {{"/* x * / */", com}, {"c", id}, {"/*open", com}}},
        {both, "a/=b/c", {{"a", id}, {"/=", op}, {"b", id}, {"/", op}, {"c", id}}},
        {both, "#x $", {{"#", err}, {"x", id}, {"$", err}}},
        {both, "_a@b9", {{"_a@b9", id}}},
        {js, "function instanceof var x continue xor_eq", {{"function", kw}, {"instanceof", kw}, {"var", kw},
                                                           {"x", id}, {"continue", kw}, {"xor_eq", kw}}},
        {js, "Function in7 PI", {{"Function", id}, {"in7", id}, {"PI", id}}},
        {expr, "in7 out19 in20 PI e Pi", {{"in7", kw}, {"out19", kw}, {"in20", id}, {"PI", nc}, {"e", nc},
                                         {"Pi", id}}},
        {expr, "in out in19 out10 return var SQRT1_2 sqrt1_2 E x", {{"in", kw}, {"out", kw}, {"in19", kw},
                                                                     {"out10", kw}, {"return", kw}, {"var", id},
                                                                     {"SQRT1_2", nc}, {"sqrt1_2", nc}, {"E", nc},
                                                                     {"x", id}}},
    };
    // One tokeniser of each kind reads all its rows in turn, so state left over from one text
    // would show up in the next. Words expected as plain identifiers must not be added with
    // syntax_addtoken by another test, since no test takes names out again.
    JSCodeTokeniser js_tokeniser;
    ExprCodeTokeniser expr_tokeniser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.language != expr)
            EXPECT_EQ(tokens_of(js_tokeniser, c.text), c.expected) << "JavaScript";
        if (c.language != js)
            EXPECT_EQ(tokens_of(expr_tokeniser, c.text), c.expected) << "expression";
    }
}

TEST(CodeTokenisers, TheEndOfTheTextIsAnErrorToken)
{
    JSCodeTokeniser tokeniser;
    juce::CodeDocument doc;
    doc.replaceAllContent("  ");
    juce::CodeDocument::Iterator it(doc);
    // The iterator is driven directly because tokens_of would discard this token. One call passes
    // both blanks, finds nothing and still has to return some type.
    EXPECT_EQ(tokeniser.readNextToken(it), token_error);
    EXPECT_TRUE(it.isEOF());
}

// One test needs "jed_js_string" to be absent while another sets it, so colours must not outlive
// their test. The bookkeeping therefore brackets each test: note() before its first set(),
// remove() after its last.
class ThemeColours : public ::testing::Test {
protected:
    void SetUp() override { added.note(); }
    void TearDown() override { added.remove(); }
    static void set(const char* key, double r, double g, double b, double a)
    {
        const t_jrgba c{r, g, b, a};
        jcolor_new(gensym(key), &c, nullptr, JCOLOR_FLAG_NOOFFCOLOR, nullptr, nullptr, "hidden");
    }

    test::AddedColours added;
};

TEST_F(ThemeColours, SchemesNameTheirEntriesInTypeOrderWithTheThemesColours)
{
    set("jed_js_kivfunction", 0.5, 0.25, 1.0, 0.5);
    set("jed_js_error", 1.0, 0.0, 0.0, 1.0);
    set("jed_expr_bracket", 0.2, 0.4, 0.6, 1.0);
    set("jed_cpp_preprocessor", 0.0, 1.0, 0.0, 0.25);

    const auto js_scheme = JSCodeTokeniser().getDefaultColourScheme();
    // Fatal on a wrong size, because the following lines index the vector without a bounds check.
    // The token type is itself the index, so an entry missing or out of order would colour the
    // wrong tokens.
    ASSERT_EQ(js_scheme.types.size(), 12);
    EXPECT_EQ(js_scheme.types[token_user_function].name, "Kiv JS Object Function");
    // Red, green and blue are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127,
    // 0.25 gives 63.75 and so 63. Alpha is compared as the fraction 0.5.
    EXPECT_EQ(js_scheme.types[token_user_function].colour, juce::Colour((juce::uint8)127, 63, 255, 0.5f));
    EXPECT_EQ(js_scheme.types[token_error].colour, juce::Colour(255, 0, 0));
    EXPECT_EQ(js_scheme.types[token_string].colour.getARGB(), 0u) << "no theme colour: transparent black";

    const auto expr_scheme = ExprCodeTokeniser().getDefaultColourScheme();
    ASSERT_EQ(expr_scheme.types.size(), 13);
    EXPECT_EQ(expr_scheme.types[token_named_constant].name, "Expr Named Constant");
    EXPECT_EQ(expr_scheme.types[token_bracket].colour, juce::Colour((juce::uint8)51, 102, 153));

    // The toolkit's numbering: bracket is entry 8 there too, operator is 3.
    const auto lua_scheme = KivLuaCodeTokeniser().getDefaultColourScheme();
    ASSERT_EQ(lua_scheme.types.size(), 10);
    EXPECT_EQ(lua_scheme.types[juce::LuaTokeniser::tokenType_operator].name, "Operator");
    // This is the value set above for "jed_expr_bracket"; the test sets no key for Lua, whose
    // scheme shares the expression colours here.
    EXPECT_EQ(lua_scheme.types[juce::LuaTokeniser::tokenType_bracket].colour, juce::Colour((juce::uint8)51, 102, 153));
    const auto cpp_scheme = KivCPlusPlusCodeTokeniser().getDefaultColourScheme();
    ASSERT_EQ(cpp_scheme.types.size(), 11);
    EXPECT_EQ(cpp_scheme.types[juce::CPlusPlusCodeTokeniser::tokenType_preprocessor].name, "Preprocessor");
    EXPECT_EQ(cpp_scheme.types[juce::CPlusPlusCodeTokeniser::tokenType_preprocessor].colour,
              juce::Colour((juce::uint8)0, 255, 0, 0.25f));
    EXPECT_EQ(cpp_scheme.types[juce::CPlusPlusCodeTokeniser::tokenType_identifier].name, "Identifier");
}

TEST_F(ThemeColours, SchemesFollowTheThemeOnEveryCall)
{
    // The same tokeniser is asked before and after the colour is set, so a scheme cached in the
    // object or at its construction would fail the second check.
    JSCodeTokeniser tokeniser;
    EXPECT_EQ(tokeniser.getDefaultColourScheme().types[token_string].colour.getARGB(), 0u);
    set("jed_js_string", 0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(tokeniser.getDefaultColourScheme().types[token_string].colour, juce::Colour(0, 0, 255));
}

TEST_F(ThemeColours, ANameAddedForJavaScriptIsColouredAsAnObjectFunction)
{
    set("jed_js_kivfunction", 0.5, 0.25, 1.0, 1.0);
    // The last argument picks the list: 1 puts the name among the user functions, 0 among the core
    // functions.
    syntax_addtoken(gensym(".js"), "kivObjFn", 1);
    syntax_addtoken(gensym(".js"), "kivObjFn", 1);
    syntax_addtoken(gensym(".js"), "coreFnJs", 0);
    const auto& user = JSCodeTokeniser::function_names().user;
    EXPECT_EQ(std::count(user.begin(), user.end(), juce::String("kivObjFn")), 1) << "added twice, kept once";

    JSCodeTokeniser tokeniser;
    // Six tokens: the two brackets and the comma take the odd positions 1, 3 and 5, which leaves
    // the names at 0, 2 and 4.
    const Tokens tokens = tokens_of(tokeniser, "kivObjFn(coreFnJs, KivObjFn)");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[0].second, token_user_function);
    EXPECT_EQ(tokens[2].second, token_core_function);
    EXPECT_EQ(tokens[4].second, token_identifier) << "names are compared case-sensitively";
    EXPECT_EQ(tokeniser.getDefaultColourScheme().types[tokens[0].second].colour, juce::Colour((juce::uint8)127, 63, 255));
}

TEST(SyntaxAddToken, NamesGoToTheirLanguagesListsAndLongNamesAreNeverColoured)
{
    const char* long_name = "seventeen_chars_x";
    // Guards the literal itself: if it were edited to a shorter name, the test would no longer
    // cover a name that is too long.
    ASSERT_EQ(std::string(long_name).size(), 17u);
    syntax_addtoken(gensym(".js"), long_name, 1);
    syntax_addtoken(gensym(".expr"), "exprUserFn", 1);
    syntax_addtoken(gensym(".expr"), "exprCoreFn", 0);
    // "pi" is put in the core list on purpose. It is expected below as a named constant, so
    // constants take precedence over added names.
    syntax_addtoken(gensym(".expr"), "pi", 0);
    syntax_addtoken(gensym(".lua"), "luaFn", 1);
    // This syntax has no list of its own, and the name must not end up in the expression list
    // either.
    syntax_addtoken(gensym(".womexpr"), "notAdded", 1);
    // A null name has to be ignored; getting past this call is the whole check.
    syntax_addtoken(gensym(".js"), nullptr, 1);

    JSCodeTokeniser js_tokeniser;
    EXPECT_EQ(tokens_of(js_tokeniser, long_name), (Tokens{{long_name, token_identifier}}));
    EXPECT_EQ(tokens_of(js_tokeniser, "exprUserFn"), (Tokens{{"exprUserFn", token_identifier}}));

    // Every expression tokeniser (the editors of syntax ".womexpr") shares the list.
    ExprCodeTokeniser expr_tokeniser;
    EXPECT_EQ(tokens_of(expr_tokeniser, "exprUserFn exprCoreFn pi notAdded"),
              (Tokens{{"exprUserFn", token_user_function},
                      {"exprCoreFn", token_core_function},
                      {"pi", token_named_constant},
                      {"notAdded", token_identifier}}));

    EXPECT_TRUE(KivLuaCodeTokeniser::function_names().user.contains("luaFn"));
    EXPECT_FALSE(ExprCodeTokeniser::function_names().user.contains("notAdded"));
    EXPECT_FALSE(JSCodeTokeniser::function_names().user.contains("notAdded"));
    KivLuaCodeTokeniser lua_tokeniser;
    EXPECT_EQ(tokens_of(lua_tokeniser, "luaFn"), (Tokens{{"luaFn", juce::LuaTokeniser::tokenType_identifier}}))
        << "the Lua scanner does not consult the list";
}

// Names come from externals: malformed UTF-8 is stored repaired, never read past its end.
TEST(SyntaxAddToken, MalformedNamesAreRepaired)
{
    // Four different faults: an overlong three-byte form, a lead byte cut off by the end of the
    // string, a byte that UTF-8 never uses, and an encoded surrogate half.
    for (const char* name : {"\xE0\x9C\x91ov", "cut\xC3", "bad\xFFname", "\xED\xA0\x80sur"}) {
        syntax_addtoken(gensym(".lua"), name, 1);
        // Names are appended, so the last entry is the one just added. The four repaired names
        // differ, so dropping duplicates cannot leave an earlier one in this place.
        const juce::String added = KivLuaCodeTokeniser::function_names().user.strings.getLast();
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(added.toRawUTF8(), INT_MAX)) << name;
        // The replacement character must be present: bad bytes are substituted, not silently
        // removed.
        EXPECT_TRUE(added.containsChar(juce::juce_wchar(0xFFFD))) << name;
    }
}

}  // namespace
}  // namespace kiv::controls
