// A patcher made as the host makes one inside a plug device: the device reaches it through the
// private entries of the next patcher made. The device, its class registered on first use, and
// the patcher go with the holder.
#pragma once

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jloading.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::test {

class DevicePatcher {
public:
    // A null class: a patcher outside any device.
    explicit DevicePatcher(const char* deviceClass)
    {
        if (deviceClass) {
            kivclass* k = class_findbyname(gensym("nobox"), gensym(deviceClass));
            if (!k) {
                k = class_new(deviceClass, nullptr, nullptr, sizeof(object), nullptr, 0);
                class_register(gensym("nobox"), k);
            }
            device = static_cast<object*>(object_alloc(k));
            object_register(gensym("nobox"), symbol_unique(), device);
        }
        prototype = hashtab_new(0);
        hashtab_flags(prototype, HASHTAB_FLAG_REFERENCE);
        if (device)
            hashtab_store(prototype, gensym("##plugdevice##"), device);
        t_hashtab* before = jpatcher_setnextobexprototype(prototype);
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        jpatcher_setnextobexprototype(before);
    }
    ~DevicePatcher()
    {
        if (patcher)
            object_free(patcher);
        object_free(prototype);
        if (device)
            object_free(device);
    }
    DevicePatcher(const DevicePatcher&) = delete;
    DevicePatcher& operator=(const DevicePatcher&) = delete;

    object* patcher = nullptr;
    object* device = nullptr;

private:
    t_hashtab* prototype = nullptr;
};

}  // namespace kiv::test
