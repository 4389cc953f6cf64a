// A box class of the creation tests that constructs from its box dictionary.
#pragma once

#include "patcher/support/box_fixture.h"

namespace kiv::test {

inline kivclass* dictionary_box_class(const char* name, method constructor, method destructor, long size)
{
    kivclass* k = class_new(name, constructor, destructor, size, nullptr, atomtype_gimme, 0);
    k->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(k, JBOX_DRAWFIRSTIN);
    class_register(sym("box"), k);
    return k;
}

}  // namespace kiv::test
