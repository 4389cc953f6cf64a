// Prefixes added to and taken from the lines of a code document, and the matching-bracket search.
#include <gtest/gtest.h>

#include "kiv/code_document_lines.h"

namespace kiv::toolkit {
namespace {

using Position = juce::CodeDocument::Position;

// A document of eight lines, "line0" to "line7".
class EightLines : public ::testing::Test {
protected:
    void SetUp() override { doc.replaceAllContent(original); }

    static inline const juce::String original = "line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7";
    juce::CodeDocument doc;
};

TEST_F(EightLines, PrependingKeepsMaintainedPositionsOnTheirCharactersAndUndoesInOneStep)
{
    // One position lies inside the changed lines, one after them, one before them, and one exactly
    // where the first prefix goes in. Maintained positions register with the document, so it must
    // outlive them; the fixture's member does.
    Position mid3(doc, 3, 2), on7(doc, 7, 1), on1(doc, 1, 3), start2(doc, 2, 0);
    for (auto* p : {&mid3, &on7, &on1, &start2})
        p->setPositionMaintained(true);
    const int mid3_before = mid3.getPosition(), on7_before = on7.getPosition();

    prepend_each_line(doc, Position(doc, 2, 0), Position(doc, 4, 3), "//");

    EXPECT_EQ(doc.getAllContent(), "line0\nline1\n//line2\n//line3\n//line4\nline5\nline6\nline7");
    EXPECT_EQ(mid3.getPosition(), mid3_before + 4);
    EXPECT_EQ(mid3.getCharacter(), 'n');
    EXPECT_EQ(on7.getPosition(), on7_before + 6);
    EXPECT_EQ(on1.getPosition(), Position(doc, 1, 3).getPosition());
    EXPECT_EQ(start2.getIndexInLine(), 2) << "a position at a line's start stays on its first character";

    // The replaceAllContent in SetUp is an undoable edit too, so getting the original text back,
    // not an empty document, shows that the prefixes form a step of their own.
    doc.undo();
    EXPECT_EQ(doc.getAllContent(), original);
    doc.redo();
    EXPECT_EQ(doc.getAllContent(), "line0\nline1\n//line2\n//line3\n//line4\nline5\nline6\nline7");
}

TEST_F(EightLines, PrependingAfterAnEarlierEditIsItsOwnUndoStep)
{
    doc.insertText(Position(doc, 0, 0), "x");
    prepend_each_line(doc, Position(doc, 5, 0), Position(doc, 6, 0), "\t");
    doc.undo();
    EXPECT_EQ(doc.getAllContent(), "x" + original);
}

TEST(CodeDocumentLines, RemovingTakesTheCommonLeadingPartOfEachLine)
{
    struct Case {
        const char* line;
        int removed;
        const char* after;
    };
    const Case cases[] = {
        {"  x", 2, "x"},           {"\tx", 0, "\tx"},     {"      x", 4, "  x"}, {"    ", 4, ""},
        {"x   ", 0, "x   "},       {"", 0, ""},           {" \tx", 1, "\tx"},
    };
    juce::String text;
    for (const auto& c : cases)
        text << c.line << "\n";
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    Position on_last(doc, 2, 6);  // the 'x' of the six-space line
    on_last.setPositionMaintained(true);

    // A line loses as many of the four spaces as it starts with: six leave two, and " \tx" loses
    // one because the tab ends the match. The text ends in a line break, so an empty line follows
    // the last case; the range stops before it, which gives one count per case.
    const auto removed = remove_from_each_line(doc, Position(doc, 0, 0), Position(doc, std::size(cases) - 1, 0), "    ");

    ASSERT_EQ(removed.size(), (int)std::size(cases));
    for (int i = 0; i < (int)std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(removed[i], cases[i].removed);
        // getLine includes the line break. Only that is trimmed, so the trailing spaces of "x   "
        // are still compared.
        EXPECT_EQ(doc.getLine(i).trimCharactersAtEnd("\n"), cases[i].after);
    }
    EXPECT_EQ(on_last.getLineNumber(), 2);
    EXPECT_EQ(on_last.getCharacter(), 'x');
    doc.undo();
    EXPECT_EQ(doc.getAllContent(), text);
}

TEST(CodeDocumentLines, MatchingCharacterSearch)
{
    struct Case {
        const char* text;
        int from;
        bool forward;
        juce::juce_wchar target, nested;
        int found;
    };
    const Case cases[] = {
        {"f(a(b))", 1, true, ')', '(', 6},       // nested pair skipped
        {"f(a(b))", 3, true, ')', '(', 5},       //
        {"f(a(b)", 1, true, ')', '(', 1},        // unmatched: the start itself
        {"f(a(b))", 6, false, '(', ')', 1},      //
        {"f(a(b))", 5, false, '(', ')', 3},      //
        {"a)", 1, false, '(', ')', 1},           // nothing before: the start itself
        {"{\n  x[1];\n}", 0, true, '}', '{', 10}, // across lines
        {"{\n  x[1];\n}", 10, false, '{', '}', 0},
        {"(", 0, true, ')', '(', 0},             // at the document's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.text) + " from " + juce::String(c.from));
        juce::CodeDocument doc;
        doc.replaceAllContent(c.text);
        const Position from(doc, c.from);
        // The bracket at the start is not counted as nested. From 1 in "f(a(b))" the '(' at 3
        // opens a level, the ')' at 5 closes it and the ')' at 6 matches; counting the start too
        // would call for a third ')'. Backwards the two characters swap roles.
        const Position found = c.forward ? find_next_matching_character(from, c.target, c.nested)
                                         : find_previous_matching_character(from, c.target, c.nested);
        EXPECT_EQ(found.getPosition(), c.found);
    }
}

}  // namespace
}  // namespace kiv::toolkit
