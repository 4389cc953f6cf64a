// "gettext" (a value as text, possibly shortened) and "getformat" (an argument template).
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/charset.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

namespace kiv::objects {

namespace {

// Answers two attribute messages: one gives the value as readable text, the other a row of dollar
// atoms as long as the value. Both may fetch the value through the attribute's getter, and they
// free those atoms before returning. The text path limits the number of atoms first and the number
// of characters second; either cut asks for the " ..." tail. The result goes into the caller's
// buffer or into a newly allocated one.
constexpr const char kEllipsis[] = " ...";

bool has_text(symbol* type)
{
    const AttrSymbols& s = attr_syms();
    return type == s.s_char || type == s.s_long || type == s.int32 || type == s.atom_long ||
           type == s.s_symbol || type == s.float32 || type == s.float64 || type == s.atom;
}

// Cuts the text after maxchars UTF-8 characters; true when something was cut.
bool cut_characters(char* text, t_atom_long maxchars)
{
    // A limit of 0 or less means no limit.
    if (maxchars <= 0 || !text)
        return false;
    long bytes = 0;
    if (charset_utf8_count(text, &bytes) <= maxchars)
        return false;
    // The limit counts characters, but the cut needs a byte offset: "héllo" with maxchars 2 has 5
    // characters and is cut at byte 3, because é takes two bytes.
    long offset = 0;
    if (!charset_utf8_offset(text, static_cast<long>(maxchars), &offset) || offset < 0)
        return false;
    text[offset] = '\0';
    return true;
}

}  // namespace

void* attr_method_gettext(t_attr* a, void* owner, t_atom_long* size, char** text, t_atom_long maxatoms,
                          t_atom_long maxchars, t_atom_long flags)
{
    if (!a || !owner || !size || !text)
        return reinterpret_cast<void*>(-1);
    symbol* type = attr_type_of(a);
    t_atom_long ac = 0;
    atom* av = nullptr;
    attr_send_get(a, owner, &ac, &av);
    // A value without atoms or of a type without a text form is no error: the answer is null, as
    // on success, and *text and *size stay untouched.
    if (ac <= 0 || !av || !has_text(type)) {
        if (av)
            sysmem_freeptr(av);
        return nullptr;
    }
    t_atom_long n = ac;
    bool shortened = false;
    // Only numeric types are cut by atom count; "symbol" and "atom" values are formatted whole,
    // and only maxchars can shorten them.
    if (type != attr_syms().s_symbol && type != attr_syms().atom && maxatoms > 0 && maxatoms < ac) {
        n = maxatoms;
        shortened = true;
    }
    long textsize = 0;
    char* formatted = nullptr;
    const t_kiv_err err = atom_gettext(static_cast<long>(n), av, &textsize, &formatted, static_cast<long>(flags));
    sysmem_freeptr(av);
    if (err != 0 || !formatted)
        return reinterpret_cast<void*>(err != 0 ? err : -4);
    if (cut_characters(formatted, maxchars))
        shortened = true;

    const std::size_t length = std::strlen(formatted);
    // A null *text or a size of 0 or less asks for a new block, which is left to the caller. It is
    // sized for the text, its terminator and, if shortened, the 4 bytes of the tail: 10 + 1 + 4 =
    // 15.
    if (!*text || *size <= 0) {
        const std::size_t want = length + 1 + (shortened ? sizeof kEllipsis - 1 : 0);
        *text = sysmem_newptr(want);
        if (!*text) {
            sysmem_freeptr(formatted);
            *size = 0;
            return reinterpret_cast<void*>(-4);
        }
        *size = static_cast<t_atom_long>(want);
    }
    // Copy within the caller's size, always terminated; the tail " ..." goes in if it fits.
    const auto room = static_cast<std::size_t>(*size);
    // room is at least 1 here, so room - 1 cannot wrap around.
    const std::size_t copied = std::min(length, room - 1);
    std::memcpy(*text, formatted, copied);
    (*text)[copied] = '\0';
    if (shortened)
        strncat_zero(*text, kEllipsis, static_cast<long>(room));
    sysmem_freeptr(formatted);
    return nullptr;
}

void* attr_method_getformat(t_attr* a, void* owner, t_atom_long* ac, atom** av)
{
    if (!a || !ac || !av)
        return reinterpret_cast<void*>(-2);
    auto n = reinterpret_cast<t_atom_long>(object_method(a, attr_syms().getsize));
    // A reported size of 5 or more gives way to the number of atoms the value holds now: 12 with 3
    // atoms held becomes 3. With none held, 12 stays and is clamped to 9 below.
    if (n >= 5 && a->get) {
        t_atom_long count = 0;
        atom* values = nullptr;
        method_as<attr_getter_fn>(a->get)(owner, a, &count, &values);
        // The getter was called directly, so the get filter has to be applied here.
        if (a->filterget && values)
            attr_apply_filter(a->filterget, owner, a, count, values);
        if (values) {
            if (count > 0)
                n = count;
            sysmem_freeptr(values);
        }
    }
    n = std::clamp<t_atom_long>(n, 1, 9);
    long count = static_cast<long>(*ac);
    atom* array = *av;
    // A caller array smaller than the template is refused (nothing written).
    if (atom_alloc_array(static_cast<long>(n), &count, &array, nullptr) != 0)
        return reinterpret_cast<void*>(-1);
    for (t_atom_long i = 0; i < n; ++i) {
        array[i].a_type = atomtype_dollar;
        array[i].a_w.w_long = i + 1;
    }
    *ac = count;
    *av = array;
    return reinterpret_cast<void*>(n);
}

}  // namespace kiv::objects
