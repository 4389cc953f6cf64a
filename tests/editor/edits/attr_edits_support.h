// Readers of the controller's top command and of attribute values as text, for the attribute
// and data edit tests.
#pragma once

#include <string>
#include <vector>

#include "edits_fixture.h"
#include "kiv/jattrtools.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace edits_test {

// Turns atoms, attribute values and recorded invocations into plain strings that tests can compare
// directly. The readers of values and invocations pass their atoms through this function, which
// returns an empty string when there are none. The invocation readers take a null list as an empty
// one and keep the list's order.
inline std::string atoms_text(t_atom_long ac, const atom* av)
{
    if (ac <= 0)
        return "";
    long size = 0;
    char* text = nullptr;
    atom_gettext(static_cast<long>(ac), av, &size, &text, 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

inline std::string value_text(object* o, const char* attr)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Fills av with memory that belongs to the caller; it is released once the text has been
    // copied out.
    object_attr_getvalueof_ext(o, gensym(attr), &ac, &av);
    std::string out = atoms_text(ac, av);
    if (av)
        sysmem_freeptr(av);
    return out;
}

inline t_undoable_command* top_command(t_jpatchercontroller* c)
{
    // Index 0 of the undo stack is its top, the command that the next undo would take.
    return static_cast<t_undoable_command*>(linklist_getindex(c->undomanager->undostack, 0));
}

// The invocations of the list with that selector, each as its atoms' text (objects as "obj").
inline std::vector<std::string> recorded(t_linklist* list, const char* selector)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i) {
        auto* inv = static_cast<t_invocation*>(linklist_getindex(list, i));
        if (inv->selector != gensym(selector))
            continue;
        std::string text;
        for (t_atom_long k = 0; k < inv->count; ++k) {
            // An object is written as the fixed word "obj", because its address would differ from
            // run to run. A box followed by the number 3 reads "obj 3".
            const atom* a = inv->arguments + k;
            text += (k ? " " : "") + (atom_gettype(a) == atomtype_object ? std::string("obj") : atoms_text(1, a));
        }
        out.push_back(text);
    }
    return out;
}

// "setattr" invocations of the attribute: the values as text.
inline std::vector<std::string> setattr_values(t_linklist* list, const char* attr)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i) {
        // The arguments of "setattr" hold the attribute name at 0, the number of values at 2 and
        // the values themselves from 3 on; the one at 1 is not looked at.
        auto* inv = static_cast<t_invocation*>(linklist_getindex(list, i));
        if (inv->selector == gensym("setattr") && atom_getsym(inv->arguments) == gensym(attr))
            out.push_back(atoms_text(atom_getlong(inv->arguments + 2), inv->arguments + 3));
    }
    return out;
}

inline std::vector<atom> rgba_atoms(double r, double g, double b, double a)
{
    std::vector<atom> v(4);
    atom_setfloat(&v[0], r);
    atom_setfloat(&v[1], g);
    atom_setfloat(&v[2], b);
    atom_setfloat(&v[3], a);
    return v;
}

}  // namespace edits_test
