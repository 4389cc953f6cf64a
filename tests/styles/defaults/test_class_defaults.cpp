// Class defaults: registration from class prototypes, a changed default reaching the objects
// that still hold the old one (at once or at the end of a transaction), patchers with their own
// defaults, the factory reset and the prototypes such patchers give new boxes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classes/class_register.h"
#include "classes/method_call.h"
#include "defaults/defaults_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "../temp_home.h"

namespace {

using kiv::objects::as_method;
using Values = std::vector<double>;

// gensym returns the same symbol for equal text, which is why the cases can compare names as
// pointers.
symbol* sym(const char* s)
{
    return gensym(s);
}

// A box class whose "shade" (four numbers) and "depth" (one) follow class defaults.
struct tshade {
    // The box header must come first, as the object is handed around as a t_jbox and as a plain
    // object.
    t_jbox b;
    double shade[4];
    // Holds how many of the four shade values are in use; the array attribute is given its offset.
    // It lets a case set a shade of only three numbers.
    long shade_count;
    t_atom_long depth;
};

void tshade_free(tshade* x)
{
    jbox_free(&x->b);
}

void* tshade_new(symbol* s, t_atom_long argc, atom* argv)
{
    // The class is looked up by the name the object is made under, not held in a static. The one
    // constructor thus serves tshade and tplain, and finds the new class when the next case
    // registers the name again.
    auto x = static_cast<tshade*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    // This has to be in place before jbox_ready is called, which completes the box.
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}

// Parsed into four numbers at registration. It must stay equal to kShade, with which the cases
// compare it.
const char* const kShadeDefault = "0.1 0.2 0.3 1.";

// The attributes and their details are added before class_register, because the defaults are filed
// when the class is registered. A detail changed later needs another defaults_register call, as
// one case below makes.
void make_shade_class(const char* name, bool nodefaultname)
{
    kivclass* c = class_new(name, as_method(&tshade_new), as_method(&tshade_free), sizeof(tshade), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("shade", sym("float64"), 4, 0, nullptr, nullptr,
                                           offsetof(tshade, shade_count), offsetof(tshade, shade)));
    class_attr_addattr_parse(c, "shade", "defaultname", sym("float64"), 0, kShadeDefault);
    class_attr_addattr_parse(c, "shade", "label", sym("symbol"), 0, "Shade");
    class_attr_addattr_parse(c, "shade", "style", sym("symbol"), 0, "rgba");
    class_addattr(c, attr_offset_new("depth", sym("long"), 0, nullptr, nullptr, offsetof(tshade, depth)));
    class_attr_addattr_parse(c, "depth", "defaultname", sym("long"), 0, "7");
    class_attr_addattr_parse(c, "depth", "enumvals", sym("long"), 0, "7 8 9");
    // The depth attribute then carries both marks, and nodefaultname has to win over the
    // defaultname given above.
    if (nodefaultname)
        class_attr_addattr_parse(c, "depth", "nodefaultname", sym("long"), 0, "1");
    class_register(sym("box"), c);
}

// What the defaults objects told their clients.
struct Heard {
    symbol* msg;
    Values oldv, newv;
    symbol *attrname, *classname, *defattrname;
};

// Every atom is read as a float, so a long such as the depth 7 compares equal to {7}.
Values numbers(long ac, const atom* av)
{
    Values out;
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getfloat(const_cast<atom*>(av + i)));
    return out;
}

std::vector<Heard>& heard()
{
    static std::vector<Heard> h;
    return h;
}

struct trecorder {
    object ob;
};

void trecorder_notify(trecorder*, symbol*, symbol* msg, void*, void* data)
{
    // Other notices from the defaults object are dropped, so that the cases can check the exact
    // number of entries.
    if (msg != sym("defaultvaluechanged") && msg != sym("defaultupdatetransaction"))
        return;
    Heard h{msg, {}, {}, nullptr, nullptr, nullptr};
    // A notice without an update record is still kept, with empty values and null names.
    if (auto r = static_cast<t_defaults_update*>(data)) {
        h.oldv = numbers(r->oldargc, r->oldargv);
        h.newv = numbers(r->newargc, r->newargv);
        h.attrname = r->attrname;
        h.classname = r->classname;
        h.defattrname = r->defattrname;
    }
    heard().push_back(h);
}

class Core : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    // As the program does: once the kernel has started.
    t_kiv_err class_buildprototype(kivclass* c) override
    {
        // Until start() sets the flag, building a prototype reports success and does nothing. From
        // then on the kernel's own function does the work, and the defaults read the prototypes it
        // makes.
        return prototypes ? ::class_buildprototype(c) : t_kiv_err{0};
    }
    std::vector<std::string> lines;
    bool prototypes = false;
};

// The atoms are allocated by the getter and freed here once the numbers are copied. An attribute
// that cannot be read gives an empty list, which no expected value equals.
Values read(void* x, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    Values out;
    if (object_attr_getvalueof(x, sym(name), &ac, &av) == 0)
        out = numbers(static_cast<long>(ac), av);
    sysmem_freeptr(av);
    return out;
}

// All values are sent as floats, for the long attribute depth too.
void set(void* x, const char* name, const Values& v)
{
    std::vector<atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        atom_setfloat(&av[i], v[i]);
    object_attr_setvalueof(x, sym(name), static_cast<t_atom_long>(av.size()), av.data());
}

// Takes the box class out of its namespace (its record is kept for the program, as a registered
// class's is) and its defaults out of the program-wide defaults object and the factory values:
// the next case registers the class anew.
void forget_box_class(t_defaults* defs, const char* name)
{
    // Only the name is taken out of the table. The record itself is remembered here and never
    // freed.
    static std::vector<void*> kept;
    if (t_hashtab* boxes = kiv::objects::class_table_of(sym("box"), false)) {
        void* c = nullptr;
        if (hashtab_lookup(boxes, sym(name), &c) == 0 && c) {
            hashtab_chuckkey(boxes, sym(name));
            kept.push_back(c);
        }
    }
    namespace d = kiv::styles::defaults;
    t_hashtab* table = d::class_table(defs, sym(name), false);
    if (!table)
        return;
    t_atom_long count = 0;
    symbol** attrnames = nullptr;
    // The attribute names are listed before the loop, which deletes attributes as it goes.
    hashtab_getkeys(table, &count, &attrnames);
    t_dictionary* factory = d::factory_values();
    for (t_atom_long i = 0; i < count; ++i) {
        void* defattr = nullptr;
        if (hashtab_lookup(table, attrnames[i], &defattr) != 0 || !defattr)
            continue;
        // Taken before anything is deleted, as the attribute it is read from is removed at the end
        // of the round.
        symbol* defname = static_cast<t_attr*>(defattr)->name;
        if (t_atomarray* value = d::value_object(defattr))
            object_free(value);
        // A factory value left behind would carry this case's default over into the next
        // registration of the name.
        if (factory)
            dictionary_deleteentry(factory, defname);
        object_deleteattr(defs, defname);
    }
    if (attrnames)
        sysmem_freeptr(attrnames);
    // This removes the entry but does not free the table, which is therefore freed separately on
    // the next line.
    hashtab_chuckkey(defs->classes, sym(name));
    object_free(table);
}

// The kernel and the patcher layer as the program starts them, with the defaults wired in
// before the patcher layer makes its classes. Each case starts them, registers the test classes
// and ends by putting back what it changed: the program-wide defaults, the test classes and
// their defaults, the search path and the environment.
class ClassDefaults : public ::testing::Test {
protected:
    // Compared exactly, without a tolerance. That works because the same decimals are parsed or
    // copied on both sides, never calculated.
    static inline const Values kShade{0.1, 0.2, 0.3, 1.0};
    static inline const Values kRed{1, 0, 0, 1};
    static inline const Values kBlue{0, 0, 1, 1};

    void SetUp() override { start(KIV_TARGET_EDITOR); }
    void TearDown() override { stop(); }

    // The order of the steps matters throughout: environment, kernel, defaults hooks, prototypes,
    // patcher layer, icon path and only then the test class. A failed assertion leaves just this
    // function, so stop() has to cope with a start that ended halfway.
    void start(t_atom_ulong flags)
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_defaults_XXXXXX";
        // mkdtemp replaces the six X characters in place, so the string names the real directory
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        for (const char* var : kHomeVariables) {
            // Saved before it is overwritten, so that stop() can put the old value back.
            environment_.save(var);
            setenv(var, home_.c_str(), 1);
        }
        kiv::set_core_interface(&core);
        ASSERT_EQ(kiv_core_init(flags), 0);
        // Must come before kiv_patcher_init, so that the patcher classes made there get their
        // defaults filed too. The cases that use jpatcher_locked_iocolor rely on it.
        defaults_inithooks();
        core.prototypes = true;
        ASSERT_EQ(kiv_patcher_init(), 0);
        // An icon for the test class on the search path.
        const std::string icons = home_ + "/icons";
        std::filesystem::create_directory(icons);
        std::ofstream(icons + "/tshade.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        // The icon has to be found while the class is being registered, since that is when the
        // default's category is set to "tshade.svg".
        path_addnamed(PATHLIST_KIND_SEARCH, icons.c_str(), 0);
        make_shade_class("tshade", false);
        kivclass* rc = class_new("trecorder", nullptr, nullptr, sizeof(trecorder), nullptr, 0);
        class_addmethod(rc, as_method(&trecorder_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), rc);
        recorder = static_cast<trecorder*>(object_alloc(rc));
        defs = defaults_getinstance();
        ASSERT_NE(defs, nullptr);
        // Attaching makes the recorder a client of the defaults object, which is how it comes to
        // be notified. What was heard up to now is cleared, so each case starts from zero.
        object_attach_byptr(recorder, defs);
        heard().clear();
        p = new_patcher();
    }
    void stop()
    {
        // The hooks go first. One case's hook writes through a pointer to a local vector of that
        // case, which is gone by the time TearDown runs, so nothing below may call it.
        defaults_sethooks(nullptr);
        // The patchers are freed before the defaults are reset, so the reset finds none of this
        // case's objects left to change.
        for (void* x : patchers)
            object_free(x);
        patchers.clear();
        if (recorder)
            object_free(recorder);
        recorder = nullptr;
        // Null when start() failed before it fetched the instance.
        if (defs) {
            atom rv;
            // Brings back defaults that a case changed on classes which stay registered, such as
            // jpatcher. It must run before the test classes' factory values are deleted.
            object_method_typed(defs, sym("defaultdefaults"), 0, nullptr, &rv);
            // Only one case registers tplain. For the others there is no table under that name,
            // and forget_box_class returns early.
            for (const char* name : {"tshade", "tplain"})
                forget_box_class(defs, name);
        }
        path_removenamed(PATHLIST_KIND_SEARCH, (home_ + "/icons").c_str());
        obex_shutdown();
        kiv_core_deinit();
        core.prototypes = false;
        kiv::set_core_interface(nullptr);
        environment_.restore();
        std::filesystem::remove_all(home_);
    }

    // Every patcher is recorded here and freed by stop(), so a case must not free one itself.
    t_jpatcher* new_patcher()
    {
        auto x = static_cast<t_jpatcher*>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
        patchers.push_back(x);
        return x;
    }

    // Makes a box in the given patcher and then sets its shade outright. Whether it counts as
    // following the default depends only on that value being equal to it.
    tshade* box(t_jpatcher* in, const Values& shade)
    {
        t_dictionary* d = dictionary_new();
        atom av[2];
        atom_setobj(av, in);
        atom_setobj(av + 1, d);
        auto b = static_cast<tshade*>(object_new_typed(sym("box"), sym("tshade"), 2, av));
        // The dictionary was needed only for making the box and stays the caller's to free.
        object_free(d);
        set(b, "shade", shade);
        return b;
    }

    void set_default(const char* name, const Values& v) { set(defs, name, v); }

    Core core;
    trecorder* recorder = nullptr;
    t_defaults* defs = nullptr;
    t_jpatcher* p = nullptr;
    std::vector<void*> patchers;

private:
    static constexpr const char* kHomeVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    std::string home_;
    kiv::test::SavedVariables environment_;
};

TEST_F(ClassDefaults, RegistrationFilesEachNamedDefaultWithItsInspectorDetails)
{
    // A box class is filed under its icon file, a patcher attribute under "Patcher" with
    // category_first set. The depth attribute has no label or style, and both read back as the
    // empty symbol.
    const struct {
        const char* classname;
        const char* attrname;
        const char* label;
        const char* style;
        const char* category;
        t_atom_long category_first;
        Values value;
    } cases[] = {
        {"tshade", "shade", "Shade", "rgba", "tshade.svg", 0, kShade},
        {"tshade", "depth", "", "", "tshade.svg", 0, {7}},
        {"jpatcher", "locked_iocolor", "Locked Inlet Outlet Color", "rgba", "Patcher", 1, {.45, .45, .45, 1}},
    };
    // The factory values are the prototype of the defaults class itself, so each default appears
    // there under its full name.
    t_dictionary* factory = dictionary_prototypefromclass(class_findbyname(sym("nobox"), sym("defaults")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrname);
        void* defattr = defaults_class_attr_get(defs, sym(c.classname), sym(c.attrname));
        ASSERT_NE(defattr, nullptr);
        // A default is named after its class and attribute, joined by an underscore: "tshade" and
        // "depth" give "tshade_depth".
        const std::string name = std::string(c.classname) + "_" + c.attrname;
        EXPECT_EQ(static_cast<t_attr*>(defattr)->name, sym(name.c_str()));
        EXPECT_EQ(object_attr_get(defs, sym(name.c_str())), defattr);
        EXPECT_EQ(object_attr_getsym(defattr, sym("label")), sym(c.label));
        EXPECT_EQ(object_attr_getsym(defattr, sym("style")), sym(c.style));
        EXPECT_EQ(object_attr_getsym(defattr, sym("category")), sym(c.category));
        EXPECT_EQ(object_attr_getlong(defattr, sym("category_first")), c.category_first);
        EXPECT_EQ(object_attr_getsym(defattr, sym("classname")), sym(c.classname));
        EXPECT_EQ(object_attr_getsym(defattr, sym("attrname")), sym(c.attrname));
        EXPECT_EQ(read(defs, name.c_str()), c.value);
        long ac = 0;
        atom* av = nullptr;
        // Nothing has been changed yet, so the factory value equals the live one checked above.
        ASSERT_EQ(dictionary_getatoms(factory, sym(name.c_str()), &ac, &av), 0);
        EXPECT_EQ(numbers(ac, av), c.value);
    }
    EXPECT_EQ(read(defaults_class_attr_get(defs, sym("tshade"), sym("depth")), "enumvals"), (Values{7, 8, 9}));
    EXPECT_EQ(defaults_class_attr_get(defs, sym("tshade"), nullptr), nullptr);
    // A null object or attribute name gives null, not a failure.
    EXPECT_EQ(defaults_class_attr_get(nullptr, sym("tshade"), sym("shade")), nullptr);
    EXPECT_EQ(sym("defs")->binding, defs);
}

TEST_F(ClassDefaults, AClassRegisteredAgainKeepsItsDefaultAndRefreshesOnlyItsDetails)
{
    void* first = defaults_class_attr_get(defs, sym("tshade"), sym("depth"));
    // Moves the value away from the registered 7, to show whether registering again would
    // overwrite it.
    set_default("tshade_depth", {8});
    kivclass* c = class_findbyname(sym("box"), sym("tshade"));
    void* attr = class_attr_get(c, sym("depth"));
    class_attr_addattr_parse(c, "depth", "label", sym("symbol"), 0, "Depth");
    class_attr_addattr_parse(c, "depth", "style", sym("symbol"), 0, "enum");
    defaults_register(c, attr);
    EXPECT_EQ(defaults_class_attr_get(defs, sym("tshade"), sym("depth")), first);
    // The label gets the class name added in brackets. At first registration there was no label,
    // and it was left empty.
    EXPECT_EQ(object_attr_getsym(first, sym("label")), sym("Depth (tshade)"));
    EXPECT_EQ(object_attr_getsym(first, sym("style")), sym("enum"));
    // The size did not change: the changed value stays.
    EXPECT_EQ(read(defs, "tshade_depth"), (Values{8}));
    // A prototype of another size replaces it.
    atom three[3];
    // Three values where the filed default has one, which is the difference in size that makes
    // registration take the new value.
    for (int i = 0; i < 3; ++i)
        atom_setfloat(three + i, 0.5);
    t_dictionary* proto = dictionary_prototypefromclass(c);
    dictionary_appendatoms(proto, sym("depth"), 3, three);
    defaults_register(c, attr);
    EXPECT_EQ(read(defs, "tshade_depth"), (Values{0.5, 0.5, 0.5}));
}

TEST_F(ClassDefaults, AnAttributeMarkedNoDefaultNameIsNotFiled)
{
    make_shade_class("tplain", true);
    // shade is still filed, so the mark affects only the attribute that carries it and not the
    // whole class.
    EXPECT_NE(defaults_class_attr_get(defs, sym("tplain"), sym("shade")), nullptr);
    EXPECT_EQ(defaults_class_attr_get(defs, sym("tplain"), sym("depth")), nullptr);
}

TEST_F(ClassDefaults, AChangedDefaultReachesOnlyObjectsStillHoldingTheOldOne)
{
    tshade* at_default = box(p, kShade);
    // Blue differs from the default, so it counts as the user's own choice and must outlast the
    // change.
    tshade* own = box(p, kBlue);
    t_jpatcher* other = new_patcher();
    tshade* elsewhere = box(other, kShade);
    set_default("tshade_shade", kRed);
    EXPECT_EQ(read(at_default, "shade"), kRed);
    EXPECT_EQ(read(elsewhere, "shade"), kRed);
    EXPECT_EQ(read(own, "shade"), kBlue);
    // One change gives one notice, however many objects or patchers it reaches.
    ASSERT_EQ(heard().size(), 1u);
    const Heard& h = heard()[0];
    EXPECT_EQ(h.msg, sym("defaultvaluechanged"));
    EXPECT_EQ(h.oldv, kShade);
    EXPECT_EQ(h.newv, kRed);
    EXPECT_EQ(h.attrname, sym("shade"));
    EXPECT_EQ(h.classname, sym("tshade"));
    EXPECT_EQ(h.defattrname, sym("tshade_shade"));
    // The comparison uses the current default: the box that followed is equal to the new red, the
    // blue one is not.
    EXPECT_EQ(defaults_comparevalue(at_default, sym("shade")), 1);
    EXPECT_EQ(defaults_comparevalue(own, sym("shade")), 0);
    // The patcher itself follows its own class's defaults.
    EXPECT_EQ(read(p, "locked_iocolor"), (Values{.45, .45, .45, 1}));
    set_default("jpatcher_locked_iocolor", kBlue);
    EXPECT_EQ(read(p, "locked_iocolor"), kBlue);
}

TEST_F(ClassDefaults, APatcherWithItsOwnDefaultIgnoresTheProgramWideChange)
{
    auto own = static_cast<t_defaults*>(object_new_typed(sym("nobox"), sym("defaults"), 0, nullptr));
    ASSERT_NE(own, nullptr);
    // Copies one default of the program-wide object into this one. Others, such as depth, are not
    // copied.
    object_method(own, sym("initnameddefault"), sym("tshade"), sym("shade"));
    void* copy = defaults_class_attr_get(own, sym("tshade"), sym("shade"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, defaults_class_attr_get(defs, sym("tshade"), sym("shade")));
    // Storing the object under this name is what gives the patcher defaults of its own. The case
    // does not free it afterwards.
    object_obex_store(p, sym("defaults"), own);
    tshade* inside = box(p, kShade);
    t_jpatcher* plain = new_patcher();
    tshade* outside = box(plain, kShade);
    set_default("tshade_shade", kRed);
    // The box holds the old program-wide value, yet it must not change, because its patcher
    // answers for this default.
    EXPECT_EQ(read(inside, "shade"), kShade);
    EXPECT_EQ(read(outside, "shade"), kRed);
    // The copy's value is its own: the program-wide change left it alone.
    EXPECT_EQ(read(own, "tshade_shade"), kShade);
    // The patcher's default is the one its boxes compare with.
    EXPECT_EQ(defaults_comparevalue(inside, sym("shade")), 1);
    long ac = 0;
    atom* av = nullptr;
    // Set to 1 beforehand, so that the 0 expected below must have been written by the call.
    char allocated = 1;
    ASSERT_EQ(defaults_attr_getvalueof(inside, sym("shade"), &ac, &av, &allocated), 0);
    EXPECT_EQ(numbers(ac, av), kShade);
    EXPECT_EQ(allocated, 0);  // an atom array's own atoms
    // The patcher has no depth default of its own, so the program-wide 7 is returned. These atoms
    // were allocated for the caller, who has to free them.
    ASSERT_EQ(defaults_attr_getvalueof(inside, sym("depth"), &ac, &av, &allocated), 0);
    EXPECT_EQ(numbers(ac, av), (Values{7}));
    EXPECT_EQ(allocated, 1);
    sysmem_freeptr(av);
    // An attribute without a default, and a null object, both report -1.
    EXPECT_EQ(defaults_attr_getvalueof(inside, sym("nothing"), &ac, &av, &allocated), -1);
    EXPECT_EQ(defaults_attr_getvalueof(nullptr, sym("shade"), &ac, &av, &allocated), -1);
}

TEST_F(ClassDefaults, ATransactionGivesOneRecordFromThePreTransactionValueToTheLast)
{
    std::vector<void*> asked;
    // A hook is a plain function pointer, and a lambda that captures cannot become one. The vector
    // is therefore reached through this static pointer, which is good only while the case runs.
    static std::vector<void*>* s_asked = nullptr;
    s_asked = &asked;
    t_defaults_hooks hooks{};
    hooks.dynamiccolor_supported = [](void* obj, symbol*) -> t_atom_long {
        s_asked->push_back(obj);
        // Answering 0 means that the attribute is not a dynamic colour, so the ordinary comparison
        // with the old default goes on.
        return 0;
    };
    defaults_sethooks(&hooks);
    tshade* at_default = box(p, kShade);
    const Values between{0.5, 0.5, 0.5, 1};
    // This box holds the value that the default only passes through during the transaction.
    tshade* at_between = box(p, between);
    defaults_update_transaction_begin(defs);
    set_default("tshade_shade", between);
    // Replaces the first change before anything is announced, and with three numbers instead of
    // four.
    set_default("tshade_shade", {0.9, 0.8, 0.7});
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(read(at_default, "shade"), kShade);
    defaults_update_transaction_end(defs);
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].msg, sym("defaultupdatetransaction"));
    // The box still held the value from before the transaction, kShade, so it goes straight to the
    // last one.
    EXPECT_EQ(read(at_default, "shade"), (Values{0.9, 0.8, 0.7}));
    // Had the steps been applied one by one, this box would have matched the intermediate default
    // and been changed.
    EXPECT_EQ(read(at_between, "shade"), between);
    // Two changes, but the box is visited once, at the end.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), static_cast<void*>(at_default)), 1);
    // After the end, changes are announced at once again.
    set_default("tshade_shade", kRed);
    ASSERT_EQ(heard().size(), 2u);
    // The next notice starts from the transaction's last value, not from the one before it.
    EXPECT_EQ(heard()[1].oldv, (Values{0.9, 0.8, 0.7}));
    EXPECT_EQ(read(at_default, "shade"), kRed);
}

TEST_F(ClassDefaults, DynamicColoursTakeTheChangeInsteadOfTheComparison)
{
    static std::vector<symbol*> applied;
    // The vector is static for the same reason as above and so outlives the case.
    applied.clear();
    t_defaults_hooks hooks{};
    hooks.dynamiccolor_supported = [](void*, symbol* name) -> t_atom_long { return name == gensym("shade"); };
    hooks.dynamiccolor_apply = [](void*, symbol* name) { applied.push_back(name); };
    defaults_sethooks(&hooks);
    tshade* b = box(p, kShade);
    set_default("tshade_shade", kRed);
    // The box held the old default but keeps it, because the hook has taken over and this one
    // merely notes the name. A real hook has to set the colour itself.
    EXPECT_EQ(read(b, "shade"), kShade);
    EXPECT_EQ(applied, std::vector<symbol*>{sym("shade")});
}

TEST_F(ClassDefaults, FactoryResetRestoresEveryDefaultAndItsObjects)
{
    tshade* b = box(p, kShade);
    set_default("tshade_shade", kRed);
    set_default("tshade_depth", {9});
    // Leaves only the notices that the reset itself causes.
    heard().clear();
    atom rv;
    EXPECT_EQ(object_method_typed(defs, sym("defaultdefaults"), 0, nullptr, &rv), 0);
    EXPECT_EQ(read(defs, "tshade_shade"), kShade);
    EXPECT_EQ(read(defs, "tshade_depth"), (Values{7}));
    EXPECT_EQ(read(b, "shade"), kShade);
    // At least the two changed defaults are announced. The exact number is left open, as the reset
    // covers every default and not just these two.
    EXPECT_GE(heard().size(), 2u);  // told like any other change
}

TEST_F(ClassDefaults, APatcherWithItsOwnDefaultsGivesNewBoxesAnOverlaidReadOnlyPrototype)
{
    kivclass* c = class_findbyname(sym("box"), sym("tshade"));
    // Null tells the caller to use the class's own prototype.
    EXPECT_EQ(jpatcher_getoverriddenprototype(p, c), nullptr);  // no defaults object of its own
    auto own = static_cast<t_defaults*>(object_new_typed(sym("nobox"), sym("defaults"), 0, nullptr));
    object_method(own, sym("initnameddefault"), sym("tshade"), sym("shade"));
    set(own, "tshade_shade", kBlue);
    object_obex_store(p, sym("defaults"), own);
    t_dictionary* proto = jpatcher_getoverriddenprototype(p, c);
    ASSERT_NE(proto, nullptr);
    // The same pointer comes back, so the prototype is shared by the patcher's new boxes. Callers
    // must neither change nor free it.
    EXPECT_EQ(jpatcher_getoverriddenprototype(p, c), proto);  // made once per class
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(proto, sym("shade"), &ac, &av), 0);
    EXPECT_EQ(numbers(ac, av), kBlue);
    // The patcher overrides only shade, so depth comes from the class's prototype unchanged.
    ASSERT_EQ(dictionary_getatoms(proto, sym("depth"), &ac, &av), 0);
    EXPECT_EQ(numbers(ac, av), (Values{7}));
    object* named = nullptr;
    // The overlaid prototype also names its patcher, under the key "#P".
    ASSERT_EQ(dictionary_getobject(proto, sym("#P"), &named), 0);
    EXPECT_EQ(named, reinterpret_cast<object*>(p));
    // The class's own prototype is unchanged.
    ASSERT_EQ(dictionary_getatoms(dictionary_prototypefromclass(c), sym("shade"), &ac, &av), 0);
    EXPECT_EQ(numbers(ac, av), kShade);
    // A box dictionary filled while the patcher is current takes the patcher's default.
    void* was = sym("#P")->binding;
    // The binding of "#P" tells which patcher is current. It is put back straight after the call,
    // or later code would take p for the current one.
    sym("#P")->binding = p;
    t_dictionary* d = dictionary_new();
    // Fills in the keys the dictionary lacks. It is empty here, so shade comes from the defaults,
    // and from the patcher's blue rather than the class's value.
    dictionary_copyunique_defaults(d, c);
    sym("#P")->binding = was;
    ASSERT_EQ(dictionary_getatoms(d, sym("shade"), &ac, &av), 0);
    EXPECT_EQ(numbers(ac, av), kBlue);
    object_free(d);
}

// The runtime application never looks for class icons: a non-patcher class's category is its
// name even with its icon file on the search path.
class RuntimeClassDefaults : public ClassDefaults {
protected:
    // The setup is the same as in the editor, icon file and search path included, so a difference
    // in category can come only from these flags.
    void SetUp() override { start(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME); }
};

TEST_F(RuntimeClassDefaults, CategoriesAreClassNames)
{
    void* defattr = defaults_class_attr_get(defs, sym("tshade"), sym("shade"));
    ASSERT_NE(defattr, nullptr);
    EXPECT_EQ(object_attr_getsym(defattr, sym("category")), sym("tshade"));
}

}  // namespace
