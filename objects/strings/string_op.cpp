// Class set-up, locked computation and help texts of the string operator classes.
#include "strings/string_op.h"

#include <cstring>

#include "common/method_cast.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"

namespace kiv::objects::strings {

// Sets up string operator classes and gives their methods one way to reach the texts in the value
// frame. compute is the centre: it locks the frame, copies the inlet texts, lets a callback fill
// the results, stores them and unlocks; compute_and_send then sends the outlets. The smaller
// helpers read or change a single inlet under the same frame lock, turn atoms into text, and map a
// typed name to a mode.
kivclass* op_class(const char* name, method make, long size, long n, long m, method bang, method assist,
                   long argtype, long argtype2, long own)
{
    kivclass* c = class_new(name, make, nullptr, size, nullptr, argtype, argtype2, 0);
    if (!c)
        return nullptr;
    stringobj_setupclass(c, n, m, own | STRINGOBJ_UNSUPPORTED_DICTIONARY | STRINGOBJ_UNSUPPORTED_ARRAY);
    class_addmethod(c, bang, "bang", 0);
    class_addmethod(c, assist, "assist", atomtype_cant, 0);
    return c;
}

void compute(void* x, long n, long m, const std::function<void(const Texts& in, Texts& out)>& f)
{
    // Inlet values sit at the start of the frame and outlet values from kArrayobjMaxInlets on,
    // whatever n is.
    t_string* frame[kArrayobjFrameSize];
    stringobj_lock_direct(x, frame, n, m);
    // An inlet without a value or without text stays an empty string, so callbacks can index all n
    // texts without checking.
    Texts in(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        if (frame[i] && frame[i]->text)
            in[static_cast<size_t>(i)] = frame[i]->text;
    Texts out(static_cast<size_t>(m));
    f(in, out);
    // The frame's locks are still held here, hence the storing call that takes no lock itself.
    for (long i = 0; i < m; ++i)
        if (t_string* s = frame[kArrayobjMaxInlets + i])
            string_replace_nolock(s, out[static_cast<size_t>(i)].c_str());
    stringobj_unlock(x, frame);
}

void compute_and_send(void* x, long n, long m, const std::function<void(const Texts& in, Texts& out)>& f)
{
    // Sending comes after compute has unlocked, so receivers do not run under the frame's locks.
    compute(x, n, m, f);
    stringobj_outlets_send(x);
}

void with_lock(void* x, const std::function<void()>& f)
{
    stringobj_lock_direct(x, nullptr, 0, 0);
    f();
    stringobj_unlock(x, nullptr);
}

std::string inlet_text(void* x, long i)
{
    std::string text;
    stringobj_lock_direct(x, nullptr, 0, 0);
    if (t_stringobj_inlet* in = stringobj_inlet_nth(x, i); in && in->value) {
        // The value has its own lock besides the frame's mutex; the text is copied while both are
        // held.
        string_rdlock(in->value);
        text = in->value->text ? in->value->text : "";
        string_rdunlock(in->value);
    }
    stringobj_unlock(x, nullptr);
    return text;
}

void set_inlet_text(void* x, long i, const std::string& text)
{
    stringobj_lock_direct(x, nullptr, 0, 0);
    if (t_stringobj_inlet* in = stringobj_inlet_nth(x, i); in && in->value)
        string_replace(in->value, text.c_str());
    stringobj_unlock(x, nullptr);
}

std::string atoms_text(long ac, const atom* av)
{
    if (ac <= 0 || !av)
        return "";
    // The text returned here belongs to this function, so it is copied into a string and then
    // freed.
    char* text = stringobj_atoms_text(ac, av);
    std::string out = text ? text : "";
    if (text)
        sysmem_freeptr(text);
    return out;
}

void send_word(void* outlet, const std::string& text)
{
    outlet_anything(outlet, gensym(text.c_str()), 0, nullptr);
}

long mode_of(symbol* s, std::initializer_list<std::pair<const char*, long>> names)
{
    for (const auto& [name, mode] : names)
        if (s && std::strcmp(s->name, name) == 0)
            return mode;
    return 0;
}

}  // namespace kiv::objects::strings
