/*
 * Edits runs of whole lines as single undo steps and finds the bracket that balances another. The
 * line functions take their two positions in either order and include the lines of both. The two
 * searches walk a document iterator with a depth count and return the starting position itself
 * when no match turns up, so callers compare positions to tell.
 */
#include "kiv/code_document_lines.h"

namespace kiv::toolkit {

using Position = juce::CodeDocument::Position;

namespace {

// The line numbers from start's line to end's line, in order.
std::pair<int, int> line_range(const Position& start, const Position& end)
{
    const int a = start.getLineNumber();
    const int b = end.getLineNumber();
    return {std::min(a, b), std::max(a, b)};
}

int common_prefix_length(const juce::String& line, const juce::String& text)
{
    const int n = std::min(line.length(), text.length());
    int k = 0;
    while (k < n && line[k] == text[k])
        ++k;
    return k;
}

}  // namespace

void prepend_each_line(juce::CodeDocument& doc, const Position& start, const Position& end, const juce::String& text)
{
    if (text.isEmpty())
        return;
    doc.newTransaction();
    const auto [first, last] = line_range(start, end);
    for (int line = first; line <= last; ++line)
        doc.insertText(Position(doc, line, 0), text);
    doc.newTransaction();
}

juce::Array<int> remove_from_each_line(juce::CodeDocument& doc, const Position& start, const Position& end,
                                       const juce::String& text)
{
    juce::Array<int> removed;
    doc.newTransaction();
    const auto [first, last] = line_range(start, end);
    for (int line = first; line <= last; ++line) {
        // With a text of four spaces, a line that starts with two loses two and records 2, and one
        // that starts with a letter records 0, so the array has one entry per line.
        const int k = common_prefix_length(doc.getLine(line), text);
        if (k > 0)
            doc.deleteSection(Position(doc, line, 0), Position(doc, line, k));
        removed.add(k);
    }
    doc.newTransaction();
    return removed;
}

Position find_next_matching_character(const Position& from, juce::juce_wchar target, juce::juce_wchar nested)
{
    juce::CodeDocument::Iterator it(from);
    // Steps past the character at from, which would otherwise count as nested.
    it.skip();
    int depth = 0;
    for (;;) {
        const int at = it.getPosition();
        const juce::juce_wchar c = it.nextChar();
        if (c == 0)
            return from;
        if (c == nested) {
            ++depth;
        } else if (c == target) {
            // In "(a(b)c)" searched from 0, the "(" at 2 raises depth to 1, the ")" at 4 lowers it
            // to 0, and the ")" at 6 is the match.
            if (depth == 0)
                return from.movedBy(at - from.getPosition());
            --depth;
        }
    }
}

Position find_previous_matching_character(const Position& from, juce::juce_wchar target, juce::juce_wchar nested)
{
    juce::CodeDocument::Iterator it(from);
    int depth = 0;
    while (!it.isSOF()) {
        // previousChar steps back before it reads, so the character at from is left out and
        // getPosition is already the index of c.
        const juce::juce_wchar c = it.previousChar();
        if (c == 0)
            break;
        if (c == nested) {
            ++depth;
        } else if (c == target) {
            if (depth == 0)
                return from.movedBy(it.getPosition() - from.getPosition());
            --depth;
        }
    }
    return from;
}

}  // namespace kiv::toolkit
