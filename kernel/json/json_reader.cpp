// The JSON reader's scanner: one pass over the bytes, a table-driven stack automaton whose
// actions build dictionaries, atom arrays and atoms on a stack of partly built containers.
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dictionary/dictionary_internal.h"
#include "json/json_forms.h"
#include "json/json_reader_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"

namespace kiv::json {

namespace {

// Character classes.
enum : int8_t {
    C_SPACE, C_WHITE, C_LCURB, C_RCURB, C_LSQRB, C_RSQRB, C_COLON, C_COMMA, C_QUOTE, C_BACKS, C_SLASH,
    C_PLUS, C_MINUS, C_POINT, C_ZERO, C_DIGIT,
    C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F, C_LOW_L, C_LOW_N, C_LOW_R, C_LOW_S, C_LOW_T,
    C_LOW_U, C_ABCDF, C_E, C_ETC,
    kClassCount,
    // The no-break space byte: its class depends on the bytes before it.
    C_NBSP = 31,
    C_SKIP = -1,
};

// States.
enum : int8_t {
    GO, OB, AR, ST, ES, U1, U2, U3, U4, OK, T1, T2, T3, F1, F2, F3, F4, N1, N2, N3,
    MI, ZE, IN, FR, E1, E2, E3, CO, VA, KE,
    kStateCount,
};

// Actions (negative table entries).
enum : int8_t {
    A_ERROR = -1,
    A_COLON = -2,
    A_COMMA = -3,
    A_QUOTE = -4,
    A_CLOSE_ARRAY = -5,
    A_OPEN_ARRAY = -6,
    A_CLOSE_OBJECT = -7,
    A_OPEN_OBJECT = -8,
    A_CLOSE_EMPTY = -9,
};

// The state of a parse stopped by nesting deeper than kMaxNesting (no table entry).
static_assert(kiv::json::kTooDeep < A_CLOSE_EMPTY);

using class_table = std::array<int8_t, 256>;
using transition_table = std::array<std::array<int8_t, kClassCount>, kStateCount>;

constexpr class_table make_ascii_class()
{
    class_table t{};
    for (int b = 0; b < 256; ++b)
        t[b] = C_ETC;
    for (int b = 0; b < 0x20; ++b)
        t[b] = C_SKIP;
    t['\t'] = t['\n'] = t['\r'] = C_WHITE;
    t[' '] = C_SPACE;
    const char* punct = "{}[]:,\"\\/+-.";
    for (int k = 0; punct[k]; ++k)
        t[static_cast<unsigned char>(punct[k])] = static_cast<int8_t>(C_LCURB + k);
    t['0'] = C_ZERO;
    for (int b = '1'; b <= '9'; ++b)
        t[b] = C_DIGIT;
    const char* lower = "abcdeflnrstu";
    for (int k = 0; lower[k]; ++k)
        t[static_cast<unsigned char>(lower[k])] = static_cast<int8_t>(C_LOW_A + k);
    t['A'] = t['B'] = t['C'] = t['D'] = t['F'] = C_ABCDF;
    t['E'] = C_E;
    t[0xA0] = C_NBSP;
    return t;
}

constexpr transition_table make_state_transition_table()
{
    transition_table t{};
    for (auto& row : t)
        for (auto& cell : row)
            cell = A_ERROR;
    auto blank = [&t](int s, int8_t to) { t[s][C_SPACE] = t[s][C_WHITE] = to; };
    auto value_start = [&t](int s) {
        t[s][C_LCURB] = A_OPEN_OBJECT;
        t[s][C_LSQRB] = A_OPEN_ARRAY;
        t[s][C_QUOTE] = ST;
        t[s][C_MINUS] = MI;
        t[s][C_ZERO] = ZE;
        t[s][C_DIGIT] = IN;
        t[s][C_LOW_F] = F1;
        t[s][C_LOW_N] = N1;
        t[s][C_LOW_T] = T1;
    };
    auto value_end = [&t](int s) {
        t[s][C_RCURB] = A_CLOSE_OBJECT;
        t[s][C_RSQRB] = A_CLOSE_ARRAY;
        t[s][C_COMMA] = A_COMMA;
    };
    auto hex = [&t](int s, int8_t to) {
        for (int8_t c : {C_ZERO, C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F, C_ABCDF, C_E})
            t[s][c] = to;
    };
    auto digits = [&t](int s, int8_t to) { t[s][C_ZERO] = t[s][C_DIGIT] = to; };

    blank(GO, GO);
    t[GO][C_LCURB] = A_OPEN_OBJECT;
    t[GO][C_LSQRB] = A_OPEN_ARRAY;

    blank(OB, OB);
    t[OB][C_RCURB] = A_CLOSE_EMPTY;
    t[OB][C_QUOTE] = ST;

    blank(AR, AR);
    value_start(AR);
    t[AR][C_RSQRB] = A_CLOSE_ARRAY;

    for (int c = 0; c < kClassCount; ++c)
        t[ST][c] = ST;
    t[ST][C_WHITE] = A_ERROR;
    t[ST][C_QUOTE] = A_QUOTE;
    t[ST][C_BACKS] = ES;

    for (int8_t c : {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T})
        t[ES][c] = ST;
    t[ES][C_LOW_U] = U1;
    hex(U1, U2);
    hex(U2, U3);
    hex(U3, U4);
    hex(U4, ST);

    blank(OK, OK);
    value_end(OK);

    t[T1][C_LOW_R] = T2;
    t[T2][C_LOW_U] = T3;
    t[T3][C_LOW_E] = OK;
    t[F1][C_LOW_A] = F2;
    t[F2][C_LOW_L] = F3;
    t[F3][C_LOW_S] = F4;
    t[F4][C_LOW_E] = OK;
    t[N1][C_LOW_U] = N2;
    t[N2][C_LOW_L] = N3;
    t[N3][C_LOW_L] = OK;

    t[MI][C_ZERO] = ZE;
    t[MI][C_DIGIT] = IN;
    blank(ZE, OK);
    value_end(ZE);
    t[ZE][C_POINT] = FR;
    blank(IN, OK);
    value_end(IN);
    t[IN][C_POINT] = FR;
    digits(IN, IN);
    t[IN][C_LOW_E] = t[IN][C_E] = E1;
    blank(FR, OK);
    value_end(FR);
    digits(FR, FR);
    t[FR][C_LOW_E] = t[FR][C_E] = E1;
    t[E1][C_PLUS] = t[E1][C_MINUS] = E2;
    digits(E1, E3);
    digits(E2, E3);
    blank(E3, OK);
    value_end(E3);
    digits(E3, E3);

    blank(CO, CO);
    t[CO][C_COLON] = A_COLON;
    blank(VA, VA);
    value_start(VA);
    blank(KE, KE);
    t[KE][C_QUOTE] = ST;
    return t;
}

constexpr class_table ascii_class = make_ascii_class();
constexpr transition_table state_transition_table = make_state_transition_table();

// Bytes a string takes as they come, with no effect on the scanner's counters.
constexpr std::array<bool, 256> make_plain_string_bytes()
{
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 256; ++b)
        t[b] = true;
    t['"'] = t['\\'] = t[0xA0] = false;
    return t;
}
constexpr std::array<bool, 256> plain_string_byte = make_plain_string_bytes();

constexpr bool is_number_state(int s)
{
    return s >= MI && s <= E3;
}

// Bytes that change nothing between tokens: white space and the skipped control bytes.
constexpr std::array<bool, 256> make_blank_bytes()
{
    std::array<bool, 256> t{};
    for (int b = 1; b <= 0x20; ++b)
        t[b] = true;
    return t;
}
constexpr std::array<bool, 256> blank_byte = make_blank_bytes();

// States that white space leaves unchanged.
constexpr std::array<bool, kStateCount> make_between_tokens()
{
    std::array<bool, kStateCount> t{};
    for (int s : {GO, OB, AR, OK, CO, VA, KE})
        t[s] = true;
    return t;
}
constexpr std::array<bool, kStateCount> between_tokens = make_between_tokens();

bool is_lead(unsigned char b, unsigned char low)
{
    return b >= low && b <= 0xF7;
}
bool is_continuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

// The class of a no-break space byte at i: part of a UTF-8 sequence, else white space.
int8_t nbsp_class(const unsigned char* t, size_t i)
{
    if (i >= 1 && is_lead(t[i - 1], 0xC0))
        return C_ETC;
    if (i >= 2 && is_continuation(t[i - 1]) && is_lead(t[i - 2], 0xE0))
        return C_ETC;
    if (i >= 3 && is_continuation(t[i - 1]) && is_continuation(t[i - 2]) && is_lead(t[i - 3], 0xF0))
        return C_ETC;
    return C_WHITE;
}

locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

void append_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

uint32_t hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

size_t slots_for(size_t colons)
{
    if (colons < 500)
        return 0;  // the default table
    if (colons < 10000)
        return 113;
    if (colons < 50000)
        return 557;
    return 1997;
}

// The braces and colons met by scan_braces; closes the braces left open when it ends.
class brace_scan {
public:
    explicit brace_scan(std::vector<brace_span>& out) : out_(out) { out_.clear(); }
    ~brace_scan()
    {
        while (!open_.empty())
            close();
    }

    // Takes one of '{', '}', ':' or NUL at p; false at NUL (the end of the text).
    bool take(unsigned char c, size_t p)
    {
        if (c == ':') {
            colons(1);
        } else if (c == '{') {
            open_.push_back(out_.size());
            out_.push_back({p, 0, 1});
        } else if (c == '}') {
            if (!open_.empty())
                close();
        } else {
            return false;
        }
        return true;
    }
    void colons(size_t n)
    {
        if (!open_.empty())
            out_[open_.back()].colons += n;
    }

private:
    std::vector<brace_span>& out_;
    std::vector<size_t> open_;

    void close()
    {
        const size_t idx = open_.back();
        open_.pop_back();
        if (!open_.empty()) {
            brace_span& parent = out_[open_.back()];
            if (out_[idx].depth + 1 > parent.depth)
                parent.depth = out_[idx].depth + 1;
        }
    }
};

// Every '{' of the text with its ':' count at its own level and its nesting depth, braces
// being counted with no regard to strings. One pass; the braces come out in text order.
void scan_braces(const unsigned char* t, size_t size, std::vector<brace_span>& out)
{
    brace_scan scan(out);
    size_t p = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a block with colons but no brace or NUL only adds its colons.
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i nul = _mm_setzero_si128();
    for (; p + 16 <= size; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
        const __m128i braces =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)), _mm_cmpeq_epi8(v, nul));
        const unsigned brace_bits = static_cast<unsigned>(_mm_movemask_epi8(braces));
        const unsigned colon_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, colon)));
        if (brace_bits == 0) {
            size_t n = 0;
            for (unsigned bits = colon_bits; bits; bits &= bits - 1)
                ++n;
            if (n)
                scan.colons(n);
            continue;
        }
        for (unsigned bits = brace_bits | colon_bits; bits; bits &= bits - 1) {
            const size_t q = p + static_cast<size_t>(__builtin_ctz(bits));
            if (!scan.take(t[q], q))
                return;
        }
    }
#endif
    for (; p < size; ++p) {
        const unsigned char c = t[p];
        if ((c == '{' || c == '}' || c == ':' || c == 0) && !scan.take(c, p))
            return;
    }
}

// The line breaks among the first n bytes: a carriage return, or a line feed that does not
// follow one, each starts a line; last_break is the index of the last CR or LF (-1: none).
void count_lines(const unsigned char* t, size_t n, t_atom_long& line, ptrdiff_t& last_break)
{
    t_atom_long lines = 0;
    auto one_by_one = [&](size_t from, size_t to) {
        for (size_t p = from; p < to; ++p) {
            const unsigned char c = t[p];
            if (c == '\r' || c == '\n') {
                if (c == '\r' || p == 0 || t[p - 1] != '\r')
                    ++lines;
                last_break = static_cast<ptrdiff_t>(p);
            }
        }
    };
    size_t p = 0;
#if defined(__SSE2__)
    if (n >= 32) {
        // Sixteen bytes at a time, the byte before each block read alongside; the per-byte
        // counts are summed before they can overflow.
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        __m128i counts = _mm_setzero_si128();
        int pending = 0;
        auto flush = [&]() {
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
            counts = _mm_setzero_si128();
            pending = 0;
        };
        // Byte 0 has no byte before it: the first block is taken one byte at a time.
        one_by_one(0, 16);
        for (p = 16; p + 16 <= n; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p - 1));
            const __m128i is_cr = _mm_cmpeq_epi8(v, cr);
            const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
            const __m128i any = _mm_or_si128(is_cr, is_lf);
            if (_mm_movemask_epi8(any) == 0)
                continue;
            const __m128i starts = _mm_or_si128(is_cr, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), is_lf));
            counts = _mm_sub_epi8(counts, starts);
            last_break = static_cast<ptrdiff_t>(p) + 31 - __builtin_clz(static_cast<unsigned>(_mm_movemask_epi8(any)));
            if (++pending == 255)
                flush();
        }
        flush();
    }
#endif
    one_by_one(p, n);
    line += lines;
}

constexpr size_t kPresizeMinimum = 250000;
constexpr size_t kDeepNesting = 11;

// What a dry parse (see check_entry) keeps of the members it meets: the codes of the keys it
// looks for, and their values.
struct entry_probe {
    enum key_code : t_atom_long { other = 0, box = 1, id = 2 };
    // The top object's last "id" value, when a string.
    symbol* top_id = nullptr;
    // The last "id" value of the object at the second level opened last, when a string.
    symbol* inner_id = nullptr;
    // Whether the top object's last "box" value is an object, and that object's id.
    bool box_is_object = false;
    symbol* box_id = nullptr;
};

class scanner {
public:
    // With a probe the parse is dry: it builds nothing, and fills the probe instead.
    scanner(t_jsonreader* x, const unsigned char* text, size_t size, entry_probe* probe = nullptr)
        : x_(x), s_(*x->scratch), text_(text), size_(size), probe_(probe)
    {
    }

    // Runs the parse; true with the top-level value in *out.
    bool run(atom* out);

private:
    t_jsonreader* x_;
    parse_scratch& s_;
    const unsigned char* text_;
    size_t size_;
    size_t i_ = 0;
    entry_probe* probe_;
    // A dry parse's code of the key just read.
    t_atom_long probe_key_ = entry_probe::other;
    int32_t state_ = GO;
    size_t open_ = 0;  // containers open now
    uint32_t code_ = 0;  // the \u escape being read
    uint32_t high_ = 0;  // a high surrogate waiting for its pair
    // The current string or number, when it is a plain run of the text rather than the token.
    const char* span_ = nullptr;
    size_t span_size_ = 0;
    bool in_text_ = false;
    // The digits of a number read in place: all of them as one integer (exact up to 19
    // digits), their count, how many follow the point, the sign, and whether an exponent follows.
    struct number_digits {
        uint64_t digits;
        int count;
        int fraction;
        bool negative;
        bool exponent;
    } number_{};

    int32_t top_mode() const { return s_.entries.empty() ? -1 : s_.entries.back().mode; }
    size_t top_count() const { return s_.atoms.size() - s_.entries.back().base; }
    void push(int32_t mode) { s_.entries.push_back({mode, s_.atoms.size()}); }
    void append(const atom& a) { s_.atoms.push_back(a); }

    void flush_surrogate()
    {
        if (high_) {
            append_utf8(s_.token, kReplacement);
            high_ = 0;
        }
    }
    void collect_escape(uint32_t cp);
    // Moves a token read in place into the token buffer, to be continued there.
    void take_span()
    {
        s_.token.assign(span_, span_size_);
        in_text_ = false;
    }
    size_t scan_number(size_t i, int32_t& state);
    size_t scan_string(size_t i);
    // Converts a number read in place when its digits give its value exactly.
    bool quick_number(int32_t from);
    bool end_number(int32_t from);
    void end_word(int32_t from);
    bool act(int32_t action);
    // Runs the action met at byte i in state from; false when the parse fails there.
    bool act_at(size_t i, int32_t from, int32_t action)
    {
        i_ = i;
        // A byte that cannot follow a complete value is a syntax error in its container.
        if (action == A_ERROR && from == OK)
            state_ = A_ERROR;
        return action != A_ERROR && act(action);
    }
    bool open_object();
    bool end_string();
    bool pop_key();
    bool pop_dictionary();
    bool pop_dictvalue();
    bool pop_array();
};

void scanner::collect_escape(uint32_t cp)
{
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        flush_surrogate();
        high_ = cp;
        return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
        if (high_) {
            append_utf8(s_.token, 0x10000 + ((high_ - 0xD800) << 10) + (cp - 0xDC00));
            high_ = 0;
        } else {
            append_utf8(s_.token, kReplacement);
        }
        return;
    }
    flush_surrogate();
    // A NUL would cut the text short.
    append_utf8(s_.token, cp == 0 ? kReplacement : cp);
}

inline bool scanner::quick_number(int32_t from)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const number_digits& d = number_;
    atom a{};
    if ((from == ZE || from == IN) && d.count <= 18) {
        const auto v = static_cast<t_atom_long>(d.digits);
        a.a_type = atomtype_long;
        a.a_w.w_long = d.negative ? -v : v;
    } else if (from == FR && !d.exponent && d.count <= 15) {
        const double v = static_cast<double>(d.digits) / kPowers[d.fraction];
        a.a_type = atomtype_float;
        a.a_w.w_float = d.negative ? -v : v;
    } else {
        return false;
    }
    in_text_ = false;
    append(a);
    return true;
}

bool scanner::end_number(int32_t from)
{
    if (in_text_ && quick_number(from))
        return true;
    const char* b = in_text_ ? span_ : s_.token.data();
    const char* e = b + (in_text_ ? span_size_ : s_.token.size());
    in_text_ = false;
    atom a{};
    long long whole = 0;
    // An integer beyond 64 bits is read as a float, keeping its magnitude.
    if ((from == ZE || from == IN) && std::from_chars(b, e, whole).ec != std::errc::result_out_of_range) {
        a.a_type = atomtype_long;
        a.a_w.w_long = whole;
    } else {
        double v = 0;
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e) {
            if (b != s_.token.data())
                take_span();
            v = strtod_l(s_.token.c_str(), nullptr, c_locale());
        }
        a.a_type = atomtype_float;
        a.a_w.w_float = v;
    }
    append(a);
    return true;
}

void scanner::end_word(int32_t from)
{
    atom a{};
    if (from == T3) {
        a.a_type = atomtype_long;
        a.a_w.w_long = 1;
    } else if (from == F4) {
        a.a_type = atomtype_long;
        a.a_w.w_long = 0;
    } else {
        a.a_type = atomtype_none;
    }
    append(a);
}

bool scanner::open_object()
{
    if (probe_) {
        // An object atom with no object stands for an object.
        if (open_ == 1)
            probe_->inner_id = nullptr;
        atom a{};
        a.a_type = atomtype_object;
        push(mode_dictionary);
        append(a);
        push(mode_key);
        return true;
    }
    t_atom_long slots = 0;
    if (size_ >= kPresizeMinimum && !x_->deep) {
        while (s_.next_brace < s_.braces.size() && s_.braces[s_.next_brace].position < i_)
            ++s_.next_brace;
        if (s_.next_brace < s_.braces.size() && s_.braces[s_.next_brace].position == i_) {
            const brace_span& b = s_.braces[s_.next_brace];
            if (b.depth >= kDeepNesting)
                x_->deep = 1;
            slots = static_cast<t_atom_long>(slots_for(b.colons));
        }
    }
    t_dictionary* d = dictionary_new_hashsize(slots);
    if (!d)
        return false;
    dictionary_readonly(d, 1);
    atom a{};
    atom_setobj(&a, d);
    push(mode_dictionary);
    append(a);
    push(mode_key);
    return true;
}

bool scanner::end_string()
{
    flush_surrogate();
    const int32_t mode = top_mode();
    const std::string& tok = s_.token;
    const char* text = in_text_ ? span_ : tok.data();
    const size_t size = in_text_ ? span_size_ : tok.size();
    atom a{};
    if (probe_) {
        // Keys become their codes; a string becomes a symbol only as the value of an "id".
        if (mode == mode_key) {
            a.a_type = atomtype_long;
            a.a_w.w_long = (size == 3 && std::memcmp(text, "box", 3) == 0)  ? entry_probe::box
                           : (size == 2 && std::memcmp(text, "id", 2) == 0) ? entry_probe::id
                                                                             : entry_probe::other;
        } else if (mode == mode_dictvalue && s_.atoms[s_.entries.back().base].a_w.w_long == entry_probe::id &&
                   (x_->escaped || message_form_of(text, size).type == 0)) {
            atom_setsym(&a, gensym(std::string(text, size).c_str()));
        }
    } else if (mode == mode_key) {
        // Symbols are made from a terminated copy; string objects straight from a plain run.
        char name[128];
        if (in_text_ && size < sizeof name) {
            std::memcpy(name, text, size);
            name[size] = 0;
            atom_setsym(&a, gensym(name));
        } else {
            if (in_text_)
                take_span();
            atom_setsym(&a, gensym(tok.c_str()));
        }
    } else {
        const message_form form = x_->escaped ? message_form{} : message_form_of(text, size);
        if (form.type == atomtype_dollar_symbol && in_text_)
            take_span();
        switch (form.type) {
        case atomtype_semicolon:
        case atomtype_comma:
            a.a_type = static_cast<short>(form.type);
            break;
        case atomtype_dollar:
            a.a_type = atomtype_dollar;
            a.a_w.w_long = form.number;
            break;
        case atomtype_dollar_symbol:
            a.a_type = atomtype_dollar_symbol;
            a.a_w.w_sym = gensym(tok.c_str() + 1);
            break;
        default: {
            t_string* str = size ? string_new_fromcstring(text, static_cast<t_atom_long>(size)) : string_new("");
            if (!str)
                return false;
            atom_setobj(&a, str);
        }
        }
    }
    in_text_ = false;
    append(a);
    if (mode == mode_key) {
        state_ = CO;
        return true;
    }
    if (mode == mode_dictvalue || mode == mode_array) {
        state_ = OK;
        return true;
    }
    return false;
}

bool scanner::pop_key()
{
    if (top_mode() != mode_key)
        return false;
    const stack_entry e = s_.entries.back();
    symbol* key = nullptr;
    if (top_count() > 0 && s_.atoms[e.base].a_type == atomtype_symbol)
        key = s_.atoms[e.base].a_w.w_sym;
    if (probe_)
        probe_key_ = top_count() > 0 ? s_.atoms[e.base].a_w.w_long : entry_probe::other;
    x_->key = key;
    s_.atoms.resize(e.base);
    s_.entries.pop_back();
    return true;
}

bool scanner::pop_dictionary()
{
    if (top_mode() != mode_dictionary || s_.entries.size() < 2)
        return false;
    if (top_count() != 1)
        object_post(nullptr, "jsonreader_pop: MODE_DICTIONARY: argc not 1!");
    // The entry below owns the atoms that follow its own: dropping the entry moves them.
    s_.entries.pop_back();
    --open_;
    return true;
}

bool scanner::pop_dictvalue()
{
    if (top_mode() != mode_dictvalue || s_.entries.size() < 2)
        return false;
    const stack_entry e = s_.entries.back();
    const stack_entry below = s_.entries[s_.entries.size() - 2];
    const size_t count = top_count();
    if (count == 0)
        return false;
    symbol* key = s_.atoms[e.base].a_type == atomtype_symbol ? s_.atoms[e.base].a_w.w_sym : nullptr;
    atom value{};
    if (count >= 2)
        value = s_.atoms[e.base + 1];
    const atom& holder = s_.atoms[below.base];
    if (below.base >= e.base || holder.a_type != atomtype_object) {
        object_post(nullptr, "jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
        return false;
    }
    if (probe_) {
        // A later value of a key replaces the earlier one, as a store does.
        const t_atom_long code = s_.atoms[e.base].a_w.w_long;
        symbol* id = value.a_type == atomtype_symbol ? value.a_w.w_sym : nullptr;
        if (open_ == 1 && code == entry_probe::box) {
            probe_->box_is_object = value.a_type == atomtype_object;
            probe_->box_id = probe_->box_is_object ? probe_->inner_id : nullptr;
        } else if (open_ == 1 && code == entry_probe::id) {
            probe_->top_id = id;
        } else if (open_ == 2 && code == entry_probe::id) {
            probe_->inner_id = id;
        }
    } else if (kiv::data::store_fresh_value(static_cast<t_dictionary*>(holder.a_w.w_obj), key, &value, 0) != 0) {
        // A failed store leaves the value on the stack, to be freed with it.
        // The value was read after its holder was made: it cannot hold the holder.
        return false;
    }
    s_.atoms.resize(e.base);
    s_.entries.pop_back();
    return true;
}

bool scanner::pop_array()
{
    if (top_mode() != mode_array)
        return false;
    const stack_entry e = s_.entries.back();
    const size_t count = top_count();
    if (probe_) {
        s_.atoms.resize(e.base);
        s_.entries.pop_back();
        --open_;
        append(atom{});
        return true;
    }
    t_atomarray* arr = atomarray_new(static_cast<long>(count), count ? &s_.atoms[e.base] : nullptr);
    if (!arr)
        return false;
    if (atomarray_getsize(arr) != static_cast<t_atom_long>(count)) {
        freeobject(arr);
        return false;
    }
    atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    s_.atoms.resize(e.base);
    s_.entries.pop_back();
    --open_;
    atom a{};
    atom_setobj(&a, arr);
    append(a);
    return true;
}

bool scanner::act(int32_t action)
{
    switch (action) {
    case A_OPEN_OBJECT:
        if (open_ >= kMaxNesting) {
            state_ = kTooDeep;
            return false;
        }
        if (!open_object())
            return false;
        ++open_;
        state_ = OB;
        return true;
    case A_CLOSE_EMPTY:
        if (!pop_key() || !pop_dictionary())
            return false;
        state_ = OK;
        return true;
    case A_CLOSE_OBJECT:
        if (!pop_dictvalue() || !pop_dictionary())
            return false;
        state_ = OK;
        return true;
    case A_OPEN_ARRAY:
        if (open_ >= kMaxNesting) {
            state_ = kTooDeep;
            return false;
        }
        push(mode_array);
        ++open_;
        state_ = AR;
        return true;
    case A_CLOSE_ARRAY:
        if (!pop_array())
            return false;
        state_ = OK;
        return true;
    case A_QUOTE:
        return end_string();
    case A_COMMA:
        if (top_mode() == mode_array) {
            state_ = VA;
            return true;
        }
        if (top_mode() == mode_dictvalue) {
            if (!pop_dictvalue())
                return false;
            push(mode_key);
            state_ = KE;
            return true;
        }
        return false;
    case A_COLON: {
        if (!pop_key())
            return false;
        atom k{};
        atom_setsym(&k, x_->key);
        if (probe_) {
            k.a_type = atomtype_long;
            k.a_w.w_long = probe_key_;
        }
        push(mode_dictvalue);
        append(k);
        state_ = VA;
        return true;
    }
    default:
        return false;
    }
}

// Reads a number that opens at i in place, as far as the grammar lets it go on, collecting its
// digits on the way; returns the index of the byte that stops it and leaves in state the number
// state reached. A skipped control byte inside the number moves it into the token buffer.
inline size_t scanner::scan_number(size_t i, int32_t& state)
{
    auto is_digit = [](unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; };
    const unsigned char* const begin = text_ + i;
    const unsigned char* const end = text_ + size_;
    const unsigned char* p = begin;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const unsigned char* const first = p;
    uint64_t digits = 0;
    int32_t st = MI;
    if (p != end && *p == '0') {
        ++p;
        st = ZE;
    } else if (p != end && is_digit(*p)) {
        do
            digits = digits * 10 + (*p++ - '0');
        while (p != end && is_digit(*p));
        st = IN;
    }
    int fraction = 0;
    if (st != MI && p != end && *p == '.') {
        const unsigned char* const point = ++p;
        while (p != end && is_digit(*p))
            digits = digits * 10 + (*p++ - '0');
        fraction = static_cast<int>(p - point);
        st = FR;
    }
    const int count = static_cast<int>(p - first) - (st == FR ? 1 : 0);
    bool exponent = false;
    if ((st == IN || st == FR) && p != end && (*p | 0x20) == 'e') {
        ++p;
        st = E1;
        exponent = true;
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
            st = E2;
        }
        if (p != end && is_digit(*p)) {
            do
                ++p;
            while (p != end && is_digit(*p));
            st = E3;
        }
    }
    state = st;
    span_ = reinterpret_cast<const char*>(begin);
    span_size_ = static_cast<size_t>(p - begin);
    in_text_ = true;
    number_ = {digits, count, fraction, negative, exponent};
    if (p != end && *p != 0 && ascii_class[*p] < 0)
        take_span();
    return static_cast<size_t>(p - text_);
}

// Reads the plain bytes of a string that opens at the quote at i in place; returns the index
// of the first other byte. A string that does not end there goes on in the token buffer.
size_t scanner::scan_string(size_t i)
{
    size_t j = i + 1;
    while (j < size_ && plain_string_byte[text_[j]])
        ++j;
    span_ = reinterpret_cast<const char*>(text_ + i + 1);
    span_size_ = j - i - 1;
    in_text_ = true;
    if (j >= size_ || text_[j] != '"')
        take_span();
    return j;
}

bool scanner::run(atom* out)
{
    s_.entries.clear();
    s_.atoms.clear();
    s_.token.clear();
    s_.next_brace = 0;
    in_text_ = false;
    if (size_ >= kPresizeMinimum && !probe_)
        scan_braces(text_, size_, s_.braces);
    push(mode_done);

    bool failed = false;
    size_t i = 0;
    for (; i < size_; ++i) {
        unsigned char c = text_[i];
        if (between_tokens[static_cast<size_t>(state_)]) {
            if (blank_byte[c]) {
                // A run of white space between tokens.
                do {
                    if (++i == size_)
                        break;
                    c = text_[i];
                } while (blank_byte[c]);
                if (i == size_)
                    break;
            }
            if (c == 0)
                break;
            if (c != 0xA0) {
                // A byte that opens a token or is one: no token ends here.
                const int32_t next = state_transition_table[state_][ascii_class[c]];
                if (next == A_COMMA && top_mode() == mode_array) {
                    state_ = VA;
                } else if (next < 0) {
                    if (!act_at(i, state_, next)) {
                        failed = true;
                        break;
                    }
                } else if (next == ST) {
                    s_.token.clear();
                    x_->escaped = 0;
                    high_ = 0;
                    const size_t j = scan_string(i);
                    state_ = ST;
                    if (in_text_) {
                        // Closed by the quote at j.
                        i = i_ = j;
                        if (!end_string()) {
                            failed = true;
                            break;
                        }
                    } else {
                        i = j - 1;
                    }
                } else if (is_number_state(next)) {
                    s_.token.clear();
                    x_->escaped = 0;
                    high_ = 0;
                    int32_t st = next;
                    const size_t j = scan_number(i, st);
                    state_ = st;
                    i = j - 1;
                    if (in_text_ && j < size_ && st != MI && st != E1 && st != E2) {
                        // A complete number followed by white space or the end of its value.
                        const unsigned char end = text_[j];
                        int32_t after = 0;
                        switch (end) {
                        case ' ': case '\t': case '\n': case '\r': after = OK; break;
                        case ',': after = A_COMMA; break;
                        case ']': after = A_CLOSE_ARRAY; break;
                        case '}': after = A_CLOSE_OBJECT; break;
                        default: continue;
                        }
                        if (!quick_number(st))
                            end_number(st);
                        state_ = after;
                        if (after < 0) {
                            i = i_ = j;
                            if (!act(after)) {
                                failed = true;
                                break;
                            }
                        }
                    }
                } else {
                    state_ = next;
                }
                continue;
            }
        }
        if (c == 0)
            break;
        int8_t cls = ascii_class[c];
        if (cls < 0)
            continue;
        if (cls == C_NBSP)
            cls = nbsp_class(text_, i);
        const int32_t state = state_;
        const int32_t next = state_transition_table[state][cls];
        if (is_number_state(state) && !is_number_state(next)) {
            end_number(state);
            state_ = next;
        } else if (next == OK && (state == T3 || state == F4 || state == N3)) {
            end_word(state);
            state_ = OK;
            continue;
        }
        if (next < 0) {
            if (!act_at(i, state, next)) {
                failed = true;
                break;
            }
            continue;
        }
        if (next == ST || is_number_state(next)) {
            if (state == ES) {
                char b = static_cast<char>(c);
                switch (c) {
                case 'b': b = 0x08; break;
                case 'f': b = 0x0C; break;
                case 'n': b = 0x0A; break;
                case 'r': b = 0x0D; break;
                case 't': b = 0x09; break;
                default: break;
                }
                flush_surrogate();
                s_.token.push_back(b);
            } else if (state == U4) {
                const uint32_t cp = (code_ << 4) | hex_value(c);
                collect_escape(cp);
                // Control bytes can only be written escaped, so their escapes do not keep a
                // string from being read as a message atom.
                if (cp >= 0x20)
                    x_->escaped = 1;
            } else if (state == ST || is_number_state(state)) {
                flush_surrogate();
                s_.token.push_back(static_cast<char>(c));
            } else {
                s_.token.clear();
                x_->escaped = 0;
                high_ = 0;
                if (c != '"')
                    s_.token.push_back(static_cast<char>(c));
            }
        } else if (next >= U2 && next <= U4) {
            code_ = (next == U2 ? 0 : code_ << 4) | hex_value(c);
        }
        state_ = next;
        if (next == ST) {
            // The plain bytes of a string, taken as one run.
            size_t j = i + 1;
            while (j < size_ && plain_string_byte[text_[j]])
                ++j;
            if (j > i + 1) {
                flush_surrogate();
                s_.token.append(reinterpret_cast<const char*>(text_ + i + 1), j - i - 1);
                i = j - 1;
            }
        }
    }
    // The last byte looked at: the one that failed, the NUL that ended the text, or the last.
    const ptrdiff_t last_seen = static_cast<ptrdiff_t>(failed ? i_ : i < size_ ? i : size_) - (!failed && i >= size_);
    t_atom_long line = 1;
    ptrdiff_t last_break = -1;
    count_lines(text_, static_cast<size_t>(last_seen + 1), line, last_break);
    const t_atom_long column = 1 + static_cast<t_atom_long>(last_seen - last_break);
    const t_atom_long line_start = last_break < 0 ? 0 : static_cast<t_atom_long>(last_break);
    x_->line = line;
    x_->line_start = line_start;
    x_->column = column;
    x_->position = static_cast<t_atom_long>(failed ? i_ : i);

    if (!failed) {
        if (state_ == OK && s_.entries.size() == 1 && s_.entries[0].mode == mode_done) {
            if (s_.atoms.size() == 1) {
                *out = s_.atoms[0];
                s_.atoms.clear();
            } else {
                object_post(nullptr, "jsonreader_parse: done but e->s_argc != 1");
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    x_->state = state_;
    x_->top_mode = top_mode();
    x_->result = failed ? -1 : 0;
    if (failed) {
        for (const atom& a : s_.atoms)
            if (a.a_type == atomtype_object && a.a_w.w_obj)
                freeobject(a.a_w.w_obj);
    }
    s_.atoms.clear();
    s_.entries.clear();
    // Large buffers are not kept between parses.
    if (s_.token.capacity() > (1u << 20))
        std::string().swap(s_.token);
    if (s_.atoms.capacity() > (1u << 16))
        std::vector<atom>().swap(s_.atoms);
    std::vector<brace_span>().swap(s_.braces);
    return !failed;
}

}  // namespace

namespace {

t_kiv_err run_scanner(t_jsonreader* x, const char* text, size_t size, atom* out, entry_probe* probe)
{
    if (!x->scratch) {
        x->scratch = new (std::nothrow) parse_scratch;
        if (!x->scratch)
            return -4;
    }
    x->text = text;
    x->size = static_cast<t_atom_long>(size);
    x->position = 0;
    x->state = GO;
    x->key = nullptr;
    x->result = 0;
    x->line = 1;
    x->line_start = 0;
    x->column = 1;
    x->top_mode = 0;
    x->escaped = 0;
    x->deep = 0;
    x->scratch->token.reserve(8192);
    scanner sc(x, reinterpret_cast<const unsigned char*>(text), size, probe);
    return sc.run(out) ? 0 : -1;
}

}  // namespace

// Runs one parse of the reader over size bytes of text.
t_kiv_err parse_text(t_jsonreader* x, const char* text, size_t size, atom* out)
{
    return run_scanner(x, text, size, out, nullptr);
}

t_kiv_err check_entry(t_jsonreader* x, const char* text, size_t size, symbol** box_id)
{
    if (!x || !text)
        return -1;
    if (size > 0 && text[size - 1] == 0)
        --size;
    entry_probe probe;
    atom out{};
    if (run_scanner(x, text, size, &out, &probe) != 0 || out.a_type != atomtype_object)
        return -1;
    if (box_id) {
        symbol* id = probe.box_is_object ? probe.box_id : probe.top_id;
        *box_id = id && id->name[0] ? id : nullptr;
    }
    return 0;
}

}  // namespace kiv::json
