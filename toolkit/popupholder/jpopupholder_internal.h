// The popup holder object and its attributes.
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"
#include "popupholder/popup_holder_component.h"

namespace kiv::toolkit::popupholder {

struct t_jpopupholder {
    object ob;
    void* obex;
    object* view;
    JPopupHolderComponent* component;
    char autodismiss;
};

void add_holder_attributes(kivclass* c);

}  // namespace kiv::toolkit::popupholder
