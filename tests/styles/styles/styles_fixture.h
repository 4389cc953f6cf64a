// The patcher layer with styles started in a temporary home, box classes with style colours
// ("tstyled" maps "textcolor" to "textcolor_inverse"; "comment", "message" and "tother" are
// plain styled boxes), and a client that records the announcements of a box.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/classfind.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "classes/class_register.h"
#include "classes/method_call.h"
#include "objects/app_interfaces.h"
#include "../temp_home.h"

namespace kiv::test {

inline symbol* sym(const char* s)
{
    return gensym(s);
}

struct tstyled {
    t_jbox b;
    double textcolor[4];
    double bgcolor[4];
};

inline void tstyled_free(tstyled* x)
{
    jbox_free(&x->b);
}

inline void* tstyled_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<tstyled*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    // Saved attribute values, as an interface box restores them.
    for (t_atom_long i = 0; i < argc; ++i)
        if (auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc - i, argv + i))) {
            attr_dictionary_process(x, d);
            break;
        }
    jbox_ready(&x->b);
    return x;
}

// Takes a box class a case registered out of "box", so that the next case registers it anew;
// the record is kept for the program, as a registered class's is.
inline void forget_box_class(const char* name)
{
    static std::vector<void*> kept;
    t_hashtab* boxes = kiv::objects::class_table_of(sym("box"), false);
    void* c = nullptr;
    if (boxes && hashtab_lookup(boxes, sym(name), &c) == 0 && c) {
        hashtab_chuckkey(boxes, sym(name));
        kept.push_back(c);
    }
}

inline void styled_class(const char* name, bool mapped)
{
    using kiv::objects::as_method;
    kivclass* c = class_new(name, as_method(&tstyled_new), as_method(&tstyled_free), sizeof(tstyled), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    for (auto [attr, offset] : {std::pair{"textcolor", offsetof(tstyled, textcolor)},
                                std::pair{"bgcolor", offsetof(tstyled, bgcolor)}}) {
        class_addattr(c, attr_offset_array_new(attr, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<t_atom_long>(offset)));
        class_attr_addattr_parse(c, attr, "style", sym("symbol"), 0, "rgba");
        class_attr_setstyle(c, attr);
    }
    if (mapped)
        class_attr_stylemap(c, "textcolor", "textcolor_inverse");
    class_register(sym("box"), c);
}

// Announcements sent to the client: the attribute names of "attr_modified".
struct trecorder {
    object ob;
};

inline std::vector<std::string>& announced()
{
    static std::vector<std::string> names;
    return names;
}

inline void trecorder_notify(trecorder*, symbol*, symbol* s, void*, void* data)
{
    if (s == sym("attr_modified"))
        announced().push_back(static_cast<t_attr*>(data)->name->name);
}

using Colour = std::vector<double>;

inline std::vector<atom> colour_atoms(const Colour& c)
{
    std::vector<atom> out(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        atom_setfloat(&out[i], c[i]);
    return out;
}

inline Colour read_colour(void* x, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    Colour out;
    if (object_attr_getvalueof(x, sym(name), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return out;
}

inline void set_colour(void* x, const char* name, const Colour& c)
{
    auto av = colour_atoms(c);
    object_attr_setvalueof(x, sym(name), static_cast<t_atom_long>(av.size()), av.data());
}

inline t_dictionary* parse(const std::string& json)
{
    t_dictionary* d = dictionary_fromjson(json.c_str());
    EXPECT_NE(d, nullptr) << json;
    return d;
}

inline std::string to_json(t_dictionary* d)
{
    t_handle h = nullptr;
    std::string out;
    if (dictionary_serializeblob(d, &h) == 0 && h && *h)
        out = *h;
    if (h)
        sysmem_freehandle(h);
    return out;
}

// Captures error lines.
class Errors : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    t_atom_long attribute_isstyleattr(object* attr) override { return ::attribute_isstyleattr(attr); }
    std::vector<std::string> lines;
};

class StyleTest : public ::testing::Test {
protected:
    static inline const Colour kGlobalBg{0.2901960784313726, 0.30980392156862746, 0.30196078431372547, 1};
    static inline const Colour kGlobalTextInverse{0.9215686274509803, 0.9176470588235294, 0.9333333333333333, 1};
    static inline const Colour kRed{1, 0, 0, 1};
    static inline const Colour kBlue{0, 0, 1, 1};
    static inline const Colour kGreen{0, 1, 0, 1};

    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_styles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
            environment_.save(var);
        }
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            setenv(var, home_.c_str(), 1);
        // The shared data folder, where the shared product folder is made.
        std::filesystem::create_directory(home_ + "/share");
        setenv("XDG_DATA_DIRS", (home_ + "/share").c_str(), 1);
        kiv::set_core_interface(&errors);
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        style_initclass();
        styled_class("tstyled", true);
        for (const char* name : {"comment", "message", "tother"})
            styled_class(name, false);
        using kiv::objects::as_method;
        kivclass* rc = class_new("trecorder", nullptr, nullptr, sizeof(trecorder), nullptr, 0);
        class_addmethod(rc, as_method(&trecorder_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), rc);
        recorder = static_cast<trecorder*>(object_alloc(rc));
        announced().clear();
        p = new_patcher();
        ASSERT_NE(p, nullptr);
    }
    // Puts back what the case changed: the global style's defaults, the test classes and the
    // environment (the style class and tables stay from the first start of the kernel).
    void TearDown() override
    {
        for (t_style* s : loose)
            style_free(s);
        loose.clear();
        if (p)
            object_free(p);
        p = nullptr;
        if (recorder)
            object_free(recorder);
        recorder = nullptr;
        style_resetdefault();
        for (const char* name : {"tstyled", "comment", "message", "tother"})
            forget_box_class(name);
        obex_shutdown();
        kiv_core_deinit();
        kiv::set_core_interface(nullptr);
        environment_.restore();
        std::filesystem::remove_all(home_);
    }

    static t_jpatcher* new_patcher()
    {
        return static_cast<t_jpatcher*>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
    }

    tstyled* box(const char* cls = "tstyled", t_jpatcher* in = nullptr)
    {
        t_dictionary* d = dictionary_new();
        atom av[2];
        atom_setobj(av, in ? in : p);
        atom_setobj(av + 1, d);
        auto b = static_cast<tstyled*>(object_new_typed(sym("box"), sym(cls), 2, av));
        object_free(d);
        return b;
    }

    // Registers the box and attaches the recorder to it.
    void watch(void* b)
    {
        object_attach_byptr_register(recorder, b, sym("box"));
        announced().clear();
    }

    void set_style(void* b, const char* name)
    {
        object_attr_setsym(b, sym("style"), sym(name));
    }

    // A style made from its saved form and stored in the patcher (or the library).
    t_style* stored(const std::string& json, t_jpatcher* in)
    {
        t_dictionary* d = parse(json);
        t_style* s = style_fromdictionary(d);
        object_free(d);
        style_store(in, style_getname(s), s);
        if (!in)
            loose.push_back(s);
        return s;
    }

    Errors errors;
    trecorder* recorder = nullptr;
    t_jpatcher* p = nullptr;
    std::vector<t_style*> loose;  // styles of the library table, freed by the test

private:
    std::string home_;
    kiv::test::SavedVariables environment_;
};

}  // namespace kiv::test
