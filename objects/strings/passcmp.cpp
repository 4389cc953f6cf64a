// string.passcmp: the text goes out of the outlet of the first match text it begins with, or
// out of the last outlet. Any number of match texts: the object locks all its outlets itself.
#include <cstdio>
#include <string>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "valueobj/string_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// Routes a text to the outlet of the first match text that it begins with. The constructor turns
// each argument into a match text and makes one outlet more than there are arguments, for texts
// that match none. A bang takes the object's lock, then the inlet's and each outlet's, writes the
// text into the chosen outlet's string, and sends it after unlocking. The list of matches is
// filled at creation and merely read afterwards, so its order and the outlet numbers stay in step.
const char* const kInvalid = "##invalid##";
const char* const kEmpty = "emptystring";

struct t_passcmp {
    t_stringop op;
    // Owned by the object and held by pointer, because object_alloc hands back memory without
    // running a C++ constructor. passcmp_new creates it and passcmp_free deletes it.
    std::vector<std::string>* matches;
};

kivclass* s_passcmp = nullptr;

void* passcmp_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_passcmp*>(object_alloc(s_passcmp));
    if (!x)
        return nullptr;
    x->matches = new std::vector<std::string>;
    for (long i = 0; i < ac; ++i) {
        std::string text = atoms_text(1, av + i);
        // An empty argument still takes a place in the list, so the later match texts keep their
        // outlet numbers; the marker itself matches nothing.
        x->matches->push_back(text.empty() ? kInvalid : text);
    }
    stringobj_setupobject_direct(x, 1, static_cast<long>(x->matches->size()) + 1);
    return x;
}

void passcmp_free(t_passcmp* x)
{
    delete x->matches;
}

bool passcmp_matches(const std::string& match, const std::string& text)
{
    if (match == kInvalid)
        return false;
    // Handled before the prefix test, because an empty prefix would match every text.
    if (match.empty() || match == kEmpty)
        return text.empty() || text == kEmpty;
    // Tests the beginning of the text: "foo" matches "foobar". A text shorter than the match, such
    // as "fo", compares unequal.
    return text.compare(0, match.size(), match) == 0;
}

void passcmp_bang(t_passcmp* x)
{
    const long k = static_cast<long>(x->matches->size());
    // No frame is passed, as the number of outlets has no fixed limit; the strings are locked one
    // by one below.
    stringobj_lock_direct(x, nullptr, 0, 0);
    t_stringobj_inlet* in = stringobj_inlet_nth(x, 0);
    std::vector<t_stringobj_outlet*> outs;
    for (long i = 0; i <= k; ++i)
        outs.push_back(stringobj_outlet_nth(x, i));
    if (in && in->value)
        string_rdlock(in->value);
    for (t_stringobj_outlet* out : outs)
        if (out && out->value)
            string_wrlock(out->value);
    const std::string text = in && in->value && in->value->text ? in->value->text : "";
    // Starts at the last outlet, which stays chosen if nothing matches. With the matches "a" and
    // "ab", the text "abc" goes to outlet 0, because the scan stops at the first hit.
    long chosen = k;
    for (long i = 0; i < k; ++i)
        if (passcmp_matches((*x->matches)[static_cast<size_t>(i)], text)) {
            chosen = i;
            break;
        }
    t_stringobj_outlet* target = outs[static_cast<size_t>(chosen)];
    if (target && target->value)
        string_replace_nolock(target->value, text.c_str());
    stringobj_unlock(x, nullptr);
    if (in && in->value)
        string_rdunlock(in->value);
    for (t_stringobj_outlet* out : outs)
        if (out && out->value)
            string_wrunlock(out->value);
    // Sent after the unlocking above, so whatever the message sets off does not run under these
    // locks.
    if (target)
        outlet_string(target->outlet, target->name);
}

void passcmp_assist(t_passcmp* x, void*, long m, long a, char* s)
{
    std::vector<std::string> outlets;
    for (const std::string& match : *x->matches)
        outlets.push_back("string out if comparison matches '" + match + "'");
    outlets.emplace_back("string out if there are no matches");
    const std::string outlet = a >= 0 && static_cast<size_t>(a) < outlets.size() ? outlets[static_cast<size_t>(a)] : "";
    std::snprintf(s, kAssistSize, "%s", m == kAssistInlet ? (a == 0 ? "string in" : "") : outlet.c_str());
}

}  // namespace

void passcmp_init()
{
    s_passcmp = class_new("string.passcmp", as_method(passcmp_new), as_method(passcmp_free), sizeof(t_passcmp),
                          nullptr, atomtype_gimme, 0);
    // The counts are 0 here because the number of outlets differs from object to object;
    // passcmp_new gives the real ones.
    stringobj_setupclass(s_passcmp, 0, 0, STRINGOBJ_UNSUPPORTED_DICTIONARY | STRINGOBJ_UNSUPPORTED_ARRAY);
    class_addmethod(s_passcmp, as_method(passcmp_bang), "bang", 0);
    class_addmethod(s_passcmp, as_method(passcmp_assist), "assist", atomtype_cant, 0);
    op_register(s_passcmp, {});
}

}  // namespace kiv::objects::strings
