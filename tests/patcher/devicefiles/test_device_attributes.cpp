// Device attributes of a patcher that defines its own, and the queries that find a patcher's
// device, its hub holder and its project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/attr.h"
#include "patcher/devicefiles/device_fixture.h"

namespace kiv::test {
namespace {

// The order in which the attributes must be saved, whichever of them were set and in whatever
// sequence.
const char* const kOrder[] = {"latency", "is_mpe", "minimum_arvo_version", "minimum_kiv_version",
                              "platform_compatibility"};

class DeviceAttributes : public DeviceTest {
protected:
    // The patcher defines its own attributes, as a device load arranges.
    void make_definer(t_jpatcher* x) { object_obex_storeflags(x, sym("##attributedefiner##"), nullptr, HASHTAB_FLAG_DATA); }
};

TEST_F(DeviceAttributes, AreDefinedOnlyWhenThePatcherIsItsOwnDefiner)
{
    // Gives three of the five attributes. is_mpe is left out on purpose and must read 0 once the
    // attributes are defined.
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, sym("latency"), 12);
    dictionary_appendsym(d, sym("minimum_arvo_version"), sym("11.0"));
    dictionary_appendlong(d, sym("platform_compatibility"), 2);

    jpatcher_defineattributes(p, p, d);  // no definer entry: nothing
    EXPECT_EQ(object_attr_get(p, sym("latency")), nullptr);

    // Stored as a reference, so the test still frees this object itself at the end.
    object* other = reinterpret_cast<object*>(new_fake_item("definer"));
    object_obex_storeflags(p, sym("##attributedefiner##"), other, HASHTAB_FLAG_REFERENCE);
    jpatcher_defineattributes(p, p, d);  // another object defines them: not the patcher
    EXPECT_EQ(object_attr_get(p, sym("latency")), nullptr);
    // The first argument has to be the object recorded as definer. The call before passed p while
    // other was recorded, and so defined nothing.
    jpatcher_defineattributes(other, p, d);  // through that object
    EXPECT_EQ(object_attr_getlong(p, sym("latency")), 12);
    EXPECT_EQ(object_attr_getsym(p, sym("minimum_arvo_version")), sym("11.0"));
    EXPECT_EQ(object_attr_getlong(p, sym("platform_compatibility")), 2);
    EXPECT_EQ(object_attr_getlong(p, sym("is_mpe")), 0);
    object_free(other);
    object_free(d);
}

TEST_F(DeviceAttributes, AreSavedInTheirFixedOrderWithTheirLabels)
{
    // The definer entry must exist before the message below, or no attributes would be defined.
    make_definer(p);
    object_method(p, sym("defineattributes"), p, nullptr);
    // Only two attributes are set, yet all five keys are expected in the saved dictionary, so
    // values that were not set are written too.
    object_attr_setlong(p, sym("is_mpe"), 1);
    object_attr_setsym(p, sym("minimum_kiv_version"), sym("9.0"));
    t_dictionary* d = dictionary_new();
    object_method(p, sym("saveattributes"), p, d);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.emplace_back(keys[i]->name);
    dictionary_freekeys(d, count, keys);
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kOrder), std::end(kOrder)));
    t_atom_long mpe = 0;
    symbol* version = nullptr;
    dictionary_getlong(d, sym("is_mpe"), &mpe);
    dictionary_getsym(d, sym("minimum_kiv_version"), &version);
    EXPECT_EQ(mpe, 1);
    EXPECT_EQ(version, sym("9.0"));
    object_free(d);

    const std::pair<const char*, const char*> labels[] = {
        {"latency", "Defined Latency"}, {"platform_compatibility", "Platform Compatibility"}};
    for (const auto& [attr, label] : labels) {
        // Starting from zero and null lets the call supply the memory, which is freed at the end
        // of each turn.
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(object_attr_attr_getvalueof(p, sym(attr), sym("label"), &ac, &av), 0) << attr;
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_getsym(av), sym(label));
        sysmem_freeptr(av);
    }
}

TEST_F(DeviceAttributes, AccessorsAnswerMinusOneForOtherNamesAndMissingRecords)
{
    // The accessors are called directly with bare attribute records in which only the name is
    // filled in. "latencyx" begins with a valid name, so a comparison of the first letters alone
    // would wrongly accept it.
    t_attr other{};
    other.name = sym("latencyx");
    t_attr latency{};
    latency.name = sym("latency");
    atom a;
    atom_setlong(&a, 5);
    atom* av = &a;
    t_atom_long ac = 1;
    // No record yet.
    EXPECT_EQ(jpatcher_kivforarvo_attribute_getter(p, &latency, &ac, &av), -1);
    EXPECT_EQ(jpatcher_kivforarvo_attribute_setter(p, &latency, 1, &a), -1);
    make_definer(p);
    // Creates the record whose absence made both calls above answer -1.
    jpatcher_defineattributes(p, p, nullptr);
    EXPECT_EQ(jpatcher_kivforarvo_attribute_getter(p, &other, &ac, &av), -1);
    EXPECT_EQ(jpatcher_kivforarvo_attribute_setter(p, &other, 1, &a), -1);
    EXPECT_EQ(jpatcher_kivforarvo_attribute_getter(p, nullptr, &ac, &av), -1);
    // A set without atoms is refused even for a known name; the same call with one atom succeeds.
    EXPECT_EQ(jpatcher_kivforarvo_attribute_setter(p, &latency, 0, &a), -1);
    EXPECT_EQ(jpatcher_kivforarvo_attribute_setter(p, &latency, 1, &a), 0);
    atom out;
    // Starts at 0, so the 5 read afterwards can only be the value stored through the setter.
    atom_setlong(&out, 0);
    av = &out;
    ac = 1;
    EXPECT_EQ(jpatcher_kivforarvo_attribute_getter(p, &latency, &ac, &av), 0);
    EXPECT_EQ(av, &out);  // the caller's atom is used
    EXPECT_EQ(atom_getlong(&out), 5);
}

// Device owners by class name.
struct towner {
    object ob;
};
object* new_owner(const char* classname)
{
    // Looks the class up first, so a name is registered only once even when several tests ask for
    // it.
    kivclass* c = class_findbyname(sym("nobox"), sym(classname));
    if (!c) {
        c = class_new(classname, nullptr, nullptr, sizeof(towner), nullptr, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

TEST_F(DeviceAttributes, TheHubHolderIsTheOutermostPatcherOfTheNearestDevice)
{
    // p holds mid holds low, by creation.
    symbol* s_P = sym("#P");
    // A new patcher takes the patcher bound to "#P" as its parent, so binding p and then mid
    // builds the chain. The earlier binding is put back before the assertions, which could
    // otherwise leave the test with it changed.
    void* before = s_P->binding;
    s_P->binding = p;
    t_jpatcher* mid = new_patcher();
    s_P->binding = mid;
    t_jpatcher* low = new_patcher();
    s_P->binding = before;
    ASSERT_EQ(jpatcher_getparentpatcher(low), mid);
    ASSERT_EQ(jpatcher_getparentpatcher(mid), p);

    object* arvo = new_owner("arvoowner");
    object* tilde = new_owner("kivtilde_plugdevice");
    // Also called with null, which replaces the device left by the previous case.
    auto set = [](t_jpatcher* x, object* dev) {
        object_obex_storeflags(x, sym("##plugdevice##"), dev, HASHTAB_FLAG_REFERENCE);
    };
    // top, middle and bottom are the devices put on p, mid and low. The queries all start from
    // low.
    struct Case {
        const char* what;
        object* top;
        object* middle;
        object* bottom;
        t_jpatcher* holder;
        t_atom_long inarvo;
        t_atom_long inkivtilde;
    };
    // The climb finds the nearest device and goes on while the parent carries the same one. With
    // tilde on low and mid and nothing on p, it ends at mid. With tilde on low and arvo on mid, it
    // stops at low at once.
    const Case cases[] = {
        {"no device: the top", nullptr, nullptr, nullptr, p, 0, 0},
        {"device above", arvo, nullptr, nullptr, p, 1, 0},
        {"same device twice", nullptr, tilde, tilde, mid, 0, 1},
        {"nearest device wins", arvo, tilde, nullptr, mid, 0, 1},
        {"different devices stop the climb", arvo, arvo, tilde, low, 0, 1},
    };
    for (const Case& c : cases) {
        set(p, c.top);
        set(mid, c.middle);
        set(low, c.bottom);
        EXPECT_EQ(jpatcher_get_hubholder(low), c.holder) << c.what;
        EXPECT_EQ(jpatcher_is_in_arvo(low), c.inarvo) << c.what;
        EXPECT_EQ(jpatcher_is_in_kivtilde(low), c.inkivtilde) << c.what;
    }
    // The entries refer to the two owners, so they are cleared before those are freed.
    for (t_jpatcher* x : {p, mid, low})
        object_obex_storeflags(x, sym("##plugdevice##"), nullptr, HASHTAB_FLAG_DATA);
    object_free(low);
    object_free(mid);
    object_free(arvo);
    object_free(tilde);
}

// Neither half is enough alone: the mark without a project answers 0, and so does the mark that
// remains once the project is taken away.
TEST_F(DeviceAttributes, APatcherHoldsADeviceWithItsMarkAndAProject)
{
    object* project = new_owner("tproject");
    EXPECT_EQ(jpatcher_holdsaqvd(p), 0);
    object_obex_storeflags(p, sym("##aqvd##"), p, HASHTAB_FLAG_REFERENCE);
    EXPECT_EQ(jpatcher_holdsaqvd(p), 0);
    jpatcher_embedproject(p, project);
    EXPECT_EQ(p->projectembedded, 1);
    EXPECT_EQ(jpatcher_holdsaqvd(p), 1);
    EXPECT_EQ(jpatcher_getproject(p), project);
    jpatcher_embedproject(p, nullptr);
    EXPECT_EQ(jpatcher_holdsaqvd(p), 0);
    // Freed by the test after p has let go of it.
    object_free(project);
}

}  // namespace
}  // namespace kiv::test
