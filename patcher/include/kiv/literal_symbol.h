// The symbol of a literal text, looked up once: lit<"box">() in place of gensym("box") where
// a box or cord is made.
#pragma once

#include <algorithm>
#include <cstddef>

#include "kiv/symbol.h"

namespace kiv::patcher {

template <std::size_t N>
struct LiteralText {
    char text[N];
    constexpr LiteralText(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <LiteralText T>
symbol* lit()
{
    static symbol* const s = gensym(T.text);
    return s;
}

}  // namespace kiv::patcher
