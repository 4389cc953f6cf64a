// The object deletion watcher: attached to an object, it learns whether the object was freed.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/strutil.h"
#include "object_test_support.h"
#include "classes/method_call.h"

namespace {

// The classes built on this struct pass the offset of its obex field to class_obexoffset_set, so
// the field must stay in the struct and the size given to class_new must cover it.
struct watched_object {
    object ob;
    void* obex;
};

// The class is made and registered on the first call only; later calls return the same pointer, so
// all the things made here share one class.
kivclass* thing_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("watched_thing", nullptr, nullptr, sizeof(watched_object), nullptr, 0);
        class_obexoffset_set(made, offsetof(watched_object, obex));
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void* new_thing()
{
    return object_alloc(thing_class());
}

TEST(DeletionWatcher, NullIsDeletedAtOnce)
{
    // With nothing to watch, a watcher is made all the same and answers 1 from the start.
    t_objectdeletionwatcher* w = objectdeletionwatcher_new(nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 1);
    EXPECT_EQ(object_classname(w), gensym("objectdeletionwatcher"));
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("objectdeletionwatcher")), object_class(w));
    object_free(w);
}

TEST(DeletionWatcher, EveryWatcherLearnsOfTheFree)
{
    void* x = new_thing();
    ASSERT_NE(x, nullptr);
    // Two watchers sit on one object, so attaching the second must not replace the first.
    std::vector<t_objectdeletionwatcher*> watchers = {objectdeletionwatcher_new(x), objectdeletionwatcher_new(x)};
    for (auto* w : watchers) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 0);
    }
    object_notify(x, gensym("attr_modified"), nullptr);  // other messages change nothing
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(watchers[0]), 0);

    object_free(x);
    for (auto* w : watchers) {
        // The object is gone by now, so the answer has to come from the watcher's own state.
        EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 1);
        object_free(w);  // must not touch the freed object
    }
}

TEST(DeletionWatcher, FreedWatcherIsDetachedFromALiveObject)
{
    void* x = new_thing();
    t_objectdeletionwatcher* gone = objectdeletionwatcher_new(x);
    t_objectdeletionwatcher* kept = objectdeletionwatcher_new(x);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    object_free(gone);
    // The object's free now notifies only the watcher that is left (a freed one would be
    // written after its memory was released).
    object_free(x);
    // Taking one watcher off must leave the other attached and still told of the free.
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(kept), 1);
    object_free(kept);
}

TEST(DeletionWatcher, ObjectOfAnUnregisteredClassIsWatched)
{
    // Unlike thing_class, this class is not passed to class_register, so watching its objects
    // cannot depend on finding the class by name.
    static kivclass* const c = [] {
        kivclass* made = class_new("unregistered_thing", nullptr, nullptr, sizeof(watched_object), nullptr, 0);
        class_obexoffset_set(made, offsetof(watched_object, obex));
        return made;
    }();
    void* x = object_alloc(c);
    ASSERT_NE(x, nullptr);
    t_objectdeletionwatcher* w = objectdeletionwatcher_new(x);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 0);
    object_free(x);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 1);
    object_free(w);  // must not detach from the freed object
}

TEST(DeletionWatcher, NoWatcherWhenTheObjectCannotBeAttachedTo)
{
    // The tiny flag is set by hand before the first object is made, and instances have just the
    // size of object_tiny. Such an object can't be attached to, so the caller gets null and not a
    // watcher that would miss the free.
    static kivclass* const tiny = [] {
        kivclass* made = class_new("tiny_thing", nullptr, nullptr, sizeof(object_tiny), nullptr, 0);
        made->tiny = 1;
        return made;
    }();
    void* x = object_alloc(tiny);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(objectdeletionwatcher_new(x), nullptr);
    object_free(x);
}

TEST(DeletionWatcher, NotifyMarksOnlyTheFreeMessage)
{
    void* x = new_thing();
    t_objectdeletionwatcher* w = objectdeletionwatcher_new(x);
    ASSERT_NE(w, nullptr);
    // The notify method is called by hand here. "willfree" does not count as the free: the call
    // returns 0 and the watcher goes on answering 0 until object_free(x) has run.
    EXPECT_EQ(objectdeletionwatcher_notify(w, gensym("name"), gensym("willfree"), x, nullptr), 0);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 0);
    // A null watcher answers 0, whereas a watcher made for a null object answers 1.
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(nullptr), 0);
    object_free(x);
    EXPECT_EQ(objectdeletionwatcher_wasobjectdeleted(w), 1);
    object_free(w);
}

}  // namespace
