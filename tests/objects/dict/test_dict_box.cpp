// The dict box: the shared dictionary behind a name, notification of every holder, embedded
// contents, legacy output and the messages on whole dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dict_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(DictBox, BoxesOfOneNameShareTheDictionaryAndAreAllTold)
{
    t_dictobj* a = dict_box("shared_box");
    t_dictobj* b = dict_box("shared_box");
    // The inner block ends the listeners and the catcher before either box is freed.
    ASSERT_EQ(a->dictionary, b->dictionary);
    {
        Modified ma(a);
        Modified mb(b);
        Caught got(b, 1);
        send(a, "set k 7");
        send(b, "get k");
        EXPECT_EQ(got.log, Lines{"k 7"});
        // The change was made through a, yet each box notifies its own listener once. The "get"
        // adds no notification.
        EXPECT_EQ(ma.count(), 1);
        EXPECT_EQ(mb.count(), 1);
    }
    object_free(a);
    // The dictionary outlives the box that filled it, because b still holds it.
    EXPECT_EQ(box_json(b), R"({"k":7})");
    object_free(b);
}

TEST(DictBox, RenamingAttachesToTheNamedDictionaryAndLetsTheOldOneGo)
{
    t_dictobj* a = dict_box("rename_a");
    t_dictobj* b = dict_box("rename_b");
    send(b, "set v 1");
    send(a, "set old 1");
    t_dictionary* held = dictobj_findregistered_retain(gensym("rename_a"));
    EXPECT_EQ(held, a->dictionary);
    // The lookup added a hold of its own. Without this release the dictionary would stay
    // registered and the null check after the renaming would fail.
    dictobj_release(held);
    object_attr_setsym(a, gensym("name"), gensym("rename_b"));
    EXPECT_EQ(a->dictionary, b->dictionary);
    // The box takes over the contents of rename_b, and its own "old" entry is not merged into
    // them.
    EXPECT_EQ(box_json(a), R"({"v":1})");
    EXPECT_EQ(dictobj_findregistered_retain(gensym("rename_a")), nullptr);
    object_free(a);
    object_free(b);
}

TEST(DictBox, ANameComesFromTheFirstArgumentOrIsUnique)
{
    t_dictobj* named = dict_box("args_name");
    EXPECT_STREQ(named->name->name, "args_name");
    t_dictobj* attr = dict_box("@name attr_name");
    EXPECT_STREQ(attr->name->name, "attr_name");
    t_dictobj* bare = dict_box("");
    EXPECT_TRUE(objects::dict_is_unique_name(bare->name)) << bare->name->name;
    // "dict" without a name: a fresh unique name and an empty dictionary, unless already unique.
    send(named, "set k 1");
    send(named, "dict");
    EXPECT_TRUE(objects::dict_is_unique_name(named->name));
    EXPECT_EQ(box_json(named), "{}");
    symbol* unique = bare->name;
    send(bare, "dict");
    EXPECT_EQ(bare->name, unique);
    send(bare, "dict again_named");
    EXPECT_STREQ(bare->name->name, "again_named");
    for (t_dictobj* x : {named, attr, bare})
        object_free(x);
}

TEST(DictBox, BangAndDictionarySendTheNameFromTheLeftInletOnly)
{
    t_dictobj* src = dict_box("clone_src");
    send(src, "set a 1");
    t_dictobj* x = dict_box("clone_dst");
    Caught got(x, 0);
    send(x, "bang");
    // Inlet 1 clones but sends nothing, so three messages to this box leave only two entries in
    // the log.
    send(x, "dictionary clone_src", 1);
    EXPECT_EQ(box_json(x), R"({"a":1})");
    send(src, "set b 2");
    // Cloning copies, so the later change to the source needs a second clone to arrive. What is
    // sent is the box's own name, clone_dst, and not the name of the source.
    send(x, "dictionary clone_src");
    EXPECT_EQ(box_json(x), R"({"a":1,"b":2})");
    EXPECT_EQ(got.log, (Lines{"dictionary clone_dst", "dictionary clone_dst"}));
    got.disconnect();
    object_free(x);
    object_free(src);
}

TEST(DictBox, CloneToItselfWarnsAndUnknownNamesChangeNothing)
{
    t_dictobj* x = dict_box("self_clone");
    send(x, "set a 1");
    // Empties the console, so that the next take holds the clone warning alone.
    console().take();
    send(x, "clone self_clone");
    EXPECT_EQ(console().take(), Lines{"cannot clone dictionary 'self_clone' to itself."});
    send(x, "clone no_such_dictionary_here");
    EXPECT_EQ(box_json(x), R"({"a":1})");
    object_free(x);
}

TEST(DictBox, GetnamesHidesUniqueNamesUnlessAskedFor)
{
    t_dictobj* named = dict_box("names_zzz");
    t_dictobj* unique = dict_box("");
    Caught got(named, 3);
    send(named, "getnames");
    send(named, "getnames 1");
    ASSERT_EQ(got.log.size(), 2u);
    // The tests search for the names and do not compare whole lists, since other dictionaries may
    // be registered at the same time.
    EXPECT_NE(got.log[0].find("names_zzz"), std::string::npos);
    EXPECT_EQ(got.log[0].find(unique->name->name), std::string::npos);
    EXPECT_NE(got.log[1].find(unique->name->name), std::string::npos);
    got.disconnect();
    object_free(unique);
    object_free(named);
}

TEST(DictBox, EmbedSavesTheContentsUnderDataAndCreationRestoresThem)
{
    t_dictobj* x = dict_box("embed_box @embed 1");
    // Two values under one key are stored as an array, hence the brackets in the JSON.
    send(x, "set k 1 2");
    t_dictionary* saved = dictionary_new();
    object_method(x, gensym("appendtodictionary"), saved);
    EXPECT_EQ(compact_json(saved), R"({"data":{"k":[1,2]}})");
    object_free(x);
    // Made again from that box dictionary, with the contents.
    gensym("#D")->binding = saved;
    // The new name and the freed first box make sure that the contents come from the saved
    // dictionary and not from sharing.
    t_dictobj* back = dict_box("embed_box_again");
    gensym("#D")->binding = nullptr;
    EXPECT_EQ(box_json(back), R"({"k":[1,2]})");
    object_free(back);
    object_free(saved);
    t_dictobj* off = dict_box("embed_off");
    send(off, "set k 1");
    t_dictionary* none = dictionary_new();
    // Without the embed attribute nothing is written, not even an empty "data" entry.
    object_method(off, gensym("appendtodictionary"), none);
    EXPECT_EQ(compact_json(none), "{}");
    object_free(none);
    object_free(off);
}

TEST(DictBox, ValueInterfaceHandsOutAndTakesWholeDictionaries)
{
    t_dictobj* x = dict_box("valueof_box");
    t_atom_long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(object_getvalueof(x, &ac, &av), KIV_ERR_NONE);
    ASSERT_EQ(ac, 1);
    // The atom holds the box's own dictionary and not a copy. Only the atom array was allocated
    // for the caller, so only that is freed here.
    EXPECT_EQ(av[0].a_w.w_obj, x->dictionary);
    sysmem_freeptr(av);
    t_dictionary* other = dictionary_fromjson(R"({"z": 3})");
    atom a;
    atom_setobj(&a, other);
    Caught got(x, 0);
    // The contents are taken over and the box's name is sent, as for a "dictionary" message. The
    // dictionary passed in still belongs to the test, which frees it below.
    EXPECT_EQ(object_setvalueof(x, 1, &a), KIV_ERR_NONE);
    EXPECT_EQ(box_json(x), R"({"z":3})");
    EXPECT_EQ(got.log, Lines{"dictionary valueof_box"});
    got.disconnect();
    object_free(other);
    object_free(x);
}

TEST(DictBox, HoverTextsNameTheInletsAndOutlets)
{
    // In each row the first number picks inlets (1) or outlets (2), and the second is the index.
    expect_hover_texts("dict", "hover_dict",
                       {{1, 0, "dictionary input clones and sends, bang sends"},
                        {1, 1, "dictionary input clones but does not send"},
                        {2, 0, "dictionary"},
                        {2, 4, "file operation success/failure notifications"}});
}

}  // namespace
}  // namespace kiv::test
