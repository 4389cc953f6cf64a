// Dictionaries from attribute text, their indented text form and the console dump.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_text.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attrargs.h"
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/object_live.h"

namespace {

constexpr std::size_t kFormatBuffer = 4096;
constexpr std::size_t kValueBuffer = 2048;
// Nested values deeper than this are posted as their line only: the stack would not hold them.
constexpr int kMaxFormatDepth = 2000;

// Posts one line to the console (no object) or, with log, to the log.
void post_line(long log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void post_line(long log, const char* fmt, ...)
{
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
    if (text.size() >= kValueBuffer)
        text.resize(kValueBuffer - 1);
    return text;
}

void dump(t_dictionary* d, long recurse, long log, int depth);

// The at sign and a name: a word that starts a key.
bool is_key_word(const atom& a)
{
    return a.a_type == atomtype_symbol && a.a_w.w_sym && a.a_w.w_sym->name[0] == '@' && a.a_w.w_sym->name[1];
}

// A retained object, released when the holder goes; null when it cannot be retained.
struct held {
    void* object = nullptr;
    explicit held(void* x)
    {
        if (x && kiv::objects::live_object_usable(x) && object_retain(x) == 0)
            object = x;
    }
    held(held&& other) noexcept : object(other.object) { other.object = nullptr; }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
    held& operator=(held&&) = delete;
    ~held()
    {
        if (object)
            object_release(object);
    }
};

void dump_nested(void* nested, long recurse, long log, int depth)
{
    post_line(log, "--begin--");
    dump(static_cast<t_dictionary*>(nested), recurse, log, depth);
    post_line(log, "--end--");
}

void dump_array(void* arr, long recurse, long log, int depth)
{
    long ac = 0;
    atom* av = nullptr;
    atomarray_copyatoms(static_cast<t_atomarray*>(arr), &ac, &av);
    std::vector<held> nested;
    for (long i = 0; i < ac && av; ++i)
        if (atomisdictionary(&av[i]))
            nested.emplace_back(atom_getobj(&av[i]));
    post_line(log, "-> atomarray (%ld items)", ac);
    std::size_t next = 0;
    for (long i = 0; i < ac && av; ++i) {
        post_line(log, "%ld: %s", i, atom_string(&av[i]));
        if (atomisdictionary(&av[i]) && nested[next++].object)
            dump_nested(atom_getobj(&av[i]), recurse, log, depth + 1);
    }
    sysmem_freeptr(av);
}

// One entry as read under the dictionary's lock: its line, and with recurse its nested value.
struct line {
    std::string text;
    held nested;
    bool is_dictionary;
};

// The lines are made under the dictionary's lock and posted after it, so that no post and no
// nested dictionary's lock happens while it is held.
void dump(t_dictionary* d, long recurse, long log, int depth)
{
    std::vector<line> lines;
    dictionary_transaction_lock(d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long k = 0; k < count && keys; ++k) {
        atom value;
        if (dictionary_getatom_unchanged(d, keys[k], &value) != 0)
            continue;
        std::string text = std::string("key: ") + keys[k]->name + ", type " +
                           std::to_string(static_cast<long>(value.a_type)) + ", value " + value_text(value);
        const bool nested =
            recurse && depth < kMaxFormatDepth && (atomisdictionary(&value) || atomisatomarray(&value));
        lines.push_back({std::move(text), held(nested ? atom_getobj(&value) : nullptr), atomisdictionary(&value) != 0});
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    dictionary_transaction_unlock(d);
    for (const line& l : lines) {
        post_line(log, "%s", l.text.c_str());
        if (!l.nested.object)
            continue;
        if (l.is_dictionary)
            dump_nested(l.nested.object, recurse, log, depth + 1);
        else
            dump_array(l.nested.object, recurse, log, depth + 1);
    }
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
    if (atom_setparse(&ac, &av, text ? text : "") == 0 && ac > 0 && av) {
        // The count travels as a short: longer texts are read in pieces ending before a key
        // word. A value longer than a piece is cut there; the rest of it, up to the next key
        // word, is then dropped as leading atoms.
        long start = 0;
        while (start < ac) {
            long n = std::min<long>(ac - start, 32767);
            if (start + n < ac) {
                long k = n;
                while (k > 0 && !is_key_word(av[start + k]))
                    --k;
                if (k > 0)
                    n = k;
            }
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
    char* block = sysmem_newptr(static_cast<t_atom_long>(rendered->size() + 1));
    if (!block)
        return -1;
    std::memcpy(block, rendered->c_str(), rendered->size() + 1);
    *text = block;
    return 0;
}

t_kiv_err dictionary_dump(t_dictionary* d, long recurse, long log)
{
    if (d)
        dump(d, recurse, log, 0);
    return 0;
}

}  // extern "C"
