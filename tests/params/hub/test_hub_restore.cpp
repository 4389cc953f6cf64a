// A hub's saved "parameters" dictionary and its entries used once, the begin/end restore
// protocol with its fallback values, the values dictionary and the blob a host keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "hub/hub_host.h"
#include "hub/hub_persistence.h"
#include "hub/hub_restore.h"
#include "hub_fixture.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/json.h"
#include "kiv/jstacking.h"
#include "support/log_capture.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// Reads what the owning box holds rather than what the parameter last heard, so a test sees
// whether a restore really reached the owner. It works only for a parameter whose owner is a vbox.
t_atom_long value_of(t_param_object* x)
{
    return reinterpret_cast<vbox*>(x->owner)->value;
}

// Copies the names into strings before the key array is given back, so the result stays valid
// after the dictionary is freed. The order of the keys is kept, so comparing with a literal vector
// checks their order as well as their presence.
std::vector<std::string> keys_of(t_dictionary* d)
{
    long kc = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &kc, &keys);
    std::vector<std::string> out;
    for (long i = 0; i < kc; ++i)
        out.push_back(keys[i]->name);
    // The pointer starts null and is handed back only if the call filled it in.
    if (keys)
        dictionary_freekeys(d, kc, keys);
    return out;
}

class HubRestore : public HubTest {
protected:
    // A Stored Only Int: its value travels in the blob.
    t_param_object* stored_int(const char* name)
    {
        t_param_object* x = named(name, nullptr, kParamInt);
        object_attr_setlong(x, sym("parameter_invisible"), kStoredOnly);
        return x;
    }
    // Saved names, overrides and cached answers are all filed under this path, so the tests ask
    // for it instead of repeating the id they gave the box.
    symbol* path_of(t_param_object* x) { return jbox_get_boxpath(box_of(x->owner)); }
};

// Takes one dictionary through saving, restoring and lookup. The ids are chosen so that byte order
// and numeric order differ: "obj-10" comes before "obj-9" because '1' is less than '9', although
// Nine was made first.
TEST_F(HubRestore, SavedNamesAreSortedBytewiseAndEachIsTakenOnce)
{
    t_param_object* nine = named("Nine", "obj-9");
    t_param_object* ten = named("Ten", "obj-10");
    // A short name unlike the long one and an order other than 0 make it visible which of the
    // three saved items come back.
    object_attr_setsym(ten, sym("parameter_shortname"), sym("T"));
    object_attr_setlong(ten, sym("parameter_order"), 4);
    gather();
    t_dictionary* patcher = dictionary_new();
    param_hub_appendtodictionary_patcher(hub(), patcher);
    object* saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(patcher, sym("parameters"), &saved), 0);
    auto* parameters = reinterpret_cast<t_dictionary*>(saved);
    const std::vector<std::string> keys = keys_of(parameters);
    // Two entries for the parameters and two that the hub adds itself. A lookup by box path must
    // therefore not take every key for a parameter.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], path_of(ten)->name);
    EXPECT_EQ(keys[1], path_of(nine)->name);
    EXPECT_EQ(keys[2], "parameterbanks");
    EXPECT_EQ(keys[3], "inherited_shortname");
    // With no overridden parameter the entry is absent, not an empty dictionary.
    EXPECT_FALSE(dictionary_hasentry(parameters, sym("parameter_overrides")));

    param_hub_restorefromdictionary_patcher(hub(), parameters);
    // The inner dictionary goes with its parent here, so the lookups below can be answered only
    // from what the hub kept for itself.
    object_free(patcher);
    // A null third argument means that the caller does not want the overrides. The returned array
    // belongs to the caller, who frees it.
    t_atomarray* answer = param_hub_get_cachedvals_for_boxpath(hub(), path_of(ten), nullptr);
    ASSERT_NE(answer, nullptr);
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(answer, &ac, &av);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av), sym("Ten"));
    EXPECT_EQ(atom_getsym(av + 1), sym("")) << "the short name is inherited";
    EXPECT_EQ(atom_getlong(av + 2), 4);
    object_free(answer);
    EXPECT_EQ(param_hub_get_cachedvals_for_boxpath(hub(), path_of(ten), nullptr), nullptr) << "used once";
}

// A loading patcher's saved names may name its arguments: "#1" becomes the first.
TEST_F(HubRestore, SavedNamesTakeThePatchersArguments)
{
    // As a patcher loaded with arguments holds them: its own number ("#0") first.
    atom args[3];
    // With the patcher's number at position 0, "#1" stands for "left" and "#2" for 7.
    atom_setlong(args, 1001);
    atom_setsym(args + 1, sym("left"));
    atom_setlong(args + 2, 7);
    object_addattr(p, attribute_new_atoms("arguments", sym("atom"), 0, 3, args));
    t_dictionary* file = dictionary_new();
    t_dictionary* parameters = dictionary_new();
    atom entry[3];
    atom_setsym(entry, sym("#1_gain"));
    atom_setsym(entry + 1, sym("g#2"));
    atom_setlong(entry + 2, 3);
    dictionary_appendatoms(parameters, sym("obj-1"), 3, entry);
    // Only the long name changes. The other two atoms stay from the first entry, so both paths are
    // saved with order 3. Reusing the array is possible because the dictionary holds its own copy
    // of the atoms.
    atom_setsym(entry, sym("plain"));
    dictionary_appendatoms(parameters, sym("obj-2"), 3, entry);
    // The file dictionary now owns the inner one, and freeing the file below frees both.
    dictionary_appenddictionary(file, sym("parameters"), reinterpret_cast<object*>(parameters));
    // Goes in through the patcher's hook, with the patcher and the whole file dictionary, while
    // the other tests give the hub its "parameters" dictionary directly. The patcher is what
    // supplies the arguments.
    jpatcher_hooks()->parameters_restorefromdictionary(p, file);
    object_free(file);

    // Only the "#1" is replaced and the rest of the name stays, so "#1_gain" gives "left_gain". A
    // name without a number sign passes through unchanged.
    for (auto [path, name] : {std::pair{"obj-1", "left_gain"}, std::pair{"obj-2", "plain"}}) {
        t_atomarray* answer = param_hub_get_cachedvals_for_boxpath(hub(), sym(path), nullptr);
        ASSERT_NE(answer, nullptr) << path;
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(answer, &ac, &av);
        ASSERT_EQ(ac, 3);
        EXPECT_STREQ(atom_getsym(av)->name, name);
        EXPECT_EQ(atom_getlong(av + 2), 3);
        object_free(answer);
    }
}

// Overrides are nested two levels deep, first by box path and then by attribute name. The test
// saves them, restores them and takes them out, with a second parameter that has none beside them.
TEST_F(HubRestore, OverridesAreSavedSortedAndHandedOutOnce)
{
    t_param_object* x = named("Inner", "obj-2");
    named("Plain", "obj-1");
    x->abstraction_overrides = dictionary_new();
    // Appended in reverse alphabetical order, so the sorted keys read back below must come from
    // the saving.
    dictionary_appendlong(x->abstraction_overrides, sym("parameter_order"), 2);
    dictionary_appendlong(x->abstraction_overrides, sym("parameter_initial_enable"), 1);
    gather();
    t_dictionary* patcher = dictionary_new();
    param_hub_appendtodictionary_patcher(hub(), patcher);
    object* saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(patcher, sym("parameters"), &saved), 0);
    auto* parameters = reinterpret_cast<t_dictionary*>(saved);
    EXPECT_EQ(keys_of(parameters), (std::vector<std::string>{"obj-1", "obj-2", "parameterbanks", "parameter_overrides",
                                                             "inherited_shortname"}));
    object* all = nullptr;
    ASSERT_EQ(dictionary_getdictionary(parameters, sym("parameter_overrides"), &all), 0);
    object* mine = nullptr;
    // Only the overridden parameter is looked up here: its box path leads to its own dictionary of
    // attributes.
    ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary*>(all), path_of(x), &mine), 0);
    EXPECT_EQ(keys_of(reinterpret_cast<t_dictionary*>(mine)),
              (std::vector<std::string>{"parameter_initial_enable", "parameter_order"}));

    param_hub_restorefromdictionary_patcher(hub(), parameters);
    object_free(patcher);
    t_dictionary* overrides = nullptr;
    // With an address for the third argument the hub hands over the overrides beside the names.
    // Both results are the caller's to free.
    t_atomarray* answer = param_hub_get_cachedvals_for_boxpath(hub(), path_of(x), &overrides);
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(overrides, nullptr);
    t_atom_long order = 0;
    EXPECT_EQ(dictionary_getlong(overrides, sym("parameter_order"), &order), 0);
    EXPECT_EQ(order, 2);
    object_free(overrides);
    object_free(answer);
    // Taking the only path's overrides leaves nothing under that key, so the key itself is removed
    // from the saved state.
    EXPECT_FALSE(dictionary_hasentry(hub()->state->saved_parameters, sym("parameter_overrides")))
        << "emptied, the overrides entry goes";
}

// Follows the begin and end calls through their irregular orders: an end with no begin, a begin
// inside a begin, and a begin from another thread.
TEST_F(HubRestore, UnmatchedAndNestedCallsAreLoggedAndANestedBeginRunsOneMorePass)
{
    LogCapture log;
    param_hub_endrestore(hub());
    EXPECT_TRUE(log.contains("param_hub_endrestore called without begin: THIS IS BAD"));

    t_param_object* a = named("A", nullptr, kParamInt);
    set_text(a, "parameter_initial", "4");
    object_attr_setlong(a, sym("parameter_initial_enable"), 1);
    t_param_object* b = named("B", nullptr, kParamInt);
    gather();
    // Differs from both the recorded 2 and the initial 4, so the values checked after the end show
    // where each came from.
    reinterpret_cast<vbox*>(b->owner)->value = 9;
    param_hub_beginrestore(hub());
    // The second begin does not need an end of its own. It asks for another pass, and the single
    // end below runs that pass and closes the restore.
    param_hub_beginrestore(hub());
    atom v;
    atom_setlong(&v, 2);
    // The value is recorded by long name and reaches the owner when the restore ends. A is left
    // out on purpose, so that it takes its fallback.
    ASSERT_TRUE(param_hub_record_restore(hub(), sym("B"), 1, &v));
    param_hub_endrestore(hub());
    EXPECT_EQ(value_of(b), 2) << "applied once";
    EXPECT_EQ(value_of(a), 4) << "the fallback of the initial value";
    EXPECT_FALSE(param_hub_restoring(hub()));
    // The unmatched end at the top already logged this text. Without clearing, the next check
    // would pass on that old line.
    log.clear();
    param_hub_endrestore(hub());
    EXPECT_TRUE(log.contains("called without begin")) << "the re-run ended the nesting";

    // Joining at once means the message is in the log before it is looked for, and that the two
    // threads never use the hub at the same time.
    std::thread([this] { param_hub_beginrestore(hub()); }).join();
    EXPECT_TRUE(log.contains("param_hub_beginrestore should only be called from the main thread"));
    param_hub_endrestore(hub());
}

// Both parameters have the initial value 6 and only the first has it enabled. An empty restore
// moves the first from 1 to 6 and leaves the second at 1.
TEST_F(HubRestore, PlainFallbackOnlyForAnEnabledInitialValue)
{
    t_param_object* with = named("With", nullptr, kParamInt);
    set_text(with, "parameter_initial", "6");
    object_attr_setlong(with, sym("parameter_initial_enable"), 1);
    t_param_object* without = named("Without", nullptr, kParamInt);
    set_text(without, "parameter_initial", "6");
    gather();
    // Set after the gather, so that only the begin and end pair can account for a change.
    reinterpret_cast<vbox*>(with->owner)->value = 1;
    reinterpret_cast<vbox*>(without->owner)->value = 1;
    param_hub_beginrestore(hub());
    param_hub_endrestore(hub());
    EXPECT_EQ(value_of(with), 6);
    EXPECT_EQ(value_of(without), 1);
}

// At load, a hub that never gathered sets up with an empty restore: enabled initial values
// reach their owners, then the hub gathers. A hub without parameters stays as it is.
TEST_F(HubRestore, QuickSetupAppliesInitialValuesThenGathers)
{
    // The hub of a second, empty patcher serves as the case without parameters. It goes with its
    // patcher, so it is not freed separately.
    t_jpatcher* empty = new_patcher();
    auto* bare = as_hub(parameter_get_hub_for_patcher(reinterpret_cast<object*>(empty), 1));
    ASSERT_NE(bare, nullptr);
    param_hub_quicksetup(bare);
    EXPECT_EQ(param_hub_has_gathered(bare), 0);
    object_free(empty);

    t_param_object* with = named("With", nullptr, kParamInt);
    set_text(with, "parameter_initial", "6");
    object_attr_setlong(with, sym("parameter_initial_enable"), 1);
    reinterpret_cast<vbox*>(with->owner)->value = 1;
    // Guards the premise of the test: making a parameter has not gathered the hub, so the quick
    // setup still has its work to do.
    ASSERT_EQ(param_hub_has_gathered(hub()), 0);
    param_hub_quicksetup(hub());
    EXPECT_EQ(value_of(with), 6);
    EXPECT_EQ(param_hub_has_gathered(hub()), 1);
    // The index shows that the gather really numbered the parameter and did not just set the flag.
    EXPECT_EQ(with->parameter_index, 0);
}

// Which values a restore falls back to when it does not mention a parameter: the value the owner
// had when the restore began comes back in a kiv~ device, and in a host device for a stored
// value until the first restore has ended; otherwise the owner keeps what it has.
TEST_F(HubRestore, FallbackValuesFollowTheDeviceKind)
{
    enum class Device { plain, kivtilde, host };
    struct Case {
        Device device;
        bool stored;
        std::vector<t_atom_long> after;  // the owner after each of two restores
    };
    // The owner holds 10 when a restore begins and is set to 20 before it ends. A result of 10
    // therefore means the earlier value came back, and 20 that the owner was left alone. The host
    // row, 10 then 20, shows the fallback ending with the first restore.
    const Case cases[] = {
        {Device::plain, true, {20, 20}},   {Device::plain, false, {20, 20}},
        {Device::kivtilde, false, {10, 10}}, {Device::host, true, {10, 20}},
    };
    for (const Case& c : cases) {
        // Each case needs a new hub, because whether a first restore has ended is remembered from
        // one restore to the next.
        TearDown();
        SetUp();
        t_param_object* x = c.stored ? stored_int("P") : named("P", nullptr, kParamInt);
        object* device = nullptr;
        if (c.device == Device::kivtilde) {
            // The class stays registered after the case that made it, so it is looked up first and
            // registered only once.
            kivclass* k = class_findbyname(sym("nobox"), sym("kivtilde_plugdevice"));
            if (!k) {
                k = class_new("kivtilde_plugdevice", nullptr, nullptr, sizeof(object), nullptr, 0);
                class_register(sym("nobox"), k);
            }
            device = static_cast<object*>(object_alloc(k));
            hub()->plug_device = device;
        } else if (c.device == Device::host) {
            device = static_cast<object*>(object_alloc(host_device_class()));
            // A host device is found through the patcher under this key, whereas the kiv~ device
            // above is set on the hub itself.
            object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
        }
        gather();
        std::vector<t_atom_long> after;
        for (int pass = 0; pass < 2; ++pass) {
            reinterpret_cast<vbox*>(x->owner)->value = 10;
            param_hub_beginrestore(hub());
            reinterpret_cast<vbox*>(x->owner)->value = 20;
            param_hub_endrestore(hub());
            after.push_back(value_of(x));
        }
        EXPECT_EQ(after, c.after) << "device " << static_cast<int>(c.device) << " stored " << c.stored;
        // The hub and the patcher outlive the device in this loop, so both references are cleared
        // before the device is freed.
        hub()->plug_device = nullptr;
        if (c.device == Device::host)
            object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
        if (device)
            object_free(device);
    }
}

// What a file saved under a box path is handed to the loading box as names and order only,
// whatever else the entry holds; an entry without a long name gives nothing.
TEST_F(HubRestore, SavedEntriesOfAnyShapeGiveOnlyNamesAndOrder)
{
    // The parameter's own name appears in none of the entries, so an answer can come only from the
    // saved data.
    t_param_object* x = named("Own", "obj-3");
    gather();
    // Wrongly typed items fall back one by one: a dictionary as short name gives "" and a text as
    // order gives 0. A fractional order is cut, not rounded, so 2.75 gives 2. A lone long name
    // gives one item and is not padded to three.
    const struct {
        const char* entry;
        const char* inherited;
        std::vector<std::string> expected;  // long, short, order; empty: no answer
    } cases[] = {
        {R"(["Volume", "Vol", 5, {"x": 1}, {"y": [1, 2]}])", "", {"Volume", "Vol", "5"}},
        {R"(["Volume", "Vol", 5, {"x": 1}])", R"(, "inherited_shortname": 1)", {"Volume", "", "5"}},
        {R"(["Volume", {"a": 1}, "late"])", "", {"Volume", "", "0"}},
        {R"(["Volume", "Vol", 2.75])", "", {"Volume", "Vol", "2"}},
        {R"(["Volume"])", "", {"Volume"}},
        {R"([1.5, {"a": 1}, "zz"])", "", {}},
        {R"([{"a": 1}, 2])", "", {}},
        {R"({"a": 1})", "", {}},
        {R"([])", "", {}},
    };
    for (const auto& c : cases) {
        // The inherited part starts with its own comma, so it can be empty or add a second key
        // after the entry.
        const std::string json = std::string(R"({")") + path_of(x)->name + R"(": )" + c.entry + c.inherited + "}";
        t_dictionary* parameters = dictionary_fromjson(json.c_str());
        ASSERT_NE(parameters, nullptr) << json;
        param_hub_restorefromdictionary_patcher(hub(), parameters);
        object_free(parameters);
        t_atomarray* answer = param_hub_get_cachedvals_for_boxpath(hub(), path_of(x), nullptr);
        std::vector<std::string> got;
        long ac = 0;
        atom* av = nullptr;
        if (answer)
            atomarray_getatoms(answer, &ac, &av);
        // Turns each atom into text for comparison. Anything that is neither a symbol nor an
        // integer becomes "<other>", so a dictionary slipping through from the entry would show as
        // a mismatch.
        for (long i = 0; i < ac; ++i)
            got.push_back(atom_gettype(av + i) == atomtype_symbol ? std::string(atom_getsym(av + i)->name)
                          : atom_gettype(av + i) == atomtype_long ? std::to_string(atom_getlong(av + i))
                                                                  : std::string("<other>"));
        if (answer)
            object_free(answer);
        EXPECT_EQ(got, c.expected) << json;
        // Asking uses up the entry even when it was malformed and gave no answer.
        EXPECT_FALSE(dictionary_hasentry(hub()->state->saved_parameters, path_of(x))) << "used up: " << json;
    }
}

TEST_F(HubRestore, BlobIntsRoundHalfAwayFromZero)
{
    t_param_object* x = stored_int("Count");
    gather();
    // The rows run in order on one hub and depend on each other: the last names a different
    // parameter, so Count keeps the 2 that 2.4 was rounded to.
    const struct {
        const char* json;
        t_atom_long expected;
    } cases[] = {{R"({"Count": -2.5})", -3}, {R"({"Count": 2.5})", 3}, {R"({"Count": 2.4})", 2}, {R"({"Other": 8})", 2}};
    for (const auto& c : cases) {
        // The host's bytes carry no terminating NUL.
        const std::vector<char> bytes(c.json, c.json + std::strlen(c.json));
        // No restore is open here, so setting the blob applies it before the call returns.
        EXPECT_EQ(param_hub_setblob(hub(), bytes.data(), bytes.size()), 0);
        EXPECT_EQ(value_of(x), c.expected) << c.json;
    }
}

TEST_F(HubRestore, BlobBytesComeBackUnchangedDuringARestoreAndRoundTrip)
{
    t_param_object* x = stored_int("Count");
    gather();
    // The owner holds 7 while the blob says 5, so a blob built from the owner's current value
    // would not match the bytes given.
    reinterpret_cast<vbox*>(x->owner)->value = 7;
    const std::string json = R"({"Count": 5})";
    param_hub_beginrestore(hub());
    param_hub_setblob(hub(), json.data(), json.size());
    const char* data = nullptr;
    size_t size = 0;
    // The bytes are not copied for the caller, who must not free them. The test makes a string of
    // them before it calls the hub again.
    ASSERT_EQ(param_hub_getblob(hub(), &data, &size), 0);
    EXPECT_EQ(std::string(data, size), json);
    param_hub_endrestore(hub());
    EXPECT_EQ(value_of(x), 5);

    // The test box does not report its value to its parameter: the blob asks it each time.
    x->parameter_noblobcache = 1;
    // Leaves the owner at the 5 it already had.
    param_hub_blobtest(hub());
    EXPECT_EQ(value_of(x), 5);
    ASSERT_EQ(param_hub_getblob(hub(), &data, &size), 0);
    t_dictionary* d = dictionary_new();
    // The bytes come with a size, so they pass through a string that supplies the ending NUL for
    // the parser.
    ASSERT_EQ(dictionary_deserializeblob(d, static_cast<t_atom_long>(size), std::string(data, size).c_str()), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("Count"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 5) << std::string(data, size);
    object_free(d);
    EXPECT_EQ(param_hub_getblob(hub(), nullptr, &size), -1);
}

// A host's bytes are outside data: any bytes and sizes are read safely. A value holding lists
// or dictionaries is applied from copies the restore owns (the bytes' dictionary is gone by
// then); this owner reads an object atom as 0.
TEST_F(HubRestore, ArbitraryBlobBytesAreReadSafelyAndNestedValuesAreCopied)
{
    t_param_object* x = stored_int("Count");
    gather();
    // Unreadable rows keep the 4 that the row before them set, so their order matters. The strings
    // carry a length so that a NUL can stand inside them, and the long run of brackets tests very
    // deep nesting. A list gives its first item, as in 3 from the second row.
    const struct {
        std::string bytes;
        t_atom_long expected;
    } cases[] = {
        {R"({"Count": [{"a": 1}, {"b": [1, {"c": 2}]}]})", 0},
        {R"({"Count": [3, {"a": 1}]})", 3},
        {R"({"Count": {"a": 1}})", 0},
        {R"({"Count": 4})", 4},
        {std::string("{\"Count\": 5\0garbage", 20), 4},
        {"\xff\xfe\x00\x01", 4},
        {std::string(100000, '['), 4},
        {"{\"Count\": ", 4},
    };
    reinterpret_cast<vbox*>(x->owner)->value = 7;
    for (const auto& c : cases) {
        // With the restore open, the blob's values wait until the end call. Saving in between
        // reads the hub while they are still pending.
        param_hub_beginrestore(hub());
        EXPECT_EQ(param_hub_setblob(hub(), c.bytes.data(), c.bytes.size()), 0);
        t_dictionary* values = dictionary_new();
        EXPECT_EQ(param_hub_save_params_todictionary(hub(), values), 0);
        object_free(values);
        param_hub_endrestore(hub());
        EXPECT_EQ(value_of(x), c.expected) << c.bytes.substr(0, 40);
        const char* data = nullptr;
        size_t size = 0;
        // The result is not checked: the call is there to build or return a blob after each odd
        // input.
        param_hub_getblob(hub(), &data, &size);
    }
    // Cuts the text at each length from 0 up. It has 36 characters, so the last four rounds pass
    // it whole. No value is checked, only that the calls return.
    for (size_t n = 0; n < 40; ++n) {
        const std::string prefix = std::string(R"({"Count": [1, 2.5, "s", {"d": [3]}]})").substr(0, n);
        param_hub_setblob(hub(), prefix.data(), prefix.size());
    }
}

// An ordinary parameter is saved as a number under its long name, while the stored one appears
// only inside "blob". The same values then go through a dictionary, JSON text and a snapshot.
TEST_F(HubRestore, ValuesDictionaryByLongNameWithBlobAndRestoresThroughIt)
{
    t_param_object* level = named("Level");
    stored_int("Count");
    gather();
    level->parameter_automation_value = 0.25;
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(param_hub_save_params_todictionary(hub(), d), 0);
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"Level", "blob"}));
    double v = 0;
    EXPECT_EQ(dictionary_getfloat(d, sym("Level"), &v), 0);
    EXPECT_DOUBLE_EQ(v, 0.25);
    dictionary_deleteentry(d, sym("Level"));
    // A value other than the current 0.25 shows that the restore read the dictionary.
    dictionary_appendfloat(d, sym("Level"), 0.5);
    ASSERT_EQ(param_hub_restore_params_fromdictionary(hub(), d), 0);
    EXPECT_DOUBLE_EQ(level->parameter_automation_value, 0.5);
    object_free(d);
    EXPECT_EQ(param_hub_restore_params_fromdictionary(hub(), nullptr), -1);

    t_handle json = nullptr;
    ASSERT_EQ(param_hub_save_params_tojson(hub(), &json), 0);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(param_hub_save_params_tojson(hub(), &json), -1) << "a handle already given";
    // Moved away from 0.5, so the next check cannot pass on the value left by the dictionary
    // restore.
    level->parameter_automation_value = 0;
    EXPECT_EQ(param_hub_restore_params_fromjson(hub(), *json), 0);
    EXPECT_DOUBLE_EQ(level->parameter_automation_value, 0.5);
    sysmem_freehandle(json);
    // The top level must be a dictionary: "[1, 2]" and "7" are valid JSON and are still refused,
    // like the empty and the unfinished text.
    for (const char* bad : {"", "[1, 2]", "{\"Level\": ", "7"})
        EXPECT_EQ(param_hub_restore_params_fromjson(hub(), bad), -1) << bad;
    EXPECT_EQ(param_hub_restore_params_fromjson(hub(), nullptr), -1);

    t_dictionary* snapshot = dictionary_new();
    EXPECT_EQ(param_hub_restorefromdictionary_value(hub(), snapshot), -1) << "no parameter_values";
    // The snapshot keeps the values one level down under "parameter_values", which is why the
    // empty dictionary above is refused and this one is accepted.
    ASSERT_EQ(param_hub_appendtodictionary_value(hub(), snapshot), 0);
    EXPECT_TRUE(dictionary_entryisdictionary(snapshot, sym("parameter_values")));
    EXPECT_EQ(param_hub_restorefromdictionary_value(hub(), snapshot), 0);
    object_free(snapshot);
}

}  // namespace
}  // namespace kiv::test
