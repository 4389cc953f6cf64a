// Fuzzes the JSON reader. Any text must parse or fail cleanly; whatever parses must write
// text that parses again (in both layouts) and writes back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/json_writer_internal.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"

namespace {

t_jsonreader* g_reader = nullptr;

// Parses size bytes; the value's owner is the caller. Aborts with the error text when
// must_parse is set and the parse fails.
bool read(const char* text, size_t size, atom* out, bool must_parse)
{
    if (jsonreader_parse_len(g_reader, text, static_cast<t_atom_long>(size), out) == 0)
        return true;
    char error[256];
    jsonreader_errorstring(g_reader, text, error);
    if (must_parse) {
        std::fprintf(stderr, "written text does not parse: %s\n---\n%.*s\n---\n", error, static_cast<int>(size),
                     text);
        std::abort();
    }
    return false;
}

std::string write(const atom& a, t_atom_long format)
{
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        std::abort();
    w->format = format;
    jsonwriter_writeatom(w, &a);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text = h && *h ? std::string(*h) : std::string();
    freeobject(w);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    linklist_initclass();
    hashtab_initclass();
    atomarray_init();
    string_initclass();
    dictionary_initclass();
    jsonreader_initclass();
    jsonwriter_initclass();
    g_reader = jsonreader_new();
    return g_reader ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    atom first{};
    if (!read(text, size, &first, false))
        return 0;
    const std::string once = write(first, 1);
    atom second{};
    read(once.data(), once.size(), &second, true);
    const std::string twice = write(second, 1);
    if (twice != once) {
        std::fprintf(stderr, "write-read-write changed the text:\n---\n%s\n---\n%s\n---\n", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    atom third{};
    const std::string oneline = write(first, 0);
    read(oneline.data(), oneline.size(), &third, true);
    freeobject(first.a_w.w_obj);
    freeobject(second.a_w.w_obj);
    freeobject(third.a_w.w_obj);
    return 0;
}
