// Fuzz target of the code editor's scanners, line operations and text rules over any document
// text: each of the four tokenisers reads the text to its end, consuming at least one character
// per token (else a painted line would never end) until the text's end; the bracket search and
// the prefix operations run over it; line endings are normalised, tabs expanded, new-line
// indents counted and tokens widened on every line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/code_document_lines.h"
#include "kiv/code_tokenisers.h"
#include "kiv/jed_text_rules.h"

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

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF, which the toolkit's strings would decode to one length and copy to another.
bool well_formed_utf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i, ++p) {
            if (p >= end || *p < (i == 0 ? low : 0x80) || *p > (i == 0 ? high : 0xbf))
                return false;
        }
    }
    return true;
}

// The editor's text rules: what they answer stays within the text.
void check_text_rules(const juce::CodeDocument& doc, int tab_size)
{
    using Position = juce::CodeDocument::Position;
    const juce::String all = doc.getAllContent();
    const juce::String normal = kiv::controls::normalized_line_endings(all);
    if (normal.containsChar('\r') || normal.length() > all.length())
        std::abort();
    for (int line = 0; line < doc.getNumLines(); ++line) {
        const juce::String text = doc.getLine(line);
        const juce::String expanded = kiv::controls::convert_tabs(text, tab_size);
        if (expanded.containsChar('\t') || expanded.length() < text.length())
            std::abort();
        if (kiv::controls::new_line_tabs(text) > text.length())
            std::abort();
        for (int index : {0, text.length() / 2, text.length()}) {
            Position start(doc, line, index), end(start);
            kiv::controls::widen_to_token(doc, start, end);
            if (start.getPosition() > end.getPosition() || start.getLineNumber() != end.getLineNumber())
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Position = juce::CodeDocument::Position;
    // The toolkit's strings take well-formed UTF-8 only (other sequences are read past their end):
    // the document is given text checked on the way in.
    // Text ends at its first 0 byte, as a C string does.
    const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (!well_formed_utf8(bytes))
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

    check_text_rules(doc, size > 0 ? data[0] % 9 : 4);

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
