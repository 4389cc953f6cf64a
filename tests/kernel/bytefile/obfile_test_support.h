// The byte-order file tests: a kernel started once per program, a private folder, and helpers
// that make objects on files of given bytes and send them messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kernel/objects/test_dispatch_support.h"
#include "kiv/kernel.h"
#include "support/atoms.h"

namespace kiv::test {

// The kernel, started once for the whole program.
class StartedKernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kernel_ = new StartedKernel(6); }
    void TearDown() override
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    static t_kiv_err result() { return kernel_ ? kernel_->result : -1; }

private:
    static inline StartedKernel* kernel_ = nullptr;
};
inline const auto* const g_started_kernel = ::testing::AddGlobalTestEnvironment(new StartedKernelEnvironment);

class ObfileTest : public PostRecorderTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedKernelEnvironment::result(), 0);
        PostRecorderTest::SetUp();
    }
    void TearDown() override
    {
        for (void* x : made_)
            object_free(x);
        PostRecorderTest::TearDown();
    }

    // A file of the bytes in the private folder; its absolute name.
    std::string file(const std::string& name, const std::string& bytes)
    {
        write_file(folder_.file(name), bytes);
        return folder_.file(name);
    }
    std::string contents(const std::string& name) const { return read_file(folder_.file(name)); }

    // A new object made with the atoms (freed at the end of the test).
    void* make(std::vector<atom> args)
    {
        void* x = object_new_typed(gensym("nobox"), gensym("obfile"), static_cast<t_atom_long>(args.size()),
                                   args.data());
        if (x)
            made_.push_back(x);
        return x;
    }
    // An object on the file name (a path name) with the access.
    void* open(const std::string& path, const char* access = "read")
    {
        return make({S(path.c_str()), S(access)});
    }

    // The answer to the message; type none when there is none.
    static atom send(void* x, const char* message, std::vector<atom> args = {})
    {
        atom rv;
        object_method_typed(x, gensym(message), static_cast<t_atom_long>(args.size()), args.data(), &rv);
        return rv;
    }
    // The atoms of an answered array (freed); empty for any other answer.
    static std::vector<atom> array_of(const atom& rv)
    {
        std::vector<atom> out;
        if (rv.a_type != atomtype_object)
            return out;
        auto a = static_cast<t_atomarray*>(rv.a_w.w_obj);
        out.assign(a->atoms, a->atoms + a->count);
        object_free(a);
        return out;
    }
    static std::vector<t_atom_long> longs_of(const atom& rv)
    {
        std::vector<t_atom_long> out;
        for (const atom& a : array_of(rv))
            out.push_back(atom_getlong(&a));
        return out;
    }
    static t_atom_long attr_long(void* x, const char* name) { return object_attr_getlong(x, gensym(name)); }
    static std::string attr_sym(void* x, const char* name) { return object_attr_getsym(x, gensym(name))->name; }

    TempFolder folder_;
    std::vector<void*> made_;
};

}  // namespace kiv::test
