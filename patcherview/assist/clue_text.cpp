#include "assist/clue_text.h"

namespace kiv::patcherview {
namespace {

ClueText& current()
{
    static ClueText clue;
    return clue;
}

}  // namespace

void jclue_writetext(bool systemText, const char* headline, const char* text)
{
    current() = {systemText, headline ? headline : "", text ? text : ""};
}

void jclue_clear()
{
    current() = {};
}

const ClueText& jclue_current()
{
    return current();
}

}  // namespace kiv::patcherview
