// What the string operator classes share: the instance, class set-up on the string side of
// the value frame, one computation under the frame's locks, and help texts.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/operator_class.h"
#include "kiv/kernel.h"

namespace kiv::objects::strings {

// An instance of the simpler classes: the frame lives in the obex; these are the settings.
struct t_stringop {
    object ob;
    long mode;          // chosen by the name the box was typed with
    t_atom_long first;  // rotation, split point, index or start
    t_atom_long second; // end
    long has_end;
    char cmpmode;
    char casemode;
    void* plain;        // the plain outlet, when the class has one
};

using Texts = std::vector<std::string>;

inline t_stringop* op_alloc(kivclass* c)
{
    return static_cast<t_stringop*>(object_alloc(c));
}

// A class of the family: constructor arguments (0 terminated, at most two), the frame with n
// value inlets and m value outlets ("dictionary" and "array" not understood; own keeps the
// class's own typed methods, ARRAYOBJ_OWN_*), "bang" and "assist".
kivclass* op_class(const char* name, method make, long size, long n, long m, method bang, method assist,
                   long argtype = 0, long argtype2 = 0, long own = 0);

// Registration and help texts (common/operator_class.h).
using kiv::objects::assist_text;
using kiv::objects::helpname;
using kiv::objects::op_register;

// Copies the n inlet texts and writes the m outlet texts that compute fills, under the frame's
// locks; the value outlets are not sent.
void compute(void* x, long n, long m, const std::function<void(const Texts& in, Texts& out)>& f);
// compute, then every value outlet sends, the rightmost first.
void compute_and_send(void* x, long n, long m, const std::function<void(const Texts& in, Texts& out)>& f);

// Runs f under the frame's mutex: settings that a computation reads are changed this way.
void with_lock(void* x, const std::function<void()>& f);

// The text of value inlet i, read under the frame's mutex; replacing it likewise.
std::string inlet_text(void* x, long i);
void set_inlet_text(void* x, long i, const std::string& text);

// The plain text of atoms (symbols unquoted, values by their text); empty for none.
std::string atoms_text(long ac, const atom* av);

// A message whose selector is the text, with no arguments.
void send_word(void* outlet, const std::string& text);

// Mode from the name typed: the index of the name in the list (aliases of one mode may be
// listed with the same index by repeating the pair), 0 when not found.
long mode_of(symbol* s, std::initializer_list<std::pair<const char*, long>> names);

}  // namespace kiv::objects::strings
