// Reading and writing sequences: standard MIDI files through the event store, and the text
// form of time-stamped byte lines. "read" and "write" run on the main thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/method_cast.h"
#include "seq/seq.h"

namespace kiv::seq {

namespace {

// The name's extension (from its last "." in the last path component), or "".
std::string extension(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/set.1/song" has no extension. The test
    // for a missing slash is needed because npos is the largest value, and "song.mid" would
    // otherwise seem to have its dot before a slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return name.substr(dot);
}

// The native path of the name in the folder (a path name when path is 0, a name in the
// default folder when it has no folder); false when there is none.
bool native_path(const char* name, short path, std::string& out)
{
    // A name that is already a full path is used unchanged; any other is joined to its folder and
    // converted, and an empty result counts as failure.
    if (path == 0 && name[0] == '/') {
        out = name;
        return true;
    }
    char potential[MAX_PATH_CHARS];
    char native[MAX_PATH_CHARS];
    if (path_topotentialname(path, name, potential, 0) != 0 ||
        path_nameconform(potential, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0 || !*native)
        return false;
    out = native;
    return true;
}

// Decides the form "write" uses for a typed name: one without an extension is written as a MIDI
// file, one with any other extension as text. The comparison is exact, including case.
bool is_midi_name(const std::string& name)
{
    const std::string e = extension(name);
    return e.empty() || e == ".mid" || e == ".midi";
}

// The caller must have checked that the store exists. The binbuf is freed on both the written and
// the failed path.
void write_text(t_seq* x, const char* name, short path)
{
    binbuf* b = binbuf_new();
    if (!b)
        return;
    store_to_text(x->store, b);
    object_post(&x->ob, "writing: %s", name);
    std::string native;
    if (native_path(name, path, native)) {
        char buffer[MAX_PATH_CHARS];
        std::snprintf(buffer, sizeof buffer, "%s", native.c_str());
        binbuf_write(b, buffer, 0, 0);
    } else {
        object_error(&x->ob, "%s: can't create", name);
    }
    object_free(b);
}

// Takes the name by value because it may add the extension: "song" becomes "song.mid", and
// "song.txt" chosen as a MIDI file becomes "song.txt.mid".
void write_midi(t_seq* x, std::string name, short path, t_atom_long multitrack)
{
    const std::string e = extension(name);
    if (e != ".mid" && e != ".midi")
        name += ".mid";
    // The store writes a name in a folder.
    std::string native;
    short folder = 0;
    char ignored[MAX_FILENAME_CHARS];
    // The full path is split at its last slash into folder and file name. For "/song.mid" that
    // slash is at 0, and the minimum length of 1 keeps "/" as the folder.
    const bool placed = native_path(name.c_str(), path, native) && native.find('/') != std::string::npos &&
                        path_frompathname(native.substr(0, std::max<size_t>(native.rfind('/'), 1)).c_str(), &folder,
                                          ignored) == 0;
    // The name is cut out only when placed is true, which guarantees that a slash was found.
    if (!placed ||
        jmidifile_write(x->store, native.substr(native.rfind('/') + 1).c_str(), folder, multitrack ? 1 : 0) != 0)
        object_error(&x->ob, "%s: can't create", name.c_str());
}

bool read_by_type(t_seq* x, const char* name, short path, t_fourcc type)
{
    if (type == kTextType)
        return seq_read_text(x, name, path);
    if (type == kMidiType)
        return seq_read_midi(x, name, path);
    return false;
}

// A non-empty symbol names the file to search for. Without one the open dialog asks, and any
// nonzero answer from it ends the read quietly.
void do_read(t_seq* x, symbol*, short argc, atom* argv)
{
    if (argc > 0 && argv[0].a_type == atomtype_symbol && argv[0].a_w.w_sym->name[0]) {
        const char* name = argv[0].a_w.w_sym->name;
        if (!seq_locate_and_read(x, name))
            object_error(&x->ob, "could not locate %s", name);
        return;
    }
    const t_fourcc types[2] = {kMidiType, kTextType};
    char chosen[MAX_PATH_CHARS] = "";
    t_fourcc type = 0;
    if (ui_hooks().open_dialog(types, 2, x->file ? x->file->name : nullptr, chosen, &type) != 0)
        return;
    read_by_type(x, chosen, 0, type);
}

void do_write(t_seq* x, symbol*, short argc, atom* argv)
{
    if (!x->store)
        return;
    if (argc > 0 && argv[0].a_type == atomtype_symbol && argv[0].a_w.w_sym->name[0]) {
        const std::string name = argv[0].a_w.w_sym->name;
        // An optional second argument, when nonzero, asks for a multitrack file; the dialog path
        // below passes 0.
        const t_atom_long multitrack = argc > 1 ? atom_getlong(&argv[1]) : 0;
        if (is_midi_name(name))
            write_midi(x, name, 0, multitrack);
        else
            write_text(x, name.c_str(), 0);
        return;
    }
    char chosen[MAX_PATH_CHARS] = "";
    // Preset so that the MIDI form is written if the dialog does not fill in a type.
    t_fourcc type = kMidiType;
    if (ui_hooks().save_dialog(x->file ? x->file->name : "Untitled.mid", chosen, &type) != 0)
        return;
    if (type == kTextType)
        write_text(x, chosen, 0);
    else
        write_midi(x, chosen, 0, 0);
}

}  // namespace

bool seq_read_text(t_seq* x, const char* name, short path)
{
    binbuf* b = binbuf_new();
    if (!b)
        return false;
    std::string native;
    char buffer[MAX_PATH_CHARS];
    // A name with no native path leaves the buffer empty, so the test below handles it together
    // with a failed read.
    std::snprintf(buffer, sizeof buffer, "%s", native_path(name, path, native) ? native.c_str() : "");
    if (!*buffer || binbuf_read(b, buffer, 0, 0) != 0) {
        object_error(&x->ob, "%s: read failed", name);
        object_free(b);
        return false;
    }
    object_post(&x->ob, "reading %s", name);
    // False means that words were left after the last semicolon. The complete lines before it are
    // loaded all the same, and the read counts as done.
    if (!load_text_messages(b, x->store, &x->ob))
        object_error(&x->ob, "bad MIDI file (truncated)");
    object_free(b);
    // The text form carries no meta events and so no tempo; the box goes back to 120 at normal
    // speed.
    seq_reset_tempo(x);
    return true;
}

bool seq_read_midi(t_seq* x, const char* name, short path)
{
    // The file is read into a new store that replaces the old one only on success, so a file that
    // cannot be read leaves the current sequence untouched.
    auto* store = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
    if (!store)
        return false;
    // Set before reading, so that it governs which events this file brings in.
    jmidifile_includemeta(store, x->keep_meta);
    if (jmidifile_read(store, name, path) != 0) {
        object_free(store);
        object_error(&x->ob, "%s: can't open", name);
        return false;
    }
    if (x->store) {
        jmidifile_clear(x->store);
        object_free(x->store);
    }
    x->store = store;
    // Stays 0 when the file has no tempo event, which seq_tempo_after_read takes as "none given".
    double first = 0;
    jmidifile_getfirsttempoevent(store, &first);
    seq_tempo_after_read(x, first);
    return true;
}

bool seq_locate_and_read(t_seq* x, const char* name)
{
    const t_fourcc types[2] = {kMidiType, kTextType};
    char found[MAX_FILENAME_CHARS];
    // The search works on a copy, which is then read together with the folder that was found.
    std::snprintf(found, sizeof found, "%s", name);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, types, 2) != 0 || (type != kTextType && type != kMidiType))
        return false;
    read_by_type(x, found, path, type);
    // True says that the file was located, not that it was read. The readers report their own
    // errors, and callers add "could not locate" only on false.
    return true;
}

void seq_read_message(t_seq* x, symbol* s, long argc, atom* argv)
{
    // do_read takes its count as a short to match the form in which defer passes arguments on.
    defer(x, kiv::objects::as_method(&do_read), s, static_cast<short>(argc), argv);
}

void seq_write_message(t_seq* x, symbol* s, long argc, atom* argv)
{
    defer(x, kiv::objects::as_method(&do_write), s, static_cast<short>(argc), argv);
}

}  // namespace kiv::seq
