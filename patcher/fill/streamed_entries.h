// The "boxes" and "lines" entries of a patcher file kept as text while its patcher is made,
// each parsed only when its box or cord is made and freed right after, so that the load never
// holds the whole parsed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "platform/page_text.h"

namespace kiv::patcher {

// Bytes [begin, end) of one entry's text: a JSON object. (Texts past 4 GB are not split.)
struct TextSpan {
    std::uint32_t begin;
    std::uint32_t end;
};

struct StreamedEntries {
    const char* text = nullptr;
    std::vector<TextSpan> boxes;
    std::vector<TextSpan> lines;
    // The box id of each "boxes" entry (null for none), read when the entries were checked.
    std::vector<symbol*> ids;
    // Per entry, set when the split read it as plain text that every parse takes (its box id
    // read then): such an entry needs no check.
    std::vector<std::uint8_t> plain_boxes;
    std::vector<std::uint8_t> plain_lines;
    // When set, the memory of text, handed back as the entries are made.
    kiv::platform::PageText* pages = nullptr;

    // The first boxes_made box entries and lines_made cord entries are made and no longer read.
    void made(std::size_t boxes_made, std::size_t lines_made) const;
};

// Splits a patcher file's text: head is the text with the entries of the top patcher's
// "boxes" and "lines" arrays cut out, out the places of those entries (out.text is text).
// False when the text is not laid out so (some entry not an object, a key given twice or
// written with escapes, unbalanced text): the file is then parsed whole.
bool split_patcher_text(const char* text, size_t size, std::string& head, StreamedEntries& out);

// Parses each entry the split did not read as plain once, keeping only the box ids; false when
// one does not parse.
bool check_streamed_entries(StreamedEntries& e);

// The dictionary of one entry, or null when it does not parse.
t_dictionary* parse_entry(t_jsonreader* reader, const char* text, const TextSpan& span);

// While alive, the patcher dictionary of doc (the file's top dictionary, or that patcher
// dictionary itself) takes its boxes and cords from entries; the previous setting comes back.
class StreamedDocument {
public:
    StreamedDocument(t_dictionary* doc, const StreamedEntries* entries);
    ~StreamedDocument();
    StreamedDocument(const StreamedDocument&) = delete;
    StreamedDocument& operator=(const StreamedDocument&) = delete;

private:
    t_dictionary* previous_doc_;
    const StreamedEntries* previous_entries_;
};

// The entries patcher dictionary d takes its boxes and cords from, or null.
const StreamedEntries* streamed_entries_of(t_dictionary* d);

}  // namespace kiv::patcher
