// Banks of a hub: made from mapping indices or the saved form, fillers closing gaps, inserts
// that renumber, edits by slot list or index/name pairs, and the host's bank queries.
#include <gtest/gtest.h>

#include "hub/hub_banks.h"
#include "hub_fixture.h"
#include "kiv/json.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// A bank copied into plain strings, so it can be compared directly, prints readably on failure and
// stays unchanged when the hub's banks are edited later.
struct BankView {
    t_atom_long index;
    std::string name;
    std::vector<std::string> slots;
    bool filler;
};

std::vector<BankView> view(const BankList& list)
{
    std::vector<BankView> out;
    for (const Bank& b : list) {
        BankView v{b.index, b.name->name, {}, b.filler != 0};
        for (symbol* s : b.slots)
            v.slots.push_back(s->name);
        out.push_back(v);
    }
    return out;
}

// A bank has eight slots, and "-" marks an unused one.
const std::vector<std::string> kEmpty(8, "-");

// Fills the named slots and leaves the rest at "-", so {3, "C"} gives three dashes, C and four
// more dashes. Indices must lie between 0 and 7, as they are not checked.
std::vector<std::string> slots(std::initializer_list<std::pair<int, const char*>> set)
{
    std::vector<std::string> out = kEmpty;
    for (const auto& [i, name] : set)
        out[static_cast<size_t>(i)] = name;
    return out;
}

// Adds one bank in the saved form, keyed by its index as text. The entry then belongs to into, so
// callers free the outer dictionary alone. Fewer than eight names may be given.
t_dictionary* saved_bank(t_dictionary* into, t_atom_long index, const char* name, std::vector<const char*> names)
{
    t_dictionary* e = dictionary_new();
    dictionary_appendlong(e, sym("index"), index);
    dictionary_appendsym(e, sym("name"), sym(name));
    std::vector<atom> av(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        atom_setsym(&av[i], sym(names[i]));
    dictionary_appendatoms(e, sym("parameters"), static_cast<long>(av.size()), av.data());
    dictionary_appenddictionary(into, sym(std::to_string(index).c_str()), reinterpret_cast<object*>(e));
    return into;
}

class HubBanks : public HubTest {};

TEST_F(HubBanks, MappingIndicesFillBanksOfEight)
{
    struct Case {
        std::vector<std::pair<const char*, t_atom_long>> mapped;
        std::vector<std::vector<std::string>> banks;
    };
    // Mapping indices count from 1 in banks of eight: 12 is position 11 from zero, hence bank 1,
    // slot 3. Zero and negative indices place a parameter in no bank, and one empty bank remains
    // even when nothing is mapped.
    const Case cases[] = {
        {{{"A", 1}, {"B", 2}, {"C", 12}}, {slots({{0, "A"}, {1, "B"}}), slots({{3, "C"}})}},
        {{{"A", 0}, {"B", -3}}, {kEmpty}},
        {{}, {kEmpty}},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture by hand so that parameters from the previous case do not stay in
        // the hub. GoogleTest's own TearDown then cleans up after the last case.
        TearDown();
        SetUp();
        // The indices are set before gather(), which is where the banks are made from them.
        for (const auto& [name, index] : c.mapped)
            named(name)->parameter_mapping_index = index;
        gather();
        const std::vector<BankView> got = view(param_banks_getbanks(hub()));
        ASSERT_EQ(got.size(), c.banks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, static_cast<t_atom_long>(i));
            EXPECT_EQ(got[i].name, "");
            EXPECT_EQ(got[i].slots, c.banks[i]) << "bank " << i;
        }
        EXPECT_EQ(param_banks_getbankcount(hub()), static_cast<t_atom_long>(c.banks.size()));
    }
}

TEST_F(HubBanks, SavedGapsGetFillersThatANewBankReplacesInPlace)
{
    named("A");
    gather();
    t_dictionary* d = dictionary_new();
    // Stored out of order and without index 1: the loaded list must come out sorted, with a filler
    // in the gap.
    saved_bank(d, 2, "two", {"A"});
    saved_bank(d, 0, "zero", {"-"});
    param_banks_fromdictionary(hub(), d);
    // The saved form is freed before the banks are looked at, so they must not depend on it.
    object_free(d);
    std::vector<BankView> got = view(param_banks_getbanks(hub()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "zero");
    EXPECT_TRUE(got[1].filler);
    EXPECT_EQ(got[2].name, "two");
    EXPECT_EQ(got[2].slots, slots({{0, "A"}}));

    EXPECT_EQ(param_banks_newbank(hub(), nullptr, 1, sym("one"), 0, nullptr), 0);
    got = view(param_banks_getbanks(hub()));
    ASSERT_EQ(got.size(), 3u) << "the filler is replaced, nothing renumbered";
    EXPECT_EQ(got[1].name, "one");
    EXPECT_FALSE(got[1].filler);
    EXPECT_EQ(got[2].name, "two");

    // Index 1 now holds an ordinary bank, so the new one is inserted before it: "one" moves from 1
    // to 2 and "two" from 2 to 3.
    EXPECT_EQ(param_banks_newbank(hub(), nullptr, 1, sym("new"), 0, nullptr), 0);
    got = view(param_banks_getbanks(hub()));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{got[0].name, got[1].name, got[2].name, got[3].name}),
              (std::vector<std::string>{"zero", "new", "one", "two"}));
    EXPECT_EQ(got[3].index, 3);

    // An index of -1 appends. Four banks exist, so the new one gets index 4.
    EXPECT_EQ(param_banks_newbank(hub(), nullptr, -1, sym("last"), 0, nullptr), 0);
    EXPECT_EQ(param_banks_getbankname(hub(), 4), sym("last"));
    // Removes "new" and closes the gap, leaving "zero", "one", "two" and "last" with indices 0 to
    // 3.
    EXPECT_EQ(param_banks_deletebank(hub(), nullptr, 1), 0);
    EXPECT_EQ(param_banks_getbankname(hub(), 1), sym("one")) << "later banks move down";
    EXPECT_EQ(param_banks_getbankcount(hub()), 4);
}

TEST_F(HubBanks, EditsBySlotListOrPairsAndChecksEveryName)
{
    named("foo");
    named("bar");
    // A Blob parameter is registered with the hub but not gathered as automatable, so the edit
    // below reports its name as not found.
    t_param_object* blob = named("Blob", nullptr, kParamBlob);
    ASSERT_TRUE(blob);
    gather();
    ASSERT_EQ(param_banks_newbank(hub(), nullptr, 0, sym("first"), 0, nullptr), 0);
    struct Case {
        const char* args;
        std::vector<std::string> slots;
        const char* posted;
    };
    // The cases run in order on one bank. A leading number means index/name pairs and a leading
    // name means a list from slot 0. Slots not mentioned keep their contents, so foo stays in slot
    // 3 after "foo bar". The rejected edits post a message, change nothing and still return 0.
    const Case cases[] = {
        {"3 foo", slots({{3, "foo"}}), nullptr},
        {"foo bar", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), nullptr},
        {"3 foo 5", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}),
         "edit bank: incorrect number of arguments, expected a multiple of 2 (index/name pairs)"},
        {"9 foo", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), "edit bank: bad argument, index must be between 0 and 7"},
        {"-1 foo", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), "edit bank: bad argument, index must be between 0 and 7"},
        {"2 5", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), "edit bank: bad argument, expected symbol, got int"},
        {"2 Blob", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), "parameter 'Blob' not found"},
        {"4 nosuch", slots({{0, "foo"}, {1, "bar"}, {3, "foo"}}), "parameter 'nosuch' not found"},
    };
    for (const Case& c : cases) {
        // Cleared per case so that a message from an earlier edit cannot satisfy this one's check.
        core.lines.clear();
        atom* av = nullptr;
        long ac = 0;
        // Parsing allocates the atom array, which the test frees with sysmem_freeptr after the
        // edit.
        atom_setparse(&ac, &av, c.args);
        EXPECT_EQ(param_banks_editbank(hub(), nullptr, 0, sym("-"), ac, av), 0) << c.args;
        sysmem_freeptr(av);
        const BankView b = view(param_banks_getbanks(hub()))[0];
        EXPECT_EQ(b.name, "first") << "\"-\" keeps the name";
        EXPECT_EQ(b.slots, c.slots) << c.args;
        if (c.posted) {
            EXPECT_TRUE(core.posted(c.posted)) << c.args;
        }
    }
    // An array gathered before the Blob changed its type still lists it.
    hub()->state->current->automatable.push_back(blob);
    core.lines.clear();
    atom pair[2];
    atom_setlong(pair, 6);
    atom_setsym(pair + 1, sym("Blob"));
    EXPECT_EQ(param_banks_editbank(hub(), nullptr, 0, sym("-"), 2, pair), 0);
    EXPECT_TRUE(core.posted("parameter 'Blob' cannot be automated (nor in a bank)"));
    // The refused pair must not have reached slot 6.
    EXPECT_EQ(view(param_banks_getbanks(hub()))[0].slots[6], "-");
    // Takes the hand-placed entry out again so the hub's gathered data is as it was.
    hub()->state->current->automatable.pop_back();

    // A missing bank fails with -1, unlike bad arguments to an existing bank, which are posted but
    // return 0.
    EXPECT_EQ(param_banks_editbank(hub(), nullptr, 5, sym("x"), 0, nullptr), -1);
    EXPECT_TRUE(core.posted("cannot edit missing bank 5"));
    EXPECT_EQ(param_banks_editbank(hub(), nullptr, 0, sym(""), 0, nullptr), 0);
    EXPECT_EQ(param_banks_getbankname(hub(), 0), sym("")) << "an empty name replaces the old one";
}

TEST_F(HubBanks, QueriesAnswerPaddedAndFromBankZeroForNegatives)
{
    named("A")->parameter_mapping_index = 2;
    // Mapping index 1 would put F in slot 0. As a File parameter it is left out, and the slot
    // stays empty instead of A moving up from slot 1.
    named("F", nullptr, kParamFile)->parameter_mapping_index = 1;
    gather();
    atom names[10];
    // Bank -5 is answered as bank 0. Ten names are requested from a bank of eight, so the last two
    // entries are padding and the buffer is filled to its end.
    EXPECT_EQ(param_banks_getbankparamnames(hub(), -5, 10, names), 0);
    EXPECT_EQ(symbols_of(10, names), (std::vector<std::string>{"-", "A", "-", "-", "-", "-", "-", "-", "-", "-"}))
        << "a File parameter is no bank member";
    int32_t indices[10];
    EXPECT_EQ(param_banks_getbankparameters(hub(), 0, 10, indices), 0);
    // A is the first gathered automatable parameter, hence 0 in slot 1. Slots without a parameter
    // give -1, and so does the padding.
    EXPECT_EQ(std::vector<int32_t>(indices, indices + 3), (std::vector<int32_t>{-1, 0, -1}));
    EXPECT_EQ(indices[9], -1);
    EXPECT_EQ(param_banks_getbankname(hub(), -5), sym(""));
    EXPECT_EQ(param_banks_getbankname(hub(), 7), sym(""));
}

TEST_F(HubBanks, SavedFormRoundTripsWithKeysByIndex)
{
    named("A");
    gather();
    ASSERT_EQ(param_banks_newbank(hub(), nullptr, 0, sym("zero"), 0, nullptr), 0);
    atom a;
    atom_setsym(&a, sym("A"));
    ASSERT_EQ(param_banks_newbank(hub(), nullptr, 2, sym("two"), 1, &a), 0);
    t_dictionary* d = param_banks_todictionary(hub());
    long kc = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &kc, &keys);
    ASSERT_EQ(kc, 3);
    // Ordered keys read "0", "1" and "2" one after the other, so each bank is stored under its own
    // index, including the unnamed one between "zero" and "two".
    EXPECT_EQ(std::string(keys[0]->name) + keys[1]->name + keys[2]->name, "012");
    dictionary_freekeys(d, kc, keys);
    object* two = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("2"), &two), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(two), sym("parameters"), &ac, &av), 0);
    // The saved list has all eight slots, with "-" for the unused ones, although the bank was
    // created from a single name.
    EXPECT_EQ(symbols_of(ac, av), slots({{0, "A"}}));
    // Loads into the hub the form came from. The count stays at 3, so loading replaces the
    // existing banks and does not add to them.
    param_banks_fromdictionary(hub(), d);
    object_free(d);
    const std::vector<BankView> got = view(param_banks_getbanks(hub()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[1].filler) << "a saved filler comes back as an ordinary bank";
    EXPECT_EQ(got[2].name, "two");
    EXPECT_EQ(got[2].slots, slots({{0, "A"}}));
}

TEST_F(HubBanks, AFarIndexIsRefusedInsteadOfFillingEveryGap)
{
    gather();
    EXPECT_EQ(param_banks_newbank(hub(), nullptr, 100000000, sym("far"), 0, nullptr), -1);
    EXPECT_TRUE(core.posted("bad index for parameter bank"));
    // The refused call leaves the single bank that gathering made.
    EXPECT_EQ(param_banks_getbankcount(hub()), 1);
}

// A saved file may hold anything under "parameterbanks": entries of the wrong shape are
// skipped, far indices refused, and no run of far indices grows the list without end.
TEST_F(HubBanks, HostileSavedBanksAreSkippedOrRefusedAndTheListStaysBounded)
{
    // 3000 banks at indices 1024, 2048 and so on, up to 3072000. Each lies just 1024 beyond the
    // one before, so limiting the size of a single jump would not be enough to bound the list.
    std::string far_chain = "{";
    for (int i = 0; i < 3000; ++i)
        far_chain += (i ? ", \"" : "\"") + std::to_string(i) + R"(": {"index": )" + std::to_string(1024 * (i + 1)) +
                     R"(, "name": "b", "parameters": ["A"]})";
    far_chain += "}";
    // 10000 names for a bank of eight slots: the first eight are used and the others dropped.
    std::string long_slots = R"({"0": {"index": 0, "name": "long", "parameters": [)";
    for (int i = 0; i < 10000; ++i)
        long_slots += i ? ", \"A\"" : "\"A\"";
    long_slots += "]}}";
    // The first case skips a huge index and keeps "z". In the second, two entries are not
    // dictionaries, one lacks its parameters and one has a dictionary as its name, so only "ok"
    // survives. Unusable elements inside its parameter list still take up their slots, which puts
    // "A" in slot 3.
    const struct {
        std::string json;
        std::vector<std::string> names;  // empty: only checks the bound
        std::vector<std::string> first_slots = kEmpty;
    } cases[] = {
        {R"({"0": {"index": 99999999999, "name": "far", "parameters": ["A"]}, "1": {"index": 0, "name": "z", "parameters": []}})",
         {"z"}},
        {R"({"0": [1, 2], "1": 5, "2": {"index": 0, "name": "n"}, "3": {"index": 0, "name": {"a": 1}, "parameters": []},
             "4": {"index": 0, "name": "ok", "parameters": [{"q": 1}, [1], 3.5, "A"]}})",
         {"ok"},
         slots({{3, "A"}})},
        {long_slots, {"long"}, std::vector<std::string>(8, "A")},
        {far_chain, {}},
    };
    named("A");
    gather();
    // The cases share one hub, and each load replaces the banks of the one before.
    for (const auto& c : cases) {
        t_dictionary* d = dictionary_fromjson(c.json.c_str());
        // The JSON can be very long, so a failure message shows its first 200 characters.
        ASSERT_NE(d, nullptr) << c.json.substr(0, 200);
        param_banks_fromdictionary(hub(), d);
        object_free(d);
        const std::vector<BankView> got = view(param_banks_getbanks(hub()));
        EXPECT_LE(got.size(), 4096u);
        if (c.names.empty())
            continue;
        std::vector<std::string> names;
        for (const BankView& b : got)
            names.push_back(b.name);
        EXPECT_EQ(names, c.names) << c.json.substr(0, 200);
        EXPECT_EQ(got[0].slots, c.first_slots) << c.json.substr(0, 200);
    }
}

// A mapping index from a file can be anything: one far away places its parameter in no bank
// and makes no run of empty banks up to it.
TEST_F(HubBanks, AFarMappingIndexMakesNoBanksUpToIt)
{
    named("A")->parameter_mapping_index = 2;
    // At eight slots a bank, 2 to the power of 60 would call for 2 to the power of 57 banks.
    named("Far")->parameter_mapping_index = t_atom_long{1} << 60;
    gather();
    const std::vector<BankView> got = view(param_banks_getbanks(hub()));
    ASSERT_EQ(got.size(), 1u);
    // A is placed as usual by its index 2, so the far index next to it does not disturb the valid
    // one.
    EXPECT_EQ(got[0].slots, slots({{1, "A"}}));
}

}  // namespace
}  // namespace kiv::test
