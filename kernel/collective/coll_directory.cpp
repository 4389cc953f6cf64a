// Reading and writing a collective's directory, and the reader's console trace.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "collective/coll_chunk.h"
#include "collective/coll_internal.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"

using namespace kiv::collective;

namespace {

// Loads a collective's directory into entries and writes the entries back as a directory chunk,
// which is found through an 8-byte offset in the header chunk at the start of the file. Loading
// turns each "dire" sub-chunk into a new entry and sends its fields by tag to a string or a number
// store. Writing records the entries as they stand, so their sizes and offsets must be set
// beforehand. Both directions move the handle's position and do not put it back.
constexpr t_fourcc kDirectory = fourcc("dlst");
constexpr t_fourcc kEntry = fourcc("dire");
constexpr t_fourcc kRsrc = fourcc("rsrc");

// Four characters, or <zero>.
std::string fourcc_text(uint32_t v)
{
    // A zero tag would otherwise give an empty text, since its first byte ends the string.
    if (!v)
        return "<zero>";
    char t[5] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v), 0};
    return t;
}

// The debug setting is read once, when the trace is built, so one load is traced either wholly or
// not at all.
struct Trace {
    t_xpcoll* x;
    bool on = debug_on();
    // The format is argument 2 because the implicit object counts as argument 1.
    [[gnu::format(printf, 2, 3)]] void operator()(const char* fmt, ...) const
    {
        if (!on)
            return;
        char line[1024];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        // The finished line goes through "%s" because it may hold names from the file, whose
        // percent signs must not be read as formats. Lines over 1023 bytes are cut.
        post("%s", line);
    }
    void error(const char* what, int err) const
    {
        if (on)
            post("xpcoll %lx (%s) error %d %s\n", reinterpret_cast<unsigned long>(x), x->name->name, err, what);
    }
};

// Each tag here needs its own case in store_string, except "dcpt", which takes the default branch.
bool string_field(t_fourcc tag)
{
    return tag == fourcc("fnam") || tag == fourcc("rnam") || tag == fourcc("auth") || tag == fourcc("dcpt");
}

// Each tag here needs its own case in store_number, except "mdat". A tag added only to this list
// would be stored as the modification date.
bool number_field(t_fourcc tag)
{
    static const t_fourcc tags[] = {fourcc("type"), fourcc("sz32"), fourcc("of32"), fourcc("vers"),
                                    fourcc("rsrc"), fourcc("rsid"), fourcc("crea"), fourcc("cvrs"),
                                    fourcc("comp"), fourcc("cksm"), fourcc("flag"), fourcc("mdat")};
    for (t_fourcc t : tags)
        if (t == tag)
            return true;
    return false;
}

void store_string(t_fourcc tag, const std::string& s, t_xpcentry* e, const Trace& trace)
{
    switch (tag) {
    case fourcc("fnam"):
        xpcentry_setname(e, s.c_str());
        trace("  filename: %s\n", s.c_str());
        break;
    case fourcc("rnam"):
        e->rsrcname = gensym(s.c_str());
        trace("  resource name: %s\n", s.c_str());
        break;
    case fourcc("auth"):
        e->author = gensym(s.c_str());
        trace("  author info: %s\n", s.c_str());
        break;
    default:
        e->reserved = gensym(s.c_str());
        break;
    }
}

void store_number(t_fourcc tag, uint32_t n, t_xpcentry* e, const Trace& trace)
{
    switch (tag) {
    case fourcc("type"):
        // Both type codes end up as one, so later code sees a single value, and writing the
        // directory back stores "iLaF".
        e->type = n == fourcc("xcfm") ? fourcc("iLaF") : n;
        trace("  filetype: %s\n", fourcc_text(e->type).c_str());
        break;
    case fourcc("sz32"):
        e->size = n;
        trace("  size: %ld\n", long(n));
        break;
    case fourcc("of32"):
        e->offset = n;
        trace("  offset: %ld\n", long(n));
        break;
    case fourcc("vers"):
        e->version = n;
        if (n)
            trace("  version: %ld\n", long(n));
        break;
    case fourcc("rsrc"):
        e->rsrctype = n;
        trace("  resource type: %s\n", fourcc_text(n).c_str());
        break;
    case fourcc("rsid"):
        e->rsrcid = n;
        // Only the trace narrows the id to a signed 16-bit number: 0xFFFF shows as -1, while the
        // entry keeps all 32 bits.
        trace("  resource id: %d\n", int(int16_t(n & 0xFFFF)));
        break;
    case fourcc("crea"):
        e->creator = n;
        trace("  creator type: %s\n", fourcc_text(n).c_str());
        break;
    case fourcc("cvrs"):
        e->creatorversion = n;
        trace("  creator version: %d\n", int(n));
        break;
    case fourcc("comp"):
        e->compression = n;
        trace("  compression data: %lx\n", static_cast<unsigned long>(n));
        break;
    case fourcc("cksm"):
        e->checksum = n;
        trace("  checksum: %ld\n", long(n));
        break;
    case fourcc("flag"):
        e->flags = n;
        if (n)
            trace("  item flags: %lx\n", static_cast<unsigned long>(n));
        break;
    default: {  // mdat
        e->moddate = n;
        t_datetime d;
        // Zero stands for no date and is not converted.
        if (!n) {
            trace("  file mod date is zero\n");
            break;
        }
        systime_secondstodate(n, &d);
        trace("  file mod date: %d/%d/%d, %d:%d:%d\n", d.month, d.day, d.year, d.hour, d.minute, d.second);
        break;
    }
    }
}

// Stores one field of an entry; unknown tags are skipped. False for a malformed field.
bool read_field(Chunk& f, t_xpcentry* e, const Trace& trace)
{
    // The value is read completely before it is stored, so a malformed field leaves the entry's
    // member unchanged. Bytes after the value are ignored.
    if (string_field(f.tag)) {
        std::string s;
        if (!read_string(f, s))
            return false;
        store_string(f.tag, s, e, trace);
    } else if (number_field(f.tag)) {
        uint32_t n = 0;
        if (!read_number(f, &n))
            return false;
        store_number(f.tag, n, e, trace);
    }
    return true;
}

// Fields may come in any order, and a repeated tag overwrites the earlier value. Members without a
// field keep what xpcoll_newentry gave them.
t_kiv_err read_entry(t_xpcoll* x, Chunk& dire, const Trace& trace)
{
    t_xpcentry* e = xpcoll_newentry(x);
    if (!e)
        return -1;
    Chunk field;
    for (;;) {
        const ChunkResult r = next_sub_chunk(dire, field);
        if (r == ChunkResult::end)
            break;
        if (r == ChunkResult::bad || !read_field(field, e, trace))
            return -1;
    }
    trace("-------\n");
    return 0;
}

t_kiv_err write_entry_fields(t_filehandle fh, const t_xpcentry* e)
{
    // The array reference accepts only four-character literals, checked at compile time. Values
    // are cut to the 32 bits a field holds.
    auto num = [fh](const char(&tag)[5], int64_t v) { return write_number_field(fh, fourcc(tag), uint32_t(v)); };
    // Reads s->name, so each use below tests the symbol for null first.
    auto str = [fh](const char(&tag)[5], symbol* s) { return write_string_field(fh, fourcc(tag), s->name); };
    // The helpers return nonzero on failure, so each || chain stops at the first field that could
    // not be written.
    if (num("type", e->type) || (e->filename && str("fnam", e->filename)) || num("sz32", e->size) ||
        num("of32", e->offset) || num("vers", e->version))
        return -1;
    // The resource fields are written only for entries of type "rsrc"; the same code is also the
    // tag of the resource type field.
    if (e->type == kRsrc &&
        (num("rsrc", e->rsrctype) || num("rsid", e->rsrcid) || (e->rsrcname && str("rnam", e->rsrcname))))
        return -1;
    // These are left out when null or zero.
    if ((e->author && str("auth", e->author)) || (e->creator && num("crea", e->creator)) ||
        (e->creatorversion && num("cvrs", e->creatorversion)) || (e->compression && num("comp", e->compression)) ||
        (e->reserved && *e->reserved->name && str("dcpt", e->reserved)))
        return -1;
    return num("flag", e->flags) || num("mdat", e->moddate) ? -1 : 0;
}

}  // namespace

extern "C" {

t_kiv_err xpcoll_loaddirectory(t_xpcoll* x)
{
    if (!x || !x->file)
        return -1;
    const Trace trace{x};
    t_filehandle fh = x->file;
    Chunk header;
    t_ptr_uint eof = 0;
    // At least 8 content bytes are needed because load_be64 reads the directory offset from them
    // without a check of its own.
    if (sysfile_setpos(fh, SYSFILE_FROMSTART, 0) != 0 || read_top_chunk(fh, header) != ChunkResult::ok ||
        header.size < 8 || sysfile_geteof(fh, &eof) != 0) {
        trace.error("getting header", -1);
        return -1;
    }
    const uint64_t offset = load_be64(header.data);
    trace("xpcoll %lx (%s) reading directory: starts at offset %ld\n", reinterpret_cast<unsigned long>(x),
          x->name->name, long(offset));
    // Testing against the file size first also keeps a huge 64-bit offset from turning negative in
    // the cast.
    if (offset >= eof || sysfile_setpos(fh, SYSFILE_FROMSTART, static_cast<t_ptr_int>(offset)) != 0) {
        if (debug_on())
            post("xpcoll %lx (%s) error %d seeking to %ld\n", reinterpret_cast<unsigned long>(x), x->name->name, -1,
                 long(offset));
        return -1;
    }
    // Holds the whole directory in memory; sub and the fields in read_entry point into it, so it
    // must live until the loop ends.
    Chunk dir;
    if (read_top_chunk(fh, dir) != ChunkResult::ok) {
        trace.error("getting directory chunk", -1);
        return -1;
    }
    if (dir.tag != kDirectory) {
        trace("the first chunk is %s, not dlst, bailing\n", fourcc_text(dir.tag).c_str());
        return -1;
    }
    Chunk sub;
    for (;;) {
        const ChunkResult r = next_sub_chunk(dir, sub);
        if (r == ChunkResult::end)
            break;
        if (r == ChunkResult::bad)
            return -1;
        trace("--- chunk type %s:\n", fourcc_text(sub.tag).c_str());
        // Sub-chunks of other types are traced and skipped, while a malformed entry ends the load.
        if (sub.tag == kEntry && read_entry(x, sub, trace) != 0)
            return -1;
    }
    trace("---- end of directory for %lx (%s)\n", reinterpret_cast<unsigned long>(x), x->name->name);
    return 0;
}

t_kiv_err xpcoll_writedirectory(t_xpcoll* x)
{
    if (!x || !x->file)
        return -1;
    t_filehandle fh = x->file;
    t_ptr_uint end = 0;
    // The header takes bytes 0 to 15, so in an empty file the directory starts at 16. Otherwise it
    // goes after everything present, including an earlier directory, which the header then no
    // longer points to.
    if (sysfile_geteof(fh, &end) != 0 || end < 16)
        end = 16;
    // The size 16 counts the 8 header bytes and the 8-byte offset that fills the second half.
    uint8_t head[16] = {'q', 'v', '@', 'c', 0, 0, 0, 16};
    // Big-endian, as load_be64 expects: for 0x1234, head[14] becomes 0x12 and head[15] 0x34.
    for (int i = 0; i < 8; ++i)
        head[8 + i] = uint8_t(uint64_t(end) >> (56 - 8 * i));
    if (sysfile_setpos(fh, SYSFILE_FROMSTART, 0) != 0 || write_bytes(fh, head, sizeof(head)) != 0 ||
        sysfile_setpos(fh, SYSFILE_FROMSTART, static_cast<t_ptr_int>(end)) != 0)
        return -1;
    return write_chunk(fh, kDirectory, [&] {
        for (const t_xpcentry* e : *x->entries)
            if (write_chunk(fh, kEntry, [&] { return write_entry_fields(fh, e); }) != 0)
                return t_kiv_err(-1);
        // Both returns name t_kiv_err because the lambda's return type is deduced and they must
        // agree.
        return t_kiv_err(0);
    });
}

}  // extern "C"
