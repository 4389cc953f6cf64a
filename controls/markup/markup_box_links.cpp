// A clicked link of the markup box: its target evaluated as a message line, handed to the
// listener, or sent out of the outlet; a target beginning with ";" goes to the named receiver.
#include <string>

#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "markup/markup_box.h"

namespace kiv::controls::markup {
namespace {

// The atoms of a text, freed with this object.
class Atoms {
public:
    explicit Atoms(const char* text) { atom_setparse(&count_, &atoms_, text); }
    ~Atoms()
    {
        if (atoms_)
            sysmem_freeptr(atoms_);
    }
    Atoms(const Atoms&) = delete;
    Atoms& operator=(const Atoms&) = delete;
    long count() const { return atoms_ ? count_ : 0; }
    atom* data() const { return atoms_; }

private:
    long count_ = 0;
    atom* atoms_ = nullptr;
};

bool has_listener(t_markup* x)
{
    return x->listener && x->listenermessage && x->listenermessage->name[0];
}

// The third atom's text run as a message box runs its text: its first message out of the
// outlet, each message after a ";" to the receiver it names.
void evaluate(t_markup* x, const char* target)
{
    const Atoms atoms(target);
    if (atoms.count() < 3)
        return;
    const atom* third = atoms.data() + 2;
    std::string line = atom_gettype(third) == atomtype_symbol ? atom_getsym(third)->name : atom_string(third);
    binbuf* b = binbuf_new();
    if (!b)
        return;
    char* text = line.data();
    if (binbuf_text(b, &text, static_cast<long>(line.size())) == 0)
        binbuf_eval(b, 0, nullptr, x->outlet);
    freeobject(reinterpret_cast<object*>(b));
}

void send_to_receiver(const Atoms& atoms)
{
    const atom* av = atoms.data();
    if (atom_gettype(av + 1) != atomtype_symbol)
        return;
    void* receiver = atom_getsym(av + 1)->binding;
    if (!receiver || object_isnogood(receiver))
        return;
    atom* rest = atoms.data() + 2;
    const long n = atoms.count() - 2;
    if (atom_gettype(rest) == atomtype_symbol)
        object_method_typed(receiver, atom_getsym(rest), n - 1, rest + 1, nullptr);
    else if (n == 1)
        object_method_typed(receiver, gensym(atom_gettype(rest) == atomtype_float ? "float" : "int"), 1, rest, nullptr);
    else
        object_method_typed(receiver, gensym("list"), n, rest, nullptr);
}

}  // namespace

void markup_action(t_markup* x, const char* target)
{
    if (!target)
        return;
    if (x->evaluatehref) {
        evaluate(x, target);
        return;
    }
    if (x->preservehref) {
        if (has_listener(x))
            object_method(x->listener, x->listenermessage, target);
        else
            outlet_anything(x->outlet, gensym(target), 0, nullptr);
        return;
    }
    const Atoms atoms(target);
    if (atoms.count() == 0)
        return;
    if (atom_gettype(atoms.data()) != atomtype_semicolon) {
        if (has_listener(x))
            object_method(x->listener, x->listenermessage, atoms.count(), atoms.data());
        else
            outlet_atoms(x->outlet, static_cast<short>(atoms.count() > 32767 ? 32767 : atoms.count()), atoms.data());
        return;
    }
    if (atoms.count() > 2)
        send_to_receiver(atoms);
}

}  // namespace kiv::controls::markup
