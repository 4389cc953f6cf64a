// Tagged blocks of device files: reading the next block (of a tag) from an open file, and
// laying out the blocks a device file is written with. Every length read is checked against
// the bytes the file still holds, so a broken file never makes the reader allocate or read
// past its end.
#include <cstdint>
#include <cstring>
#include <limits>

#include "kiv/jdevicefile.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher::devicefiles {
namespace {

// Reads and writes blocks made of a four-byte tag, a four-byte length and that many bytes of data.
// The tag is stored with its high byte first and the length with its low byte first, so the two
// need separate helpers. loader_loadaqvd_nextblock_oftype moves the file forward block by block,
// and aqvd_readdevice calls it until the patcher block arrives. aqvd_makeblocks lays out the
// opposite direction in memory: kind, optional annotation, patcher.
constexpr t_fourcc kReda = 0x72656461;  // 'reda'
constexpr t_fourcc kAnno = 0x616E6E6F;  // 'anno'
constexpr t_fourcc kPtch = 0x70746368;  // 'ptch'

bool read_exact(t_filehandle fh, void* out, t_ptr_int count)
{
    t_ptr_int got = count;
    // sysfile_read reports the number of bytes it got through the same variable, so a short read
    // at the end of the file counts as a failure.
    return sysfile_read(fh, &got, out) == 0 && got == count;
}

// The bytes 70 74 63 68 become 0x70746368, the value of kPtch.
bool read_tag(t_filehandle fh, t_fourcc* tag)
{
    unsigned char b[4];
    if (!read_exact(fh, b, 4))
        return false;
    *tag = (t_fourcc(b[0]) << 24) | (t_fourcc(b[1]) << 16) | (t_fourcc(b[2]) << 8) | t_fourcc(b[3]);
    return true;
}

// The bytes 2C 01 00 00 become 0x12C, which is 300.
bool read_length(t_filehandle fh, t_uint32* length)
{
    unsigned char b[4];
    if (!read_exact(fh, b, 4))
        return false;
    *length = t_uint32(b[0]) | (t_uint32(b[1]) << 8) | (t_uint32(b[2]) << 16) | (t_uint32(b[3]) << 24);
    return true;
}

// Bytes between the position and the end of the file; false when either is unknown.
bool bytes_left(t_filehandle fh, t_ptr_uint* left)
{
    t_ptr_uint pos = 0, eof = 0;
    if (sysfile_getpos(fh, &pos) != 0 || sysfile_geteof(fh, &eof) != 0 || pos > eof)
        return false;
    *left = eof - pos;
    return true;
}

void put_tag(char* at, t_fourcc tag)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
}

void put_length(char* at, t_uint32 length)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Appends one block at *pos of the handle's bytes.
void put_block(char* bytes, size_t& pos, t_fourcc tag, const void* data, t_uint32 length)
{
    put_tag(bytes + pos, tag);
    put_length(bytes + pos + 4, length);
    // An empty patcher block may come with a null pointer, which must not reach memcpy.
    if (length)
        std::memcpy(bytes + pos + 8, data, length);
    // Moves past the eight header bytes and the data, to where the next block begins. The handle
    // must already be large enough, as nothing is checked here.
    pos += 8 + size_t(length);
}

}  // namespace
}  // namespace kiv::patcher::devicefiles

using namespace kiv::patcher::devicefiles;

extern "C" {

t_kiv_err loader_loadaqvd_nextblock_oftype(t_filehandle fh, t_fourcc* tag, t_uint32* length, t_handle* data)
{
    // The tag is both input and output: the wanted type is read before the outputs are cleared. A
    // null pointer or a tag of 0 takes whatever block comes next.
    const t_fourcc wanted = tag ? *tag : 0;
    if (tag)
        *tag = 0;
    if (length)
        *length = 0;
    if (data)
        *data = nullptr;
    if (!fh)
        return -1;
    t_fourcc found = 0;
    t_uint32 n = 0;
    if (!read_tag(fh, &found))
        return -1;
    for (;;) {
        if (!read_length(fh, &n))
            return -1;
        if (!wanted || found == wanted)
            break;
        // The length is compared with the rest of the file before the skip, so the position cannot
        // be moved past the end.
        t_ptr_uint left = 0;
        if (!bytes_left(fh, &left) || n > left)
            return -1;
        if (sysfile_setpos(fh, SYSFILE_FROMMARK, static_cast<t_ptr_int>(n)) != 0 || !read_tag(fh, &found))
            return -1;
    }
    t_ptr_uint left = 0;
    if (!bytes_left(fh, &left) || n > left)
        return -1;
    // An empty block succeeds with a null handle, so callers have to test the handle before they
    // use it.
    t_handle h = nullptr;
    if (n) {
        h = sysmem_newhandle(static_cast<t_atom_long>(n));
        if (!h)
            return -1;
        if (!read_exact(fh, *h, static_cast<t_ptr_int>(n))) {
            sysmem_freehandle(h);
            return -1;
        }
    }
    if (tag)
        *tag = found;
    if (length)
        *length = n;
    // The handle passes to the caller. Without a place for it the data is still read, which leaves
    // the file at the next block, and then freed.
    if (data)
        *data = h;
    else if (h)
        sysmem_freehandle(h);
    return 0;
}

// Succeeds only when a kind block of at least four bytes comes before the patcher block. On
// failure the outputs stay at 0 and null.
t_kiv_err aqvd_readdevice(t_filehandle fh, t_uint32 leadinglimit, t_fourcc* kind, t_handle* note, t_handle* patcher)
{
    if (kind)
        *kind = 0;
    if (note)
        *note = nullptr;
    if (patcher)
        *patcher = nullptr;
    t_fourcc found = 0;
    t_handle annotation = nullptr;
    t_uint32 leading = 0;
    for (;;) {
        t_fourcc tag = 0;
        t_uint32 length = 0;
        t_handle data = nullptr;
        if (loader_loadaqvd_nextblock_oftype(fh, &tag, &length, &data) != 0)
            break;
        if (tag == kPtch) {
            if (!found) {
                if (data)
                    sysmem_freehandle(data);
                break;
            }
            if (kind)
                *kind = found;
            if (note)
                *note = annotation;
            else if (annotation)
                sysmem_freehandle(annotation);
            if (patcher)
                *patcher = data;
            else if (data)
                sysmem_freehandle(data);
            return 0;
        }
        // Limits the total size of the blocks before the patcher, headers included. Each test
        // guards the subtraction in the next one, so the unsigned values cannot wrap. With a limit
        // of 100, 60 bytes already counted and a length of 40, the room is 100 - 8 - 40 = 52, and
        // the reading stops.
        if (length > leadinglimit || leadinglimit - length < 8 || leading > leadinglimit - 8 - length) {
            if (data)
                sysmem_freehandle(data);
            break;
        }
        leading += 8 + length;
        if (tag == kReda && length >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(*data);
            found = (t_fourcc(b[0]) << 24) | (t_fourcc(b[1]) << 16) | (t_fourcc(b[2]) << 8) | t_fourcc(b[3]);
        } else if (tag == kAnno && data && !annotation) {
            // The first annotation is kept by taking the handle out of data, so the free below
            // skips it. Later annotations are released there.
            annotation = data;
            data = nullptr;
        }
        if (data)
            sysmem_freehandle(data);
    }
    if (annotation)
        sysmem_freehandle(annotation);
    return -1;
}

t_handle aqvd_makeblocks(t_fourcc kind, symbol* browsertext, const char* patcher, t_atom_long length)
{
    constexpr t_atom_long kMax = std::numeric_limits<t_uint32>::max();
    const char* note = (browsertext && *browsertext->name) ? browsertext->name : nullptr;
    // The terminating zero is stored with the text and counted in the block's length.
    const t_atom_long notelength = note ? static_cast<t_atom_long>(std::strlen(note)) + 1 : 0;
    if (length < 0 || (length > 0 && !patcher) || length > kMax || notelength > kMax) {
        error("device file: a block of %lld bytes does not fit", static_cast<long long>(length));
        return nullptr;
    }
    // 12 is the kind block: eight header bytes and four of data. A note "hi" and 100 bytes of
    // patcher give 12 + 11 + 108 = 131.
    const t_atom_long total = 12 + (note ? 8 + notelength : 0) + 8 + length;
    t_handle h = sysmem_newhandle(total);
    if (!h)
        return nullptr;
    char kindbytes[4];
    put_tag(kindbytes, kind);
    size_t pos = 0;
    put_block(*h, pos, kReda, kindbytes, 4);
    if (note)
        put_block(*h, pos, kAnno, note, static_cast<t_uint32>(notelength));
    put_block(*h, pos, kPtch, patcher, static_cast<t_uint32>(length));
    return h;
}

}  // extern "C"
