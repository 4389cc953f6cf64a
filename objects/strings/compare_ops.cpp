// Operators that compare two texts: string.compare and string.change.
#include <cstddef>
#include <string>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// Two box classes are registered here that share one constructor and one struct but use their two
// text inlets differently. A bang of string.compare reads both texts through compute, ranks them
// byte by byte and sends one integer. A bang of string.change works on the locked frame itself: it
// tells whether the left text differs from the right one, passes it on if so, and then stores it
// as the right text for the next bang. compare_init has to run before compare_new, which allocates
// from the two class pointers set there.
kivclass* s_compare = nullptr;
kivclass* s_change = nullptr;

// Folds ASCII capitals alone, as in 'C' 67 - 65 + 97 = 99 'c'; the bytes of multi-byte UTF-8
// characters pass unchanged.
unsigned char compare_fold(unsigned char c, bool nocase)
{
    return nocase && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Negative, 0 or positive: the difference of the first differing bytes.
long compare_order(const std::string& l, const std::string& r, bool nocase)
{
    // The loop needs no bound because a text that has ended reads as 0. "ab" against "abc" stops
    // at i = 2 with 0 - 99 = -99, and equal texts stop where both read 0. A zero byte inside both
    // texts at the same place ends the comparison too.
    for (size_t i = 0;; ++i) {
        const unsigned char a = i < l.size() ? compare_fold(static_cast<unsigned char>(l[i]), nocase) : 0;
        const unsigned char b = i < r.size() ? compare_fold(static_cast<unsigned char>(r[i]), nocase) : 0;
        if (a != b || a == 0)
            return static_cast<long>(a) - static_cast<long>(b);
    }
}

// The integer outlet comes first, so it stands right of any value outlet.
void* compare_new(symbol* s, long ac, atom* av)
{
    const bool change = s == gensym("string.change");
    auto x = static_cast<t_stringop*>(object_alloc(change ? s_change : s_compare));
    if (!x)
        return nullptr;
    x->plain = outlet_new(x, nullptr);
    stringobj_setupobject_direct(x, 2, change ? 1 : 0);
    x->mode = change ? 1 : 0;
    // Atoms ahead of the attributes become the right text, so the inlets must have been set up by
    // now.
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    if (leading > 0)
        set_inlet_text(x, 1, atoms_text(leading, av));
    if (!change)
        attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void compare_bang(t_stringop* x)
{
    const bool nocase = x->casemode != 0;
    const bool ordered = x->cmpmode != 0;
    long result = 0;
    compute(x, 2, 0, [&](const Texts& in, Texts&) {
        const long o = compare_order(in[0], in[1], nocase);
        // The meaning of 0 depends on cmpmode: when ordered it means equal, otherwise it means
        // different.
        result = ordered ? o : (o == 0 ? 1 : 0);
    });
    outlet_int(x->plain, result);
}

void compare_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "string in"}, {"1 if identical, 0 if different"});
}

// The right inlet keeps the previous left text.
void change_bang(t_stringop* x)
{
    t_string* frame[kArrayobjFrameSize];
    stringobj_lock_direct(x, frame, 2, 1);
    // Both texts are copied while locked, because the string behind frame[1] is unlocked and
    // overwritten further down. A missing string or text counts as empty.
    const std::string left = frame[0] && frame[0]->text ? frame[0]->text : "";
    const std::string right = frame[1] && frame[1]->text ? frame[1]->text : "";
    const bool differ = left != right;
    if (differ && frame[kArrayobjMaxInlets])
        string_replace_nolock(frame[kArrayobjMaxInlets], left.c_str());
    // The right text is written as the default store writes inlets: under the mutex alone, so
    // no inlet lock is ever taken while an outlet's is held.
    if (t_string* r = frame[1]) {
        // Each entry is nulled once its lock is given up, so the frame no longer names a string
        // that was already unlocked here.
        string_rdunlock(r);
        frame[1] = nullptr;
        if (t_string* out = frame[kArrayobjMaxInlets]) {
            string_wrunlock(out);
            frame[kArrayobjMaxInlets] = nullptr;
        }
        string_replace(r, left.c_str());
    }
    stringobj_unlock(x, frame);
    // The integer goes out before the text, after the unlock. With "a" left and "b" right this
    // sends 1, then "a"; a second bang sends just 0, since the right text is now "a".
    outlet_int(x->plain, differ ? 1 : 0);
    if (differ)
        stringobj_outlets_send(x);
}

void change_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "string in"}, {"string out if changed", "1 if different, 0 if identical"});
}

}  // namespace

void compare_init()
{
    s_compare = op_class("string.compare", as_method(compare_new), sizeof(t_stringop), 2, 0,
                         as_method(compare_bang), as_method(compare_assist), atomtype_gimme);
    add_offset_attr(s_compare, "cmpmode", "char", 0, nullptr, nullptr, offsetof(t_stringop, cmpmode),
                    {{"style", "onoff"}, {"label", "Use Alphabetic Comparison"}});
    add_offset_attr(s_compare, "casemode", "char", 0, nullptr, nullptr, offsetof(t_stringop, casemode),
                    {{"style", "onoff"}, {"label", "Compare Case-Insensitively"}});
    op_register(s_compare, {});
    s_change = op_class("string.change", as_method(compare_new), sizeof(t_stringop), 2, 1, as_method(change_bang),
                        as_method(change_assist), atomtype_gimme);
    op_register(s_change, {});
}

}  // namespace kiv::objects::strings
