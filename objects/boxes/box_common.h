// What the box classes share: hover-text constants and the box being made.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

// "assist" asks for inlet (1) or outlet (2) texts, written into a buffer of kAssistSize bytes.
inline constexpr long kAssistInlet = 1;
inline constexpr long kAssistSize = 500;

// The box being made (bound to "#B" while a patcher builds one), or null: the source of
// constructor errors.
object* box_being_made();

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
