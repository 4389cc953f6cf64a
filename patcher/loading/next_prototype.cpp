// The table of private entries handed to the next patcher made, and text loads that use one.
#include "kiv/hashtab.h"
#include "kiv/jloading.h"
#include "kiv/symbol.h"

extern "C" {

t_hashtab* jpatcher_setnextobexprototype(t_hashtab* table)
{
    symbol* next = gensym("##nextobexprototype##");
    auto* previous = static_cast<t_hashtab*>(next->binding);
    next->binding = table;
    return previous;
}

t_hashtab* jpatcher_getnextobexprototype(void)
{
    return static_cast<t_hashtab*>(gensym("##nextobexprototype##")->binding);
}

void* lowload_jpatcher_frombuffer_withobexprototype(const char* text, t_atom_long length, t_hashtab* table)
{
    t_hashtab* previous = jpatcher_setnextobexprototype(table);
    void* made = lowload_jpatcher_frombuffer(text, length);
    jpatcher_setnextobexprototype(previous);
    return made;
}

}  // extern "C"
