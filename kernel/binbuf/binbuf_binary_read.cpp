// Reading the binary file form: one record at a time into atoms, and binbuf_read.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "files/path_seam.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "binbuf/binbuf_binary.h"
#include "binbuf/binbuf_internal.h"

namespace kiv::binbufs {

namespace {

// Decodes tagged binary records into atoms and fills a binbuf from either the binary or the text
// form. binbuf_read empties the binbuf and picks the form; the binary path checks the header, then
// pulls atoms from a BinaryReader and inserts them in batches. The reader keeps a table of the
// names met so far, so records must be read in file order by one reader from just after the
// header. The text path reads the whole file into a handle and parses it there.
constexpr long read_batch = 1024;
constexpr t_atom_long initial_handle_size = 4096;

int32_t little_endian_32(const unsigned char* p)
{
    // Widening to unsigned before shifting keeps the top byte out of a sign bit; FE FF FF FF
    // becomes -2.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads the whole older-format file only to refuse it.
short refuse_old_format(toolfile* t, const char* name)
{
    const long length = toolfile_length(t);
    t_handle h = sysmem_newhandle(length > 0 ? length : 0);
    if (!h) {
        object_error(nullptr, "%s: can't load, out of memory", name);
        return 1;
    }
    if (toolfile_fread(t, *h, length) < length)
        object_error(nullptr, "%s: error reading file", name);
    else
        object_error(nullptr, "%s: can't read old format files", name);
    sysmem_freehandle(h);
    return 1;
}

// Reads the header of the file into the emptied binbuf's reader set-up: 0, 1 or -1.
short read_header(toolfile* t, const char* name)
{
    unsigned char head[4];
    if (toolfile_fread(t, reinterpret_cast<char*>(head), 4) < 4) {
        // A short read that is not a read failure means the file ended early, so the end-of-file
        // code is set for the message below; otherwise the code already there is kept.
        if (!t->readfailed)
            kiv::files::set_last_file_error(KIV_ERR_EOF);
        object_error(nullptr, "%s: error %d reading file", name, kiv::files::last_file_error());
        return 1;
    }
    // The first read was only a peek. Going back lets refuse_old_format read the file from its
    // start, while the other path reads the header again and ends just after it, where the records
    // begin.
    toolfile_seek(t, 0);
    if (head[3] == 1)
        return refuse_old_format(t, name);
    toolfile_fread(t, reinterpret_cast<char*>(head), 4);
    const long version = little_endian_32(head);
    if (toolfile_check(t, version) != 0) {
        object_error(nullptr, "%s: bad magic number", name);
        return -1;
    }
    if (version == binary_version_locked)
        nounlock_set(1);
    return 0;
}

}  // namespace

// A one-byte value is never negative when it succeeds, while wider ones carry a sign: the two
// bytes FF FF give -1. An unknown size is reported and yields 0 without consuming anything. False
// means that the bytes ran out.
bool BinaryReader::get_value(int size, long* v)
{
    unsigned char bytes[4];
    switch (size) {
    case 1: {
        const short c = toolfile_getc(t_);
        *v = c;
        return c >= 0;
    }
    case 2:
        if (toolfile_fread(t_, reinterpret_cast<char*>(bytes), 2) < 2)
            return false;
        *v = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
        return true;
    case 4:
        if (toolfile_fread(t_, reinterpret_cast<char*>(bytes), 4) < 4)
            return false;
        *v = little_endian_32(bytes);
        return true;
    default:
        object_error(nullptr, "bf_getlong: data size error %d", size);
        *v = 0;
        return true;
    }
}

// An index equal to the number of known names announces a new one, whose text follows in the file
// up to a NUL. A smaller index repeats an earlier name. With two names known, index 2 reads and
// stores a third, and index 0 then gives the first again.
bool BinaryReader::get_symbol(long index, int tag, symbol** s)
{
    const long known = static_cast<long>(symbols_.size());
    if (index < 0)
        index = 0;
    if (index == known) {
        std::string name;
        // Characters beyond binary_name_max are still consumed, only not stored, so the next
        // record starts at the right byte. The end of the file also ends the name.
        for (short c = toolfile_getc(t_); c > 0; c = toolfile_getc(t_))
            if (static_cast<long>(name.size()) < binary_name_max)
                name.push_back(static_cast<char>(c));
        try {
            symbols_.push_back(gensym(name.c_str()));
        } catch (const std::bad_alloc&) {
            return false;
        }
    } else if (index > known) {
        // No symbol has been read yet that the reference could stand for.
        if (known == 0) {
            object_error(nullptr, "bad file byte %d", tag);
            return false;
        }
        // A reference beyond the table falls back to the first name: with three names known, index
        // 7 gives the same symbol as index 0.
        index = 0;
    }
    *s = symbols_[static_cast<size_t>(index)];
    return true;
}

// The high four bits of the tag give the kind, the low four a small value or a byte count. 0x57 is
// the long 7 by itself; 0x12 followed by 2C 01 is the long 300. The result is 0 for an atom and -1
// both at the end of the file and for a record that can't be decoded.
long BinaryReader::get_atom(atom* a)
{
    a->a_type = atomtype_none;
    a->a_w.w_long = 0;
    const short tag = toolfile_getc(t_);
    if (tag < 0)
        return -1;
    const int kind = tag >> 4;
    const int low = tag & 0xF;
    long value = 0;
    switch (kind) {
    case 5:
        atom_setlong(a, low);
        return 0;
    case 1:
        if (!get_value(low, &value))
            return -1;
        atom_setlong(a, value);
        return 0;
    case 2: {
        if (low != 4)
            object_error(nullptr, "unknown floating-point size");
        unsigned char bytes[4];
        if (toolfile_fread(t_, reinterpret_cast<char*>(bytes), 4) < 4)
            return -1;
        const uint32_t bits = static_cast<uint32_t>(little_endian_32(bytes));
        float f;
        // Copying the bits keeps the float exactly as stored: 00 00 80 3F is 0x3F800000, which is
        // 1.0.
        std::memcpy(&f, &bits, sizeof f);
        atom_setfloat(a, f);
        return 0;
    }
    case 10:
    case 11:
        a->a_type = kind == 10 ? atomtype_semicolon : atomtype_comma;
        return 0;
    case 12:
        a->a_type = atomtype_dollar;
        a->a_w.w_long = low;
        return 0;
    case 3:
    case 7:
    case 9:
    case 13: {
        // Kinds 7 and 9 hold the index in the tag, so 0x73 means symbol 3; kinds 3 and 13 give the
        // size of an index that follows, so 0x31 0x14 means symbol 20. Plain and dollar symbols
        // share one name table.
        if (kind == 7 || kind == 9)
            value = low;
        else if (!get_value(low, &value))
            return -1;
        symbol* s = nullptr;
        if (!get_symbol(value, tag, &s))
            return -1;
        a->a_type = kind == 3 || kind == 7 ? atomtype_symbol : atomtype_dollar_symbol;
        a->a_w.w_sym = s;
        return 0;
    }
    default:
        object_error(nullptr, "bad file byte %d", tag);
        return -1;
    }
}

short read_binary(binbuf* b, toolfile* t, const char* name)
{
    if (!b || !t)
        return 1;
    if (const short r = read_header(t, name))
        return r;
    if (sysmem_handlesize(b->handle) < initial_handle_size)
        sysmem_resizehandle(b->handle, initial_handle_size);
    // The flag is tested after the loop, so an error left from earlier work must not make this
    // load fail.
    error_flag_clear();
    BinaryReader reader(t);
    atom batch[read_batch];
    short k = 0;
    bool failed = false;
    while (!failed && reader.get_atom(&batch[k]) == 0) {
        // A full batch is inserted and the array reused from its start; 2500 atoms go in as 1024,
        // 1024 and then 452 after the loop.
        if (++k == read_batch) {
            failed = binbuf_insq(b, k, batch, 1, 1) != 0;
            k = 0;
        }
    }
    if (!failed && k > 0)
        failed = binbuf_insq(b, k, batch, 1, 1) != 0;
    // get_atom ends the loop the same way for a finished file and a bad record, so the error flag
    // is consulted too. A failed load leaves the binbuf empty, not half filled.
    if (failed || error_flag_is_set()) {
        binbuf_clear(b);
        return 1;
    }
    return 0;
}

}  // namespace kiv::binbufs

using namespace kiv::binbufs;

namespace {

const char* shown(const char* name)
{
    return name ? name : "";
}

// A NUL byte would end the text: each one is read as a space, and the first is reported.
void read_past_nul(char* text, long count, const char* name)
{
    const void* nul = std::memchr(text, 0, static_cast<size_t>(count));
    if (!nul)
        return;
    const long first = static_cast<const char*>(nul) - text;
    long n = 0;
    for (long i = first; i < count; ++i)
        if (text[i] == 0) {
            text[i] = ' ';
            ++n;
        }
    object_warn(nullptr, "%s: NUL byte at offset %ld read as a space (%ld in all)", name, first, n);
}

// The text form: the whole file is read and parsed as binbuf text.
short read_text(binbuf* b, const char* name, short path)
{
    using namespace kiv::files;
    SysFile* f = sysfile_seam_open_read(name, path);
    long length = 0;
    if (!f || sysfile_seam_geteof(f, &length) != 0) {
        object_error(nullptr, "%s: can't load, error %d", shown(name), last_file_error());
        if (f)
            sysfile_seam_close(f);
        return -1;
    }
    t_handle h = sysmem_newhandle(length);
    if (!h) {
        sysfile_seam_close(f);
        object_error(nullptr, "%s: can't load, out of memory", shown(name));
        return -1;
    }
    long count = length;
    // count goes in as the size wanted and is used afterwards as the size read, so only that many
    // bytes are scanned and parsed.
    const long err = sysfile_seam_read(f, &count, *h);
    sysfile_seam_close(f);
    if (err != 0) {
        sysmem_freehandle(h);
        object_error(nullptr, "%s: can't load, error %d", shown(name), last_file_error());
        return -1;
    }
    read_past_nul(*h, count, shown(name));
    const short r = binbuf_text(b, h, count);
    // The handle stays owned here and is freed whether or not parsing succeeded.
    sysmem_freehandle(h);
    if (r != 0) {
        object_error(nullptr, "%s: can't load, out of memory", shown(name));
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

KIV_EXPORT short binbuf_read(binbuf* b, char* name, short path, short binary)
{
    if (!b)
        return 1;
    // Clearing comes before the file is opened, so the old contents are gone even when the open
    // fails.
    binbuf_clear(b);
    if (!binary)
        return read_text(b, name, path);
    toolfile* t = toolfile_new(name, path, 0);
    if (!t) {
        object_error(nullptr, "%s: error %d opening file", shown(name), kiv::files::last_file_error());
        return 1;
    }
    const short r = read_binary(b, t, shown(name));
    freeobject(t);
    return r;
}

KIV_EXPORT short bf_newformat(char* name, short path, short* isnew)
{
    toolfile* t = toolfile_new(name, path, 0);
    if (!t)
        return 1;
    unsigned char head[4];
    // Only a fourth byte of 1 marks the old format. A file shorter than four bytes therefore
    // counts as new, and the call still returns 0.
    const bool old = toolfile_fread(t, reinterpret_cast<char*>(head), 4) == 4 && head[3] == 1;
    if (isnew)
        *isnew = old ? 0 : 1;
    freeobject(t);
    return 0;
}

}  // extern "C"
