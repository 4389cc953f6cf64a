/*
 * Converts messages to and from a header line of text with optional content bytes after it. Going
 * out, format_message builds the header and the argument text as two strings. Coming in,
 * read_message takes a line, has parse_header split it, and then reads the content the header
 * announces. With transient names the arguments stay text, and parse_names or parse_arguments
 * turns them into atoms later. Both share parse_words and differ only in which words are kept out
 * of the symbol table.
 */
#include "remote/wire.h"

#include "symbols/symtab.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kiv::remote {
namespace {

// The text buffer is supplied by atom_gettext and freed here once it is copied. A failed
// conversion gives the same placeholder as an empty atom.
std::string atom_text(const atom& a)
{
    if (a.a_type == atomtype_none)
        return "<unknown>";
    char* text = nullptr;
    long size = 0;
    if (atom_gettext(1, &a, &size, &text, ATOM_GETTEXT_QUOTE_ALL) != 0 || !text)
        return "<unknown>";
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

// A decimal at p; false when there is none or it does not fit.
bool read_decimal(const char*& p, const char* end, t_atom_long& value)
{
    // The line need not end in a zero byte, but strtoll needs one, so the number is copied. At
    // most 31 characters fit before the terminator.
    char digits[32];
    size_t n = 0;
    const char* q = p;
    while (q < end && *q == ' ')
        ++q;
    if (q < end && (*q == '-' || *q == '+'))
        digits[n++] = *q++;
    while (q < end && *q >= '0' && *q <= '9' && n < sizeof digits - 1)
        digits[n++] = *q++;
    digits[n] = '\0';
    if (n == 0 || (n == 1 && (digits[0] == '-' || digits[0] == '+')))
        return false;
    // strtoll leaves errno alone on success, so an old ERANGE would look like an overflow.
    errno = 0;
    char* stop = nullptr;
    const long long v = std::strtoll(digits, &stop, 10);
    if (errno == ERANGE)
        return false;
    value = static_cast<t_atom_long>(v);
    // The caller's position moves only on success, to the first character after the digits.
    p = q;
    return true;
}

// Compares raw bytes because the line may contain zero bytes, at which strstr would stop.
const char* find(const char* from, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = from; p + n <= end; ++p)
        if (std::memcmp(p, word, n) == 0)
            return p;
    return nullptr;
}

bool starts_with(const char* p, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

}  // namespace

bool format_message(const char* selector, long argc, const atom* argv, t_atom_long flags, t_atom_long contentlength,
                    bool with_content, std::string& header, std::string& args)
{
    header = "remote ";
    if (flags)
        header += "flags " + std::to_string(flags) + " ";
    // A length is written even when it is 0, unlike flags. Selector "foo" with five bytes of
    // content and no flags gives "remote content-length 5 message foo".
    if (with_content)
        header += "content-length " + std::to_string(contentlength) + " ";
    header += "message ";
    header += selector ? selector : "";
    args.clear();
    if (argc > 0 && argv) {
        args = " ";
        for (long i = 0; i < argc; i++) {
            if (i)
                args += ' ';
            args += atom_text(argv[i]);
        }
        args.push_back('\0');
    }
    // Only the header counts towards the limit, not the arguments. Both strings are filled even
    // when the result is false.
    return header.size() <= kMaxHeader;
}

long parse_header(const char* line, long length, ParsedHeader& out)
{
    out = ParsedHeader{};
    if (!line || length <= 0)
        return -1;
    const char* end = line + length;
    // Bytes before "remote " are skipped, so the header may start later in the line.
    const char* p = find(line, end, "remote ");
    if (!p)
        return -1;
    p += 7;
    if (starts_with(p, end, "flags ")) {
        p += 6;
        if (!read_decimal(p, end, out.flags))
            return -1;
        p = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
        if (!p)
            return -1;
        ++p;
    }
    if (starts_with(p, end, "content-length ")) {
        p += 15;
        t_atom_long n = 0;
        if (!read_decimal(p, end, n) || n < 0 || n > KIVREMOTE_MAX_CONTENT) {
            // The value -1 tells read_message that it cannot know how many bytes follow.
            out.contentlength = -1;
            return -1;
        }
        // Stored before the message part is looked for, so a header that fails later still says
        // how much content to consume.
        out.contentlength = n;
    }
    const char* m = find(p, end, "message ");
    if (!m)
        return -1;
    m += 8;
    const char* stop = m;
    while (stop < end && *stop != ' ' && *stop != '\0')
        ++stop;
    // A longer selector is cut to kMaxSelector bytes, but the arguments still start after the
    // whole word.
    out.selector.assign(m, static_cast<size_t>(stop - m) > kMaxSelector ? kMaxSelector : static_cast<size_t>(stop - m));
    if (stop < end && *stop == ' ') {
        // Only the one separating blank is dropped: "message foo 1 2" gives the argument text "1
        // 2".
        const char* a = stop + 1;
        const void* zero = std::memchr(a, '\0', static_cast<size_t>(end - a));
        out.args.assign(a, zero ? static_cast<const char*>(zero) : end);
    }
    out.has_message = true;
    return 0;
}

namespace {

// Exactly length bytes of content (at most KIVREMOTE_MAX_CONTENT, as the header allows), read
// into one buffer with a zero byte after them, so that readers of text stop inside it; null
// when they do not all come.
char* read_content(const MessageSource& src, t_atom_long length)
{
    auto* content = static_cast<char*>(sysmem_newptr(length + 1));
    if (!content)
        return nullptr;
    content[length] = 0;
    for (t_atom_long have = 0; have < length;) {
        // A read may bring fewer bytes than asked for, so the loop continues from where it ended.
        // Zero or a negative count is a failure, and the partial buffer is freed.
        const long got = src.read(content + have, static_cast<long>(length - have));
        if (got <= 0) {
            sysmem_freeptr(content);
            return nullptr;
        }
        have += got;
    }
    return content;
}

}  // namespace

namespace {

template <class IsName>
long parse_words(const std::string& text, IsName is_name, long* argc, atom** argv)
{
    *argc = 0;
    *argv = nullptr;
    std::vector<atom> out;
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* cursor = const_cast<char*>(text.c_str());
    long n = 0;
    const long end = static_cast<long>(text.size());
    atom a{};
    // Parsing stops quietly at 32767 atoms and ignores the rest of the text.
    while (out.size() < 32767 && readatom_flags(token.data(), &cursor, &n, end, &a, LEXER_UNLIMITED)) {
        if (a.a_type == atomtype_object) {
            // A word, held by a string object until it is known whether it names something.
            auto* word = static_cast<t_string*>(a.a_w.w_obj);
            const char* t = word ? string_getptr(word) : "";
            const long at = static_cast<long>(out.size());
            const bool name = is_name(at);
            symbol* sym = name ? gensym_find(t ? t : "") : gensym(t ? t : "");
            // The empty symbol takes the place of an unknown word, so later arguments keep their
            // positions.
            atom_setsym(&a, sym ? sym : gensym(""));
            if (word)
                object_free(word);
        }
        out.push_back(a);
    }
    // Text without atoms is a success with a count of 0 and a null array.
    if (out.empty())
        return 0;
    *argv = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(out.size()) * sizeof(atom)));
    if (!*argv)
        return -1;
    std::copy(out.begin(), out.end(), *argv);
    *argc = static_cast<long>(out.size());
    return 0;
}

}  // namespace

// Positions count from 0 over all atoms, numbers included.
long parse_arguments(const std::string& text, std::span<const long> name_positions, long* argc, atom** argv)
{
    return parse_words(
        text, [name_positions](long at) {
            return std::find(name_positions.begin(), name_positions.end(), at) != name_positions.end();
        },
        argc, argv);
}

long parse_names(const std::string& text, long* argc, atom** argv)
{
    return parse_words(text, [](long) { return true; }, argc, argv);
}

long read_message(const MessageSource& src, ReadMessage& out, bool want_content)
{
    // The caller's mode is an input stored in the output record, so it has to survive the reset.
    const bool transient = out.transient_names;
    out = ReadMessage{};
    out.transient_names = transient;
    char* line = nullptr;
    long length = 0;
    long got = 0;
    for (;;) {
        got = src.readline(&line, &length);
        if (got != 0 || length != 0)
            break;
        sysmem_freeptr(line);
        line = nullptr;
    }
    // A line cut off by the end of the stream is no request.
    if (got != 0 || !line || length == 0) {
        if (line)
            sysmem_freeptr(line);
        return -1;
    }
    ParsedHeader h;
    // The error is held back until the content has been read. Returning at once would leave those
    // bytes to be taken for the next header line.
    long err = parse_header(line, length, h);
    sysmem_freeptr(line);
    if (h.contentlength < 0)
        return -1;
    if (h.contentlength > 0) {
        char* content = read_content(src, h.contentlength);
        if (!content)
            return -1;
        // Unwanted content is still read, then freed, to bring the stream to the next message.
        if (want_content && err == 0) {
            out.content = content;
            out.contentlength = h.contentlength;
        } else {
            sysmem_freeptr(content);
        }
    }
    if (err != 0)
        return -1;
    out.flags = h.flags;
    if (transient) {
        // Looked up before the text is moved out of h. A selector with no symbol leaves s null,
        // and its text stays in out.selector.
        out.s = gensym_find(h.selector.c_str());
        out.selector = std::move(h.selector);
        out.args = std::move(h.args);
        return 0;
    }
    out.s = gensym(h.selector.c_str());
    if (!h.args.empty()) {
        long ac = 0;
        atom* av = nullptr;
        if (atom_setparse(&ac, &av, h.args.c_str()) != 0) {
            // Freed before the reset below, which would lose the only pointer to it.
            if (out.content)
                sysmem_freeptr(out.content);
            out = ReadMessage{};
            return -1;
        }
        out.argc = ac;
        out.argv = av;
    }
    return 0;
}

}  // namespace kiv::remote
