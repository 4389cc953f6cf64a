#include "codetokenisers/theme_colour_scheme.h"
#include "kiv/code_tokenisers.h"

namespace kiv::controls {

namespace {

// The toolkit's Lua and C++ numbering: error, comment, keyword, operator, identifier, integer,
// float, string, bracket, punctuation (and preprocessor for C++).
ColourEntries toolkit_entries()
{
    return {{"Error", "jed_expr_error"},     {"Comment", "jed_expr_comment"},
            {"Keyword", "jed_expr_keyword"}, {"Operator", "jed_expr_operator"},
            {"Identifier", "jed_expr_identifier"}, {"Integer", "jed_expr_integer"},
            {"Float", "jed_expr_float"},     {"String", "jed_expr_string"},
            {"Bracket", "jed_expr_bracket"}, {"Punctuation", "jed_expr_punctuation"}};
}

}  // namespace

CodeFunctionNames& KivLuaCodeTokeniser::function_names()
{
    static CodeFunctionNames names;
    return names;
}

juce::CodeEditorComponent::ColourScheme KivLuaCodeTokeniser::getDefaultColourScheme()
{
    return theme_colour_scheme(toolkit_entries());
}

juce::CodeEditorComponent::ColourScheme KivCPlusPlusCodeTokeniser::getDefaultColourScheme()
{
    auto entries = toolkit_entries();
    entries.emplace_back("Preprocessor", "jed_cpp_preprocessor");
    return theme_colour_scheme(entries);
}

}  // namespace kiv::controls
