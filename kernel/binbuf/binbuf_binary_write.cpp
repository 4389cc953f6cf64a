// Writing binbufs to files, in the binary and the text form. A save creates a new temporary
// file beside the target (name and a counter), writes and syncs it, and renames it over the
// target only when everything succeeded. Only when the target's folder takes no new file (a
// link into a read-only folder) is an existing, writable target written in place.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "files/path_seam.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "files/toolfile_internal.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "binbuf/binbuf_binary.h"
#include "binbuf/binbuf_internal.h"

namespace kiv::binbufs {

namespace {

// Temporary names are the target's name followed by this counter, increased before use.
std::atomic<long> g_temporary_counter{60};
constexpr size_t name_max = 255;
constexpr int tries_max = 1000;

}  // namespace

void BinaryWriter::put_header()
{
    static char header[4] = {2, 0, 0, 0};
    toolfile_fwrite(t_, header, 4);
}

void BinaryWriter::put_int32(int small_kind, int wide_kind, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    if (v >= 0 && v <= 15) {
        toolfile_putc(t_, small_kind << 4 | v);
    } else if (v >= 16 && v <= 255) {
        toolfile_putc(t_, wide_kind << 4 | 1);
        toolfile_putc(t_, v);
    } else if (v >= -32768 && v <= 32767) {
        toolfile_putc(t_, wide_kind << 4 | 2);
        toolfile_putc(t_, u & 0xFF);
        toolfile_putc(t_, u >> 8 & 0xFF);
    } else {
        toolfile_putc(t_, wide_kind << 4 | 4);
        for (int shift = 0; shift < 32; shift += 8)
            toolfile_putc(t_, u >> shift & 0xFF);
    }
}

bool BinaryWriter::put_atom(const atom& a)
{
    switch (a.a_type) {
    case atomtype_long: {
        const t_atom_long v = a.a_w.w_long;
        if (v > INT32_MAX || v < INT32_MIN)
            warn("bf_putatom: atom contains value too big for binbuf!");
        put_int32(5, 1, static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    case atomtype_float: {
        const float f = static_cast<float>(a.a_w.w_float);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        toolfile_putc(t_, 0x24);
        for (int shift = 0; shift < 32; shift += 8)
            toolfile_putc(t_, bits >> shift & 0xFF);
        return true;
    }
    case atomtype_symbol:
    case atomtype_dollar_symbol: {
        static symbol* const s_empty = gensym("");
        symbol* s = a.a_w.w_sym ? a.a_w.w_sym : s_empty;
        auto found = index_.find(s);
        const bool fresh = found == index_.end();
        int32_t index;
        if (fresh) {
            index = static_cast<int32_t>(index_.size());
            try {
                index_.emplace(s, index);
            } catch (const std::bad_alloc&) {
                return false;
            }
        } else {
            index = found->second;
        }
        if (a.a_type == atomtype_symbol)
            put_int32(7, 3, index);
        else
            put_int32(9, 13, index);
        if (fresh)
            toolfile_fwrite(t_, const_cast<char*>(s->name), static_cast<long>(std::strlen(s->name)) + 1);
        return true;
    }
    case atomtype_semicolon:
        toolfile_putc(t_, 0xA0);
        return true;
    case atomtype_comma:
        toolfile_putc(t_, 0xB0);
        return true;
    case atomtype_dollar:
        toolfile_putc(t_, 0xC0 | (a.a_w.w_long & 0xF));
        return true;
    default:
        bug("bf_putatom");
        return true;
    }
}

}  // namespace kiv::binbufs

using namespace kiv::binbufs;
using namespace kiv::files;

namespace {

// A new file beside the file that name leads to (file: its name, symbolic links followed, so
// that a link keeps pointing to the saved file), named after it with a counter; when the
// folder refuses new files, the target itself, emptied (temporary is then empty); null when
// neither could be opened.
toolfile* create_temporary(const char* name, short path, std::string& file, std::string& temporary)
{
    if (!path_seam_follow_links(name, path, file))
        return nullptr;
    name = file.c_str();
    const char* slash = std::strrchr(name, '/');
    const std::string folder(name, slash ? static_cast<size_t>(slash + 1 - name) : 0);
    const std::string base(slash ? slash + 1 : name);
    if (base.empty()) {
        set_last_file_error(EISDIR);
        return nullptr;
    }
    for (int attempt = 0; attempt < tries_max; ++attempt) {
        const std::string counter = std::to_string(++g_temporary_counter);
        temporary = folder + base.substr(0, name_max - counter.size()) + counter;
        if (toolfile* t = toolfile_new_exclusive(temporary.c_str(), path))
            return t;
        const short err = last_file_error();
        if (err == EACCES || err == EPERM || err == EROFS) {
            temporary.clear();
            if (toolfile* t = toolfile_new(const_cast<char*>(file.c_str()), path, 1))
                return t;
            set_last_file_error(err);
            return nullptr;
        }
        if (err != EEXIST)
            return nullptr;
    }
    return nullptr;
}

// Ends a save: on success the temporary file replaces the target file; otherwise it is
// deleted and the target stays as it was. 0, or 1 when the save failed ("error writing file"
// for name, with the last file error, or with code_shown when it is given).
short finish_save(toolfile* t, bool ok, const std::string& temporary, const std::string& file, const char* name,
                  short path, long code_shown = 0)
{
    if (ok && kiv::files::toolfile_finish(t) != 0)
        ok = false;
    freeobject(t);
    if (ok && (temporary.empty() || path_seam_replace(temporary.c_str(), path, file.c_str()) == 0))
        return 0;
    const short err = last_file_error();
    if (!temporary.empty())
        path_seam_delete(temporary.c_str(), path);
    set_last_file_error(err);
    object_error(nullptr, "%s: error %d writing file", name, code_shown ? static_cast<int>(code_shown) : err);
    return 1;
}

short write_binary(binbuf* b, const char* name, short path)
{
    std::string file;
    std::string temporary;
    toolfile* t = create_temporary(name, path, file, temporary);
    if (!t) {
        object_error(nullptr, "%s: error %d creating file", name, last_file_error());
        return 1;
    }
    BinaryWriter writer(t);
    writer.put_header();
    long index = 0;
    long word = 0;
    atom a;
    bool ok = true;
    while (ok && binbuf_getatom(b, &index, &word, &a) == 0)
        ok = writer.put_atom(a);
    if (!ok)
        set_last_file_error(ENOMEM);
    return finish_save(t, ok, temporary, file, name, path);
}

short write_text(binbuf* b, const char* name, short path)
{
    // Files end lines with line feeds; carriage returns inside names stay as they are.
    std::string text;
    try {
        text_form(b, text, '\n');
    } catch (const std::bad_alloc&) {
        object_error(nullptr, "%s: out of memory before writing file", name);
        return 1;
    }
    std::string file;
    std::string temporary;
    toolfile* t = create_temporary(name, path, file, temporary);
    if (!t) {
        object_error(nullptr, "%s: error %d creating file", name, last_file_error());
        return 1;
    }
    const long size = static_cast<long>(text.size());
    const bool ok = size == 0 || toolfile_fwrite(t, text.data(), size) == size;
    return finish_save(t, ok, temporary, file, name, path, 1);
}

}  // namespace

extern "C" {

KIV_EXPORT short binbuf_writefiletype(binbuf* b, char* name, short path, short binary)
{
    if (!b)
        return 1;
    if (!name || !*name) {
        object_error(nullptr, "%s: error %d creating file", "", ENOENT);
        return 1;
    }
    return binary ? write_binary(b, name, path) : write_text(b, name, path);
}

KIV_EXPORT short binbuf_write(binbuf* b, char* name, short path, short binary)
{
    return binbuf_writefiletype(b, name, path, binary);
}

}  // extern "C"
