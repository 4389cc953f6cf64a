/*
 * Adds a function name to the JavaScript, expression or Lua tokeniser, chosen by the syntax
 * symbol.
 */
#include "kiv/code_tokenisers.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"

using kiv::controls::ExprCodeTokeniser;
using kiv::controls::JSCodeTokeniser;
using kiv::controls::KivLuaCodeTokeniser;

void syntax_addtoken(symbol* syntax, const char* name, long kind)
{
    // gensym answers the same pointer for the same text, so the syntax is compared by address; an
    // unknown syntax or a null name adds nothing.
    static symbol* const js = gensym(".js");
    static symbol* const expr = gensym(".expr");
    static symbol* const lua = gensym(".lua");
    if (!name)
        return;
    // Names come from externals: malformed UTF-8 is repaired before the toolkit reads it.
    const juce::String text = kiv::utf8_string(name);
    if (syntax == js)
        JSCodeTokeniser::function_names().add(text, kind);
    else if (syntax == expr)
        ExprCodeTokeniser::addFunctionName(text, kind);
    else if (syntax == lua)
        KivLuaCodeTokeniser::addFunctionName(text, kind);
}
