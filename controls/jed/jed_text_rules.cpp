/*
 * Brings line endings down to LF, turns tabs into spaces, counts the tabs a line calls for, and
 * widens a range to a whole token. The functions share no state: the text ones return a result,
 * while the token one moves the positions it is given.
 */
#include "kiv/jed_text_rules.h"

namespace kiv::controls {

juce::String normalized_line_endings(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // A CR before an LF is dropped because the LF is copied on its own turn, while a lone CR
        // becomes an LF: "a\r\nb\rc" gives "a\nb\nc".
        if (c != '\r')
            out += c;
        else if (*p != '\n')  // CR LF: the LF follows
            out += '\n';
    }
    return out;
}

juce::String convert_tabs(const juce::String& text, int tab_size)
{
    const int size = std::max(1, tab_size);
    juce::String out;
    int column = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\t') {
            // With size 4, a tab at column 5 gives 4 - 1 = 3 spaces and one at column 4 gives 4.
            const int cells = size - column % size;
            out += juce::String::repeatedString(" ", cells);
            column += cells;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

int new_line_tabs(const juce::String& line)
{
    int tabs = 0;
    while (tabs < line.length() && line[tabs] == '\t')
        ++tabs;
    for (auto p = line.getCharPointer(); !p.isEmpty();)
        tabs += p.getAndAdvance() == '{' ? 1 : 0;
    return tabs;
}

// The incoming start is ignored: end runs right first, then start runs left from there with the
// same named flag. With end inside "bar" of "foo.bar" the letters set the flag, so the '.' stops
// the way left; "3.14" stays whole.
void widen_to_token(const juce::CodeDocument& doc, juce::CodeDocument::Position& start,
                    juce::CodeDocument::Position& end)
{
    bool named = false;  // a letter or '_' met: a '.' then ends the token
    const auto take = [&named](juce::juce_wchar c) {
        if (juce::CharacterFunctions::isLetter(c) || c == '_') {
            named = true;
            return true;
        }
        return juce::CharacterFunctions::isDigit(c) || (c == '.' && !named);
    };
    const int total = doc.getNumCharacters();
    while (end.getPosition() < total && take(end.getCharacter()))
        end.moveBy(1);
    start = end;
    while (start.getIndexInLine() > 0 && take(start.movedBy(-1).getCharacter()))
        start.moveBy(-1);
}

}  // namespace kiv::controls
