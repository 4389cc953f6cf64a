// The older lexer, kept for patcher and clipboard text in the old text format: ";" and ","
// end a token even inside quotes, a quoted stretch without white space keeps its quotes,
// and a token is classified by its text alone.
#include "binbuf/lexer.h"
#include "binbuf/lexer_token.h"

namespace kiv::text {

short lex_old(char* token, const char* text, long* pos, long end, atom* out)
{
    long i = *pos;
    while (i < end && is_white(text[i]))
        ++i;
    if (i >= end) {
        *pos = i;
        token[0] = 0;
        return 0;
    }
    const char first = text[i];
    if (first == ';' || first == ',') {
        token[0] = first;
        token[1] = 0;
        if (out)
            out->a_type = first == ';' ? atomtype_semicolon : atomtype_comma;
        *pos = i + 1;
        return 1;
    }

    const bool dollar = first == '$';
    Token t(token, false);
    bool quoting = false;
    bool closed_any = false;    // a quoted stretch was closed in this token
    bool stretch_white = false; // the open stretch holds white space
    bool last_was_open = false; // the last character consumed opened a stretch
    long open_at = 0;           // where the open stretch begins in the token
    while (i < end) {
        const char c = text[i];
        if (c == ';' || c == ',')
            break;
        if (c == '\\') {
            last_was_open = false;
            if (i + 1 >= end) {
                ++i;
                break;
            }
            if (!t.room())
                break;
            stretch_white |= quoting && is_white(text[i + 1]);
            t.put(text[i + 1]);
            i += 2;
            continue;
        }
        if (c == '"') {
            if (!quoting) {
                open_at = t.size();
                stretch_white = false;
                last_was_open = true;
            } else {
                closed_any = true;
                last_was_open = false;
                // Without white space the stretch keeps both quotes (when they fit).
                if (!stretch_white && t.size() + 2 <= token_max) {
                    t.insert(open_at, '"');
                    t.put('"');
                }
            }
            quoting = !quoting;
            ++i;
            continue;
        }
        if (!quoting && is_white(c))
            break;
        if (!t.room())
            break;
        stretch_white |= quoting && is_white(c);
        last_was_open = false;
        t.put(c);
        ++i;
    }
    // A lone opening quote (for instance right before ";") reads as one space.
    if (quoting && !closed_any && last_was_open && t.size() == 0)
        t.put(' ');
    *pos = i;
    t.finish();
    return classify_token(t.data(), t.size(), dollar, out, 0);
}

}  // namespace kiv::text
