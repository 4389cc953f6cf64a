// Reading and writing a dictionary as a JSON file.
#include "dictionary/dictionary_internal.h"
#include "files/fileops_internal.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

extern "C" {

// Loads a dictionary from a JSON text file and saves one back. Reading parses the whole text and
// accepts only a dictionary as its result; writing serializes first, so the target is not touched
// if that yields no text. Both return 0 on success, and *d stays null when a read fails.
t_kiv_err dictionary_read(const char* filename, short path, t_dictionary** d)
{
    if (!d)
        return -1;
    *d = nullptr;
    t_filehandle fh = nullptr;
    if (const short err = path_opensysfile(filename, path, &fh, PATH_READ_PERM))
        return err;
    t_handle text = sysmem_newhandle(1);
    // The terminator is needed because the parser gets only a character pointer, without a length.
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
        // Valid JSON with another top-level value, such as [1, 2], is refused: its object is freed
        // and the result is -1.
        if (o && object_class(o) == kiv::data::dictionary_class()) {
            *d = static_cast<t_dictionary*>(o);
        } else {
            if (o)
                freeobject(o);
            err = -1;
        }
    }
    // Freed only now, because the error description above needs both the reader and the text.
    freeobject(reader);
    sysmem_freehandle(text);
    return err;
}

t_kiv_err dictionary_write(t_dictionary* d, const char* filename, short path)
{
    t_handle text = nullptr;
    const t_kiv_err made = dictionary_serializeblob(d, &text);
    // Having no text is a failure even when the serializer reported 0, so -1 stands in for it.
    if (!text)
        return made ? made : -1;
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
