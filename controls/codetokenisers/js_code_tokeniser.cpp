/*
 * Colours JavaScript through the shared scanner: classify_js tries the keywords, then the
 * registered function names. It also holds the add and classify methods of CodeFunctionNames, the
 * two-list store of core and user functions.
 */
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
    // Single characters and names over 16 characters stay plain identifiers, even when registered
    // as functions.
    if (n < 2 || n > 16)
        return token_identifier;
    if (js_keywords().contains(identifier))
        return token_keyword;
    return JSCodeTokeniser::function_names().classify(identifier);
}

}  // namespace

// Kind 0 goes to the core list and any other value to the user list; a name already in that list
// is not added again.
void CodeFunctionNames::add(const juce::String& name, long kind)
{
    (kind != 0 ? user : core).addIfNotAlreadyThere(name);
}

int CodeFunctionNames::classify(const juce::String& identifier) const
{
    // Core is asked first, so a name in both lists is coloured as a core function.
    if (core.contains(identifier))
        return token_core_function;
    if (user.contains(identifier))
        return token_user_function;
    return token_identifier;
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
    auto entries = scanner_colour_entries("jed_js_");
    // These follow the ten shared entries in token type order, because the editor looks colours up
    // by that index.
    entries.emplace_back("JS Core Function", "jed_js_corefunction");
    entries.emplace_back("Kiv JS Object Function", "jed_js_kivfunction");
    return theme_colour_scheme(entries);
}

}  // namespace kiv::controls
