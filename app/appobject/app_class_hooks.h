// The registration hooks of the class "kiv", in the order they run.
#pragma once

#include <span>

#include "kiv/class.h"

namespace kiv::app {

struct KivClassHook {
    const char* name;
    class_registration_hook fn;
};

std::span<const KivClassHook> kiv_class_hooks();

}  // namespace kiv::app
