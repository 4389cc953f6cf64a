// Reading documents from files and text, and writing them to files and memory. A file is
// written beside its target and renamed over it only when complete.
#include <atomic>
#include <cstring>
#include <string>

#include "files/fileops_internal.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "xml/xmltree_hooks.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

// The search-path lookup, when the program has it.
extern "C" short locatefile_extended_flags(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                           short numtypes, long flags) __attribute__((weak));

namespace {

// Longest file name taken from a "read" message, and given to "write".
constexpr size_t kReadNameBytes = 2047;
constexpr size_t kWriteNameBytes = 511;
// Line breaks kept as read, encoding kept as in the file.
constexpr long kReadTextFlags = TEXT_ENCODING_USE_FILE | TEXT_LB_UNIX;

// filename must have room for MAX_PATH_CHARS, as strncpy is given that size and does not close a
// name that fills it. The weak lookup is tested for null before use, and the fallback starts again
// from name because the lookup had filename to write to.
short default_locate(const char* name, short* path, char* filename)
{
    std::strncpy(filename, name, MAX_PATH_CHARS - 1);
    filename[MAX_PATH_CHARS - 1] = 0;
    t_fourcc type = 0;
    if (locatefile_extended_flags && locatefile_extended_flags(filename, path, &type, nullptr, 0, 0) == 0)
        return 0;
    return path_frompathname(name, path, filename);
}

// A nonzero result means that no file was chosen. As the default this stands in for a dialog, so a
// read without a name fails and a write without one does nothing.
short cancelled_open(char*, short*)
{
    return 1;
}

short cancelled_save(const char*, char*, short*)
{
    return 1;
}

// These hold a callable function at all times, since set_file_hooks puts the default in place of
// null. Callers therefore need no check, and a hook can be replaced while another thread loads it.
std::atomic<short (*)(const char*, short*, char*)> g_locate{&default_locate};
std::atomic<short (*)(char*, short*)> g_open{&cancelled_open};
std::atomic<short (*)(const char*, char*, short*)> g_save{&cancelled_save};

// The file is opened before the document is touched, so a name that cannot be opened leaves the
// tree as it was. From then on the old children are gone, even if reading or parsing fails.
t_kiv_err read_file(t_xmltree_document* x, const char* filename, short path)
{
    t_filehandle fh = nullptr;
    if (path_opensysfile(filename, path, &fh, PATH_READ_PERM) != 0)
        return -1;
    x->filename = gensym(filename);
    x->path = path;
    xmltree_node_removeallchildren(&x->node);
    t_handle text = sysmem_newhandle(0);
    if (!text) {
        sysfile_close(fh);
        object_error(nullptr, "xmltree_document: could not allocate buffer for reading file");
        return -1;
    }
    t_kiv_err err = sysfile_readtextfile(fh, text, 0, kReadTextFlags);
    sysfile_close(fh);
    if (err == 0) {
        char full[MAX_PATH_CHARS];
        // parse is also given the full path, or the bare name when no path can be formed.
        if (path_topathname(path, filename, full) != 0)
            std::strcpy(full, filename);
        err = parse(x, *text, sysmem_handlesize(text), full);
    }
    sysmem_freehandle(text);
    return err;
}

}  // namespace

namespace kiv::xml {

// A null member restores the default for that hook. The three are stored one after another, not as
// a unit.
void set_file_hooks(const FileHooks& hooks)
{
    g_locate.store(hooks.locate ? hooks.locate : &default_locate);
    g_open.store(hooks.open_dialog ? hooks.open_dialog : &cancelled_open);
    g_save.store(hooks.save_dialog ? hooks.save_dialog : &cancelled_save);
}

}  // namespace kiv::xml

extern "C" {

t_kiv_err xmltree_document_read(t_xmltree_document* x, symbol*, long ac, atom* av)
{
    if (!x)
        return -1;
    char filename[MAX_PATH_CHARS] = {};
    short path = 0;
    if (ac > 0 && av && av->a_type == atomtype_symbol && av->a_w.w_sym) {
        // The name is cut at 2047 bytes, and the copy makes sure that it ends with a zero.
        const std::string name(av->a_w.w_sym->name, strnlen(av->a_w.w_sym->name, kReadNameBytes));
        if (g_locate.load()(name.c_str(), &path, filename) != 0)
            return -1;
    } else if (g_open.load()(filename, &path) != 0) {
        return -1;
    }
    return read_file(x, filename, path);
}

t_kiv_err xmltree_document_read_frombuffer(t_xmltree_document* x, const char* text, t_atom_long count)
{
    if (!x)
        return -1;
    // The tree is emptied first, so text that cannot be parsed does not bring the old content
    // back. There is no file, hence the null path.
    xmltree_node_removeallchildren(&x->node);
    return parse(x, text, count, nullptr);
}

t_kiv_err xmltree_document_write(t_xmltree_document* x, symbol*, long ac, atom* av)
{
    if (!x)
        return -1;
    char filename[MAX_PATH_CHARS] = {};
    short path = 0;
    if (ac > 0 && av && av->a_type == atomtype_symbol && av->a_w.w_sym) {
        const char* name = av->a_w.w_sym->name;
        // A name over 511 bytes is refused instead of cut, since a cut name would write to a
        // different file.
        if (std::strlen(name) > kWriteNameBytes || path_frompotentialpathname(name, &path, filename) != 0 ||
            !filename[0]) {
            object_error(nullptr, "xmltree_document_write: could not open file %s", name);
            return -1;
        }
    } else if (g_save.load()("untitled.xml", filename, &path) != 0) {
        // A cancelled dialog is no error: nothing is written, and the document keeps its file
        // name.
        return 0;
    }
    // The whole document is put together in memory before the target is touched.
    std::string bytes;
    write_document(x, bytes);
    if (kiv::files::replace_file(filename, path, bytes.data(), bytes.size()) != 0) {
        object_error(nullptr, "xmltree_document_write: could not open file %s", filename);
        return -1;
    }
    // The document takes the new name only after the write succeeded, so a failed save leaves it
    // tied to its earlier file.
    x->filename = gensym(filename);
    x->path = path;
    return 0;
}

// The outputs are cleared first, so they are null and 0 after each failure. On success the caller
// owns the block and releases it with sysmem_freeptr.
t_kiv_err xmltree_document_write_tobuffer(t_xmltree_document* x, char** text, t_atom_long* count, long)
{
    if (text)
        *text = nullptr;
    if (count)
        *count = 0;
    if (!x || !text || !count)
        return -1;
    std::string bytes;
    write_document(x, bytes);
    // One byte more than the text, for the closing zero, which the count includes: a text of 4
    // bytes gives a count of 5.
    char* block = sysmem_newptr(bytes.size() + 1);
    if (!block)
        return -1;
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    *text = block;
    *count = static_cast<t_atom_long>(bytes.size() + 1);
    return 0;
}

t_kiv_err xmltree_document_write_buffer(t_xmltree_document* x, t_string* s)
{
    char* text = nullptr;
    t_atom_long count = 0;
    const t_kiv_err err = xmltree_document_write_tobuffer(x, &text, &count, 0);
    if (err == 0 && s)
        string_replace(s, text);
    // The block is only a carrier and is released whether or not there was a string to fill.
    if (text)
        sysmem_freeptr(text);
    return err;
}

}  // extern "C"
