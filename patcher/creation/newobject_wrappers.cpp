// The entry points that wrap "newobject": a dictionary, a formatted attribute list, or the
// text of an object box.
#include <cctype>
#include <cstdarg>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "creation/creation_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

constexpr std::size_t kBufferSize = 4096;

// Sends "newobject" with the dictionary; the box, or null on an error.
void* send_newobject(void* patcher, t_dictionary* d)
{
    if (!patcher || !d)
        return nullptr;
    atom a;
    atom rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    if (object_method_typed(patcher, lit<"newobject">(), 1, &a, &rv) != 0)
        return nullptr;
    return atom_getobj(&rv);
}

// The dictionary under "box" of a new wrapper, sent and freed with the wrapper.
void* send_wrapped(void* patcher, t_dictionary* d)
{
    if (!d)
        return nullptr;
    t_dictionary* wrapper = dictionary_new();
    if (!wrapper) {
        object_free(d);
        return nullptr;
    }
    dictionary_appenddictionary(wrapper, lit<"box">(), reinterpret_cast<object*>(d));
    void* box = send_newobject(patcher, wrapper);
    object_free(wrapper);
    return box;
}

// A cut text ends with whole UTF-8 characters: a lead byte whose sequence the cut shortened
// goes with its continuation bytes.
void drop_split_character(std::string& s)
{
    const std::size_t end = s.size();
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        const auto c = static_cast<unsigned char>(s[end - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back)
            s.resize(end - back);
        return;
    }
}

}  // namespace

std::string boxtext_attributes(const char* text)
{
    if (!text)
        text = "";
    std::string out;
    // The word newobj, not a class name that begins with it.
    if (std::strncmp(text, "newobj", 6) == 0 && (!text[6] || std::isspace(static_cast<unsigned char>(text[6])))) {
        out = "@kivclass ";
        out.append(text, strnlen(text, kBufferSize - 1 - out.size()));
        return out;
    }
    // Quotes and backslashes are escaped, so the text reads back as it was. Room is kept for
    // the closing quote and the terminating zero; an escaped character is copied whole or not
    // at all.
    constexpr std::size_t kLimit = kBufferSize - 2;
    out = "@kivclass newobj @text \"";
    const char* p = text;
    for (; *p && out.size() < kLimit; ++p) {
        if (*p == '"' || *p == '\\') {
            if (out.size() + 2 > kLimit)
                break;
            out += '\\';
        }
        out += *p;
    }
    if (*p)
        drop_split_character(out);
    out += '"';
    return out;
}

}  // namespace kiv::patcher

extern "C" {

void* newobject_fromdictionary(void* patcher, t_dictionary* d)
{
    return kiv::patcher::send_newobject(patcher, d);
}

void* newobject_sprintf(void* patcher, const char* fmt, ...)
{
    if (!patcher || !fmt)
        return nullptr;
    va_list args;
    va_start(args, fmt);
    t_dictionary* d = dictionary_vsprintf(fmt, args);
    va_end(args);
    return kiv::patcher::send_wrapped(patcher, d);
}

void* newobject_fromboxtext(void* patcher, const char* text)
{
    if (!patcher)
        return nullptr;
    const std::string attributes = kiv::patcher::boxtext_attributes(text);
    return kiv::patcher::send_wrapped(patcher, dictionary_fromtext(attributes.c_str()));
}

}  // extern "C"
