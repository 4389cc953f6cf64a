// The code editor's tokenisers: scanners of their own for JavaScript and the expression language,
// the toolkit's Lua and C++ scanners with the program's colours, and the function names that
// externals add through syntax_addtoken. Main thread only.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "kiv/object.h"

namespace kiv::controls {

// Token types of the JavaScript and expression tokenisers: the index of their colour entries.
enum CodeTokenType {
    token_error = 0,
    token_comment,
    token_keyword,
    token_identifier,
    token_integer,
    token_float,
    token_string,
    token_operator,
    token_bracket,
    token_punctuation,
    token_core_function,
    token_user_function,  // JavaScript: a function of the program's objects
    token_named_constant  // expression language only
};

// Function names of one language, grown by syntax_addtoken and never shrunk.
struct CodeFunctionNames {
    juce::StringArray core;
    juce::StringArray user;
    // Adds name to the user list for a non-zero kind, else to the core list; no duplicates.
    void add(const juce::String& name, long kind);
    // token_core_function or token_user_function for a listed name (the core list first), else
    // token_identifier.
    int classify(const juce::String& identifier) const;
};

class JSCodeTokeniser : public juce::CodeTokeniser {
public:
    static CodeFunctionNames& function_names();
    int readNextToken(juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

class ExprCodeTokeniser : public juce::CodeTokeniser {
public:
    static CodeFunctionNames& function_names();
    static void addFunctionName(const juce::String& name, long kind) { function_names().add(name, kind); }
    int readNextToken(juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

// Scans as the toolkit does; the function names are kept, not consulted.
class KivLuaCodeTokeniser : public juce::LuaTokeniser {
public:
    static CodeFunctionNames& function_names();
    static void addFunctionName(const juce::String& name, long kind) { function_names().add(name, kind); }
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

class KivCPlusPlusCodeTokeniser : public juce::CPlusPlusCodeTokeniser {
public:
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

}  // namespace kiv::controls

KIV_BEGIN_C
/* Adds a function name that the tokenisers of syntax ".js", ".expr" (editors of syntax ".womexpr")
   or ".lua" colour: kind non-zero for the user (JavaScript: object) functions, zero for core
   functions. Other syntaxes, and a null name, are ignored. */
KIV_EXPORT void syntax_addtoken(symbol* syntax, const char* name, long kind);
KIV_END_C
