// What the box classes share: hover-text constants and the box being made.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "kiv/kernel.h"

namespace kiv::objects {

// "assist" asks for inlet (1) or outlet (2) texts, written into a buffer of kAssistSize bytes.
inline constexpr long kAssistInlet = 1;
inline constexpr long kAssistSize = 500;

// The box being made (bound to "#B" while a patcher builds one), or null: the source of
// constructor errors.
object* box_being_made();

// The methods of the extra inlets numbered n: "in<n>" (long), "ft<n>" (float), "sm<n>" (gimme).
struct InletMethods {
    method in;
    method ft;
    method sm;
};

// Adds the inlet methods numbered 1 .. sizeof...(N); make(std::integral_constant<int, n>)
// gives those of number n.
template <int... N, class Make>
void add_inlet_methods(kivclass* c, std::integer_sequence<int, N...>, Make make)
{
    auto add = [c](int n, InletMethods m) {
        const std::string k = std::to_string(n);
        class_addmethod(c, m.in, ("in" + k).c_str(), atomtype_long, 0);
        class_addmethod(c, m.ft, ("ft" + k).c_str(), atomtype_float, 0);
        class_addmethod(c, m.sm, ("sm" + k).c_str(), atomtype_gimme, 0);
    };
    (add(N + 1, make(std::integral_constant<int, N + 1>{})), ...);
}

// The class Make makes, made once (on any thread) and registered in "box"; null when it could
// not be made.
template <kivclass* (*Make)()>
kivclass* box_class()
{
    static kivclass* const c = [] {
        kivclass* k = Make();
        if (k && class_register(gensym("box"), k) != 0)
            k = nullptr;
        return k;
    }();
    return c;
}

}  // namespace kiv::objects

namespace kiv::objects {

// One attribute-attribute of a class attribute: its name and the text parsed as its value
// ("label" is kept as one symbol).
struct AttrAttr {
    const char* name;
    const char* text;
};

// Adds an offset attribute of the type with its attribute-attributes.
void add_offset_attr(kivclass* c, const char* name, const char* type, long flags, method get, method set,
                     long offset, std::initializer_list<AttrAttr> attrattrs);

}  // namespace kiv::objects
