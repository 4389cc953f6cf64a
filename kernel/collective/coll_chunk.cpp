// The bounded chunk reader and the chunk writer.
#include "collective/coll_chunk.h"

#include <cstring>

namespace kiv::collective {

// Turns bytes into chunks and back: a chunk is a 4-byte tag, a 4-byte big-endian size that counts
// these 8 header bytes, then the content. Reading loads a top-level chunk into memory and walks
// its sub-chunks and fields in place by moving the read position. Writing goes straight to the
// handle; a chunk of unknown length gets a zero size first, which is filled in once its content is
// written.
uint32_t load_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t load_be64(const uint8_t* p)
{
    return (uint64_t(load_be32(p)) << 32) | load_be32(p + 4);
}

ChunkResult read_top_chunk(t_filehandle fh, Chunk& out)
{
    t_ptr_uint pos = 0;
    t_ptr_uint eof = 0;
    if (sysfile_getpos(fh, &pos) != 0 || sysfile_geteof(fh, &eof) != 0)
        return ChunkResult::bad;
    if (pos >= eof)
        return ChunkResult::end;
    uint8_t head[8];
    t_ptr_int count = sizeof(head);
    // The count goes in as bytes wanted and comes back as bytes read, so a short read is caught
    // too.
    if (eof - pos < sizeof(head) || sysfile_read(fh, &count, head) != 0 || count != sizeof(head))
        return ChunkResult::bad;
    // With 60 bytes left in the file, size may be 8 to 60. Testing for less than 8 first keeps
    // size - 8 from wrapping.
    const uint32_t size = load_be32(head + 4);
    // The declared size bounds the allocation only after it is checked against the file.
    if (size < 8 || size - 8 > eof - pos - 8)
        return ChunkResult::bad;
    out = Chunk{};
    out.tag = load_be32(head);
    out.filepos = pos + 8;
    try {
        out.owned.resize(size - 8);
    } catch (...) {
        return ChunkResult::bad;
    }
    count = static_cast<t_ptr_int>(out.owned.size());
    if (count && (sysfile_read(fh, &count, out.owned.data()) != 0 || static_cast<size_t>(count) != out.owned.size()))
        return ChunkResult::bad;
    // Points into the chunk's own vector, and sub-chunks borrow from it, so this chunk must
    // outlive them. A copied Chunk would still point at the source's bytes.
    out.data = out.owned.data();
    out.size = out.owned.size();
    return ChunkResult::ok;
}

ChunkResult next_sub_chunk(Chunk& parent, Chunk& out)
{
    if (parent.pos >= parent.size)
        return ChunkResult::end;
    const size_t left = parent.size - parent.pos;
    if (left < 8)
        return ChunkResult::bad;
    const uint8_t* p = parent.data + parent.pos;
    const uint32_t size = load_be32(p + 4);
    if (size < 8 || size > left)
        return ChunkResult::bad;
    out = Chunk{};
    out.tag = load_be32(p);
    out.data = p + 8;
    out.size = size - 8;
    out.filepos = parent.filepos + parent.pos + 8;
    // Moves only on success, so a bad sub-chunk is met again on a repeated call.
    parent.pos += size;
    return ChunkResult::ok;
}

bool read_number(Chunk& c, uint32_t* value)
{
    // The first test keeps the subtraction from wrapping.
    if (c.pos > c.size || c.size - c.pos < 4)
        return false;
    *value = load_be32(c.data + c.pos);
    c.pos += 4;
    return true;
}

bool read_string(Chunk& c, std::string& out)
{
    out.clear();
    if (c.pos >= c.size)
        return false;
    const auto* start = reinterpret_cast<const char*>(c.data + c.pos);
    const void* nul = std::memchr(start, 0, c.size - c.pos);
    if (!nul)
        return false;
    size_t length = static_cast<const char*>(nul) - start;
    size_t kept = length;
    // start[kept] is the first byte dropped. If a two-byte character fills bytes 510 and 511,
    // start[511] is a continuation byte and kept falls to 510.
    if (kept > kMaxFieldText) {
        kept = kMaxFieldText;
        // Never keep part of a character.
        while (kept > 0 && (static_cast<unsigned char>(start[kept]) & 0xC0) == 0x80)
            --kept;
    }
    out.assign(start, kept);
    // Uses the full length, not the kept one, to reach the next field: 5 characters and a
    // terminator take 8 bytes. The last field may lack its padding, hence the clamp.
    const size_t padded = (length + 1 + 3) & ~size_t(3);
    c.pos = padded > c.size - c.pos ? c.size : c.pos + padded;
    return true;
}

t_kiv_err write_bytes(t_filehandle fh, const void* p, size_t n)
{
    t_ptr_int count = static_cast<t_ptr_int>(n);
    if (!n)
        return 0;
    return sysfile_write(fh, &count, p) == 0 && count == static_cast<t_ptr_int>(n) ? 0 : -1;
}

t_kiv_err write_be32(t_filehandle fh, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return write_bytes(fh, b, sizeof(b));
}

t_kiv_err write_number_field(t_filehandle fh, t_fourcc tag, uint32_t value)
{
    return write_be32(fh, tag) == 0 && write_be32(fh, 12) == 0 && write_be32(fh, value) == 0 ? 0 : -1;
}

t_kiv_err write_string_field(t_filehandle fh, t_fourcc tag, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // For 4 characters, 5 % 4 is 1, so padding is 3 and the size is 4 + 3 + 9 = 16. Null text is
    // written as empty.
    const size_t padding = (length + 1) % 4 ? 4 - (length + 1) % 4 : 0;
    static const char zeros[4] = {0, 0, 0, 0};
    if (write_be32(fh, tag) != 0 || write_be32(fh, static_cast<uint32_t>(length + padding + 9)) != 0 ||
        write_bytes(fh, text ? text : "", length) != 0)
        return -1;
    return write_bytes(fh, zeros, padding + 1);
}

t_kiv_err begin_chunk(t_filehandle fh, t_fourcc tag, t_ptr_uint* start)
{
    if (sysfile_getpos(fh, start) != 0)
        return -1;
    return write_be32(fh, tag) == 0 && write_be32(fh, 0) == 0 ? 0 : -1;
}

t_kiv_err end_chunk(t_filehandle fh, t_fourcc tag, t_ptr_uint start)
{
    t_ptr_uint end = 0;
    if (sysfile_getpos(fh, &end) != 0 || end - start > UINT32_MAX)
        return -1;
    // Rewrites the header in place, then returns to the end so that the next chunk follows this
    // one.
    if (sysfile_setpos(fh, SYSFILE_FROMSTART, static_cast<t_ptr_int>(start)) != 0 || write_be32(fh, tag) != 0 ||
        write_be32(fh, static_cast<uint32_t>(end - start)) != 0)
        return -1;
    return sysfile_setpos(fh, SYSFILE_FROMSTART, static_cast<t_ptr_int>(end));
}

}  // namespace kiv::collective
