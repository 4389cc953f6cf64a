#include "remote/wire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv::remote {
namespace {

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
    errno = 0;
    char* stop = nullptr;
    const long long v = std::strtoll(digits, &stop, 10);
    if (errno == ERANGE)
        return false;
    value = static_cast<t_atom_long>(v);
    p = q;
    return true;
}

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

bool format_message(symbol* s, long argc, const atom* argv, t_atom_long flags, t_atom_long contentlength,
                    bool with_content, std::string& header, std::string& args)
{
    header = "remote ";
    if (flags)
        header += "flags " + std::to_string(flags) + " ";
    if (with_content)
        header += "content-length " + std::to_string(contentlength) + " ";
    header += "message ";
    header += s ? s->name : "";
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
    return header.size() <= kMaxHeader;
}

long parse_header(const char* line, long length, ParsedHeader& out)
{
    out = ParsedHeader{};
    if (!line || length <= 0)
        return -1;
    const char* end = line + length;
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
            out.contentlength = -1;
            return -1;
        }
        out.contentlength = n;
    }
    const char* m = find(p, end, "message ");
    if (!m)
        return -1;
    m += 8;
    const char* stop = m;
    while (stop < end && *stop != ' ' && *stop != '\0')
        ++stop;
    out.selector.assign(m, static_cast<size_t>(stop - m) > kMaxSelector ? kMaxSelector : static_cast<size_t>(stop - m));
    if (stop < end && *stop == ' ') {
        const char* a = stop + 1;
        const void* zero = std::memchr(a, '\0', static_cast<size_t>(end - a));
        out.args.assign(a, zero ? static_cast<const char*>(zero) : end);
    }
    out.has_message = true;
    return 0;
}

long read_message(const MessageSource& src, ReadMessage& out, bool want_content)
{
    out = ReadMessage{};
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
    long err = parse_header(line, length, h);
    sysmem_freeptr(line);
    if (h.contentlength < 0)
        return -1;
    if (h.contentlength > 0) {
        auto* content = static_cast<char*>(sysmem_newptr(h.contentlength));
        if (!content)
            return -1;
        if (src.read(content, h.contentlength) != h.contentlength) {
            sysmem_freeptr(content);
            return -1;
        }
        if (want_content && err == 0) {
            out.content = content;
            out.contentlength = h.contentlength;
        } else {
            sysmem_freeptr(content);
        }
    }
    if (err != 0)
        return -1;
    out.s = gensym(h.selector.c_str());
    out.flags = h.flags;
    if (!h.args.empty()) {
        long ac = 0;
        atom* av = nullptr;
        if (atom_setparse(&ac, &av, h.args.c_str()) != 0) {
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
