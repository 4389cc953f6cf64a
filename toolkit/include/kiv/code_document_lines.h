// Line operations on a code document: a prefix added to or taken from every line of a range, as
// one undo step, and the search for a matching bracket.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kiv::toolkit {

// Puts text in front of every line from start's line to end's line inclusive. The edits form one
// new undo transaction of the document; positions the document maintains stay on their
// characters.
void prepend_each_line(juce::CodeDocument& doc, const juce::CodeDocument::Position& start,
                       const juce::CodeDocument::Position& end, const juce::String& text);

// Takes from every line of the same range the longest leading part it shares with text (nothing
// when the first characters differ), as one new undo transaction. Answers the number of
// characters taken from each line, first line first.
juce::Array<int> remove_from_each_line(juce::CodeDocument& doc, const juce::CodeDocument::Position& start,
                                       const juce::CodeDocument::Position& end, const juce::String& text);

// The next target character after from that is not inside a nested pair (nested opens one, target
// closes it); from itself when there is none.
juce::CodeDocument::Position find_next_matching_character(const juce::CodeDocument::Position& from,
                                                          juce::juce_wchar target, juce::juce_wchar nested);

// The same search backwards from the character before from.
juce::CodeDocument::Position find_previous_matching_character(const juce::CodeDocument::Position& from,
                                                              juce::juce_wchar target, juce::juce_wchar nested);

}  // namespace kiv::toolkit
