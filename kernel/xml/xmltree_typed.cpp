// Typed accessors of node values and element attributes: symbols, 64-bit integers and
// 32-bit floats, one at a time or as arrays of at most 2,048 values.
#include <algorithm>
#include <vector>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// The primary template has no body, so asking for a type other than the three specialised below
// fails to build instead of converting in some unplanned way. The type appears only in the result,
// which is why callers have to spell it out, as in from_atom<T>(av[0]).
template <class T>
T from_atom(const atom& a);
template <>
symbol* from_atom<symbol*>(const atom& a)
{
    return atom_getsym(&a);
}
template <>
t_atom_long from_atom<t_atom_long>(const atom& a)
{
    return atom_getlong(&a);
}
// The result is narrowed to 32 bits whatever the atom holds, so large whole numbers lose digits:
// 16777217 comes back as 16777216.
template <>
float from_atom<float>(const atom& a)
{
    return static_cast<float>(atom_getfloat(&a));
}

// These overloads are picked by the argument's type, which lets set_one and set_array call
// to_atom(value) without naming T. Each one starts from a zeroed atom, so nothing the setter
// leaves untouched is indeterminate.
atom to_atom(symbol* s)
{
    atom a{};
    atom_setsym(&a, s);
    return a;
}
atom to_atom(t_atom_long v)
{
    atom a{};
    atom_setlong(&a, v);
    return a;
}
atom to_atom(float v)
{
    atom a{};
    atom_setfloat(&a, v);
    return a;
}

// Where a value lives: the node itself, or an element's attribute of a name.
struct Target {
    // Null marks the whole target as invalid. When name is set, this must be the node inside an
    // element, because read and write cast it back to t_xmltree_element; that cast depends on the
    // node sitting at the start of the element.
    t_xmltree_node* node;
    symbol* name;  // null for the node's own value

    bool valid() const { return node != nullptr; }

    // The value as a new block of atoms (null when none).
    atom* read(t_atom_long& count) const
    {
        // Both start out empty on purpose: the node getter takes a positive count with a non-null
        // pointer for a caller's array to fill, and anything else as a request for a new block.
        count = 0;
        atom* av = nullptr;
        const t_kiv_err err = name ? xmltree_element_getattribute(reinterpret_cast<t_xmltree_element*>(node), name,
                                                                  &count, &av)
                                   : xmltree_node_getnodevalue(node, nullptr, &count, &av);
        // A failure and a value without atoms look the same to the callers: null with count 0. A
        // block that arrives together with an error is freed here, so callers have to free only
        // what read returns.
        if (err != 0 || !av) {
            if (av)
                sysmem_freeptr(av);
            count = 0;
            return nullptr;
        }
        return av;
    }

    t_kiv_err write(t_atom_long count, atom* av) const
    {
        return name ? xmltree_element_setattribute(reinterpret_cast<t_xmltree_element*>(node), name, count, av)
                    : xmltree_node_nodevalue(node, nullptr, count, av);
    }
};

// Gives the first atom converted to T, so a value of 5 6 7 read as a long is 5. An invalid target,
// a failed read and a value without atoms all give empty, and the caller can't tell these apart
// from a stored value equal to it.
template <class T>
T get_one(const Target& t, T empty)
{
    if (!t.valid())
        return empty;
    t_atom_long count = 0;
    atom* av = t.read(count);
    // The conversion has to happen before the block is freed, since av[0] lies inside it.
    const T value = av && count > 0 ? from_atom<T>(av[0]) : empty;
    if (av)
        sysmem_freeptr(av);
    return value;
}

// Replaces the whole value by one atom: a list of three becomes a list of one. An invalid target
// gives -1 and nothing is written.
template <class T>
t_kiv_err set_one(const Target& t, T value)
{
    if (!t.valid())
        return -1;
    atom a = to_atom(value);
    return t.write(1, &a);
}

// Writes at most max values but returns the full number of atoms in the value: with max 4 and ten
// atoms, four are written and 10 is returned. A caller that loops over vals must therefore bound
// the loop by max as well.
template <class T>
t_atom_long get_array(const Target& t, t_atom_long max, T* vals)
{
    if (!t.valid() || !vals)
        return 0;
    t_atom_long count = 0;
    atom* av = t.read(count);
    // A zero or negative max makes the loop do nothing, and a null av comes with count 0, so av[i]
    // is not reached in either case.
    for (t_atom_long i = 0; i < std::min(max, count); ++i)
        vals[i] = from_atom<T>(av[i]);
    if (av)
        sysmem_freeptr(av);
    return count;
}

// Stores at most kMaxValueAtoms values and drops the rest without an error: of 3,000 values the
// first 2,048 are kept. A null vals is refused with -1 even when count is 0, and the old value
// then stays.
template <class T>
t_kiv_err set_array(const Target& t, t_atom_long count, T* vals)
{
    if (!t.valid() || !vals)
        return -1;
    std::vector<atom> atoms;
    // The clamp keeps a negative count from turning into a huge size_t, for which reserve would
    // throw out of a C entry point.
    atoms.reserve(static_cast<size_t>(std::clamp<t_atom_long>(count, 0, kMaxValueAtoms)));
    for (t_atom_long i = 0; i < std::min(count, kMaxValueAtoms); ++i)
        atoms.push_back(to_atom(vals[i]));
    // With no atoms this passes count 0, which for a node's own value means clearing it and
    // returning 0.
    return t.write(static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// The null name selects the node's own value. A null x needs no check here or in the entry points,
// as it makes the target invalid by itself.
Target own(t_xmltree_node* x)
{
    return {x, nullptr};
}

// An element attribute; a null element or name makes the target invalid.
Target attr_checked(t_xmltree_element* x, symbol* name)
{
    // The name has to be tested here: a valid node with a null name would mean the node's own
    // value, so a setter would overwrite that instead of an attribute.
    return {x && name ? &x->node : nullptr, name};
}

}  // namespace

extern "C" {

// A null node and a node without a value both give the empty symbol, so the result is not null in
// those cases.
symbol* xmltree_node_getnodevalue_sym(t_xmltree_node* x)
{
    return get_one<symbol*>(own(x), syms().empty);
}
t_kiv_err xmltree_node_nodevalue_sym(t_xmltree_node* x, symbol* s)
{
    return set_one(own(x), s);
}
// A result of 0 may be a stored zero, a missing value or a null node.
t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node* x)
{
    return get_one<t_atom_long>(own(x), 0);
}
t_kiv_err xmltree_node_nodevalue_long(t_xmltree_node* x, t_atom_long v)
{
    return set_one(own(x), v);
}
float xmltree_node_getnodevalue_float(t_xmltree_node* x)
{
    return get_one<float>(own(x), 0.f);
}
t_kiv_err xmltree_node_nodevalue_float(t_xmltree_node* x, float v)
{
    return set_one(own(x), v);
}
// The type of vals picks the conversion, so T is not named in the array calls.
t_atom_long xmltree_node_getnodevalue_sym_array(t_xmltree_node* x, t_atom_long max, symbol** vals)
{
    return get_array(own(x), max, vals);
}
t_kiv_err xmltree_node_nodevalue_sym_array(t_xmltree_node* x, t_atom_long count, symbol** vals)
{
    return set_array(own(x), count, vals);
}
t_atom_long xmltree_node_getnodevalue_long_array(t_xmltree_node* x, t_atom_long max, t_atom_long* vals)
{
    return get_array(own(x), max, vals);
}
t_kiv_err xmltree_node_nodevalue_long_array(t_xmltree_node* x, t_atom_long count, t_atom_long* vals)
{
    return set_array(own(x), count, vals);
}
t_atom_long xmltree_node_getnodevalue_float_array(t_xmltree_node* x, t_atom_long max, float* vals)
{
    return get_array(own(x), max, vals);
}
t_kiv_err xmltree_node_nodevalue_float_array(t_xmltree_node* x, t_atom_long count, float* vals)
{
    return set_array(own(x), count, vals);
}

symbol* xmltree_element_getattribute_sym(t_xmltree_element* x, symbol* name)
{
    return get_one<symbol*>(attr_checked(x, name), syms().empty);
}
t_kiv_err xmltree_element_setattribute_sym(t_xmltree_element* x, symbol* name, symbol* s)
{
    return set_one(attr_checked(x, name), s);
}
t_atom_long xmltree_element_getattribute_long(t_xmltree_element* x, symbol* name)
{
    return get_one<t_atom_long>(attr_checked(x, name), 0);
}
t_kiv_err xmltree_element_setattribute_long(t_xmltree_element* x, symbol* name, t_atom_long v)
{
    return set_one(attr_checked(x, name), v);
}
float xmltree_element_getattribute_float(t_xmltree_element* x, symbol* name)
{
    return get_one<float>(attr_checked(x, name), 0.f);
}
t_kiv_err xmltree_element_setattribute_float(t_xmltree_element* x, symbol* name, float v)
{
    return set_one(attr_checked(x, name), v);
}
t_atom_long xmltree_element_getattribute_sym_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                   symbol** vals)
{
    return get_array(attr_checked(x, name), max, vals);
}
t_kiv_err xmltree_element_setattribute_sym_array(t_xmltree_element* x, symbol* name, t_atom_long count,
                                                 symbol** vals)
{
    return set_array(attr_checked(x, name), count, vals);
}
t_atom_long xmltree_element_getattribute_long_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                    t_atom_long* vals)
{
    return get_array(attr_checked(x, name), max, vals);
}
t_kiv_err xmltree_element_setattribute_long_array(t_xmltree_element* x, symbol* name, t_atom_long count,
                                                  t_atom_long* vals)
{
    return set_array(attr_checked(x, name), count, vals);
}
t_atom_long xmltree_element_getattribute_float_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                     float* vals)
{
    return get_array(attr_checked(x, name), max, vals);
}
t_kiv_err xmltree_element_setattribute_float_array(t_xmltree_element* x, symbol* name, t_atom_long count,
                                                   float* vals)
{
    return set_array(attr_checked(x, name), count, vals);
}

}  // extern "C"
