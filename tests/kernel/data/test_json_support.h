// Shared by the JSON tests: kernel classes, parsing and writing helpers, golden files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json/json_reader_internal.h"
#include "json/json_writer_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"
#include "support/source_dir.h"

namespace kiv::test {

// Builds the kernel classes once per test program and gives the JSON tests short ways from text to
// value and back. A parse goes through a new reader into a Parsed, which keeps the result and
// frees the object it holds, while write_value sends an atom through a new writer and hands back a
// plain string. SetUp has to run before the helpers are used, since they make objects of the
// classes it sets up. The remaining helpers look into results, read golden files and take the
// number of live dictionaries from the log.
class JsonEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        linklist_initclass();
        hashtab_initclass();
        atomarray_init();
        string_initclass();
        dictionary_initclass();
        attr_init();
        jsonreader_initclass();
        jsonwriter_initclass();
    }
};

// An inline variable has one definition in the whole program, so the environment is registered
// once however many test files include this header. GoogleTest takes ownership of the pointer.
inline ::testing::Environment* const json_environment = ::testing::AddGlobalTestEnvironment(new JsonEnvironment);

// Owns the value of a parse.
struct Parsed {
    // Starting as an error means that a Parsed nobody filled frees nothing and gives null from
    // dict() and array().
    t_kiv_err err = -1;
    atom value{};
    std::string error;

    Parsed() = default;
    // A copy would free the same object a second time in its destructor.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    ~Parsed()
    {
        if (err == 0 && value.a_type == atomtype_object && value.a_w.w_obj)
            freeobject(value.a_w.w_obj);
    }
    t_dictionary* dict() const
    {
        // gensym gives one pointer per name, so comparing pointers compares class names. The
        // result is still owned by this Parsed.
        return err == 0 && value.a_type == atomtype_object && object_classname(value.a_w.w_obj) == gensym("dictionary")
                   ? static_cast<t_dictionary*>(value.a_w.w_obj)
                   : nullptr;
    }
    t_atomarray* array() const
    {
        return err == 0 && value.a_type == atomtype_object && object_classname(value.a_w.w_obj) == gensym("atomarray")
                   ? static_cast<t_atomarray*>(value.a_w.w_obj)
                   : nullptr;
    }
};

// Parses text (all of its bytes, NULs included) with a new reader.
inline void parse(const std::string& text, Parsed& out)
{
    t_jsonreader* r = jsonreader_new();
    // A failed ASSERT leaves only this function; the caller goes on, with err still -1 if out was
    // new.
    ASSERT_NE(r, nullptr);
    out.err = jsonreader_parse_len(r, text.data(), static_cast<t_atom_long>(text.size()), &out.value);
    char buf[256];
    // The message has to be fetched while the reader still exists.
    jsonreader_errorstring(r, text.c_str(), buf);
    out.error = buf;
    freeobject(r);
}

// The text a new writer (format 1 or 0) gives for one value; err receives its result.
inline std::string write_value(const atom& a, t_atom_long format = 1, t_kiv_err* err = nullptr)
{
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        return "<no writer>";
    w->format = format;
    const t_kiv_err e = jsonwriter_writeatom(w, &a);
    if (err)
        *err = e;
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    // Copies the text before the writer is freed, because the output goes with the writer unless
    // it was detached.
    std::string text = h && *h ? std::string(*h) : std::string();
    freeobject(w);
    return text;
}

inline std::string write_object(void* o, t_atom_long format = 1)
{
    // The object stays with the caller, who can write it again and must free it.
    atom a{};
    atom_setobj(&a, o);
    return write_value(a, format);
}

// The atom under key (not converted).
inline atom entry(t_dictionary* d, const char* key)
{
    atom a{};
    EXPECT_EQ(dictionary_getatom_unchanged(d, gensym(key), &a), 0) << key;
    return a;
}

// The text of a string object atom, or "<not a string>".
inline std::string string_text(const atom& a)
{
    if (a.a_type != atomtype_object || object_classname(a.a_w.w_obj) != gensym("string"))
        return "<not a string>";
    const char* t = string_getptr(static_cast<t_string*>(a.a_w.w_obj));
    return t ? t : "";
}

inline std::filesystem::path golden_dir()
{
    return kiv::test::source_dir() / "tests/kernel/data/json";
}

inline std::string read_file(const std::filesystem::path& p)
{
    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Dictionaries alive now, as the kernel reports them.
inline long long dictionaries_alive()
{
    LogCapture log;
    dictionary_postinstances();
    for (const std::string& line : log.lines()) {
        long long alive = 0;
        long long made = 0;
        // Both numbers must be read for a line to count; the second only confirms its form.
        // Without such a line the result is -1.
        if (std::sscanf(line.c_str(), "dictionary: %lld instances alive, %lld", &alive, &made) == 2)
            return alive;
    }
    return -1;
}

}  // namespace kiv::test
