// Splitting a patcher file's text into its head and its box and cord entries, and parsing the
// entries one at a time.
#include "fill/streamed_entries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "kiv/atom.h"
#include "kiv/objectnew.h"
#include "fill/file_ids.h"
#include "json/json_forms.h"
#include "json/json_reader_internal.h"

namespace kiv::patcher {
namespace {

thread_local t_dictionary* s_doc = nullptr;
thread_local const StreamedEntries* s_entries = nullptr;

// Deepest nesting the skipper follows; deeper text is parsed whole (and refused there).
constexpr int kMaxDepth = 2000;
// The depth of a "boxes" or "lines" entry in the file: top object, "patcher", array, entry.
constexpr int kEntryDepth = 4;

using SplitByteTable = std::array<bool, 256>;

constexpr SplitByteTable split_byte_table(std::string_view bytes)
{
    SplitByteTable t{};
    for (char c : bytes)
        t[static_cast<unsigned char>(c)] = true;
    return t;
}

// White space between tokens, and the bytes that end a number or word (a NUL among them).
constexpr SplitByteTable kSplitBlank = split_byte_table(" \t\n\r");
constexpr SplitByteTable kSplitWordEnd = split_byte_table(std::string_view(",}] \t\r\n\0", 8));

// The bytes a plain string holds: no quote, escape, control byte or no-break space byte.
constexpr SplitByteTable plain_string_bytes()
{
    SplitByteTable t{};
    for (int b = 0x20; b < 256; ++b)
        t[static_cast<size_t>(b)] = b != '"' && b != '\\' && b != 0xA0;
    return t;
}
constexpr SplitByteTable kPlainStringByte = plain_string_bytes();
// Deepest nesting a plain entry is read to; deeper entries are checked by a parse.
constexpr size_t kPlainDepth = 64;

class Splitter {
public:
    Splitter(const char* text, size_t size) : t_(text), n_(size) {}

    // Places fit: a longer text is never split.
    static TextSpan span(size_t begin, size_t end)
    {
        return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    }

    bool run(std::string& head, StreamedEntries& out)
    {
        skip_blank();
        if (!object_members(0, out))
            return false;
        skip_blank();
        if (i_ != n_ || (out.boxes.empty() && out.lines.empty() && cuts_.empty()))
            return false;
        size_t from = 0;
        for (const TextSpan& cut : cuts_) {
            head.append(t_ + from, cut.begin - from);
            from = cut.end;
        }
        head.append(t_ + from, n_ - from);
        out.text = t_;
        return true;
    }

private:
    void skip_blank()
    {
        while (i_ < n_ && kSplitBlank[static_cast<unsigned char>(t_[i_])])
            ++i_;
    }
    bool at(char c) const { return i_ < n_ && t_[i_] == c; }

    // A string at i_: its raw bytes between the quotes.
    bool string(TextSpan& raw)
    {
        if (!at('"'))
            return false;
        raw.begin = static_cast<std::uint32_t>(++i_);
        // A quote ends the string unless an odd run of backslashes comes before it.
        for (;;) {
            const void* q = i_ < n_ ? std::memchr(t_ + i_, '"', n_ - i_) : nullptr;
            if (!q)
                return false;
            const size_t at = static_cast<size_t>(static_cast<const char*>(q) - t_);
            size_t slashes = 0;
            while (at - slashes > raw.begin && t_[at - slashes - 1] == '\\')
                ++slashes;
            i_ = at + 1;
            if (slashes % 2 == 0) {
                raw.end = static_cast<std::uint32_t>(at);
                return true;
            }
        }
    }

    // A member's key at i_ (of plain bytes only when plain is set) and the colon after it.
    bool member_key(TextSpan& raw, bool plain = false)
    {
        if (!(plain ? plain_string(raw) : string(raw)))
            return false;
        skip_blank();
        if (!at(':'))
            return false;
        ++i_;
        return true;
    }

    // Any value at i_, not looked into.
    bool skip_value(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        skip_blank();
        if (i_ >= n_)
            return false;
        TextSpan raw{};
        switch (t_[i_]) {
        case '"':
            return string(raw);
        case '{':
        case '[': {
            const char close = t_[i_] == '{' ? '}' : ']';
            ++i_;
            skip_blank();
            if (at(close)) {
                ++i_;
                return true;
            }
            for (;;) {
                if (close == '}' && !member_key(raw))
                    return false;
                if (!skip_value(depth + 1))
                    return false;
                skip_blank();
                if (at(close)) {
                    ++i_;
                    return true;
                }
                if (!at(','))
                    return false;
                ++i_;
                skip_blank();
            }
        }
        default: {
            const size_t start = i_;
            while (i_ < n_ && !kSplitWordEnd[static_cast<unsigned char>(t_[i_])])
                ++i_;
            return i_ > start;
        }
        }
    }

    bool key_is(const TextSpan& raw, const char* name) const
    {
        const size_t len = std::strlen(name);
        return raw.end - raw.begin == len && std::memcmp(t_ + raw.begin, name, len) == 0;
    }

    // What a check reads of an entry (see kiv::json::check_entry), as plain_value meets it.
    struct PlainIds {
        symbol* top = nullptr;    // the entry's last "id"
        symbol* inner = nullptr;  // the last "id" of the member object opened last
        bool box_is_object = false;
        symbol* box = nullptr;    // the id of the entry's last "box", when an object
    };
    enum class Plain { none, string, object, other };

    // A string at i_ of plain bytes only.
    bool plain_string(TextSpan& raw)
    {
        if (!at('"'))
            return false;
        raw.begin = static_cast<std::uint32_t>(++i_);
        while (i_ < n_ && kPlainStringByte[static_cast<unsigned char>(t_[i_])])
            ++i_;
        if (!at('"'))
            return false;
        raw.end = static_cast<std::uint32_t>(i_++);
        return true;
    }

    bool digits()
    {
        const size_t start = i_;
        while (i_ < n_ && t_[i_] >= '0' && t_[i_] <= '9')
            ++i_;
        return i_ > start;
    }

    // A number as JSON writes it, save that the reader takes no exponent right after a lone zero.
    bool plain_number()
    {
        if (at('-'))
            ++i_;
        const bool zero = at('0');
        if (zero)
            ++i_;
        else if (!digits())
            return false;
        const bool fraction = at('.');
        if (fraction) {
            ++i_;
            if (!digits())
                return false;
        }
        if ((at('e') || at('E')) && (fraction || !zero)) {
            ++i_;
            if (at('+') || at('-'))
                ++i_;
            if (!digits())
                return false;
        }
        return true;
    }

    bool plain_word(std::string_view w)
    {
        if (n_ - i_ < w.size() || std::memcmp(t_ + i_, w.data(), w.size()) != 0)
            return false;
        i_ += w.size();
        return true;
    }

    // The "id" value read from raw: a symbol when the reader makes it one.
    symbol* id_of(Plain kind, const TextSpan& raw) const
    {
        const size_t len = raw.end - raw.begin;
        if (kind != Plain::string || kiv::json::message_form_of(t_ + raw.begin, len).type != 0)
            return nullptr;
        return gensym(std::string(t_ + raw.begin, len).c_str());
    }

    // Past the opening byte at i_ and the blanks after it; true when close follows (and is passed).
    bool opened_empty(char close)
    {
        ++i_;
        skip_blank();
        if (!at(close))
            return false;
        ++i_;
        return true;
    }

    // After a member or an element: past the close (done) or the comma and the blanks after it;
    // false at any other byte.
    bool after_item(char close, bool& done)
    {
        skip_blank();
        done = at(close);
        if (!done && !at(','))
            return false;
        ++i_;
        if (!done)
            skip_blank();
        return true;
    }

    // A value at i_ in strict JSON of plain strings, blanks of space, tab, CR and LF, which
    // every parse takes as it comes; none for any other text. open counts the containers
    // around the value (none around the entry), as the reader's check counts them.
    Plain plain_value(size_t open, PlainIds& ids, TextSpan& raw)
    {
        if (open > kPlainDepth || i_ >= n_)
            return Plain::none;
        switch (t_[i_]) {
        case '"':
            return plain_string(raw) ? Plain::string : Plain::none;
        case '{': {
            if (open == 1)
                ids.inner = nullptr;
            for (bool done = opened_empty('}'); !done;) {
                TextSpan key{}, value{};
                if (!member_key(key, true))
                    return Plain::none;
                skip_blank();
                const Plain kind = plain_value(open + 1, ids, value);
                if (kind == Plain::none)
                    return Plain::none;
                if (key_is(key, "id")) {
                    symbol* id = id_of(kind, value);
                    if (open == 0)
                        ids.top = id;
                    else if (open == 1)
                        ids.inner = id;
                } else if (open == 0 && key_is(key, "box")) {
                    ids.box_is_object = kind == Plain::object;
                    ids.box = ids.box_is_object ? ids.inner : nullptr;
                }
                if (!after_item('}', done))
                    return Plain::none;
            }
            return Plain::object;
        }
        case '[':
            for (bool done = opened_empty(']'); !done;) {
                TextSpan value{};
                if (plain_value(open + 1, ids, value) == Plain::none || !after_item(']', done))
                    return Plain::none;
            }
            return Plain::other;
        case 't':
            return plain_word("true") ? Plain::other : Plain::none;
        case 'f':
            return plain_word("false") ? Plain::other : Plain::none;
        case 'n':
            return plain_word("null") ? Plain::other : Plain::none;
        default:
            return plain_number() ? Plain::other : Plain::none;
        }
    }

    // The entries of an array at i_, each an object; the text between the brackets is cut.
    // Each entry read as plain is marked in plain, with its box id in ids (when given).
    bool entries(std::vector<TextSpan>& out, std::vector<std::uint8_t>& plain, std::vector<symbol*>* ids)
    {
        if (!at('['))
            return false;
        const size_t open = ++i_;
        skip_blank();
        while (!at(']')) {
            if (!at('{'))
                return false;
            const size_t begin = i_;
            PlainIds found;
            TextSpan raw{};
            const bool is_plain = plain_value(0, found, raw) == Plain::object;
            if (!is_plain) {
                i_ = begin;
                // Counted as the reader counts (the top object is 1), so that an entry parsed
                // alone is refused when it would be refused inside the file.
                if (!skip_value(kEntryDepth))
                    return false;
            }
            out.push_back(span(begin, i_));
            plain.push_back(is_plain ? 1 : 0);
            if (ids) {
                symbol* id = !is_plain ? nullptr : found.box_is_object ? found.box : found.top;
                ids->push_back(id && id->name[0] ? id : nullptr);
            }
            skip_blank();
            if (at(',')) {
                ++i_;
                skip_blank();
                if (!at('{'))  // a comma before the bracket is for the whole parse to refuse
                    return false;
            } else if (!at(']')) {
                return false;
            }
        }
        cuts_.push_back(span(open, i_));
        ++i_;
        return true;
    }

    // The members of an object at i_: at level 0 the "patcher" object is looked into, at
    // level 1 its "boxes" and "lines" arrays are taken.
    bool object_members(int level, StreamedEntries& out)
    {
        if (!at('{'))
            return false;
        ++i_;
        skip_blank();
        bool patcher = false, boxes = false, lines = false;
        while (!at('}')) {
            TextSpan key{};
            if (!member_key(key))
                return false;
            // A key written with escapes could name "patcher", "boxes" or "lines" unseen here.
            if (std::memchr(t_ + key.begin, '\\', key.end - key.begin))
                return false;
            skip_blank();
            bool ok = true;
            if (level == 0 && key_is(key, "patcher")) {
                if (patcher)
                    return false;
                patcher = true;
                ok = at('{') ? object_members(1, out) : skip_value(1);
            } else if (level == 1 && (key_is(key, "boxes") || key_is(key, "lines"))) {
                bool& seen = key_is(key, "boxes") ? boxes : lines;
                if (seen)
                    return false;
                seen = true;
                const bool is_boxes = key_is(key, "boxes");
                ok = at('[') ? entries(is_boxes ? out.boxes : out.lines, is_boxes ? out.plain_boxes : out.plain_lines,
                                       is_boxes ? &out.ids : nullptr)
                             : skip_value(2);
            } else {
                ok = skip_value(level + 1);
            }
            if (!ok)
                return false;
            skip_blank();
            if (at(','))
                ++i_, skip_blank();
            else if (!at('}'))
                return false;
        }
        ++i_;
        return true;
    }

    const char* t_;
    size_t n_;
    size_t i_ = 0;
    std::vector<TextSpan> cuts_;
};

struct ReaderFree {
    void operator()(t_jsonreader* r) const { object_free(r); }
};

}  // namespace

bool split_patcher_text(const char* text, size_t size, std::string& head, StreamedEntries& out)
{
    if (!text || size > UINT32_MAX)
        return false;
    Splitter s(text, size);
    head.clear();
    out = StreamedEntries{};
    if (s.run(head, out)) {
        // Kept through the whole load, beside the boxes it makes.
        out.boxes.shrink_to_fit();
        out.lines.shrink_to_fit();
        out.ids.shrink_to_fit();
        out.plain_boxes.shrink_to_fit();
        out.plain_lines.shrink_to_fit();
        return true;
    }
    head.clear();
    out = StreamedEntries{};
    return false;
}

t_dictionary* parse_entry(t_jsonreader* reader, const char* text, const TextSpan& span)
{
    atom result;
    atom_setobj(&result, nullptr);
    if (jsonreader_parse_len(reader, text + span.begin, static_cast<t_atom_long>(span.end - span.begin), &result) != 0)
        return nullptr;
    void* o = atom_getobj(&result);
    if (o && object_classname(o) == gensym("dictionary"))
        return static_cast<t_dictionary*>(o);
    if (o)
        object_free(o);
    return nullptr;
}

bool check_streamed_entries(StreamedEntries& e)
{
    std::unique_ptr<t_jsonreader, ReaderFree> reader;
    // Checked without building the dictionaries that parse_entry makes later.
    const auto check = [&](const TextSpan& span, symbol** id) {
        if (!reader)
            reader.reset(jsonreader_new());
        return reader && kiv::json::check_entry(reader.get(), e.text + span.begin, span.end - span.begin, id) == 0;
    };
    e.ids.resize(e.boxes.size());
    e.plain_boxes.resize(e.boxes.size());
    e.plain_lines.resize(e.lines.size());
    for (size_t i = 0; i < e.boxes.size(); ++i)
        if (!e.plain_boxes[i] && !check(e.boxes[i], &e.ids[i]))
            return false;
    for (size_t i = 0; i < e.lines.size(); ++i)
        if (!e.plain_lines[i] && !check(e.lines[i], nullptr))
            return false;
    return true;
}

StreamedDocument::StreamedDocument(t_dictionary* doc, const StreamedEntries* entries)
    : previous_doc_(s_doc), previous_entries_(s_entries)
{
    object* inner = nullptr;
    s_doc = (doc && dictionary_getdictionary(doc, gensym("patcher"), &inner) == 0 && inner)
                ? reinterpret_cast<t_dictionary*>(inner)
                : doc;
    s_entries = entries;
}

StreamedDocument::~StreamedDocument()
{
    s_doc = previous_doc_;
    s_entries = previous_entries_;
}

void StreamedEntries::made(std::size_t boxes_made, std::size_t lines_made) const
{
    if (!pages)
        return;
    // Each array's entries come in the order of the text.
    std::size_t needed = pages->size();
    if (boxes_made < boxes.size())
        needed = std::min<std::size_t>(needed, boxes[boxes_made].begin);
    if (lines_made < lines.size())
        needed = std::min<std::size_t>(needed, lines[lines_made].begin);
    pages->release_before(needed);
}

const StreamedEntries* streamed_entries_of(t_dictionary* d)
{
    return d && d == s_doc ? s_entries : nullptr;
}

}  // namespace kiv::patcher
