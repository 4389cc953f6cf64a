/*
 * Colours the expression language: the shared scanner finds the tokens, and classify_expr sorts
 * identifiers into keywords, named constants, registered functions and plain identifiers, in that
 * order. The function names sit in one static list that serves all tokenisers of this kind and is
 * filled from outside.
 */
#include "codetokenisers/code_scanner.h"
#include "codetokenisers/keyword_table.h"
#include "codetokenisers/theme_colour_scheme.h"
#include "kiv/code_tokenisers.h"

namespace kiv::controls {

namespace {

const KeywordTable& expr_keywords()
{
    // The groups must stay in length order, 2 to 6 and then 7 and up; a word in the wrong group is
    // never found.
    static const KeywordTable table{
        {"if", "do", "or", "in"},
        {"for", "xor", "and", "not", "out", "in1", "in2", "in3", "in4", "in5", "in6", "in7", "in8", "in9"},
        {"else", "out1", "out2", "out3", "out4", "out5", "out6", "out7", "out8", "out9", "in10", "in11", "in12",
         "in13", "in14", "in15", "in16", "in17", "in18", "in19"},
        {"out10", "out11", "out12", "out13", "out14", "out15", "out16", "out17", "out18", "out19", "while", "break"},
        {"return"},
        {"continue"},
    };
    return table;
}

bool is_named_constant(const juce::String& identifier)
{
    static const juce::StringArray constants{
        "pi",     "twopi",  "halfpi", "invpi", "degtorad", "radtodeg", "e",     "ln2",   "ln10",
        "log10e", "log2e",  "sqrt2",  "sqrt1_2", "PI",     "TWOPI",    "HALFPI", "INVPI", "DEGTORAD",
        "RADTODEG", "E",    "LN2",    "LN10",  "LOG10E",   "LOG2E",    "SQRT2", "SQRT1_2"};
    return constants.contains(identifier);
}

int classify_expr(const juce::String& identifier)
{
    const int n = identifier.length();
    // The keyword table starts at two characters, so e and E are settled here.
    if (n == 1)
        return is_named_constant(identifier) ? token_named_constant : token_identifier;
    if (n < 2 || n > 16)
        return token_identifier;
    if (expr_keywords().contains(identifier))
        return token_keyword;
    // The longest constants, such as degtorad, have 8 characters, so longer names skip the search.
    if (n <= 8 && is_named_constant(identifier))
        return token_named_constant;
    return ExprCodeTokeniser::function_names().classify(identifier);
}

}  // namespace

CodeFunctionNames& ExprCodeTokeniser::function_names()
{
    static CodeFunctionNames names;
    return names;
}

int ExprCodeTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    return scan_code_token(source, classify_expr);
}

juce::CodeEditorComponent::ColourScheme ExprCodeTokeniser::getDefaultColourScheme()
{
    auto entries = scanner_colour_entries("jed_expr_");
    // The editor uses a token's type as index into the scheme, so these entries must keep the
    // order of the token types.
    entries.emplace_back("Expr Core Function", "jed_expr_corefunction");
    entries.emplace_back("Expr User Function", "jed_expr_userfunction");
    entries.emplace_back("Expr Named Constant", "jed_expr_namedconstant");
    return theme_colour_scheme(entries);
}

}  // namespace kiv::controls
