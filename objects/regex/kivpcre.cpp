// The "kivpcre" class: set-up, creation, freeing and compiling a pattern.
#include "regex/kivpcre.h"

#include "common/method_cast.h"
#include "regex/kivpcre_object.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::regex {
namespace {

// Stays null until kivpcre_init has registered the class. kivpcre_new allocates from it, so
// kivpcre_init has to succeed before an object is made.
kivclass* s_class = nullptr;

t_kivpcre* as_pcre(object* x)
{
    return reinterpret_cast<t_kivpcre*>(x);
}

// Leaves the object without a pattern, and may be called when there is none, since pcre2_code_free
// accepts null. The code goes before its tables because a compiled pattern points at them.
void release_pattern(t_kivpcre* x)
{
    pcre2_code_free(x->code);
    if (x->tables)
        pcre2_maketables_free(nullptr, x->tables);
    x->code = nullptr;
    x->tables = nullptr;
}

void* kivpcre_new(const char* pattern, const char* templ)
{
    auto* x = static_cast<t_kivpcre*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    // Cleared before the setters run, because both free whatever the fields held before.
    x->code = nullptr;
    x->tables = nullptr;
    x->templ = nullptr;
    // A pattern that does not compile still yields an object: its code stays null, and executing
    // it answers -1 until a good pattern is set.
    if (pattern)
        kivpcre_set_regex(&x->ob, pattern);
    if (templ)
        kivpcre_set_substitution_string(&x->ob, templ);
    return x;
}

void kivpcre_free(t_kivpcre* x)
{
    release_pattern(x);
    if (x->templ)
        object_free(x->templ);
    x->templ = nullptr;
}

t_atom_long execute_method(object* x, const char* subject, t_atomarray** result, t_string** subst)
{
    return kivpcre_execute(x, subject, result, subst);
}

}  // namespace

t_kiv_err kivpcre_set_regex(object* ob, const char* pattern)
{
    t_kivpcre* x = as_pcre(ob);
    if (!pattern)
        return -1;
    // Tables for the character classes of the current locale.
    const uint8_t* tables = pcre2_maketables(nullptr);
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!tables || !context) {
        if (tables)
            pcre2_maketables_free(nullptr, tables);
        // Accepts null, which is the case when the context itself could not be made.
        pcre2_compile_context_free(context);
        object_error(ob, "PCRE compile error %s", "out of memory");
        return -1;
    }
    // The compiled pattern keeps this pointer and makes no copy, so the tables are stored beside
    // the code and must live as long as it does.
    pcre2_set_character_tables(context, tables);
    int code = 0;
    PCRE2_SIZE offset = 0;
    // \C could end a match inside a character, where the next search may not start. A scan
    // limits the start positions of each search.
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                         PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT, &code,
                                         &offset, context);
    // The context serves only the compilation and does not own the tables, which outlive it.
    pcre2_compile_context_free(context);
    if (!compiled) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof text);
        object_error(ob, "PCRE compile error %s", reinterpret_cast<const char*>(text));
        pcre2_maketables_free(nullptr, tables);
        return -1;
    }
    // The old pattern is dropped only now that the new one has compiled, so a failed call leaves
    // the object matching as before.
    release_pattern(x);
    x->code = compiled;
    x->tables = tables;
    return 0;
}

void kivpcre_set_substitution_string(object* ob, const char* text)
{
    t_kivpcre* x = as_pcre(ob);
    if (x->templ)
        object_free(x->templ);
    x->templ = text ? string_new(text) : nullptr;
}

t_kiv_err kivpcre_init()
{
    // The static runs the set-up once, even with several threads calling. A failure is remembered
    // too: later calls answer -1 without another try.
    static const t_kiv_err made = [] {
        common_symbols_init();
        kivclass* c = class_new("kivpcre", as_method(&kivpcre_new), as_method(&kivpcre_free), sizeof(t_kivpcre),
                                nullptr, atomtype_cant, 0);
        if (!c)
            return t_kiv_err(-1);
        add_method(c, &execute_method, "execute", atomtype_cant);
        add_method(c, &kivpcre_set_regex, "set", atomtype_cant);
        add_method(c, &kivpcre_set_substitution_string, "set_substitution_string", atomtype_cant);
        if (class_register(gensym("nobox"), c) != 0)
            return t_kiv_err(-1);
        s_class = c;
        return t_kiv_err(0);
    }();
    return made;
}

}  // namespace kiv::regex
