// What the clue window shows: a headline and a text, written by hover feedback and cleared
// when it ends. The application's clue window installs itself as the sink of these writes.
#pragma once

#include <string>

namespace kiv::patcherview {

struct ClueText {
    bool systemText = false;
    std::string headline;
    std::string text;
};

// The clue window's side: user flag (1 user text, 0 system text) with headline and text, and
// clearing. Null members do nothing.
struct ClueSink {
    void (*write)(long user, const char* headline, const char* text) = nullptr;
    void (*clear)() = nullptr;
};

void jclue_writetext(bool systemText, const char* headline, const char* text);
// The clue table's entry of the class and id, as a system clue; nothing when there is none.
void jclue_writemessage(const char* classname, const char* id);
void jclue_clear();
const ClueText& jclue_current();
// Installs the sink (the previous one is returned).
ClueSink set_clue_sink(const ClueSink& sink);

}  // namespace kiv::patcherview
