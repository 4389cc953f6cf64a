// Start-up as the program does it (kernel, patcher layer, objects layer) makes the operator,
// number and routing boxes by name in "box".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/objects.h"

namespace {

// A receiver that remembers the last int sent to it, so an outlet can be checked without a
// patcher.
struct Seen {
    object ob;
    t_atom_long last;
};

void seen_int(Seen* x, t_atom_long n)
{
    x->last = n;
}

TEST(BoxFamiliesStartup, ClassesAreMadeByNameAfterStartUp)
{
    // mkdtemp writes the folder's real name over the X's in place, which is why it gets the
    // string's own buffer.
    std::string folder = std::filesystem::temp_directory_path() / "kiv_families_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // Set before the first init call, so start-up code that looks up the variable sees the
    // temporary folder.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
    ASSERT_EQ(kiv_patcher_init(), 0);
    ASSERT_EQ(kiv_objects_init(), 0);

    symbol* box = gensym("box");
    for (const char* name : {"+", "-", "*", "/", ">", ">=", "<", "<=", "==", "!=", "&&", "&", "||", "|", "%", ">>",
                             "<<", "int", "i", "float", "f", "swap", "fswap", "abs", "accum", "change", "route",
                             "routepass", "messfilt", "select", "sel"}) {
        void* x = object_new_typed(box, gensym(name), 0, nullptr);
        EXPECT_NE(x, nullptr) << name;
        if (x)
            object_free(x);
    }

    kivclass* k = class_new("families_startup_seen", nullptr, nullptr, sizeof(Seen), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&seen_int)), "int", atomtype_long, 0);
    class_register(gensym("nobox"), k);
    auto* seen = static_cast<Seen*>(object_alloc(k));
    atom two;
    atom_setlong(&two, 2);
    void* plus = object_new_typed(box, gensym("+"), 1, &two);
    ASSERT_NE(plus, nullptr);
    // The receiver is connected straight to the outlet. The box holds 2, so an incoming 3 must
    // arrive as 5.
    outlet_add(outlet_nth(plus, 0), seen);
    object_method(plus, gensym("int"), reinterpret_cast<void*>(t_atom_long{3}));
    EXPECT_EQ(seen->last, 5);
    // The box goes first because its outlet is still connected to the receiver.
    object_free(plus);
    object_free(seen);

    // Shutdown comes after every object is freed, and the folder is removed once nothing is
    // running that could use it.
    obex_shutdown();
    kiv_core_deinit();
    std::filesystem::remove_all(folder);
}

}  // namespace
