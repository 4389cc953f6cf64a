// A started kernel with the colour table and a temporary folder holding theme files, and a
// recorder for what themecolor boxes and the application object receive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/json.h"
#include "kiv/jtheme.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "styles/temp_home.h"

namespace kiv::test {

// What reached recorders, one line per message ("name: selector values").
inline std::vector<std::string>& received()
{
    // The list is shared by all tests in the process, so SetUp empties it before each one.
    static std::vector<std::string> lines;
    return lines;
}

// The object header must stay the first member, since the kernel allocates the struct by its size
// and handles it through a pointer to that header.
struct trecorder {
    object ob;
    const char* name;
};

// Serves both "anything" and "list". A list of 0 0 1 1 sent to the recorder "watch" becomes
// "watch: list 0 0 1 1", as %g prints whole floats without decimals.
inline void trecorder_anything(trecorder* x, symbol* s, long ac, atom* av)
{
    std::string line = std::string(x->name) + ": " + s->name;
    for (long i = 0; i < ac; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, " %g", atom_getfloat(av + i));
        line += text;
    }
    received().push_back(line);
}

// Also registered for "refresh", so that message shows up in the list as "bang".
inline void trecorder_bang(trecorder* x)
{
    trecorder_anything(x, gensym("bang"), 0, nullptr);
}

class Console : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class Themes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the kernel starts, so that text posted during start-up already reaches this
        // console.
        kiv::set_core_interface(&console);
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
        jcolorlistener_initclass();
        themecolor_initclass();
        using kiv::objects::as_method;
        // The class stays registered for later tests in the same process, so it is made just once.
        if (!class_findbyname(gensym("nobox"), gensym("trecorder"))) {
            kivclass* c = class_new("trecorder", nullptr, nullptr, sizeof(trecorder), nullptr, 0);
            class_addmethod(c, as_method(&trecorder_bang), "bang", 0);
            class_addmethod(c, as_method(&trecorder_anything), "anything", atomtype_gimme, 0);
            class_addmethod(c, as_method(&trecorder_anything), "list", atomtype_gimme, 0);
            class_addmethod(c, as_method(&trecorder_bang), "refresh", 0);
            class_register(gensym("nobox"), c);
        }
        received().clear();
    }
    void TearDown() override
    {
        // Objects are freed from the front of the list. A derived fixture whose objects send to
        // recorders puts them at the front, so that they go before the recorders they point to.
        for (void* o : made)
            object_free(o);
        kiv_core_deinit();
        // The console is a member of the fixture and is destroyed after this, so the kernel must
        // let go of it here.
        kiv::set_core_interface(nullptr);
    }

    trecorder* recorder(const std::string& name)
    {
        auto r = static_cast<trecorder*>(object_alloc(class_findbyname(gensym("nobox"), gensym("trecorder"))));
        // Takes the symbol's own text, because the string passed in may be a temporary that is
        // gone before the first message arrives.
        r->name = gensym(name.c_str())->name;
        made.push_back(r);
        return r;
    }

    // Writes a file under the home folder (folders made as needed); its folder's path id.
    short write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path file = std::filesystem::path(home) / relative;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once.
        std::ofstream(file) << text;
        return folder(file.parent_path().string());
    }

    static short folder(const std::string& path)
    {
        short id = 0;
        char name[MAX_FILENAME_CHARS];
        EXPECT_EQ(path_frompathname(path.c_str(), &id, name), 0) << path;
        return id;
    }

    static t_jrgba on(const char* id)
    {
        // Starts outside the colour range, so a lookup that writes nothing cannot pass for a real
        // colour.
        t_jrgba c{-1, -1, -1, -1};
        jcolor_getcolor(gensym(id), &c, nullptr);
        return c;
    }

    TempHome temp;
    // Refers to the path held by temp, and so has to be declared after it.
    const std::string& home = temp.path();
    Console console;
    std::vector<void*> made;
};

}  // namespace kiv::test
