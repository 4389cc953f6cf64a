/*
 * Keeps the last clue in one static record and passes writes and clears on to a sink, if one is
 * installed. The record is updated before the sink is called, and the strings handed over point
 * into it, so they hold only until the next write or clear.
 */
#include "assist/clue_text.h"

#include "kiv/jdocs.h"

namespace kiv::patcherview {
namespace {

ClueText& current()
{
    static ClueText clue;
    return clue;
}

ClueSink& sink()
{
    static ClueSink s;
    return s;
}

}  // namespace

void jclue_writetext(bool systemText, const char* headline, const char* text)
{
    current() = {systemText, headline ? headline : "", text ? text : ""};
    if (sink().write)
        sink().write(systemText ? 0 : 1, current().headline.c_str(), current().text.c_str());
}

void jclue_writemessage(const char* classname, const char* id)
{
    char* head = nullptr;
    char* text = nullptr;
    // Without both strings the current clue stays.
    if (jclue_getmessage(classname, id, &head, &text) == 0 && head && text)
        jclue_writetext(true, head, text);
}

void jclue_clear()
{
    // The kind of the last clue stays, as the window keeps its colour.
    current() = {current().systemText, "", ""};
    if (sink().clear)
        sink().clear();
}

const ClueText& jclue_current()
{
    return current();
}

ClueSink set_clue_sink(const ClueSink& s)
{
    const ClueSink previous = sink();
    sink() = s;
    return previous;
}

}  // namespace kiv::patcherview
