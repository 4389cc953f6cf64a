// The current lexer and the entry points that choose between it and the older one.
#include "binbuf/lexer.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "binbuf/lexer_token.h"

namespace kiv::text {

namespace {

std::atomic<long> g_old_lexer{0};

}  // namespace

bool old_lexer_on()
{
    return g_old_lexer.load(std::memory_order_relaxed) != 0;
}

// Skips white space, returns a separator as an atom by itself, and otherwise collects characters
// in a Token and classifies the result. White space and separators end the token unless quoted or
// escaped: a"b c"d is the one token ab cd when quotes are not kept.
short lex_current(char* token, const char* text, long* pos, long end, atom* out, long flags)
{
    const bool comma_plain = flags & LEXER_COMMA_PLAIN;
    const bool semicolon_plain = flags & LEXER_SEMICOLON_PLAIN;
    long i = *pos;
    while (i < end && is_white(text[i]))
        ++i;
    if (i >= end) {
        *pos = i;
        token[0] = 0;
        return 0;
    }
    const char first = text[i];
    if ((first == ';' && !semicolon_plain) || (first == ',' && !comma_plain)) {
        token[0] = first;
        token[1] = 0;
        if (out)
            out->a_type = first == ';' ? atomtype_semicolon : atomtype_comma;
        *pos = i + 1;
        return 1;
    }

    // Taken from the raw text: \$1 starts with a backslash and so ends up as the symbol "$1", not
    // as a dollar atom.
    const bool dollar = first == '$';
    Token t(token, flags & LEXER_UNLIMITED);
    bool quoting = false;
    bool quoted = false;
    bool line_ended = false;
    // A character that finds the token full ends it and is left for the next call.
    while (i < end) {
        const char c = text[i];
        // A line end closes the token but belongs to it, together with further line ends directly
        // after it; the first other character is left for the next call.
        if (line_ended) {
            if (!is_line_end(c) || !t.room())
                break;
            t.put(c);
            ++i;
            continue;
        }
        // Tested before the quote handling, so a line end closes the token inside quotes as well.
        if ((flags & LEXER_LINE_END) && is_line_end(c)) {
            if (!t.room())
                break;
            t.put(c);
            line_ended = true;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= end) {  // a backslash ending the text escapes nothing
                ++i;
                break;
            }
            // Room is checked before the backslash is consumed, so a full token leaves the pair
            // together for the next call.
            if (!t.room())
                break;
            t.put(text[i + 1]);
            i += 2;
            continue;
        }
        if (c == '"') {
            if (flags & LEXER_KEEP_QUOTES) {
                if (!t.room())
                    break;
                t.put(c);
            }
            // Set when a stretch closes, so "12" is text, while 12 behind an unclosed quote is
            // still classified as a number.
            if (quoting)
                quoted = true;
            quoting = !quoting;
            ++i;
            continue;
        }
        if (!quoting &&
            (is_white(c) || (c == ';' && !semicolon_plain) || (c == ',' && !comma_plain)))
            break;
        if (!t.room())
            break;
        t.put(c);
        ++i;
    }
    *pos = i;
    // Must come before classification, which reads the token as zero-terminated text.
    t.finish();

    // A closed stretch makes the token text even when it is empty: "" gives an atom, where
    // classify_token would return 0 for length zero.
    if (quoted) {
        if (out)
            set_text_atom(out, t.data(), flags);
        return 1;
    }
    return classify_token(t.data(), t.size(), dollar, out, flags);
}

short lex(char* token, const char* text, long* pos, long end, atom* out, long flags)
{
    // The switch is read on each call, so changing it in the middle of a text affects the atoms
    // still to be read.
    if (old_lexer_on())
        return lex_old(token, text, pos, end, out);
    return lex_current(token, text, pos, end, out, flags);
}

}  // namespace kiv::text

using namespace kiv::text;

extern "C" {

KIV_EXPORT short readatom(char* outstr, char** text, long* n, long e, atom* ap)
{
    return readatom_flags(outstr, text, n, e, ap, 0);
}

KIV_EXPORT short readatom_flags(char* outstr, char** text, long* n, long e, atom* ap, long flags)
{
    if (!outstr || !text || !*text || !n || !ap || *n < 0)
        return 0;
    return lex(outstr, *text, n, e, ap, flags);
}

// av must have room for each atom of the text, since no size is passed in; text_toatomcount gives
// the number beforehand.
KIV_EXPORT void text_toatoms(const char* text, short* ac, atom* av)
{
    if (!ac)
        return;
    *ac = 0;
    if (!text || !av)
        return;
    char token[LEXER_TOKEN_SIZE];
    const long end = static_cast<long>(std::strlen(text));
    long pos = 0;
    // The count is a short: stop where it would wrap.
    while (*ac < SHRT_MAX && lex(token, text, &pos, end, av + *ac, 0))
        ++*ac;
}

KIV_EXPORT long text_toatomcount(const char* text)
{
    if (!text)
        return 0;
    char token[LEXER_TOKEN_SIZE];
    const long end = static_cast<long>(std::strlen(text));
    long pos = 0;
    long count = 0;
    while (lex(token, text, &pos, end, nullptr, 0))
        ++count;
    return count;
}

KIV_EXPORT short ispound(const atom* a)
{
    if (!a || a->a_type != atomtype_symbol || !a->a_w.w_sym || !a->a_w.w_sym->name)
        return 0;
    const char* name = a->a_w.w_sym->name;
    return name[0] == '#' && kiv::text::is_digit(name[1]) ? 1 : 0;
}

KIV_EXPORT long cmdlex_setoldreadatom(long on)
{
    // Returns the former value, so that a caller can put it back afterwards.
    return g_old_lexer.exchange(on, std::memory_order_relaxed);
}

}  // extern "C"
