// Dictionaries from attribute text, their indented text form and the console dump.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/dictionary_text.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace {

constexpr std::size_t kFormatBuffer = 4096;
constexpr std::size_t kValueBuffer = 2048;

// Posts one line to the console (no object) or, with log, to the log.
void post_line(long log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void post_line(long log, const char* fmt, ...)
{
    // The 512 bytes beyond the longest value text leave room for the key and type; a longer line
    // is cut. The finished line is passed through "%s", so percent signs in a value are not read
    // as formats.
    char line[kValueBuffer + 512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (log)
        cpost("%s\n", line);
    else
        object_post(nullptr, "%s", line);
}

// The value's display text, and a string object's own text after it.
std::string value_text(const atom& a)
{
    std::string text = atom_string(&a);
    if (atomisstring(&a)) {
        const char* s = string_getptr(static_cast<t_string*>(atom_getobj(&a)));
        text += ": ";
        text += (s && *s) ? s : "(empty)";
    }
    // Cut to 2047 bytes, which with a NUL fills kValueBuffer.
    if (text.size() >= kValueBuffer)
        text.resize(kValueBuffer - 1);
    return text;
}

void dump(t_dictionary* d, long recurse, long log);

void dump_nested(const atom& a, long recurse, long log)
{
    post_line(log, "--begin--");
    dump(static_cast<t_dictionary*>(atom_getobj(&a)), recurse, log);
    post_line(log, "--end--");
}

void dump(t_dictionary* d, long recurse, long log)
{
    // Held for the whole walk, including nested dictionaries, which take their own locks on the
    // way down. The key list is freed before it is released.
    dictionary_transaction_lock(d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long k = 0; k < count && keys; ++k) {
        atom value;
        if (dictionary_getatom_unchanged(d, keys[k], &value) != 0)
            continue;
        post_line(log, "key: %s, type %ld, value %s", keys[k]->name, static_cast<long>(value.a_type),
                  value_text(value).c_str());
        // Without recurse each key gets its one line and nothing inside its value is shown.
        if (!recurse)
            continue;
        if (atomisdictionary(&value)) {
            dump_nested(value, recurse, log);
        } else if (atomisatomarray(&value)) {
            long ac = 0;
            atom* av = nullptr;
            // These atoms stay the array's own and are not freed here, unlike the key list.
            atomarray_getatoms(static_cast<t_atomarray*>(atom_getobj(&value)), &ac, &av);
            post_line(log, "-> atomarray (%ld items)", ac);
            for (long i = 0; i < ac && av; ++i) {
                post_line(log, "%ld: %s", i, atom_string(&av[i]));
                // Dictionaries inside an array are opened, while an array inside an array gets
                // just its item line.
                if (atomisdictionary(&av[i]))
                    dump_nested(av[i], recurse, log);
            }
        }
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    dictionary_transaction_unlock(d);
}

}  // namespace

extern "C" {

t_dictionary* dictionary_fromtext(const char* text)
{
    t_dictionary* d = dictionary_new_hashsize(0);
    if (!d)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    // Null, empty or unparsable text skips the reading and gives an empty dictionary; a null
    // result means that none could be made.
    if (atom_setparse(&ac, &av, text ? text : "") == 0 && ac > 0 && av) {
        // The count travels as a short: longer texts are read in pieces at key words.
        long start = 0;
        while (start < ac) {
            long n = std::min<long>(ac - start, 32767);
            // Unless the rest fits in one piece, n backs up until the next piece would begin with
            // a symbol starting with '@', so a key stays with its values. With 40000 atoms and the
            // last such symbol before the limit at 32760, the first piece is atoms 0 to 32759. n
            // stops at 1, so the loop advances even when no such symbol is found.
            if (start + n < ac)
                while (n > 1 && !(av[start + n].a_type == atomtype_symbol && av[start + n].a_w.w_sym->name[0] == '@'))
                    --n;
            attr_args_dictionary(d, static_cast<short>(n), av + start);
            start += n;
        }
    }
    sysmem_freeptr(av);
    return d;
}

t_dictionary* dictionary_vsprintf(const char* fmt, va_list args)
{
    char buffer[kFormatBuffer];
    buffer[0] = '\0';
    // Text past 4095 characters is cut. If formatting fails the buffer may hold anything, so the
    // last byte is set to NUL to bound the parse. A null fmt leaves the text empty and args
    // unread.
    if (fmt && std::vsnprintf(buffer, sizeof buffer, fmt, args) < 0)
        buffer[sizeof buffer - 1] = '\0';
    return dictionary_fromtext(buffer);
}

t_dictionary* dictionary_sprintf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_dictionary* d = dictionary_vsprintf(fmt, args);
    va_end(args);
    return d;
}

t_kiv_err dictionary_stringify(t_dictionary* d, char** text)
{
    if (!text)
        return -1;
    *text = nullptr;
    std::optional<std::string> rendered = kiv::dictionaries::dictionary_text(d);
    if (!rendered)
        return -1;
    // Copied out of the string because the caller gets a sysmem block, to be freed with
    // sysmem_freeptr; the extra byte is for the NUL.
    char* block = sysmem_newptr(static_cast<t_atom_long>(rendered->size() + 1));
    if (!block)
        return -1;
    std::memcpy(block, rendered->c_str(), rendered->size() + 1);
    *text = block;
    return 0;
}

// A null d prints nothing and still returns 0.
t_kiv_err dictionary_dump(t_dictionary* d, long recurse, long log)
{
    if (d)
        dump(d, recurse, log);
    return 0;
}

}  // extern "C"
