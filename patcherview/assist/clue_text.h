// What the clue window shows: a headline and a text, written by hover feedback and cleared
// when it ends.
#pragma once

#include <string>

namespace kiv::patcherview {

struct ClueText {
    bool systemText = false;
    std::string headline;
    std::string text;
};

void jclue_writetext(bool systemText, const char* headline, const char* text);
void jclue_clear();
const ClueText& jclue_current();

}  // namespace kiv::patcherview
