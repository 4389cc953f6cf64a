// Chunks of the collective format: a bounded reader over a file handle or bytes in memory,
// and the writer of chunks and fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/collective.h"

namespace kiv::collective {

// Longest text a string field keeps, in bytes.
inline constexpr size_t kMaxFieldText = 511;

struct Chunk {
    t_fourcc tag = 0;
    const uint8_t* data = nullptr;  // the content
    size_t size = 0;                // of the content
    size_t pos = 0;                 // read position in the content
    uint64_t filepos = 0;           // of the content, for top-level chunks
    std::vector<uint8_t> owned;     // a top-level chunk's content
};

enum class ChunkResult { ok, end, bad };

// Reads the top-level chunk at the handle's position; its declared size must be at least 8 and
// lie within the file. ok, end (the position is at the end of the file) or bad.
ChunkResult read_top_chunk(t_filehandle fh, Chunk& out);
// The next sub-chunk at the parent's read position, whose size must be at least 8 and lie
// within what remains of the parent; moves the parent's position past it.
ChunkResult next_sub_chunk(Chunk& parent, Chunk& out);
// A 4-byte big-endian value at the read position; false when fewer than 4 bytes remain.
bool read_number(Chunk& c, uint32_t* value);
// The zero-terminated text at the read position (at most kMaxFieldText bytes kept), then past
// the terminator and its padding to a multiple of 4; false (out empty) when no terminator
// lies within the chunk.
bool read_string(Chunk& c, std::string& out);

uint32_t load_be32(const uint8_t* p);
uint64_t load_be64(const uint8_t* p);

// Writing at the handle's position; each 0 or -1.
t_kiv_err write_bytes(t_filehandle fh, const void* p, size_t n);
t_kiv_err write_be32(t_filehandle fh, uint32_t v);
t_kiv_err write_number_field(t_filehandle fh, t_fourcc tag, uint32_t value);
// The tag, the size 8 + length + 1 + padding, the text, its terminator, and zeros up to a
// multiple of 4.
t_kiv_err write_string_field(t_filehandle fh, t_fourcc tag, const char* text);
// A chunk whose content the writer writes; its size is patched in afterwards.
template <class Writer>
t_kiv_err write_chunk(t_filehandle fh, t_fourcc tag, Writer&& content);
t_kiv_err begin_chunk(t_filehandle fh, t_fourcc tag, t_ptr_uint* start);
t_kiv_err end_chunk(t_filehandle fh, t_fourcc tag, t_ptr_uint start);

template <class Writer>
t_kiv_err write_chunk(t_filehandle fh, t_fourcc tag, Writer&& content)
{
    t_ptr_uint start = 0;
    if (begin_chunk(fh, tag, &start) != 0 || content() != 0)
        return -1;
    return end_chunk(fh, tag, start);
}

}  // namespace kiv::collective
