// Shared by the name table and class lookup tests: one kernel for the whole program with the
// search lists emptied per test, ";kiv" messages sent as text, and a console recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/files/external_test_support.h"
#include "kernel/files/pathcache_test_support.h"
#include "kiv/kernel.h"

namespace kiv::test {

class NametabFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        kiv::set_core_interface(&console);
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        CacheFixture::TearDown();
    }
    ConsoleRecorder console;
};

// Sends the application object's message: the first word is the selector, the rest symbols.
inline t_kiv_err send(const std::vector<std::string>& words)
{
    std::vector<atom> argv(words.size());
    for (std::size_t i = 1; i < words.size(); ++i)
        atom_setsym(&argv[i - 1], gensym(words[i].c_str()));
    return nametab_message(nullptr, gensym(words[0].c_str()), static_cast<long>(words.size()) - 1, argv.data());
}

inline std::vector<std::string> names_of(symbol** names, t_atom_long count)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back(names[i]->name);
    return out;
}

}  // namespace kiv::test
