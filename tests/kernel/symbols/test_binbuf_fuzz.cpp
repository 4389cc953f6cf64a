// Fuzz target of the binbuf text form and evaluation: the input is read as binbuf text,
// evaluated into a receiver that takes everything (and into the binbuf itself, bound to
// "buf"), written back as text, read again, and partly deleted.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/method_call.h"
#include "binbuf/binbuf_internal.h"
#include "kernel/symbols/test_fuzz_support.h"

namespace {

struct Sink {
    object header;
    long received;
};

void* sink_anything(Sink* x, symbol* s, t_atom_long ac, atom* av)
{
    x->received += ac;
    return s == gensym("self") ? x : nullptr;
}

void* sink_int(Sink* x, t_atom_long)
{
    ++x->received;
    return nullptr;
}

void* sink_float(Sink* x, double)
{
    ++x->received;
    return nullptr;
}

// Console lines are dropped: evaluation errors are expected here.
class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

// The names bound to the sink.
constexpr const char* kSinkNames[] = {"foo", "bar", "1-x", "foo-x", "0"};

// The sink, bound to its names, with the console silent (a test case puts both back).
Sink* sink()
{
    static Sink* const x = [] {
        linklist_initclass();
        hashtab_initclass();
        using kiv::objects::as_method;
        kivclass* c = class_new("binbuf_fuzz_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(c, as_method(&sink_int), "int", atomtype_long, 0);
        class_addmethod(c, as_method(&sink_float), "float", atomtype_float, 0);
        class_addmethod(c, as_method(&sink_anything), "list", atomtype_gimme, 0);
        class_addmethod(c, as_method(&sink_anything), "anything", atomtype_gimme, 0);
        return static_cast<Sink*>(object_alloc(c));
    }();
    static SilentCore core;
    kiv::set_core_interface(&core);
    for (const char* name : kSinkNames)
        gensym(name)->binding = x;
    return x;
}

// Deletes the middle third of the atoms, with the word range that belongs to them.
void delete_middle(binbuf* b)
{
    const long count = binbuf_countatoms(b);
    const long from = count / 3;
    const long to = 2 * count / 3;
    long index = 0;
    long word = 0;
    long fromword = 0;
    atom a;
    while (index < to && binbuf_getatom(b, &index, &word, &a) == 0)
        if (index == from)
            fromword = word;
    binbuf_delete(b, from, to, from == 0 ? 0 : fromword, word);
}

}  // namespace

KIV_FUZZ_TARGET(fuzz_binbuf)
{
    Sink* target = sink();
    binbuf* b = binbuf_new();
    binbuf* copy = binbuf_new();
    gensym("buf")->binding = b;
    char* text = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    binbuf_text(b, &text, static_cast<long>(size));

    atom args[4];
    atom_setsym(&args[0], gensym("foo"));
    atom_setlong(&args[1], 1);
    atom_setfloat(&args[2], 2.5);
    atom_setsym(&args[3], gensym("1-x"));
    binbuf_eval(b, 4, args, nullptr);
    binbuf_eval(b, 4, args, target);
    binbuf_eval_dynamic(b, 4, args, nullptr, 3);
    binbuf_make(b, 2, args, nullptr);
    gensym("buf")->binding = nullptr;

    t_handle h = sysmem_newhandle(0);
    long length = 0;
    if (binbuf_totext(b, h, &length) == 0) {
        binbuf_addtext(copy, h, length);
        binbuf_text(copy, h, length);
        binbuf_eval(copy, 1, args, nullptr);
    }
    sysmem_freehandle(h);
    delete_middle(b);
    binbuf_eval(b, 0, nullptr, target);
    freeobject(b);
    freeobject(copy);
    return 0;
}

#ifndef KIV_LIBFUZZER

#include <gtest/gtest.h>


TEST(BinbufFuzz, SeedsAndMutationsEvaluateWithoutFault)
{
    const std::vector<std::string> seeds = {
        "foo bar 1 ; baz 2 , 3",
        "$1 5 ; $1-x $2 $3 ; foo $0-z $10",
        "buf set foo 1 2 ; buf append buf append x ; foo 3",
        "setsearchpath /a/b;\r\nfoo \"a b\" \\$1 x\\;y, 1.5;",
        "table 1 2 3",
        "caf\x8E \xD5q\xD5 foo \xD4x y\xD5;",
        "#N vpatcher 10 10 ; #P newex 1 2 3 ;",
        "foo " + std::string(5000, '1') + " " + std::string(40000, 'n'),
        "foo 1 , 2 , 3 ; bar 2.5 , sym ; 0 x ; 1-x y",
    };
    kiv::CoreInterface* const core = kiv::core_interface();
    kiv::test::run_fuzz(fuzz_binbuf, seeds, 500);
    for (const char* name : kSinkNames)
        gensym(name)->binding = nullptr;
    kiv::set_core_interface(core);
}

#endif
