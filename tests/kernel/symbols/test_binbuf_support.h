// Fixtures of the binbuf tests: a receiver class that records the messages it gets, a core
// interface that records console lines, and binbufs filled from text.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "objects/app_interfaces.h"
#include "classes/method_call.h"
#include "binbuf/binbuf_internal.h"
#include "kernel/symbols/test_lexer_support.h"

namespace kiv::test {

// Records the console lines the kernel posts.
class RecordingCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long kind, long, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back((kind == 1 ? "error: " : kind == 2 ? "warning: " : "") + std::string(text));
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// An object that writes every message it receives as "name: selector args".
struct Recorder {
    object header;
    std::vector<std::string>* log;
    const char* name;
};

inline void record(Recorder* x, const std::string& message)
{
    x->log->push_back(std::string(x->name) + ": " + message);
}

inline void* recorder_int(Recorder* x, t_atom_long v)
{
    record(x, "int " + std::to_string(v));
    return nullptr;
}

inline void* recorder_float(Recorder* x, double v)
{
    record(x, "float " + describe(F(v)).substr(1));
    return nullptr;
}

// Every other message; "self" answers the receiver itself.
inline void* recorder_anything(Recorder* x, symbol* s, t_atom_long ac, atom* av)
{
    std::string text = s ? s->name : "(null)";
    for (t_atom_long i = 0; i < ac; ++i)
        text += " " + describe(av[i]);
    record(x, text);
    return s == gensym("self") ? x : nullptr;
}

inline kivclass* recorder_class()
{
    static kivclass* const c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new(unique_name("binbuf_recorder").c_str(), nullptr, nullptr, sizeof(Recorder),
                                nullptr, 0);
        class_addmethod(k, as_method(&recorder_int), "int", atomtype_long, 0);
        class_addmethod(k, as_method(&recorder_float), "float", atomtype_float, 0);
        class_addmethod(k, as_method(&recorder_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, as_method(&recorder_anything), "anything", atomtype_gimme, 0);
        return k;
    }();
    return c;
}

// Receivers bound to symbols for the length of a test, with the messages they got and the
// console lines posted meanwhile.
class BinbufFixture : public ::testing::Test {
protected:
    void SetUp() override { kiv::set_core_interface(&core); }
    void TearDown() override
    {
        for (auto& [s, x] : bound_) {
            s->binding = nullptr;
            freeobject(x);
        }
        for (binbuf* b : buffers_)
            freeobject(b);
        kiv::set_core_interface(nullptr);
    }

    // A receiver bound to the name.
    Recorder* bind(const char* name)
    {
        auto* x = static_cast<Recorder*>(object_alloc(recorder_class()));
        x->log = &messages;
        x->name = name;
        symbol* s = gensym(name);
        s->binding = x;
        bound_.emplace_back(s, x);
        return x;
    }

    // A binbuf of the atoms (as they are), freed with the fixture.
    binbuf* make(const std::vector<atom>& atoms)
    {
        binbuf* b = binbuf_new();
        buffers_.push_back(b);
        std::vector<atom> copy = atoms;
        binbuf_insq(b, static_cast<short>(copy.size()), copy.data(), 0, 0);
        return b;
    }

    // A binbuf of the text, freed with the fixture.
    binbuf* parse(const std::string& text)
    {
        binbuf* b = binbuf_new();
        buffers_.push_back(b);
        char* p = const_cast<char*>(text.data());
        EXPECT_EQ(binbuf_text(b, &p, static_cast<long>(text.size())), 0);
        return b;
    }

    std::vector<std::string> messages;
    RecordingCore core;

private:
    std::vector<std::pair<symbol*, Recorder*>> bound_;
    std::vector<binbuf*> buffers_;
};

// Every atom of the binbuf, read with the cursor.
inline std::vector<atom> atoms_of(binbuf* b)
{
    std::vector<atom> atoms;
    long index = 0;
    long word = 0;
    atom a;
    while (binbuf_getatom(b, &index, &word, &a) == 0)
        atoms.push_back(a);
    return atoms;
}

}  // namespace kiv::test
