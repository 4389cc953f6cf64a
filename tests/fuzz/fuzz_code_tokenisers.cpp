// Fuzz target of the code editor's scanners and line operations over any document text: each of
// the four tokenisers reads the text to its end, consuming at least one character per token
// (else a painted line would never end) until the text's end, and the bracket search and the prefix operations run
// over it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/code_document_lines.h"
#include "kiv/code_tokenisers.h"

namespace {

void scan_to_end(juce::CodeTokeniser& tokeniser, const juce::CodeDocument& doc)
{
    juce::CodeDocument::Iterator it(doc);
    const int total = doc.getNumCharacters();
    for (int tokens = 0;; ++tokens) {
        const int before = it.getPosition();
        const int type = tokeniser.readNextToken(it);
        if (type < 0 || type > 12 || tokens > total)
            std::abort();
        if (it.getPosition() == before) {
            // Only the end of the text stops the scan.
            if (it.peekNextChar() != 0)
                std::abort();
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Position = juce::CodeDocument::Position;
    // The toolkit's strings take valid UTF-8 only (invalid sequences are read past their end):
    // the document is given text as a string checked on the way in.
    // Text ends at its first 0 byte, as a C string does.
    const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (!juce::CharPointer_UTF8::isValidString(bytes.c_str(), (int)bytes.size()))
        return 0;
    juce::CodeDocument doc;
    doc.replaceAllContent(juce::String::fromUTF8(bytes.data(), (int)bytes.size()));

    kiv::controls::JSCodeTokeniser js;
    kiv::controls::ExprCodeTokeniser expr;
    kiv::controls::KivLuaCodeTokeniser lua;
    kiv::controls::KivCPlusPlusCodeTokeniser cpp;
    for (juce::CodeTokeniser* tokeniser : {(juce::CodeTokeniser*)&js, (juce::CodeTokeniser*)&expr,
                                           (juce::CodeTokeniser*)&lua, (juce::CodeTokeniser*)&cpp})
        scan_to_end(*tokeniser, doc);

    const Position start(doc, 0), middle(doc, doc.getNumCharacters() / 2), end(doc, doc.getNumCharacters());
    kiv::toolkit::find_next_matching_character(start, ')', '(');
    kiv::toolkit::find_previous_matching_character(end, '{', '}');
    const juce::String before = doc.getAllContent();
    kiv::toolkit::prepend_each_line(doc, middle, end, "\t");
    kiv::toolkit::remove_from_each_line(doc, start, end, "\t ");
    doc.undo();
    doc.undo();
    if (doc.getAllContent() != before)
        std::abort();
    return 0;
}
