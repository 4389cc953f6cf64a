// The object deletion watcher's instance layout.
#pragma once

#include "kiv/object.h"
#include "kiv/strutil.h"

struct _objectdeletionwatcher {
    object ob;
    void* watched;
    char deleted;  // 1 once the watched object was freed
};
