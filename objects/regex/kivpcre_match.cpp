// "execute": every match of the pattern in a subject, with its groups, and optionally the
// subject with the matches replaced.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "regex/kivpcre.h"
#include "regex/kivpcre_object.h"

namespace kiv::regex {
namespace {

// Flags of the lexer that reads a match as one atom: quotes kept, ";" and "," plain.
constexpr long kAtomLexFlags = LEXER_KEEP_QUOTES | LEXER_SEMICOLON_PLAIN | LEXER_COMMA_PLAIN;

// The number of bytes of text (at most max) that ends on a whole UTF-8 character.
size_t whole_prefix(const char* text, size_t len, size_t max)
{
    if (len <= max)
        return len;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// The text as one atom: a single atom read from the whole text when that gives a number,
// else the text as a symbol.
atom text_atom(const char* text, size_t len)
{
    atom a;
    const std::string s(text, whole_prefix(text, len, kMaxAtomText));
    if (!s.empty()) {
        thread_local std::vector<char> token(LEXER_TOKEN_SIZE);
        char* cursor = const_cast<char*>(s.c_str());
        long at = 0;
        const long end = static_cast<long>(s.size());
        atom read;
        if (readatom_flags(token.data(), &cursor, &at, end, &read, kAtomLexFlags) && at >= end &&
            (read.a_type == atomtype_long || read.a_type == atomtype_float))
            return read;
    }
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}

// Whether a newline of the pattern's convention can be CR LF.
bool crlf_is_newline(const pcre2_code* code)
{
    uint32_t newline = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_NEWLINE, &newline) != 0)
        pcre2_config(PCRE2_CONFIG_NEWLINE, &newline);
    return newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY || newline == PCRE2_NEWLINE_ANYCRLF;
}

bool utf_mode(const pcre2_code* code)
{
    uint32_t options = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options);
    return (options & PCRE2_UTF) != 0;
}

struct Matches {
    const char* subject;
    size_t length;
    std::vector<size_t> positions;
    t_atomarray* atoms;
};

// Records the match in the match data (count pairs); an empty match at the end of the
// subject is not recorded.
void add_result(Matches& m, pcre2_match_data* md, int count)
{
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    if ((ov[0] == ov[1] && ov[0] >= m.length) || ov[1] < ov[0])
        return;
    m.positions.push_back(ov[0]);
    m.positions.push_back(ov[1]);
    atom whole = text_atom(m.subject + ov[0], ov[1] - ov[0]);
    atomarray_appendatom(m.atoms, &whole);
    if (count < 2)
        return;
    t_atomarray* groups = atomarray_new(0, nullptr);
    if (!groups)
        return;
    for (int g = 1; g < count; ++g) {
        const PCRE2_SIZE from = ov[2 * g];
        const PCRE2_SIZE to = ov[2 * g + 1];
        atom a = from == PCRE2_UNSET || to < from ? text_atom("", 0) : text_atom(m.subject + from, to - from);
        atomarray_appendatom(groups, &a);
    }
    atom holder;
    atom_setobj(&holder, groups);
    atomarray_appendatom(m.atoms, &holder);
}

// The library's answer with a full match data taken as kMaxGroups groups, after the post.
int checked(object* x, int rc)
{
    if (rc == 0) {
        object_error(x, "too many substrings, raz: %d\n", kMaxGroups);
        return kMaxGroups + 1;
    }
    return rc;
}

// Posts the library's error for a search that stopped.
void post_match_error(object* x, int rc)
{
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(rc, text, sizeof text);
    object_error(x, "PCRE match error %s", reinterpret_cast<const char*>(text));
}

// Start positions one library call tries before the scan's clock is read again: the window
// grows while calls are quick and shrinks when one is slow, so that a pattern cheap at each
// position pays few calls and one slow at each position is timed often.
constexpr PCRE2_SIZE kFirstWindow = 8;
constexpr PCRE2_SIZE kMaxWindow = PCRE2_SIZE{1} << 20;
constexpr auto kQuickCall = std::chrono::microseconds(500);
constexpr auto kSlowCall = std::chrono::milliseconds(5);

// The searches of one scan, which share a time budget: the library tries the start positions
// of a window at a time, so that a pattern slow at every position cannot hold the thread for
// the whole subject.
class Scan {
public:
    Scan(t_kivpcre* x, Matches& m, pcre2_match_data* md, pcre2_match_context* context)
        : x_(x), m_(m), md_(md), context_(context), subject_(reinterpret_cast<PCRE2_SPTR>(m.subject)),
          utf_(utf_mode(x->code)), deadline_(std::chrono::steady_clock::now() + kScanBudget)
    {
    }

    bool utf() const { return utf_; }

    // The library's answer for the first match from start on; PCRE2_ERROR_NOMATCH also when
    // the budget ran out (spent() then says so).
    int search(PCRE2_SIZE start, uint32_t options)
    {
        for (;;) {
            const PCRE2_SIZE limit = (options & PCRE2_ANCHORED) || m_.length - start <= window_ ? m_.length
                                                                                                  : start + window_;
            pcre2_set_offset_limit(context_, limit);
            const auto began = std::chrono::steady_clock::now();
            const int rc = pcre2_match(x_->code, subject_, m_.length, start, options, md_, context_);
            const auto took = std::chrono::steady_clock::now() - began;
            if (took < kQuickCall)
                window_ = std::min(window_ * 2, kMaxWindow);
            else if (took > kSlowCall)
                window_ = std::max<PCRE2_SIZE>(window_ / 2, 1);
            if (rc != PCRE2_ERROR_NOMATCH || limit >= m_.length || past_budget())
                return rc;
            start = next_character(limit);
            options = (options & ~PCRE2_NOTEMPTY_ATSTART) | (utf_ ? PCRE2_NO_UTF_CHECK : 0);
        }
    }

    // The first position after the one given that starts a character.
    PCRE2_SIZE next_character(PCRE2_SIZE at) const
    {
        PCRE2_SIZE next = at + 1;
        if (utf_)
            while (next < m_.length && (m_.subject[next] & 0xC0) == 0x80)
                ++next;
        return next;
    }

    // Whether the budget ran out; the first time, posts it.
    bool past_budget()
    {
        if (!spent_ && std::chrono::steady_clock::now() > deadline_) {
            spent_ = true;
            object_error(&x_->ob, "search stopped after %lld ms, with %ld matches found",
                         static_cast<long long>(kScanBudget.count()), static_cast<long>(m_.positions.size() / 2));
        }
        return spent_;
    }

private:
    t_kivpcre* x_;
    Matches& m_;
    pcre2_match_data* md_;
    pcre2_match_context* context_;
    PCRE2_SPTR subject_;
    bool utf_;
    bool spent_ = false;
    PCRE2_SIZE window_ = kFirstWindow;
    std::chrono::steady_clock::time_point deadline_;
};

// Every match from offset 0 on; 0 when one was recorded, else -1 or the library's error. A
// search the library stops (its match limit) or that runs past the scan's time budget ends
// the scan with an error posted, keeping the matches found until then.
int find_all(t_kivpcre* x, Matches& m)
{
    if (!x->code)
        return -1;
    // Each call has its own match data, so one object can match on several threads at once.
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create(kMaxGroups + 1, nullptr), &pcre2_match_data_free);
    const std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context(
        pcre2_match_context_create(nullptr), &pcre2_match_context_free);
    if (!data || !context)
        return -1;
    pcre2_match_data* md = data.get();
    Scan scan(x, m, md, context.get());
    int rc = scan.search(0, 0);
    if (rc == PCRE2_ERROR_NOMATCH)
        return rc;
    if (rc < 0) {
        post_match_error(&x->ob, rc);
        return rc;
    }
    add_result(m, md, checked(&x->ob, rc));
    const bool crlf = crlf_is_newline(x->code);
    // The subject was checked as UTF-8 by the first call; later calls start on characters.
    const uint32_t again = scan.utf() ? PCRE2_NO_UTF_CHECK : 0;
    while (!scan.past_budget()) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const PCRE2_SIZE start = ov[1];
        if (ov[1] < ov[0])  // a match that ends before it starts would never move on
            break;
        if (ov[0] == ov[1]) {
            if (start >= m.length)
                break;
            rc = scan.search(start, again | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (rc == PCRE2_ERROR_NOMATCH) {
                // Step over one character and search on from there.
                PCRE2_SIZE next = scan.next_character(start);
                if (crlf && m.subject[start] == '\r' && start + 1 < m.length && m.subject[start + 1] == '\n')
                    next = start + 2;
                rc = scan.search(next, again);
            }
        } else {
            rc = scan.search(start, again);
        }
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc < 0) {
            post_match_error(&x->ob, rc);
            break;
        }
        add_result(m, md, checked(&x->ob, rc));
    }
    return atomarray_getsize(m.atoms) > 0 ? 0 : -1;
}

}  // namespace

t_atom_long kivpcre_execute(object* ob, const char* subject, t_atomarray** result, t_string** subst)
{
    auto* x = reinterpret_cast<t_kivpcre*>(ob);
    if (!subject || !result)
        return -1;
    Matches m{subject, std::strlen(subject), {}, atomarray_new(0, nullptr)};
    if (!m.atoms)
        return -1;
    // The group arrays go with the matches array.
    atomarray_flags(m.atoms, ATOMARRAY_FLAG_OWNS_OBJECTS);
    const int rc = find_all(x, m);
    if (rc != 0) {
        object_free(m.atoms);
        return rc;
    }
    if (subst && x->templ) {
        std::string out;
        if (substitute(subject, m.positions, m.atoms, string_getptr(x->templ), out) != 0) {
            object_free(m.atoms);
            return -1;
        }
        *subst = string_new(out.c_str());
    }
    *result = m.atoms;
    return 0;
}

}  // namespace kiv::regex
