// Fixtures of the object-class tests: the kernel and the objects layer started as the program
// starts them, console lines recorded, boxes made from text, a receiver that records what
// an outlet sends, and a small "tabledata" table.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/objects/started_kernel_support.h"
#include "kiv/expr.h"
#include "kiv/kernel.h"
#include "kiv/objects.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

// Console lines as "error: text" or "text".
class ConsoleLines : public kiv::CoreInterface {
public:
    void object_poststring(object*, long kind, long, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back((kind == 1 ? "error: " : "") + std::string(text));
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }
    // The first error line, or "" when none was posted; clears the record.
    std::string first_error()
    {
        for (const std::string& l : take())
            if (l.rfind("error: ", 0) == 0)
                return l.substr(7);
        return "";
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

inline ConsoleLines& console()
{
    static ConsoleLines c;
    return c;
}

class ObjectsStarted : public ::testing::Environment {
public:
    void SetUp() override
    {
        kernel_ = new StartedKernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
        ASSERT_EQ(kernel_->result, 0);
        ASSERT_EQ(kiv_objects_init(), 0);
        kiv::set_core_interface(&console());
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        delete kernel_;
    }

private:
    StartedKernel* kernel_ = nullptr;
};

inline ::testing::Environment* const objects_started = ::testing::AddGlobalTestEnvironment(new ObjectsStarted);

inline std::vector<atom> parse(const char* text)
{
    long n = 0;
    atom* av = nullptr;
    atom_setparse(&n, &av, text);
    std::vector<atom> out(av, av + n);
    if (av)
        sysmem_freeptr(av);
    return out;
}

// A box of the class made from the text of its arguments, or null.
inline void* make_box(const char* cls, const char* args)
{
    std::vector<atom> av = parse(args);
    return object_new_typed(gensym("box"), gensym(cls), static_cast<long>(av.size()), av.data());
}

// Records every message it receives as text: "int 3", "float 6.5", "big 12".
struct Catcher {
    object ob;
    std::vector<std::string>* log;
};

inline std::string atom_text(const atom& a)
{
    char buf[64];
    switch (a.a_type) {
    case atomtype_long:
        return std::to_string(a.a_w.w_long);
    case atomtype_float:
        snprintf(buf, sizeof buf, "%g", a.a_w.w_float);
        return buf;
    case atomtype_symbol:
        return a.a_w.w_sym->name;
    default:
        return "?";
    }
}

inline void catcher_anything(Catcher* x, symbol* s, long ac, atom* av)
{
    std::string t = s->name;
    for (long i = 0; i < ac; ++i)
        t += " " + atom_text(av[i]);
    x->log->push_back(t);
}
inline void catcher_bang(Catcher* x)
{
    x->log->push_back("bang");
}
inline void catcher_int(Catcher* x, t_atom_long n)
{
    x->log->push_back("int " + std::to_string(n));
}
inline void catcher_float(Catcher* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    x->log->push_back("float " + atom_text(a));
}

template <class F>
method to_method(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

inline kivclass* catcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("objects_test_catcher", nullptr, nullptr, sizeof(Catcher), nullptr, 0);
        class_addmethod(k, to_method(&catcher_int), "int", atomtype_long, 0);
        class_addmethod(k, to_method(&catcher_float), "float", atomtype_float, 0);
        class_addmethod(k, to_method(&catcher_bang), "bang", 0);
        class_addmethod(k, to_method(&catcher_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, to_method(&catcher_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A catcher connected to outlet n of the box, for the life of the box or until disconnect().
class Caught {
public:
    Caught(void* box, long n = 0)
    {
        catcher_ = static_cast<Catcher*>(object_alloc(catcher_class()));
        catcher_->log = &log;
        outlet_ = outlet_nth(box, n);
        if (outlet_)
            outlet_add(outlet_, catcher_);
    }
    // Free the box first, or disconnect: a freed box has dropped its connections.
    ~Caught() { object_free(catcher_); }
    void disconnect()
    {
        if (outlet_)
            outlet_rm(outlet_, catcher_);
        outlet_ = nullptr;
    }
    Caught(const Caught&) = delete;
    Caught& operator=(const Caught&) = delete;
    void* object() const { return catcher_; }
    std::vector<std::string> log;

private:
    Catcher* catcher_;
    void* outlet_ = nullptr;
};

// A "tabledata" table of integers bound to its name for the life of the fixture.
struct TableData {
    object ob;
    long* data;
    long size;
};

inline void table_gettabhandle(TableData* t, long*** h)
{
    *h = &t->data;
}
inline void table_getsize(TableData* t, long* n)
{
    *n = t->size;
}

class Table {
public:
    Table(const char* name, std::vector<long> values) : values_(std::move(values)), name_(gensym(name))
    {
        static kivclass* c = [] {
            kivclass* k = class_new("tabledata", nullptr, nullptr, sizeof(TableData), nullptr, 0);
            class_addmethod(k, to_method(&table_gettabhandle), "gettabhandle", atomtype_cant, 0);
            class_addmethod(k, to_method(&table_getsize), "getsize", atomtype_cant, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        table_ = static_cast<TableData*>(object_alloc(c));
        table_->data = values_.data();
        table_->size = static_cast<long>(values_.size());
        name_->binding = table_;
    }
    ~Table()
    {
        name_->binding = nullptr;
        object_free(table_);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    const std::vector<long>& values() const { return values_; }

private:
    std::vector<long> values_;
    symbol* name_;
    TableData* table_;
};

}  // namespace kiv::test

namespace kiv::test {

// Sends a message parsed from text ("int 3", "list 1 2 3", "set 1 2") to inlet n of the box,
// through a cord from an outlet, as a patch does.
inline void send(void* box, const char* message, long n = 0)
{
    std::vector<atom> av = parse(message);
    if (av.empty() || av[0].a_type != atomtype_symbol)
        return;
    static void* sender = [] {
        kivclass* k = class_new("objects_test_sender", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        void* x = object_alloc(k);
        outlet_new(x, nullptr);
        return x;
    }();
    void* out = outlet_nth(sender, 0);
    void* to = n == 0 ? box : inlet_nth(box, n);
    outlet_add(out, to);
    symbol* s = av[0].a_w.w_sym;
    const auto ac = static_cast<short>(av.size() - 1);
    atom* args = av.data() + 1;
    if (s == gensym("int") && ac == 1)
        outlet_int(out, args[0].a_w.w_long);
    else if (s == gensym("float") && ac == 1)
        outlet_float(out, atom_getfloat(args));
    else if (s == gensym("bang"))
        outlet_bang(out);
    else if (s == gensym("list"))
        outlet_list(out, s, ac, args);
    else
        outlet_anything(out, s, ac, args);
    outlet_rm(out, to);
}

// Checks the "assist" answers of a box made from the arguments: rows of (1 inlet or
// 2 outlet, number, expected text).
inline void expect_hover_texts(const char* cls, const char* args,
                               std::initializer_list<std::tuple<long, long, const char*>> rows)
{
    void* x = make_box(cls, args);
    ASSERT_NE(x, nullptr);
    char text[500];
    for (auto [m, a, expected] : rows) {
        object_method(x, gensym("assist"), nullptr, reinterpret_cast<void*>(m), reinterpret_cast<void*>(a), text);
        EXPECT_STREQ(text, expected) << cls << " " << m << " " << a;
    }
    object_free(x);
}

}  // namespace kiv::test
