// Reordering a dictionary's entries: the new order is what readers and writers see, and every
// key is still found, below and above the sizes at which lookups go through the table and index.
#include <cstring>
#include <string>
#include <vector>

#include "test_dictionary_support.h"

namespace kiv::test {
namespace {

t_atom_long key_before(void* a, void* b)
{
    return std::strcmp(dictionary_entry_getkey(static_cast<t_dictionary_entry*>(a))->name,
                       dictionary_entry_getkey(static_cast<t_dictionary_entry*>(b))->name) <= 0;
}

std::string key_of(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", i);
    return text;
}

TEST(DictionarySortEntries, OrderChangesAndLookupsStay)
{
    for (int count : {5, 40, 300}) {
        t_dictionary* d = dictionary_new();
        for (int i = count - 1; i >= 0; --i)
            dictionary_appendlong(d, gensym(key_of(i).c_str()), i);
        ASSERT_EQ(dictionary_sortentries(d, key_before), 0);

        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        ASSERT_EQ(n, count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(std::string(keys[i]->name), key_of(i)) << count;
        dictionary_freekeys(d, n, keys);
        for (int i = 0; i < count; ++i) {
            t_atom_long v = -1;
            EXPECT_EQ(dictionary_getlong(d, gensym(key_of(i).c_str()), &v), 0);
            EXPECT_EQ(v, i);
        }
        // Removing and adding after the sort: the rest keeps its order, the new key goes last.
        EXPECT_EQ(dictionary_deleteentry(d, gensym(key_of(0).c_str())), 0);
        dictionary_appendlong(d, gensym("a"), -1);
        dictionary_getkeys_ordered(d, &n, &keys);
        ASSERT_EQ(n, count);
        EXPECT_EQ(std::string(keys[0]->name), key_of(1));
        EXPECT_EQ(std::string(keys[n - 1]->name), "a");
        dictionary_freekeys(d, n, keys);
        EXPECT_FALSE(dictionary_hasentry(d, gensym(key_of(0).c_str())));
        object_free(d);
    }
}

TEST(DictionarySortEntries, NullArgumentsAreRefused)
{
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(dictionary_sortentries(nullptr, key_before), -1);
    EXPECT_EQ(dictionary_sortentries(d, nullptr), -1);
    EXPECT_EQ(dictionary_sortentries(d, key_before), 0);  // empty
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
