#include "codetokenisers/code_scanner.h"
#include "codetokenisers/keyword_table.h"
#include "codetokenisers/theme_colour_scheme.h"
#include "kiv/code_tokenisers.h"

namespace kiv::controls {

namespace {

const KeywordTable& js_keywords()
{
    static const KeywordTable table{
        {"if", "do", "or", "in"},
        {"for", "int", "new", "try", "xor", "and", "var", "not"},
        {"void", "this", "true", "with", "else", "null", "enum", "case", "goto"},
        {"while", "bitor", "break", "catch", "class", "compl", "const", "false", "throw", "final", "or_eq"},
        {"return", "typeof", "and_eq", "bitand", "delete", "double", "extern", "friend", "inline", "not_eq", "public",
         "sizeof", "static", "switch", "xor_eq"},
        {"continue", "default", "instanceof", "private", "protected", "function", "volatile"},
    };
    return table;
}

int classify_js(const juce::String& identifier)
{
    const int n = identifier.length();
    if (n < 2 || n > 16)
        return token_identifier;
    if (js_keywords().contains(identifier))
        return token_keyword;
    const auto& names = JSCodeTokeniser::function_names();
    if (names.core.contains(identifier))
        return token_core_function;
    if (names.user.contains(identifier))
        return token_user_function;
    return token_identifier;
}

}  // namespace

void CodeFunctionNames::add(const juce::String& name, long kind)
{
    (kind != 0 ? user : core).addIfNotAlreadyThere(name);
}

CodeFunctionNames& JSCodeTokeniser::function_names()
{
    static CodeFunctionNames names;
    return names;
}

int JSCodeTokeniser::readNextToken(juce::CodeDocument::Iterator& source)
{
    return scan_code_token(source, classify_js);
}

juce::CodeEditorComponent::ColourScheme JSCodeTokeniser::getDefaultColourScheme()
{
    return theme_colour_scheme({{"Error", "jed_js_error"},
                                {"Comment", "jed_js_comment"},
                                {"Keyword", "jed_js_keyword"},
                                {"Identifier", "jed_js_identifier"},
                                {"Integer", "jed_js_integer"},
                                {"Float", "jed_js_float"},
                                {"String", "jed_js_string"},
                                {"Operator", "jed_js_operator"},
                                {"Bracket", "jed_js_bracket"},
                                {"Punctuation", "jed_js_punctuation"},
                                {"JS Core Function", "jed_js_corefunction"},
                                {"Kiv JS Object Function", "jed_js_kivfunction"}});
}

}  // namespace kiv::controls
