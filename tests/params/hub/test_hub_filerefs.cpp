// The hub's File parameters as a host sees them: a box that keeps the path it is given as its
// value, and a fake host device told of path changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_filerefs.h"
#include "hub/hub_restore.h"
#include "hub_fixture.h"
#include "kiv/json.h"

namespace kiv::test {
namespace {

using namespace kiv::params;
using kiv::objects::as_method;

// The t_jbox member stays first, so that an fbox* can stand in for the box and object pointers it
// is cast to. `path` may be null, and fbox_getvalueof turns that into the empty symbol.
struct fbox {
    t_jbox b;
    symbol* path;
};
t_kiv_err fbox_getvalueof(fbox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setsym(&a, x->path ? x->path : sym(""));
    return answer_one(ac, av, a);
}
t_kiv_err fbox_setvalueof(fbox* x, t_atom_long ac, atom* av)
{
    // Anything but a leading symbol is ignored and still answered with 0, so a wrongly typed value
    // shows up in the tests as an unchanged path, not as an error.
    if (ac > 0 && av && atom_gettype(av) == atomtype_symbol)
        x->path = atom_getsym(av);
    return 0;
}
void* fbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<fbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}
void fbox_free(fbox* x)
{
    jbox_free(&x->b);
}

// What the host device heard: "long name path" per change.
std::vector<std::string>& changes()
{
    // The list outlives a single test, so a test clears it before it counts on its contents.
    static std::vector<std::string> c;
    return c;
}
t_kiv_err device_fileref_changed(object*, symbol*, long ac, atom* av, atom*)
{
    // Two atoms are expected, the long name and the path; a call of another shape records nothing
    // and makes the comparison in the test fail.
    if (ac == 2)
        changes().push_back(std::string(atom_getsym(av)->name) + " " + atom_getsym(av + 1)->name);
    return 0;
}

class HubFileRefs : public HubTest {
protected:
    // A File parameter of the long name whose box keeps its path.
    std::pair<fbox*, t_param_object*> file(const char* name)
    {
        // The class is registered once per process under "box"; a second test, or a second call in
        // the same test, finds it there and skips this block.
        if (!class_findbyname(sym("box"), sym("fbox"))) {
            kivclass* c = class_new("fbox", as_method(&fbox_new), as_method(&fbox_free), sizeof(fbox), nullptr,
                                    atomtype_gimme, 0);
            jbox_initclass(c, 0);
            class_addmethod(c, as_method(&fbox_getvalueof), "getvalueof", atomtype_cant, 0);
            class_addmethod(c, as_method(&fbox_setvalueof), "setvalueof", atomtype_cant, 0);
            class_register(sym("box"), c);
        }
        t_dictionary* d = dictionary_new();
        auto rect = numbers({10, 10, 50, 20});
        dictionary_appendatoms(d, sym("patching_rect"), 4, rect.data());
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto* b = static_cast<fbox*>(object_new_typed(sym("box"), sym("fbox"), 2, av));
        // The dictionary belongs to this function, which frees it whether or not the box could be
        // made.
        object_free(d);
        if (!b)
            return {nullptr, nullptr};
        // The parameter is asked for after it is enabled. A failure tells its stage by the pair:
        // no box gives two nulls, a box without a parameter gives the box and a null.
        object_attr_setlong(b, sym("parameter_enable"), 1);
        t_param_object* x = param_of(reinterpret_cast<object*>(b));
        if (!x)
            return {b, nullptr};
        object_attr_setlong(x, sym("parameter_type"), kParamFile);
        object_attr_setlong(x, sym("parameter_invisible"), kHidden);
        object_attr_setsym(x, sym("parameter_longname"), sym(name));
        return {b, x};
    }
};

// "Level" is not made by file() and stays out of the count. Names come back by index as Impulse,
// Sample, though Sample was made first; the indexes 2 and -1 are out of range and still return 0,
// with an empty text.
TEST_F(HubFileRefs, CountAndNamesListTheActiveFileParameters)
{
    named("Level");
    ASSERT_NE(file("Sample").second, nullptr);
    ASSERT_NE(file("Impulse").second, nullptr);
    t_atom_long count = -1;
    EXPECT_EQ(param_hub_getfilerefcount(hub(), &count), 0) << "gathers first";
    EXPECT_EQ(count, 2);
    std::vector<std::string> names;
    for (t_atom_long i : {0, 1, 2, -1}) {
        const char* text = nullptr;
        EXPECT_EQ(param_hub_getfilerefname(hub(), i, &text), 0);
        names.emplace_back(text ? text : "<null>");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Impulse", "Sample", "", ""}));
}

// The values dictionary lists the path of a Hidden File parameter under "fileref"; restoring it
// gives the box the path, and a "fileref" without the name leaves the parameter as it is.
TEST_F(HubFileRefs, TheValuesDictionaryCarriesHiddenFilePathsUnderFileref)
{
    named("Level");
    auto [box, x] = file("Sample");
    auto [shown_box, shown] = file("Shown");
    ASSERT_TRUE(x && shown);
    // file() makes both parameters Hidden; this one becomes stored-only, which is what keeps its
    // path out of "fileref" below.
    object_attr_setlong(shown, sym("parameter_invisible"), kStoredOnly);
    gather();
    x->parameter_fileref_path = sym("/media/a.wav");
    shown->parameter_fileref_path = sym("/media/b.wav");
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(param_hub_save_params_todictionary(hub(), d), 0);
    object* files = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("fileref"), &files), 0);
    long kc = 0;
    symbol** kv = nullptr;
    dictionary_getkeys(reinterpret_cast<t_dictionary*>(files), &kc, &kv);
    ASSERT_EQ(kc, 1) << "only the Hidden one outside a host device";
    EXPECT_EQ(kv[0], sym("Sample"));
    dictionary_freekeys(reinterpret_cast<t_dictionary*>(files), kc, kv);
    EXPECT_TRUE(dictionary_hasentry(d, sym("Level")));

    // With the box's path cleared, finding /media/a.wav in it again can come only from the
    // restore.
    box->path = nullptr;
    EXPECT_EQ(param_hub_restore_params_fromdictionary(hub(), d), 0);
    EXPECT_EQ(box->path, sym("/media/a.wav"));
    object_free(d);

    // This dictionary names a parameter the hub does not have, so neither the box nor the field
    // may move from the path restored above.
    t_dictionary* other = dictionary_fromjson(R"({"fileref": {"Elsewhere": "/x.wav"}})");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(param_hub_restore_params_fromdictionary(hub(), other), 0);
    EXPECT_EQ(box->path, sym("/media/a.wav"));
    EXPECT_EQ(x->parameter_fileref_path, sym("/media/a.wav"));
    object_free(other);
}

// Opening a file sets the path and display texts and gives the box the path; during a restore
// the path waits for the end, and while the host decodes the file the restore leaves it alone.
TEST_F(HubFileRefs, OpeningAndClearingReachTheBoxOrTheRestore)
{
    auto [b, x] = file("Sample");
    ASSERT_NE(x, nullptr);
    gather();
    param_hub_openfileref(hub(), sym("Sample"), sym("kick.wav"), sym("/s"), sym("/s/kick.wav"));
    EXPECT_EQ(b->path, sym("/s/kick.wav"));
    EXPECT_EQ(x->parameter_fileref_path, sym("/s/kick.wav"));
    EXPECT_EQ(x->parameter_fileref_displayname, sym("kick.wav"));
    EXPECT_EQ(x->parameter_fileref_displaypath, sym("/s"));
    param_hub_openfileref(hub(), sym("Other"), sym("a"), sym("b"), sym("/c"));
    EXPECT_EQ(b->path, sym("/s/kick.wav")) << "no File parameter of that name";

    // The decode mark is set before the restore starts and is still set when it ends, so snare.wav
    // is skipped at the end and the box keeps kick.wav. After the mark is taken off, the same
    // three calls bring snare.wav through.
    param_hub_filerefdecode_begin(hub(), sym("Sample"));
    param_hub_beginrestore(hub());
    param_hub_openfileref(hub(), sym("Sample"), sym("snare.wav"), sym("/s"), sym("/s/snare.wav"));
    EXPECT_EQ(b->path, sym("/s/kick.wav")) << "recorded only";
    param_hub_endrestore(hub());
    EXPECT_EQ(b->path, sym("/s/kick.wav")) << "decoding: the restore leaves the box alone";

    param_hub_filerefdecode_end(hub(), sym("Sample"));
    param_hub_beginrestore(hub());
    param_hub_openfileref(hub(), sym("Sample"), sym("snare.wav"), sym("/s"), sym("/s/snare.wav"));
    param_hub_endrestore(hub());
    EXPECT_EQ(b->path, sym("/s/snare.wav"));

    param_hub_clearfileref(hub(), sym("Sample"));
    // Clearing leaves the empty symbol, not null, in both the box and the display name.
    EXPECT_EQ(b->path, sym(""));
    EXPECT_EQ(x->parameter_fileref_displayname, sym(""));
}

TEST_F(HubFileRefs, APathChangeTellsTheHostDeviceOfAListedParameter)
{
    auto [b, x] = file("Sample");
    ASSERT_NE(x, nullptr);
    kivclass* c = class_findbyname(sym("nobox"), sym("fileref_device"));
    if (!c) {
        c = class_new("fileref_device", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, as_method(&device_fileref_changed), "fileref_changed", atomtype_gimmeback, 0);
        class_register(sym("nobox"), c);
    }
    auto* device = static_cast<object*>(object_alloc(c));
    hub()->plug_device = device;
    changes().clear();
    // The same attribute is set before and after the gather: /a.wav goes unheard because the hub
    // does not list the parameter yet, while /b.wav gives exactly one entry.
    object_attr_setsym(x, sym("parameter_fileref_path"), sym("/a.wav"));
    EXPECT_TRUE(changes().empty()) << "not yet listed by the hub";
    gather();
    object_attr_setsym(x, sym("parameter_fileref_path"), sym("/b.wav"));
    EXPECT_EQ(changes(), std::vector<std::string>{"Sample /b.wav"});
    // The hub's pointer is taken back before the device is freed, as the hub lives on until the
    // fixture ends.
    hub()->plug_device = nullptr;
    object_free(device);
}

}  // namespace
}  // namespace kiv::test
