// The requests for the documentation browser's class "unibrowser", each window asked for with its
// arguments as words: through the program's class when it is there, else a stand-in class made once
// per kernel run and shared by every test of the process.
#pragma once

#include <string>
#include <vector>

#include "browser/unibrowser.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/symbol.h"

namespace kiv::test {

inline std::vector<std::vector<std::string>>& unibrowser_requests()
{
    static std::vector<std::vector<std::string>> requests;
    return requests;
}

inline void* unibrowser_stub_new(symbol*, t_atom_long ac, atom* av)
{
    std::vector<std::string> words;
    for (t_atom_long i = 0; i < ac; ++i)
        words.push_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name
                                                                 : std::to_string(atom_getlong(av + i)));
    unibrowser_requests().push_back(words);
    return nullptr;
}

inline void unibrowser_stub_observe(long ac, atom* av)
{
    unibrowser_stub_new(nullptr, ac, av);
}

// Records the requests the program's class is asked for, or registers the stand-in when this
// kernel run has no such class (a kernel started again keeps no classes).
inline bool register_unibrowser_stub()
{
    unibrowser_setobserver(&unibrowser_stub_observe);
    if (class_findbyname(gensym("nobox"), gensym("unibrowser")))
        return true;
    kivclass* c = class_new("unibrowser", reinterpret_cast<method>(&unibrowser_stub_new), nullptr, sizeof(object),
                            nullptr, atomtype_gimme, 0);
    return c && class_register(gensym("nobox"), c) == 0;
}

}  // namespace kiv::test
