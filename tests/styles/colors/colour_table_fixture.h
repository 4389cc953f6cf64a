// A started kernel and the colour table, with a client that records every announcement, and
// a builder of colour entries.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/atoms.h"
#include "graphics/color/expect_rgba.h"
#include "kernel/objects/object_test_support.h"
#include "classes/method_call.h"
#include "colors/jcolor_internal.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/registry.h"

namespace kiv::test {

// One entry of the interface colours file or of a theme.
class Entry {
public:
    Entry() : d_(dictionary_new()) {}
    ~Entry() { object_free(d_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    Entry& atoms(const char* key, std::vector<atom> v)
    {
        dictionary_appendatoms(d_, gensym(key), static_cast<long>(v.size()), v.data());
        return *this;
    }
    Entry& text(const char* key, const char* value)
    {
        dictionary_appendsym(d_, gensym(key), gensym(value));
        return *this;
    }
    Entry& number(const char* key, t_atom_long value)
    {
        dictionary_appendlong(d_, gensym(key), value);
        return *this;
    }
    void read(bool create) { jcolor_fromdictionary(d_, create); }

private:
    t_dictionary* d_;
};

class ColourTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
        jcolorlistener_initclass();
    }
    void SetUp() override
    {
        // Each case starts with an empty table (the labels only refer to the records).
        hashtab_clear(styles::label_table());
        hashtab_clear(styles::id_table());
        heard().clear();
        static kivclass* client_class = registered_class(
            "colour_table_client", sizeof(obex_probe), {{objects::as_method(&client_notify), "notify", atomtype_cant}});
        class_obexoffset_set(client_class, offsetof(obex_probe, obex));
        client = object_alloc(client_class);
        ASSERT_EQ(object_attach_byptr_register(client, gensym("jcolor_id2color")->binding, gensym("nobox")), 0);
    }
    void TearDown() override { object_free(client); }

    // The ids announced as "color_modified", in order.
    static std::vector<std::string>& heard()
    {
        static std::vector<std::string> ids;
        return ids;
    }
    static t_jrgba on(const char* id)
    {
        t_jrgba c{-1, -1, -1, -1};
        jcolor_getcolor(gensym(id), &c, nullptr);
        return c;
    }

    void* client = nullptr;

private:
    static void client_notify(void*, symbol*, symbol* msg, void*, void* data)
    {
        if (msg == gensym("color_modified"))
            heard().emplace_back(static_cast<symbol*>(data)->name);
    }
};

}  // namespace kiv::test
