// Reading and writing a dictionary as a JSON file.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dictionary/dictionary_internal.h"
#include "files/fileops_internal.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace {

// The text as sysfile_writetextfile writes it with native line breaks.
std::string native_text(t_handle text)
{
    auto n = static_cast<size_t>(sysmem_handlesize(text));
    if (n && (*text)[n - 1] == 0)
        --n;
    const char* brk = kiv::sysfile::line_break(TEXT_LB_NATIVE);
    if (!*brk)
        return std::string(*text, n);
    std::string out;
    out.reserve(n);
    kiv::sysfile::LineBreaks(brk).convert(*text, n, out);
    return out;
}

// The dictionary the JSON text holds, read without posting errors; null when it holds none.
t_dictionary* parse_quietly(const std::string& text)
{
    t_jsonreader* reader = jsonreader_new();
    if (!reader)
        return nullptr;
    atom result{};
    t_dictionary* d = nullptr;
    if (jsonreader_parse(reader, text.c_str(), &result) == 0 && result.a_type == atomtype_object &&
        result.a_w.w_obj) {
        if (object_class(result.a_w.w_obj) == kiv::data::dictionary_class())
            d = static_cast<t_dictionary*>(result.a_w.w_obj);
        else
            freeobject(result.a_w.w_obj);
    }
    freeobject(reader);
    return d;
}

// Whether the file is in the Settings folder and already holds the text, or a dictionary
// equal to d (the order of keys follows symbol addresses, which differ from run to run):
// a preference file is rewritten only when its content changes.
bool settings_file_unchanged(t_dictionary* d, const char* filename, short path, t_handle text)
{
    std::string named;
    if (!filename || !*filename || !*text || !kiv::files::native_new_item(path, filename, named))
        return false;
    const std::string bytes = native_text(text);
    const bool same_text = kiv::files::holds_bytes(named, bytes.data(), bytes.size());
    // An absent or read-only file is written (or refused) as before.
    if (!same_text && ::access(named.c_str(), W_OK) != 0)
        return false;
    short settings = 0;
    if (preferences_path(nullptr, 0, &settings) != 0 || settings != path)
        return false;
    if (same_text)
        return true;
    std::ifstream in(named, std::ios::binary);
    const std::string old_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    t_dictionary* old = in.bad() ? nullptr : parse_quietly(old_text);
    const bool same = old && dictionary_compare(d, old, 0) == 0;
    if (old)
        freeobject(old);
    return same;
}

}  // namespace

extern "C" {

t_kiv_err dictionary_read(const char* filename, short path, t_dictionary** d)
{
    if (!d)
        return -1;
    *d = nullptr;
    t_filehandle fh = nullptr;
    if (const short err = path_opensysfile(filename, path, &fh, PATH_READ_PERM))
        return err;
    t_handle text = sysmem_newhandle(1);
    const t_kiv_err read = text ? sysfile_readtextfile(fh, text, 0, TEXT_NULL_TERMINATE) : -1;
    sysfile_close(fh);
    t_jsonreader* reader = read == 0 ? jsonreader_new() : nullptr;
    if (!reader) {
        if (text)
            sysmem_freehandle(text);
        return -1;
    }
    atom result{};
    t_kiv_err err = jsonreader_parse(reader, *text, &result);
    if (err != 0) {
        char description[512];
        jsonreader_errorstring(reader, *text, description);
        cpost("dictionary_read error in %s:\n%s\n", filename, description);
    } else {
        void* o = result.a_type == atomtype_object ? result.a_w.w_obj : nullptr;
        if (o && object_class(o) == kiv::data::dictionary_class()) {
            *d = static_cast<t_dictionary*>(o);
        } else {
            if (o)
                freeobject(o);
            err = -1;
        }
    }
    freeobject(reader);
    sysmem_freehandle(text);
    return err;
}

t_kiv_err dictionary_write(t_dictionary* d, const char* filename, short path)
{
    t_handle text = nullptr;
    const t_kiv_err made = dictionary_serializeblob(d, &text);
    if (!text)
        return made ? made : -1;
    if (settings_file_unchanged(d, filename, path, text)) {
        sysmem_freehandle(text);
        return 0;
    }
    // Written beside the file and renamed over it: a failed write keeps the old file whole.
    kiv::files::Replacement file;
    t_kiv_err err = kiv::files::replacement_open(filename, path, file);
    if (!err)
        err = kiv::files::replacement_close(file, sysfile_writetextfile(file.fh, text, TEXT_LB_NATIVE) == 0);
    if (err)
        object_error(nullptr, "error %d writing %s", static_cast<int>(err), filename ? filename : "");
    sysmem_freehandle(text);
    return err;
}

}  // extern "C"
