// The remote protocol's text: header lines out, header lines in.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "kiv/connections.h"

namespace kiv::remote {

constexpr size_t kMaxHeader = 2047;
constexpr size_t kMaxSelector = 2047;

// The header line up to the selector ("remote [flags N ][content-length N ]message S"), and
// the argument text: "" without arguments, else one blank, the atoms (every symbol quoted, an
// empty atom as <unknown>) and a zero byte. False when the header would be too long.
bool format_message(const char* selector, long argc, const atom* argv, t_atom_long flags, t_atom_long contentlength,
                    bool with_content, std::string& header, std::string& args);

struct ParsedHeader {
    std::string selector;
    std::string args;  // the argument text, up to the first zero byte
    t_atom_long flags = 0;
    t_atom_long contentlength = 0;
    bool has_message = false;
};

// Reads one header line (length bytes, zero bytes allowed). 0, or -1 when it is malformed;
// the content length is set even then. A negative content length, or one above
// KIVREMOTE_MAX_CONTENT, is malformed and leaves contentlength at -1 (the stream is lost).
long parse_header(const char* line, long length, ParsedHeader& out);

// The sources a message is read from: the next line (as the connection's "readline") and
// exactly count bytes of content (the bytes read).
struct MessageSource {
    std::function<long(char** line, long* length)> readline;
    std::function<long(char* buffer, long count)> read;
};

struct ReadMessage {
    // With transient names (a server reading a peer's request): s is the selector only when
    // that symbol exists already, and the arguments stay text (args) for the caller to parse.
    bool transient_names = false;
    std::string selector;
    std::string args;
    symbol* s = nullptr;
    long argc = 0;
    atom* argv = nullptr;
    t_atom_long flags = 0;
    t_atom_long contentlength = 0;
    char* content = nullptr;
};

// Reads one message: empty lines are skipped. 0, or -1 (with nothing handed out). The caller
// frees argv and content with sysmem_freeptr. Content is read into one buffer of the length
// the header gives (which it bounds), followed by a zero byte that contentlength does not
// count. out.transient_names is kept.
long read_message(const MessageSource& src, ReadMessage& out, bool want_content);

// Parses argument text without making symbols of the names at the given positions: such a
// name is its existing symbol, or the empty symbol when there is none. Other words become
// symbols. 0, or -1 (nothing handed out); the caller frees *argv with sysmem_freeptr.
long parse_arguments(const std::string& text, std::span<const long> name_positions, long* argc, atom** argv);
// As parse_arguments with every word a name: no symbol is made.
long parse_names(const std::string& text, long* argc, atom** argv);

}  // namespace kiv::remote
