// The text editor object's text: replacing it with encoding detection, opening files and
// message buffers, saving, and the syntax that chooses the tokeniser.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "binbuf/binbuf_binary.h"
#include "kiv/attr.h"
#include "kiv/charset.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jdialog.h"
#include "kiv/jwind_list.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "texteditor/jed_object.h"
#include "texteditor/jed_text_decode.h"

namespace kiv::controls::texteditor {
namespace {

// Moves text between files, binbufs and the editor, and picks the syntax that decides which text
// editor is built. Opening reads the whole file before an editor exists, names the editor, settles
// the syntax, then decodes the text and asks for the window. Saving lets the owner refuse or do
// the job itself, and otherwise writes a temporary file that replaces the target. A changed syntax
// rebuilds the text editor and carries its text, font and error annotations over, so pointers to
// the old one must not be kept.
constexpr t_fourcc kBinaryType = 0x6b697662;  // 'kivb'

// Pairs a suffix, dot included, with the name of its syntax; two suffixes may share one, as ".cp"
// and ".cpp" do.
struct SyntaxRow {
    const char* suffix;
    const char* syntax;
};
// Matched by exact text: case counts.
constexpr SyntaxRow kSyntaxTable[] = {
    {".cp", ".cpp"}, {".cpp", ".cpp"}, {".js", ".js"}, {".lua", ".lua"}, {".womexpr", ".womexpr"},
};

// The last dot decides: "a.min.js" gives ".js". A name without a dot or with an unlisted suffix,
// such as "a.JS", gives the empty symbol and not null, so callers can compare the result directly.
symbol* suffix_syntax(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return gensym("");
    const std::string suffix(dot, std::min<size_t>(std::strlen(dot), 63));
    for (const SyntaxRow& row : kSyntaxTable)
        if (suffix == row.suffix)
            return gensym(row.syntax);
    return gensym("");
}

// The file's bytes, or false with the error posted.
bool read_file(const char* name, short path, std::string& out)
{
    t_fourcc type = 0;
    path_getkivfiletype(name, path, &type);
    if (type == kBinaryType) {
        binbuf* b = binbuf_new();
        bool ok = false;
        // Cleared before the read so that a set flag can only come from this file, and cleared
        // again once it has been reported.
        kiv::binbufs::nounlock_set(0);
        if (const short err = binbuf_read(b, const_cast<char*>(name), path, 1); err != 0) {
            object_error(nullptr, "%s: read failed error %d", name, static_cast<int>(err));
        } else if (kiv::binbufs::nounlock_get()) {
            object_error(nullptr, "%s: file is protected", name);
            kiv::binbufs::nounlock_set(0);
        } else {
            t_handle h = sysmem_newhandle(0);
            long size = 0;
            if (!h || binbuf_totext(b, h, &size) != 0) {
                object_error(nullptr, "jed_openfile: binbuf_totext ran out of memory!");
                binbuf_clear(b);
            } else {
                // The reported size sets the length, so the text need not end in a zero byte.
                out.assign(*h, static_cast<size_t>(size));
                ok = true;
            }
            if (h)
                sysmem_freehandle(h);
        }
        object_free(b);
        return ok;
    }
    t_filehandle fh = nullptr;
    t_handle h = nullptr;
    short err = path_opensysfile(name, path, &fh, PATH_READ_PERM);
    if (err == 0) {
        err = static_cast<short>(sysfile_readtohandle(fh, &h));
        // Closed whether or not the read succeeded; only a failed open leaves nothing to close.
        sysfile_close(fh);
    }
    // A read that reports success but delivers no handle is a failure too, and is posted as -1.
    if (err != 0 || !h) {
        // A read cut short (the file shrank meanwhile) still made a handle.
        if (h)
            sysmem_freehandle(h);
        object_error(nullptr, "%s: can't open, error %d", name, static_cast<int>(err ? err : -1));
        return false;
    }
    out.assign(*h, static_cast<size_t>(sysmem_handlesize(h)));
    sysmem_freehandle(h);
    return true;
}

// The file a save replaces, as a folder and a name: the file a link names, so that the link stays.
bool replaced_file(const char* name, short path, short& folder, std::string& file, std::string& full)
{
    char target[MAX_PATH_CHARS] = {};
    if (path_toabsolutesystempath(path, name, target) != 0)
        return false;
    folder = path;
    file = name;
    full = target;
    std::error_code error;
    // An ordinary file, or one that does not exist yet, keeps the given folder and name.
    if (!std::filesystem::is_symlink(full, error))
        return true;
    // Follows the link to its end, even if the file there is missing. For a link "a.txt" to
    // "/d/b.txt" the result is folder "/d" and file "b.txt"; renaming onto the link itself would
    // replace the link with a file.
    const std::filesystem::path real = std::filesystem::weakly_canonical(full, error);
    char leaf[MAX_FILENAME_CHARS] = {};
    if (error || path_frompathname(real.parent_path().c_str(), &folder, leaf) != 0)
        return false;
    file = real.filename().string();
    full = real.string();
    return true;
}

// Writes the text through a temporary file in the same folder that then replaces the target,
// so a failed write leaves the old file whole; the replaced file keeps its permissions. 0, or
// the error (posted).
t_kiv_err write_file(const char* name, short path, const std::string& text)
{
    short folder = 0;
    std::string file, to;
    t_filehandle fh = nullptr;
    const bool known = replaced_file(name, path, folder, file, to);
    // "notes.txt" is written as ".notes.txt.saving" beside the target, because a rename can only
    // replace a file within one file system. If the target could not be resolved, the next test
    // stops before this name is used.
    const std::string temporary = "." + file + ".saving";
    if (!known || path_createsysfile(temporary.c_str(), folder, kTextType, &fh) != 0) {
        object_error(nullptr, "%s: error %d creating file", name, -1);
        return -1;
    }
    char from[MAX_PATH_CHARS] = {};
    path_toabsolutesystempath(folder, temporary.c_str(), from);
    // The old file's permissions before any text goes in, so a private file never shows it.
    if (struct stat old {}; ::stat(to.c_str(), &old) == 0)
        ::chmod(from, old.st_mode & 07777);
    // Room for the terminator is needed by the copy, then cut off again so that it is not written:
    // "abc" takes 4 bytes, of which 3 reach the file.
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(text.size()) + 1);
    if (!h) {
        sysfile_close(fh);
        std::remove(from);
        object_error(nullptr, "%s: error allocating memory to write file", name);
        return -1;
    }
    std::memcpy(*h, text.c_str(), text.size() + 1);
    sysmem_resizehandle(h, static_cast<t_atom_long>(text.size()));
    t_kiv_err err = sysfile_writetextfile(fh, h, TEXT_LB_NATIVE);
    sysmem_freehandle(h);
    // Closed before the rename, so the file is complete when it takes the target's name.
    sysfile_close(fh);
    // The target is touched only after a write without error; a failed write or rename removes the
    // temporary file below.
    if (err == 0 && std::rename(from, to.c_str()) != 0)
        err = -1;
    if (err != 0) {
        std::remove(from);
        object_error(nullptr, "%s: error %d writing file", name, static_cast<int>(err));
    }
    return err;
}

}  // namespace

symbol* jed_getsyntax(t_jed* x)
{
    if (x->owner && object_getmethod(x->owner, gensym("getsyntax"))) {
        symbol* answer = nullptr;
        object_method(x->owner, gensym("getsyntax"), &answer, x);
        // An owner that has the method but gives no answer leaves the choice to the file name.
        if (answer)
            return answer;
    }
    if (x->filename && x->filename->name[0])
        return suffix_syntax(x->filename->name);
    return gensym("");
}

// Needs a frame. The text is fetched first because building new components replaces the text
// editor that holds it.
void jed_reconstructeditor(t_jed* x)
{
    const juce::String text = whole_text(x);
    // The old caret's listeners are dropped while its text editor still exists.
    if (x->textEditor)
        code_editor(x).caret_broadcaster().removeAllChangeListeners();
    x->frame->makeEditorComponents();
    x->frame->resized();
    // The stored pointer must be renewed before the font, text and annotations below are applied
    // through it.
    x->textEditor = x->frame->getTextEditor();
    jed_setfont(x);
    x->textEditor->set_text(text, true);
    for (t_atom_long i = 0, n = linklist_getsize(x->errors); i < n; ++i)
        annotation_component_add_annotation_to_editor(&x->textEditor->view(),
                                                       static_cast<t_dictionary*>(linklist_getindex(x->errors, i)));
}

void update_syntax(t_jed* x)
{
    symbol* syntax = jed_getsyntax(x);
    // Symbols of the same name are one object, so comparing pointers is enough, and an unchanged
    // syntax avoids a rebuild.
    if (syntax == x->syntax)
        return;
    x->syntax = syntax;
    jed_reconstructeditor(x);
}

t_atom_long jed_saveto(t_jed* x, const char* name, t_atom_long pathvalue)
{
    if (!x || !name)
        return -1;
    const short path = static_cast<short>(pathvalue);
    const std::string text = whole_text(x).toStdString();
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(text.size()) + 1);
    if (!h) {
        object_error(&x->ob, "%s: error allocating memory to write file", name);
        return -1;
    }
    std::memcpy(*h, text.c_str(), text.size() + 1);
    // The owner's functions get a size that counts the terminator, 4 for "abc", whereas the file
    // is written without it.
    const auto size = static_cast<t_atom_long>(text.size()) + 1;
    using OwnerSave = t_atom_long (*)(object*, t_handle, t_atom_long, const char*, t_atom_long);
    bool saved = false, decided = false;
    // A 0 from "edcansave" refuses the save: it is decided but not saved. Otherwise a nonzero
    // "edsave" means that the owner has stored the text. If neither decides, the file is written
    // here.
    if (auto cansave = fn_cast<OwnerSave>(owner_fn(x, "edcansave")); cansave &&
        cansave(x->owner, h, size, name, path) == 0) {
        decided = true;
    } else if (auto save = fn_cast<OwnerSave>(owner_fn(x, "edsave")); save &&
               save(x->owner, h, size, name, path) != 0) {
        saved = decided = true;
    }
    if (!decided)
        saved = write_file(name, path, text) == 0;
    sysmem_freehandle(h);
    symbol* file = gensym(name);
    jed_savewindowlocation(x, file);
    x->path = path;
    object_attr_setsym(x, gensym("filename"), file);
    object_attr_setsym(x, gensym("title"), file);
    // Only a completed save marks the document as unchanged and tells the owner; after a refusal
    // or a failure the edits still count as unsaved.
    if (saved) {
        x->textEditor->document().setSavePoint();
        x->dirty = 0;
        if (x->owner)
            object_method(x->owner, gensym("eddidsave"), const_cast<char*>(name), reinterpret_cast<void*>(pathvalue));
    }
    // Comes after the new file name is set, since its suffix may select another syntax, as when
    // "a.txt" is saved as "a.js".
    update_syntax(x);
    // A refused or failed save is not reported as done, so a closing window stays open.
    return saved ? 0 : -1;
}

}  // namespace kiv::controls::texteditor

using namespace kiv::controls::texteditor;

t_kiv_err jed_settextwithlength(object* editor, const char* text, long length, symbol* encoding)
{
    t_jed* x = as_jed(editor);
    if (!x || !text || !x->textEditor)
        return -1;
    std::string utf8;
    t_kiv_err error = -1;
    // Decoding goes into a separate string, so text that cannot be decoded leaves the editor's
    // present contents and its dirty flag untouched.
    switch (decode_editor_text(text, length, encoding, utf8, &error)) {
    case DecodeResult::conversion_failed:
        return error;
    case DecodeResult::invalid:
        object_error(x->owner, "invalid text data, could not display in editor window");
        return -1;
    case DecodeResult::ok:
        break;
    }
    x->textEditor->set_text(juce::String::fromUTF8(utf8.c_str(), static_cast<int>(utf8.size())), true);
    // Cleared after the text is in place, so that freshly loaded text does not count as an edit.
    x->dirty = 0;
    return 0;
}

long jed_openfile(const char* name, short path)
{
    return kiv::controls::texteditor::open_file(name, path, nullptr);
}

namespace kiv::controls::texteditor {

long open_file(const char* name, short path, object** made)
{
    if (!name)
        return -1;
    t_fourcc type = 0;
    path_getkivfiletype(name, path, &type);
    std::string text;
    // Read before the editor is made, so an unreadable file leaves no empty editor behind.
    if (!read_file(name, path, text))
        return -1;
    object* editor = jed_new(nullptr, 0);
    t_jed* x = as_jed(editor);
    if (!x)
        return -1;
    if (kiv::controls::jed_standalone_made)
        kiv::controls::jed_standalone_made(editor);
    if (made)
        *made = editor;
    // A binary file whose suffix does not allow text gets an untitled title and no file name, so
    // its text form is not tied to that file.
    if (type != kBinaryType || fileformat_suffixcouldmap(name, kTextType)) {
        object_method(x, gensym("filename"), const_cast<char*>(name), reinterpret_cast<void*>(static_cast<t_atom_long>(path)));
    } else {
        object_attr_setsym(x, gensym("title"), jwind_nextuntitled());
    }
    // Settled before the text goes in, so a rebuild happens while the editor is still empty.
    update_syntax(x);
    const t_kiv_err result = jed_settextwithlength(editor, text.c_str(), static_cast<long>(text.size()), nullptr);
    // Opening can hand the file over and free the editor, so the result is taken beforehand and x
    // is not used again.
    object_method(x, gensym("openwindow"));
    return result;
}

}  // namespace kiv::controls::texteditor

void jed_binbuf(binbuf* b)
{
    if (!b)
        return;
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    if (!h || binbuf_totext(b, h, &size) != 0) {
        if (h)
            sysmem_freehandle(h);
        binbuf_clear(b);
        object_error(nullptr, "jed_binbuf: binbuf_totext ran out of memory!");
        return;
    }
    // Copied by size, after which the handle is no longer needed and can be freed before the
    // editor is made.
    const std::string text(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
    if (object* editor = jed_new(nullptr, 0)) {
        if (kiv::controls::jed_standalone_made)
            kiv::controls::jed_standalone_made(editor);
        jed_settextwithlength(editor, text.c_str(), 0, gensym("utf-8"));
    }
}

void jed_open(void)
{
    char name[MAX_PATH_CHARS] = {};
    short path = 0;
    t_fourcc type = 0;
    // A nonzero result, such as a cancelled dialog, ends the command without a message.
    if (jdialog_openfile(name, &path, &type, nullptr, 0) == 0)
        jed_openfile(name, path);
}
