// Helpers shared by the lexer, formatter and binbuf tests: atoms made and described.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "support/atoms.h"

namespace kiv::test {

inline atom S(const std::string& name)
{
    return S(name.c_str());
}

// A readable form of one atom: L5 F2.5 S[name] ; , D1 Y[name] O[string text] ?type.
inline std::string describe(const atom& a)
{
    char buf[64];
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(buf, sizeof buf, "L%" PRId64, a.a_w.w_long);
        return buf;
    case atomtype_float:
        std::snprintf(buf, sizeof buf, "F%g", a.a_w.w_float);
        return buf;
    case atomtype_symbol:
        return "S[" + std::string(a.a_w.w_sym ? a.a_w.w_sym->name : "(null)") + "]";
    case atomtype_semicolon:
        return ";";
    case atomtype_comma:
        return ",";
    case atomtype_dollar:
        std::snprintf(buf, sizeof buf, "D%" PRId64, a.a_w.w_long);
        return buf;
    case atomtype_dollar_symbol:
        return "Y[" + std::string(a.a_w.w_sym ? a.a_w.w_sym->name : "(null)") + "]";
    case atomtype_object: {
        auto* s = static_cast<t_string*>(a.a_w.w_obj);
        if (!object_isnogood(s) && object_classname(s) == gensym("string"))
            return "O[" + std::string(string_getptr(s) ? string_getptr(s) : "") + "]";
        return "O?";
    }
    default:
        return "?" + std::to_string(a.a_type);
    }
}

inline std::string describe(const std::vector<atom>& atoms)
{
    std::string out;
    for (const atom& a : atoms) {
        if (!out.empty())
            out += ' ';
        out += describe(a);
    }
    return out;
}

// Frees the string objects among the atoms.
inline void free_objects(const std::vector<atom>& atoms)
{
    for (const atom& a : atoms)
        if (a.a_type == atomtype_object)
            object_free(a.a_w.w_obj);
}

}  // namespace kiv::test
