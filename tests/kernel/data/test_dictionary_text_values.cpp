// The text form reads each dictionary under its lock and renders afterwards: object values
// freed meanwhile by a change to the dictionary are never read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dictionary/dictionary_text.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "test_dictionary_support.h"

namespace {

using kiv::dictionaries::dictionary_text;
using kiv::objects::as_method;
using kiv::test::make_dict;
using kiv::test::S;

// An object whose text is asked for while the dictionary is rendered: it removes the
// dictionary's key "b" then, which frees b's value.
struct remover {
    object ob;
    void* obex;
    t_dictionary* target;
};

void* remover_text(remover* x, t_atom_long* size, char** text)
{
    dictionary_deleteentry(x->target, S("b"));
    *text = sysmem_newptr(8);
    std::strcpy(*text, "remover");
    *size = 8;
    return nullptr;
}

kivclass* remover_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("test_dict_text_remover", nullptr, nullptr, sizeof(remover), nullptr, 0);
        class_obexoffset_set(made, offsetof(remover, obex));
        class_addmethod(made, as_method(&remover_text), "getvaluetext", atomtype_cant, 0);
        return made;
    }();
    return c;
}

TEST(DictionaryTextValues, ObjectValueFreedWhileRenderingIsNotRead)
{
    kiv::test::frees().clear();
    auto d = make_dict();
    auto r = static_cast<remover*>(object_alloc(remover_class()));
    r->target = d.get();
    dictionary_appendobject(d.get(), S("a"), reinterpret_cast<object*>(r));
    // A value of its own class: its memory is released when the entry goes.
    dictionary_appendobject(d.get(), S("b"), reinterpret_cast<object*>(kiv::test::make_plain(2807)));

    const auto text = dictionary_text(d.get());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "a: remover\nb: test_dict_plain");
    EXPECT_EQ(kiv::test::frees().count(2807), 1);
    EXPECT_EQ(kiv::test::ordered_keys(d.get()), std::vector<std::string>{"a"});
}

}  // namespace
