// The dictionary view's tree rows: a leaf's name and width, and the array it may hold going
// with it.
#include <gtest/gtest.h>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary_tree_items.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
namespace {

TEST(DictionaryTreeItems, ALeafFreesTheArrayItHoldsAndNothingElse)
{
    object* array = reinterpret_cast<object*>(atomarray_new(0, nullptr));
    ASSERT_NE(object_register(gensym("nobox"), gensym("leaf_array"), array), nullptr);
    atom held;
    atom_setobj(&held, array);
    auto leaf = std::make_unique<LeafItem>("key", held, 120);
    EXPECT_EQ(leaf->getUniqueName(), "keykey");
    EXPECT_EQ(leaf->getItemWidth(), 120);
    EXPECT_FALSE(leaf->mightContainSubItems());
    leaf.reset();
    EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("leaf_array")), nullptr);

    // Another object in the value stays.
    object* other = reinterpret_cast<object*>(linklist_new());
    atom_setobj(&held, other);
    { LeafItem keeps("k", held, 10); }
    atom number;
    atom_setlong(&number, 5);
    { LeafItem plain("n", number, 10); }
    object_free(other);

    BranchItem branch("dict");
    EXPECT_EQ(branch.getText(), "dict");
    EXPECT_TRUE(branch.mightContainSubItems());
}

}  // namespace
}  // namespace kiv::toolkit
