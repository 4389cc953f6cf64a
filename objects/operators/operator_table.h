// The two-operand operators: one row per operator with its integer and float functions.
#pragma once

#include <cstddef>

#include "kiv/kernel.h"

namespace kiv::objects {

enum OperatorFlags : unsigned {
    OP_FLOAT_OUT = 1,  // the float form outputs floats (else the integers 1 and 0)
    OP_FUZZY = 2,      // the float form has the "fuzzy" attribute
    OP_NONZERO = 4,    // a right operand of 0 is stored as 1
    OP_RECIPROCAL = 8  // the float form stores 1 / right and multiplies
};

struct OperatorRow {
    const char* name;  // the class name: the operator symbol
    const char* file;  // the word naming it in help and reference lookups
    t_atom_long (*int_fn)(t_atom_long left, t_atom_long right);
    // The float form (null: integers only); e is the comparison tolerance, 0 for exact.
    double (*float_fn)(double left, double right, double e);
    unsigned flags;
};

extern const OperatorRow kOperators[];
extern const std::size_t kOperatorCount;

}  // namespace kiv::objects
