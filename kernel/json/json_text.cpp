// JSON text of single values: the atom-array layer's serialize functions and the readers of
// the console's value dumps.
#include <mutex>

#include "dictionary/dictionary_text.h"
#include "json/json_reader_internal.h"
#include "json/json_text.h"
#include "json/json_writer_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/sysmem.h"
#include "atoms/atomarray_json_seam.h"
#include "text/post_values.h"

namespace kiv::json {

namespace {

// Clears the output first so that a caller can test it after any failure. A handle may come back
// along with an error, and the caller frees it in both cases.
t_kiv_err write_atom(const atom* a, t_handle* out)
{
    *out = nullptr;
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        return -4;
    const t_kiv_err err = jsonwriter_writeatom(w, a);
    jsonwriter_getoutput(w, out);
    // Detached before the writer is freed, because the handle now belongs to the caller and must
    // outlive it.
    jsonwriter_detachoutput(w, 1);
    freeobject(w);
    return err;
}

// The reader lives for this one parse, so callers get an error code but no error text.
t_kiv_err read_atom(const char* text, atom* out)
{
    t_jsonreader* r = jsonreader_new();
    if (!r)
        return -4;
    const t_kiv_err err = jsonreader_parse(r, text, out);
    freeobject(r);
    return err;
}

const kiv::atomarrays::json_functions g_functions{&write_atom, &read_atom};

std::optional<std::string> text_of(const atom& a)
{
    t_handle h = nullptr;
    const t_kiv_err err = write_atom(&a, &h);
    std::optional<std::string> text;
    // Text written with an error is dropped: values nested past kMaxNesting have "null" in their
    // place and make the writer return -1.
    if (err == 0 && h && *h)
        text = std::string(*h);
    if (h)
        sysmem_freehandle(h);
    return text;
}

}  // namespace

void install_json_value_functions()
{
    // Registered names come from the registry (no name readers).
    static const kiv::post::ValueReaders readers{nullptr, nullptr, &atomarray_json_text,
                                                 &kiv::dictionaries::dictionary_text, &dictionary_json_text};
    // Later calls do nothing; both tables are static because their addresses are handed out.
    static std::once_flag once;
    std::call_once(once, [] {
        kiv::atomarrays::set_json_functions(&g_functions);
        kiv::post::set_value_readers(&readers);
    });
}

std::optional<std::string> atomarray_json_text(void* arr)
{
    if (!arr)
        return std::nullopt;
    atom a{};
    atom_setobj(&a, arr);
    // The writer picks the form from the object's class, which is not checked here.
    return text_of(a);
}

std::optional<std::string> dictionary_json_text(void* d)
{
    if (!d)
        return std::nullopt;
    atom a{};
    atom_setobj(&a, d);
    return text_of(a);
}

}  // namespace kiv::json
