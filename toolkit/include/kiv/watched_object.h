// A reference to a kernel object that reads null once the object has been freed: a deletion
// watcher attached to the object hears its "free".
#pragma once

#include "kiv/object.h"
#include "kiv/strutil.h"

namespace kiv::toolkit {

class WatchedObject {
public:
    WatchedObject() = default;
    explicit WatchedObject(object* x) { reset(x); }
    ~WatchedObject() { release(); }
    WatchedObject(const WatchedObject&) = delete;
    WatchedObject& operator=(const WatchedObject&) = delete;

    // Watches the object (null: none). An object that cannot be watched is not kept.
    void reset(object* x)
    {
        if (x == object_ && get())
            return;
        release();
        if (!x)
            return;
        watcher_ = objectdeletionwatcher_new(x);
        if (watcher_)
            object_ = x;
    }
    object* get() const
    {
        return watcher_ && !objectdeletionwatcher_wasobjectdeleted(watcher_) ? object_ : nullptr;
    }

private:
    void release()
    {
        if (watcher_)
            object_free(watcher_);
        watcher_ = nullptr;
        object_ = nullptr;
    }

    object* object_ = nullptr;
    t_objectdeletionwatcher* watcher_ = nullptr;
};

}  // namespace kiv::toolkit
