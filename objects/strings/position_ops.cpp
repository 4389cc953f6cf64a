// Operators that cut texts by character position: string.rotate, string.reverse, string.split,
// string.index, string.substring and string.remove.
#include <algorithm>

#include "common/cut_extents.h"
#include "common/method_cast.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "strings/utf8_chars.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

using PositionChars = std::vector<std::string_view>;

// The settings are read by the computations under the frame's mutex.
void position_store_first(t_stringop* x, t_atom_long n)
{
    // Sends nothing: the new number takes effect with the next bang.
    with_lock(x, [x, n] { x->first = n; });
}

void position_store_second(t_stringop* x, t_atom_long n)
{
    with_lock(x, [x, n] { x->second = n; });
}

// An integer inlet "in1", then m value outlets behind one value inlet.
t_stringop* with_int_inlet(kivclass* c, long m, t_atom_long value)
{
    t_stringop* x = op_alloc(c);
    if (!x)
        return nullptr;
    // The integer inlet is made before the value inlet is set up, so that it stands to the right
    // of it.
    intin(x, 1);
    stringobj_setupobject_direct(x, 1, m);
    // Set without with_lock, since the object has not been handed out yet.
    x->first = value;
    return x;
}

// string.rotate

kivclass* s_rotate = nullptr;

void* rotate_new(t_atom_long r)
{
    return with_int_inlet(s_rotate, 1, r);
}

void rotate_bang(t_stringop* x)
{
    compute_and_send(x, 1, 1, [x](const Texts& in, Texts& out) {
        const t_atom_long r = x->first;
        const PositionChars chars = utf8_chars(in[0]);
        const auto c = static_cast<t_atom_long>(chars.size());
        // An empty text has to leave here, because the remainder below would divide by zero.
        if (c == 0)
            return;
        // The remainder keeps the sign of r and drops whole turns, so 7 on five characters acts
        // like 2. For "abcde", r = 2 gives cut = 3 and "deabc", while r = -2 gives cut = 2 and
        // "cdeab". With k = 0 the cut is at the end and the text stays as it was.
        const t_atom_long k = r % c;
        const auto cut = static_cast<size_t>(k >= 0 ? c - k : -k);
        out[0] = join_chars(chars, cut, chars.size()) + join_chars(chars, 0, cut);
    });
}

void rotate_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string to rotate", "positions to rotate (negative to rotate left)"}, {"string out"});
}

// string.reverse

kivclass* s_reverse = nullptr;

void* reverse_new()
{
    t_stringop* x = op_alloc(s_reverse);
    if (x)
        stringobj_setupobject_direct(x, 1, 1);
    return x;
}

void reverse_bang(t_stringop* x)
{
    compute_and_send(x, 1, 1, [](const Texts& in, Texts& out) {
        // Reverses views of whole characters, not bytes, so a multi-byte character keeps its byte
        // order and stays valid.
        PositionChars chars = utf8_chars(in[0]);
        std::reverse(chars.begin(), chars.end());
        out[0] = join_chars(chars, 0, chars.size());
    });
}

void reverse_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {"reversed string out"});
}

// string.split

kivclass* s_split = nullptr;

void* split_new(t_atom_long point)
{
    return with_int_inlet(s_split, 2, point);
}

void split_bang(t_stringop* x)
{
    compute_and_send(x, 1, 2, [x](const Texts& in, Texts& out) {
        const t_atom_long point = x->first;
        const PositionChars chars = utf8_chars(in[0]);
        // A point outside the text is moved to the nearer end: for "abc", 5 becomes 3 and the
        // second part is empty, while -1 becomes 0 and the first part is empty. The two parts
        // together are always the whole text.
        const auto s = static_cast<size_t>(std::clamp<t_atom_long>(point, 0, static_cast<t_atom_long>(chars.size())));
        out[0] = join_chars(chars, 0, s);
        out[1] = join_chars(chars, s, chars.size());
    });
}

void split_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "string in"}, {"string < of split point", "string >= of split point"});
}

// string.index, string.at

kivclass* s_index = nullptr;

void* index_new(symbol*, long ac, atom* av)
{
    t_stringop* x = with_int_inlet(s_index, 1, ac > 0 ? atom_getlong(av) : 0);
    // Made after the value outlet, so it stands to the left of it, in the order index_assist names
    // them.
    if (x)
        x->plain = outlet_new(x, nullptr);
    return x;
}

void index_bang(t_stringop* x)
{
    std::string target;
    bool found = false;
    compute(x, 1, 1, [&](const Texts& in, Texts& out) {
        const t_atom_long index = x->first;
        const PositionChars chars = utf8_chars(in[0]);
        const auto c = static_cast<t_atom_long>(chars.size());
        // A negative index counts from the end: with four characters, -1 becomes 3, the last one,
        // and -5 becomes -1, which is out of range.
        const t_atom_long t = index >= 0 ? index : index + c;
        // Out of range, the text passes through whole and found stays false, so nothing leaves the
        // plain outlet.
        if (t < 0 || t >= c) {
            out[0] = in[0];
            return;
        }
        found = true;
        // Copied into a string because the view points into in[0], while target is used after the
        // callback has ended.
        target = std::string(chars[static_cast<size_t>(t)]);
        const auto at = static_cast<size_t>(t);
        // For the last character at + 1 equals the size, and the second part is empty.
        out[0] = join_chars(chars, 0, at) + join_chars(chars, at + 1, chars.size());
    });
    // The remaining text goes out first and the character second, from the right outlet to the
    // left.
    stringobj_outlets_send(x);
    if (found)
        send_word(x->plain, target);
}

void index_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "position in string to extract (0-based)"},
                {"indexed element of the string", "string with indexed element removed"});
}

// string.substring, string.sub, string.slice

kivclass* s_substring = nullptr;

// Numbers set the start and, when there are two or more, the end.
void substring_set(t_stringop* x, long ac, const atom* av)
{
    // Everything is reset first, so a single number also drops an end that was set earlier.
    // has_end tells a given end of 0 from no end at all.
    x->first = 0;
    x->second = 0;
    x->has_end = 0;
    if (ac > 0)
        x->first = atom_getlong(av);
    if (ac > 1) {
        x->second = atom_getlong(av + 1);
        x->has_end = 1;
    }
}

long substring_atomproc(t_stringop* x, long ac, atom* av, long kind)
{
    // Inlet 1 takes the indices, and messages at another inlet are stored in the default way.
    if (proxy_getinlet(x) != 1)
        return stringobj_atomproc_default(x, ac, av, kind);
    // Relies on the order of the kind constants; a message outside this range is ignored and the
    // old indices stay.
    if (kind < ARRAYOBJ_KIND_INT || kind > ARRAYOBJ_KIND_LIST)
        return 0;
    // The fields change together under the lock, so a computation cannot see a new start with an
    // old end.
    with_lock(x, [&] { substring_set(x, ac, av); });
    return 0;
}

void* substring_new(symbol* s, long ac, atom* av)
{
    t_stringop* x = op_alloc(s_substring);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 2, 1);
    // string.sub gets mode 0 and so behaves just like string.substring.
    x->mode = s == gensym("string.slice") ? 1 : 0;
    substring_set(x, ac, av);
    return x;
}

void substring_bang(t_stringop* x)
{
    const bool slice = x->mode == 1;
    compute_and_send(x, 2, 1, [x, slice](const Texts& in, Texts& out) {
        const t_atom_long start = x->first, end = x->second;
        const bool has_end = x->has_end;
        const PositionChars chars = utf8_chars(in[0]);
        const auto c = static_cast<t_atom_long>(chars.size());
        // With no characters there is no valid position for the extents, so the cut is skipped.
        if (c == 0)
            return;
        const auto [s, e] = cut_extents(start, end, has_end, slice, c);
        // A slice whose start lies after its end gives no text, while a substring goes on and
        // reads backwards.
        if (slice && s > e)
            return;
        if (s <= e) {
            // e is the last character kept, hence the + 1: in "abcd", s = 1 and e = 2 join
            // positions 1 up to 3 and give "bc".
            out[0] = join_chars(chars, static_cast<size_t>(s), static_cast<size_t>(e) + 1);
        } else {
            // Reads from s down to e: in "abcd", s = 3 and e = 1 give "dcb". The counter is
            // signed, so the loop also ends when e is 0 and i drops to -1.
            for (t_atom_long i = s; i >= e; --i)
                out[0] += chars[static_cast<size_t>(i)];
        }
    });
}

void substring_assist(t_stringop* x, void*, long m, long a, char* s)
{
    const bool slice = x->mode == 1;
    assist_text(s, m, a,
                {"string in", std::string(slice ? "slice" : "subsstring") + " indices (0-based)"},
                {std::string(slice ? "sliced string" : "substring") + " out"});
}

void substring_helpname(t_stringop* x, char* s)
{
    helpname(s, x->mode == 1 ? "string.slice" : "string.substring");
}

// string.remove

kivclass* s_remove = nullptr;

void* remove_new(t_atom_long start, t_atom_long end)
{
    t_stringop* x = op_alloc(s_remove);
    if (!x)
        return nullptr;
    // The inlets are made from right to left: the end, the start, then the text.
    intin(x, 2);
    intin(x, 1);
    stringobj_setupobject_direct(x, 1, 1);
    x->first = start;
    x->second = end;
    return x;
}

void remove_bang(t_stringop* x)
{
    compute_and_send(x, 1, 1, [x](const Texts& in, Texts& out) {
        const t_atom_long start = x->first, end = x->second;
        const PositionChars chars = utf8_chars(in[0]);
        const auto c = static_cast<t_atom_long>(chars.size());
        if (c == 0)
            return;
        // Needs c > 0, which the test above ensures, as the upper bound c - 1 must not lie below
        // 0.
        const t_atom_long s = std::clamp<t_atom_long>(start, 0, c - 1);
        // An end of 0 means that just the character at the start is removed: "abcde" with start 2
        // and end 0 gives "abde". A negative end is clamped to position 0 instead, so start 2 and
        // end -1 remove positions 0 to 2 and leave "de".
        const t_atom_long e = end == 0 ? s : std::clamp<t_atom_long>(end, 0, c - 1);
        // The two ends may come in either order: start 3 and end 1 remove positions 1 to 3 of
        // "abcde" and leave "ae".
        const auto lo = static_cast<size_t>(std::min(s, e)), hi = static_cast<size_t>(std::max(s, e));
        out[0] = join_chars(chars, 0, lo) + join_chars(chars, hi + 1, chars.size());
    });
}

void remove_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "remove start index (0-based)", "remove end index (0-based)"},
                {"string out"});
}

}  // namespace

void rotate_init()
{
    s_rotate = op_class("string.rotate", as_method(rotate_new), sizeof(t_stringop), 1, 1, as_method(rotate_bang),
                        as_method(rotate_assist), atomtype_long_or_zero);
    // The name belongs to integer inlet 1, which with_int_inlet creates; a number there is stored
    // without a bang.
    class_addmethod(s_rotate, as_method(position_store_first), "in1", atomtype_long, 0);
    op_register(s_rotate, {});
}

void reverse_init()
{
    s_reverse = op_class("string.reverse", as_method(reverse_new), sizeof(t_stringop), 1, 1, as_method(reverse_bang),
                         as_method(reverse_assist));
    op_register(s_reverse, {});
}

void split_init()
{
    // The counts 1 and 2 agree with the setup call, where split_new asks for two value outlets.
    s_split = op_class("string.split", as_method(split_new), sizeof(t_stringop), 1, 2, as_method(split_bang),
                       as_method(split_assist), atomtype_long_or_zero);
    class_addmethod(s_split, as_method(position_store_first), "in1", atomtype_long_or_zero, 0);
    op_register(s_split, {});
}

void index_init()
{
    // The arguments come as a list of atoms, from which index_new takes the first as the index.
    s_index = op_class("string.index", as_method(index_new), sizeof(t_stringop), 1, 1, as_method(index_bang),
                       as_method(index_assist), atomtype_gimme);
    class_addmethod(s_index, as_method(position_store_first), "in1", atomtype_long, 0);
    op_register(s_index, {"string.at"});
}

void substring_init()
{
    s_substring = op_class("string.substring", as_method(substring_new), sizeof(t_stringop), 2, 1,
                           as_method(substring_bang), as_method(substring_assist), atomtype_gimme);
    // Handles the messages of both inlets; without it, numbers at inlet 1 would not reach
    // substring_set.
    class_addmethod(s_substring, as_method(substring_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_substring, as_method(substring_helpname), "helpname", atomtype_cant, 0);
    // Of these names just string.slice changes the mode in substring_new.
    op_register(s_substring, {"string.sub", "string.slice"});
}

void remove_init()
{
    s_remove = op_class("string.remove", as_method(remove_new), sizeof(t_stringop), 1, 1, as_method(remove_bang),
                        as_method(remove_assist), atomtype_long_or_zero, atomtype_long_or_zero);
    // in1 and in2 match the two intin calls in remove_new: the first sets the start, the second
    // the end.
    class_addmethod(s_remove, as_method(position_store_first), "in1", atomtype_long_or_zero, 0);
    class_addmethod(s_remove, as_method(position_store_second), "in2", atomtype_long_or_zero, 0);
    op_register(s_remove, {});
}

}  // namespace kiv::objects::strings
